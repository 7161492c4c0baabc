#!/usr/bin/env bash
# Fuzzes each harness in turn for the given number of seconds (default 600), one process each.
#   fuzz/run.sh [SECONDS] [HARNESS...]     (default: every folder of fuzz/corpus)
# The seeds of fuzz/corpus/<harness>/ (less those of fuzz/held_back.txt) are copied into
# build-fuzz/work/<harness>/, where the fuzzer adds what it finds; crashing, leaking or slow
# inputs go to build-fuzz/artifacts/<harness>/, each run's log to build-fuzz/logs/<harness>.log.
# Stops a harness at its first fault, unless KORVI_FUZZ_KEEP_GOING=1, which fuzzes on for the
# whole time in a forked child and keeps every faulty input. Exits non-zero when any harness
# found a fault.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${KORVI_FUZZ_BUILD:-$here/build-fuzz}"
seconds="${1:-600}"
shift || true
harnesses=("$@")
((${#harnesses[@]})) || harnesses=($(ls "$here/fuzz/corpus"))
"$here/fuzz/build.sh" "$build" >/dev/null
source "$here/fuzz/options.sh"
failed=0
for h in "${harnesses[@]}"; do
  mkdir -p "$build/work/$h" "$build/artifacts/$h" "$build/logs"
  log="$build/logs/$h.log"
  while IFS= read -r -d '' seed; do
    grep -qxF "$h/$(basename "$seed")" "$here/fuzz/held_back.txt" || cp "$seed" "$build/work/$h/"
  done < <(find "$here/fuzz/corpus/$h" -type f -print0)
  mode=()
  [[ "${KORVI_FUZZ_KEEP_GOING:-0}" == 1 ]] && mode=(-fork=1 -ignore_crashes=1 -ignore_timeouts=1 -ignore_ooms=1)
  # A unit taking over 10 s or 2 GB is reported as a finding, as a crash is.
  if ASAN_OPTIONS="$(asan_options "$h")" "$build/fuzz/fuzz_$h" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -print_final_stats=1 -artifact_prefix="$build/artifacts/$h/" "${mode[@]}" \
      "$build/work/$h" >"$log" 2>&1; then
    result=clean
  else
    result="FAULT (log $log)"
    failed=1
  fi
  # The final statistics count the executions; in fork mode the last status line's "#N" does.
  runs=$(grep -o 'number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' ||
    grep -o '^#[0-9][0-9]*' "$log" | tail -1 | tr -d '#')
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 || true)
  found=$(find "$build/artifacts/$h" -type f | wc -l)
  [[ $found -gt 0 ]] && { result="FAULT: $found input(s) in $build/artifacts/$h/ (log $log)"; failed=1; }
  echo "$h: ${seconds}s, ${runs:-?} executions, ${cov:-cov: ?}, $result"
done
exit $failed
