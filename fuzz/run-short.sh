#!/usr/bin/env bash
# Builds the fuzz preset and runs every fuzz target for a short while (FUZZ_SECONDS, 30 by
# default) on its seed corpus in fuzz/corpus/<target>/. Exits non-zero when a target
# crashes; the crashing input is left in build/fuzz/artifacts/<target>/.
set -euo pipefail

cd "$(dirname "$0")/.."
seconds=${FUZZ_SECONDS:-30}

targets=()
for source in fuzz/*_fuzz.cpp; do
  targets+=("$(basename "$source" .cpp)")
done

cmake --preset fuzz
cmake --build --preset fuzz --target "${targets[@]}"

failed=0
for target in "${targets[@]}"; do
  seeds=fuzz/corpus/$target
  # New inputs go to the build tree, so the committed seeds stay as they are.
  found=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts/$target
  mkdir -p "$seeds" "$found" "$artifacts"
  echo "== $target: ${seconds} s"
  if ! build/fuzz/fuzz/"$target" -max_total_time="$seconds" -print_final_stats=1 \
      -artifact_prefix="$artifacts/" "$found" "$seeds"; then
    echo "== $target: CRASH, input in $artifacts/" >&2
    failed=1
  fi
done
exit "$failed"
