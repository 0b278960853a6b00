#!/usr/bin/env bash
# Builds what is missing and runs the panel on the bundled example project.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh
cmake --preset default >/dev/null
cmake --build --preset default
exec build/default/bin/corvane-panel run examples/line-unit/scenarios/startup.yaml "$@"
