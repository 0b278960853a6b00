#!/usr/bin/env bash
# Builds and runs every test: the warnings-as-errors build, the sanitizer build, the Debian
# package installed in a throw-away root (scripts/test-package.sh), the live panel end to
# end in Chromium (scripts/e2e.sh), a short fuzz run of the readers, and the Windows build
# under Wine (scripts/test-windows.sh).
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

echo "== the Debian package, installed in a throw-away root"
scripts/test-package.sh

echo "== the live panel end to end (Chromium)"
scripts/e2e.sh

if [ -x fuzz/run-short.sh ]; then
  echo "== short fuzz run"
  fuzz/run-short.sh
fi

# The Windows deliverable, built with mingw-w64 and tested under Wine. It installs what it
# needs; on a machine where that cannot be done it says why and fails.
echo "== Windows build and tests under Wine"
scripts/test-windows.sh
