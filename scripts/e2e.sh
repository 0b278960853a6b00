#!/usr/bin/env bash
# The live panel end to end: installs Debian's chromium and the node packages if missing,
# builds, and runs tests/e2e/*.mjs with node's test runner. Screenshots and the measured
# figures land in test-output/.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
missing=()
command -v chromium >/dev/null || missing+=(chromium)
command -v node >/dev/null || missing+=(nodejs)
command -v npm >/dev/null || missing+=(npm)
if ((${#missing[@]})); then
  echo "installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}"
fi

# playwright-core only: it never downloads a browser; the tests use the chromium on PATH.
if [ ! -d node_modules/playwright-core ]; then
  PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund
fi

scripts/install-deps.sh
cmake --preset release >/dev/null
cmake --build --preset release --target corvane-panel corvane_control

mkdir -p test-output
rm -f test-output/performance.json
node --test --test-concurrency=1 tests/e2e/
echo "== measured (test-output/performance.json)"
cat test-output/performance.json
