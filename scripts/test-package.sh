#!/usr/bin/env bash
# Builds the Debian package in the release build (cpack -G DEB), unpacks it into a
# throw-away root (dpkg -x) and runs the installed program there, with no options that
# point back into the sources: a shipped scenario with `run`, and `serve` on the installed
# example project, whose page must come from the installed assets.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release >/dev/null
cmake --build --preset release
(cd build/release && cpack -G DEB >/dev/null)
package=$(ls build/release/corvane-panel_*.deb)
echo "== $(basename "$package"): $(dpkg-deb -f "$package" Depends)"

root="$(mktemp -d)"
serve_pid=""
cleanup() {
  [ -n "$serve_pid" ] && kill "$serve_pid" 2>/dev/null || true
  rm -rf "$root"
}
trap cleanup EXIT
dpkg -x "$package" "$root/install"
program="$root/install/usr/bin/corvane-panel"
share="$root/install/usr/share/corvane"
export XDG_STATE_HOME="$root/state" CORVANE_CLASS_REGISTRY="$root/class-registry.json"
cd "$root"

"$program" run "$share/examples/line-unit/scenarios/road-of-one-alarm.yaml" --journal journal.jsonl
test -s journal.jsonl

# A mark in the installed page, to tell it from the source tree's.
echo "<!-- installed -->" >>"$share/assets/index.html"
"$program" serve --port 0 >serve.out 2>&1 &
serve_pid=$!
for _ in $(seq 100); do
  grep -q 'open http://' serve.out && break
  sleep 0.1
done
address=$(sed -n 's/.*open \(http:[^ ]*\)/\1/p' serve.out)
grep -q "from $share/examples/line-unit" serve.out || { cat serve.out; echo "serve did not take the installed project" >&2; exit 1; }
page=$(curl -fsS "$address")
grep -q '<!-- installed -->' <<<"$page" || { echo "serve did not serve the installed assets" >&2; exit 1; }
kill -TERM "$serve_pid"
wait "$serve_pid" || true
serve_pid=""
echo "PASS the installed corvane-panel runs a scenario and serves the installed project"
