#!/usr/bin/env bash
# Runs every fuzz harness once over each seed of its corpus (less those of fuzz/held_back.txt),
# so that an input that once broke a reader is tried on every change; then, when
# KORVI_FUZZ_SECONDS is above 0, fuzzes each harness that long (fuzz/run.sh).
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVI_FUZZ_BUILD:-$here/build-fuzz}"
"$here/fuzz/build.sh" "$build"
source "$here/fuzz/options.sh"
mkdir -p "$build/logs"
for dir in "$here"/fuzz/corpus/*/; do
  h=$(basename "$dir")
  seeds=()
  held=0
  while IFS= read -r -d '' seed; do
    if grep -qxF "$h/$(basename "$seed")" "$here/fuzz/held_back.txt"; then
      held=$((held + 1))
    else
      seeds+=("$seed")
    fi
  done < <(find "$dir" -type f -print0 | sort -z)
  log="$build/logs/regress-$h.log"
  if ! ASAN_OPTIONS="$(asan_options "$h")" "$build/fuzz/fuzz_$h" -timeout=60 -rss_limit_mb=2048 "${seeds[@]}" >"$log" 2>&1; then
    echo "fuzz_$h: a seed broke the reader:" >&2
    tail -n 60 "$log" >&2
    exit 1
  fi
  echo "fuzz_$h: ${#seeds[@]} seeds clean ($held held back)"
done
if ((${KORVI_FUZZ_SECONDS:-0} > 0)); then
  "$here/fuzz/run.sh" "$KORVI_FUZZ_SECONDS"
fi
