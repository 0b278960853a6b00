#!/usr/bin/env bash
# Builds what is missing and serves the live panel on the bundled example project
# (examples/line-unit); the options of `corvane-panel serve` pass through (README: serve).
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/bin/corvane-panel serve "$@"
