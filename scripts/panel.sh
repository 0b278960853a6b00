#!/usr/bin/env bash
# Builds what is missing of the panel and the control library (the release preset: no
# tests, no benchmarks) and serves the live panel on the bundled example project
# (examples/line-unit); the options of `corvane-panel serve` pass through (README: serve).
# CMAKE_BUILD_PARALLEL_LEVEL limits the build's jobs (default: one per core).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target corvane-panel corvane_control
exec build/release/bin/corvane-panel serve "$@"
