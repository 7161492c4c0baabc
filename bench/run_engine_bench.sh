#!/usr/bin/env bash
# Stages 100,000 x 40 rows through the embedded engine as the import does and runs the flow
# (bench_engine_stage), then times the sqlite3 shell's .import of the same rows as CSV, and
# prints the ratio (target: within 3x). Build the benchmarks in Release first:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target bench_engine_stage
# Usage: bench/run_engine_bench.sh [build dir] [rows] [cols]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rows="${2:-100000}"
cols="${3:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

out="$("$build/bench/bench_engine_stage" "$rows" "$cols" "$work")"
echo "$out"
ours="$(echo "$out" | sed -n 's/.*total_s=\([0-9.]*\).*/\1/p')"
stage="$(echo "$out" | sed -n 's/.*stage_s=\([0-9.]*\).*/\1/p')"

start=$(date +%s.%N)
sqlite3 "$work/peer.db" <<SQL
PRAGMA journal_mode = WAL;
.mode csv
.import $work/bench.csv staging
SQL
end=$(date +%s.%N)
peer=$(echo "$end - $start" | bc -l)
printf 'sqlite3_import_s=%.3f engine_stage_s=%.3f engine_total_s=%.3f stage_ratio=%.2f total_ratio=%.2f (target <= 3)\n' \
  "$peer" "$stage" "$ours" "$(echo "$stage / $peer" | bc -l)" "$(echo "$ours / $peer" | bc -l)"
