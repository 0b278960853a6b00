#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, the sanitizer build, and a
# short fuzz run of the settings reader and the picture loader.
set -euo pipefail
cd "$(dirname "$0")/.."

scripts/install-deps.sh

echo "== build and test (warnings as errors)"
cmake --preset ci
cmake --build --preset ci
ctest --preset ci

echo "== build and test (AddressSanitizer, UndefinedBehaviorSanitizer)"
cmake --preset asan
cmake --build --preset asan
ctest --preset asan

if [ -x fuzz/run-short.sh ]; then
  echo "== short fuzz run"
  fuzz/run-short.sh
fi
