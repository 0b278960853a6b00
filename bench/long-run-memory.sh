#!/usr/bin/env bash
# The peak memory of `corvane-panel run` over runs of 8,640 and 86,400 ticks of the example
# project (a tenth of a day and a whole day at one tick a second), once with the journal
# streamed to a file and once without one. The goal: the day within 1.2 times the tenth.
# Peak memory is the process's maximum resident set (GNU time's %M); the journal files go
# to a temporary folder (about 630 MB for the day) that is removed at the end.
#
#   bench/long-run-memory.sh            # builds the default preset first
#   BUILD=build/ci bench/long-run-memory.sh
set -euo pipefail

cd "$(dirname "$0")/.."
build=${BUILD:-build/default}
if [ -z "${BUILD:-}" ]; then
  cmake --preset default >/dev/null
  cmake --build --preset default --target corvane-panel corvane_control >/dev/null
fi
panel=$build/bin/corvane-panel
library=$build/lib/412_Corvane.so
project=$PWD/examples/line-unit

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One alarm raised and cleared around the long stretch, expectations that count from the
# start and from the previous expect, and the state at the end.
scenario() {
  cat >"$work/ticks-$1.yaml" <<YAML
project: $project
steps:
  - create
  - show
  - raise_alarm: 3
  - tick: $1
  - expect:
      key: 5
      colour: red
      journal:
        - {target: Fußzeile, member: HoleTasteFarbe, args: [5], count: $(($1 + 1)), since: start}
        - {target: AlarmService, member: QueryAlarms, args: [1105, 0, ~, ~], count: $(($1 + 1))}
  - clear_alarm: 3
  - tick
  - expect: {key: 5, colour: yellow}  # alarm 4 of group 1105 is still active
  - terminate
YAML
}

peak_kib() {  # runs the panel with the given options; prints its peak resident set in KiB
  /usr/bin/time -f '%M %e' -o "$work/time" "$panel" run "$@" --library "$library" \
    --registry "$work/registry.json" --state "$work/state.json" >"$work/out" ||
    { cat "$work/out" >&2; exit 1; }
  grep -q '^PASS' "$work/out" || { cat "$work/out" >&2; exit 1; }
  cat "$work/time"
}

printf '| ticks | journal | peak memory | time | journal file |\n|---|---|---|---|---|\n'
for ticks in 8640 86400; do
  scenario "$ticks"
  read -r kib seconds < <(peak_kib "$work/ticks-$ticks.yaml" --journal "$work/journal.jsonl")
  size=$(du -m "$work/journal.jsonl" | cut -f1)
  printf '| %s | to a file | %.1f MiB | %s s | %s MB |\n' "$ticks" "$(awk "BEGIN {print $kib / 1024}")" \
    "$seconds" "$size"
  rm -f "$work/journal.jsonl"
  read -r kib seconds < <(peak_kib "$work/ticks-$ticks.yaml")
  printf '| %s | none | %.1f MiB | %s s | |\n' "$ticks" "$(awk "BEGIN {print $kib / 1024}")" "$seconds"
done
