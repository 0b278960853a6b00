#!/usr/bin/env bash
# Builds the Windows deliverable (412_Corvane.ocx for i686 and x86_64, our stand-ins as a
# COM server, the test container) and tests the 32-bit build under Wine, headless:
#   1. regsvr32 registers exactly the expected keys, and regsvr32 /u removes all of them;
#   2. the test container creates the page by its ProgID and runs each scenario of
#      tests/win/scenarios through start-up, show, paints, ticks, key clicks and shutdown;
#   3. each scenario's journal matches the Linux runner's journal of the same scenario
#      (window and device-context handles aside);
#   4. a VBScript client (Wine's cscript) creates the page and the stand-ins by ProgID and
#      reads failures' numbers and descriptions through its Err object.
# Installs the packages it needs first (scripts/install-windows-deps.sh); fails, saying
# why, when they cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

if ! scripts/install-windows-deps.sh; then
  echo "test-windows: the Windows packages (mingw-w64, wine, wine32:i386) cannot be installed" >&2
  exit 1
fi

echo "== Windows build (i686, x86_64)"
cmake --preset win32 >/dev/null
cmake --build --preset win32
cmake --preset win64 >/dev/null
cmake --build --preset win64 --target corvane_ocx

echo "== Linux runner for the journal comparison"
cmake --preset default >/dev/null
cmake --build --preset default --target corvane-panel corvane_control
panel="$root/build/default/bin/corvane-panel"

work="$(mktemp -d)"
export WINEPREFIX="$work/prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
unset DISPLAY
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

echo "== Wine prefix (null graphics driver)"
wineboot -i >/dev/null 2>&1
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
wineserver -w

bin="$root/build/win32/bin"
bin_w="$(winepath -w "$bin")"
ocx_w="$bin_w\\412_Corvane.ocx"
standins_w="$bin_w\\corvane_standins.dll"
failures=0
passes=0
fail() {
  echo "FAIL $*"
  failures=$((failures + 1))
}
pass() {
  echo "PASS $*"
  passes=$((passes + 1))
}

registry() {  # exports the class registry as UTF-8 text into $1
  wine reg export 'HKLM\Software\Classes' "$(winepath -w "$1.reg")" /y >/dev/null
  iconv -f UTF-16LE -t UTF-8 "$1.reg" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//' >"$1"
}

echo "== regsvr32 and regsvr32 /u"
registry "$work/before"
wine regsvr32 /s "$ocx_w" || fail "regsvr32 412_Corvane.ocx"
registry "$work/registered"
wine regsvr32 /s /u "$ocx_w" || fail "regsvr32 /u 412_Corvane.ocx"
registry "$work/unregistered"
# The lines that registration added, with the library's path and folder as placeholders
# (a .reg file writes each backslash twice).
python3 - "$work/before" "$work/registered" "$ocx_w" "$bin_w" >"$work/written" <<'PY'
import difflib, sys
before, after = (open(f, encoding="utf-8").read().splitlines() for f in sys.argv[1:3])
library, folder = (p.replace("\\", "\\\\") for p in sys.argv[3:5])
for line in difflib.ndiff(before, after):
    if line.startswith("+ ") and line[2:].strip():
        print(line[2:].replace(library, "<library>").replace(folder, "<folder>"))
PY
if diff -u tests/win/registration.expected "$work/written"; then
  pass "regsvr32 wrote exactly the expected keys"
else
  fail "regsvr32 wrote other keys than tests/win/registration.expected"
fi
if diff -q "$work/before" "$work/unregistered" >/dev/null; then
  pass "regsvr32 /u removed every key it wrote"
else
  diff "$work/before" "$work/unregistered" | head -20
  fail "regsvr32 /u left the registry changed"
fi

echo "== scenarios: container_host.exe against the Linux runner"
wine regsvr32 /s "$ocx_w" || fail "regsvr32 412_Corvane.ocx"
wine regsvr32 /s "$standins_w" || fail "regsvr32 corvane_standins.dll"
project="$root/examples/line-unit"
for scenario in tests/win/scenarios/*.yaml; do
  name="$(basename "$scenario" .yaml)"
  if ! timeout 300 wine "$bin_w\\container_host.exe" "$(winepath -w "$root/$scenario")" \
      --journal "$(winepath -w "$work/$name.windows.jsonl")" \
      --error-log "$(winepath -w "$work/$name.windows-errors.jsonl")"; then
    fail "$name under Wine"
    continue
  fi
  if ! "$panel" run "$scenario" --journal "$work/$name.linux.jsonl" \
      --registry "$work/linux-registry.json" --error-log "$work/$name.linux-errors.jsonl" \
      --library "$root/build/default/lib/412_Corvane.so"; then
    fail "$name on Linux"
    continue
  fi
  if python3 tests/win/compare_journals.py "$work/$name.linux.jsonl" "$work/$name.windows.jsonl" \
      "$project" "$(winepath -w "$project")"; then
    pass "$name: the journals agree"
  else
    fail "$name: the journals differ"
  fi
done

echo "== VBScript client (cscript)"
iconv -f UTF-8 -t CP1252 tests/win/errors.vbs >"$work/errors.vbs"
if CORVANE_PROJECT="$(winepath -w "$project")" timeout 120 wine cscript //nologo \
    "$(winepath -w "$work/errors.vbs")" >"$work/errors.out"; then
  # cscript writes in the console's OEM code page.
  if tr -d '\r' <"$work/errors.out" | iconv -f CP850 -t UTF-8 | diff -u tests/win/errors.expected -; then
    pass "cscript read each failure's number and description through Err"
  else
    fail "cscript saw other failures than tests/win/errors.expected"
  fi
else
  fail "cscript did not run the script"
fi

echo "Windows: $passes passed, $failures failed"
((failures == 0))
