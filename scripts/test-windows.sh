#!/usr/bin/env bash
# Builds the Windows deliverable (412_Corvane.ocx, our stand-ins as a COM server, the test
# container) for i686 and x86_64 and tests each build under Wine, headless, in a prefix of
# its own (32-bit: the WoW64 programs of syswow64; 64-bit: those of system32):
#   0. the COM bridge's own tests (tests/win/bridge_test.cpp);
#   1. regsvr32 registers exactly the expected keys, and regsvr32 /u removes all of them;
#   2. the test container creates the page by its ProgID and runs each scenario of
#      tests/win/scenarios through start-up, show, paints, ticks, key clicks and shutdown;
#   3. each scenario's journal matches the Linux runner's journal of the same scenario
#      (window and device-context handles aside);
#   4. our small C container (tests/win/container_life.c) takes the page through its life
#      (create, advises, connection point, activation, ticks, resize, paint, drawing into a
#      memory DC, a message box with ticks pending, shutdown), and Wine's atl.dll hosts it
#      (AtlAxWinInit, AtlAxCreateControl);
#   5. with a logging child (tests/win/logging_child.cpp) registered in place of the page's
#      five COM children, the container protocol they see is tests/win/container-protocol.expected;
#   6. a VBScript client (Wine's cscript) creates the page and the stand-ins by ProgID and
#      reads failures' numbers and descriptions through its Err object.
# CORVANE_WIN_PRESETS="win32" (or "win64") tests one build only.
# Installs the packages it needs first (scripts/install-windows-deps.sh); fails, saying
# why, when they cannot be installed.
set -euo pipefail
cd "$(dirname "$0")/.."
root="$(pwd)"

if ! scripts/install-windows-deps.sh; then
  echo "test-windows: the Windows packages (mingw-w64, wine, wine32:i386) cannot be installed" >&2
  exit 1
fi

echo "== Windows builds (win32: i686, win64: x86_64)"
for preset in ${CORVANE_WIN_PRESETS:-win32 win64}; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
done

echo "== Linux runner for the journal comparison"
cmake --preset ci >/dev/null
cmake --build --preset ci --target corvane-panel corvane_control
panel="$root/build/ci/bin/corvane-panel"
linux_library="$root/build/ci/lib/412_Corvane.so"
project="$root/examples/line-unit"

work="$(mktemp -d)"
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=" WINEARCH=win64
# Wine's user locale follows the host's: pinned, so that dates read as en-US does and the
# ANSI code page is 1252, whatever the machine's locale.
export LC_ALL=C.UTF-8
unset DISPLAY
cleanup() {
  for prefix in "$work"/prefix-*; do
    [ -d "$prefix" ] && WINEPREFIX="$prefix" wineserver -k >/dev/null 2>&1 || true
  done
  rm -rf "$work"
}
trap cleanup EXIT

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

for preset in ${CORVANE_WIN_PRESETS:-win32 win64}; do
  if [ "$preset" = win32 ]; then
    loader=wine
    system='C:\windows\syswow64'
  else
    loader=/usr/lib/wine/wine64
    system='C:\windows\system32'
  fi
  run() { "$loader" "$@"; }
  export WINEPREFIX="$work/prefix-$preset"

  echo "== $preset: Wine prefix (null graphics driver)"
  wineboot -i >/dev/null 2>&1
  wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1
  wineserver -w

  bin="$root/build/$preset/bin"
  bin_w="$(winepath -w "$bin")"
  ocx_w="$bin_w\\412_Corvane.ocx"
  standins_w="$bin_w\\corvane_standins.dll"

  registry() {  # exports the class registry as UTF-8 text into $1
    run "$system\\reg.exe" export 'HKLM\Software\Classes' "$(winepath -w "$1.reg")" /y >/dev/null
    iconv -f UTF-16LE -t UTF-8 "$1.reg" | tr -d '\r' | sed '1s/^\xEF\xBB\xBF//' >"$1"
  }

  echo "== $preset: the COM bridge (values, failures, calls across IDispatch)"
  if "$loader" "$bin_w\\win_bridge_tests.exe"; then
    pass "$preset: the COM bridge"
  else
    fail "$preset: the COM bridge"
  fi

  echo "== $preset: regsvr32 and regsvr32 /u"
  registry "$work/$preset.before"
  run "$system\\regsvr32.exe" /s "$ocx_w" || fail "$preset: regsvr32 412_Corvane.ocx"
  registry "$work/$preset.registered"
  run "$system\\regsvr32.exe" /s /u "$ocx_w" || fail "$preset: regsvr32 /u 412_Corvane.ocx"
  registry "$work/$preset.unregistered"
  # The lines that registration added, with the library's path and folder as placeholders
  # (a .reg file writes each backslash twice).
  python3 - "$work/$preset.before" "$work/$preset.registered" "$ocx_w" "$bin_w" \
      >"$work/$preset.written" <<'PY'
import difflib, sys
before, after = (open(f, encoding="utf-8").read().splitlines() for f in sys.argv[1:3])
library, folder = (p.replace("\\", "\\\\") for p in sys.argv[3:5])
for line in difflib.ndiff(before, after):
    if line.startswith("+ ") and line[2:].strip():
        print(line[2:].replace(library, "<library>").replace(folder, "<folder>"))
PY
  if diff -u "tests/win/registration-$preset.expected" "$work/$preset.written"; then
    pass "$preset: regsvr32 wrote exactly the expected keys"
  else
    fail "$preset: regsvr32 wrote other keys than tests/win/registration-$preset.expected"
  fi
  if diff -q "$work/$preset.before" "$work/$preset.unregistered" >/dev/null; then
    pass "$preset: regsvr32 /u removed every key it wrote"
  else
    diff "$work/$preset.before" "$work/$preset.unregistered" | head -20
    fail "$preset: regsvr32 /u left the registry changed"
  fi

  echo "== $preset: scenarios, container_host.exe against the Linux runner"
  folders=()  # the projects, in their Linux and their Windows form
  for folder in "$project" "$root"/tests/win/projects/*; do
    folders+=("$folder" "$(winepath -w "$folder")")
  done
  run "$system\\regsvr32.exe" /s "$ocx_w" || fail "$preset: regsvr32 412_Corvane.ocx"
  run "$system\\regsvr32.exe" /s "$standins_w" || fail "$preset: regsvr32 corvane_standins.dll"
  for scenario in tests/win/scenarios/*.yaml; do
    name="$(basename "$scenario" .yaml)"
    out="$work/$preset.$name"
    if ! timeout 300 "$loader" "$bin_w\\container_host.exe" "$(winepath -w "$root/$scenario")" \
        --journal "$(winepath -w "$out.windows.jsonl")" \
        --error-log "$(winepath -w "$out.windows-errors.jsonl")"; then
      fail "$preset: $name under Wine"
      continue
    fi
    if ! "$panel" run "$scenario" --journal "$out.linux.jsonl" --library "$linux_library" \
        --registry "$work/linux-registry.json" --error-log "$out.linux-errors.jsonl" >/dev/null; then
      fail "$preset: $name on Linux"
      continue
    fi
    if python3 tests/win/compare_journals.py "$out.linux.jsonl" "$out.windows.jsonl" \
        "${folders[@]}"; then
      pass "$preset: $name: the journals agree"
    else
      fail "$preset: $name: the journals differ"
    fi
  done

  echo "== $preset: the page in our C container and in Wine's atl.dll"
  project_w="$(winepath -w "$project")"
  for mode in life atl; do
    if CORVANE_PROJECT="$project_w" timeout 120 "$loader" "$bin_w\\container_life.exe" "$mode" \
        >"$work/$preset.$mode.out" 2>&1; then
      pass "$preset: container_life $mode"
    else
      grep -E "FAIL|passed" "$work/$preset.$mode.out" || tail -5 "$work/$preset.$mode.out"
      fail "$preset: container_life $mode"
    fi
  done

  echo "== $preset: the container protocol, with a logging child in place of the children"
  run "$system\\regsvr32.exe" /s "$bin_w\\corvane_logging_child.dll" ||
    fail "$preset: regsvr32 corvane_logging_child.dll"
  protocol="$work/$preset.protocol.log"
  if CORVANE_PROJECT="$project_w" CORVANE_PROTOCOL_LOG="$(winepath -w "$protocol")" timeout 120 \
      "$loader" "$bin_w\\container_life.exe" protocol >"$work/$preset.protocol.out" 2>&1 &&
      diff -u tests/win/container-protocol.expected "$protocol"; then
    pass "$preset: the children saw the expected container protocol"
  else
    grep -E "FAIL|passed" "$work/$preset.protocol.out" || true
    fail "$preset: the children saw another container protocol than tests/win/container-protocol.expected"
  fi
  # The stand-ins take the children's ProgIDs back.
  run "$system\\regsvr32.exe" /s /u "$bin_w\\corvane_logging_child.dll" || true
  run "$system\\regsvr32.exe" /s "$standins_w" || fail "$preset: regsvr32 corvane_standins.dll"

  echo "== $preset: VBScript client (cscript)"
  iconv -f UTF-8 -t CP1252 tests/win/errors.vbs >"$work/errors.vbs"
  if CORVANE_PROJECT="$(winepath -w "$project")" timeout 120 "$loader" "$system\\cscript.exe" //nologo \
      "$(winepath -w "$work/errors.vbs")" >"$work/$preset.errors.out"; then
    # cscript writes in the console's OEM code page.
    if tr -d '\r' <"$work/$preset.errors.out" | iconv -f CP850 -t UTF-8 |
        diff -u tests/win/errors.expected -; then
      pass "$preset: cscript read each failure's number and description through Err"
    else
      fail "$preset: cscript saw other failures than tests/win/errors.expected"
    fi
  else
    fail "$preset: cscript did not run the script"
  fi
  wineserver -k >/dev/null 2>&1 || true
done

echo "Windows: $passes passed, $failures failed"
((failures == 0))
