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

stage_cpu="$(echo "$out" | sed -n 's/.*stage_cpu_s=\([0-9.]*\).*/\1/p')"
cpu="$(echo "$out" | sed -n 's/.* cpu_s=\([0-9.]*\).*/\1/p')"

# The peer, timed by wall clock and by CPU (user + system): on a busy machine the CPU times
# make the fairer ratio.
peer_times="$( { /usr/bin/time -f '%e %U %S' sqlite3 "$work/peer.db" \
  -cmd 'PRAGMA journal_mode = WAL;' '.mode csv' ".import $work/bench.csv staging" >/dev/null; } 2>&1 | tail -1)"
read -r peer peer_user peer_sys <<<"$peer_times"
peer_cpu=$(echo "$peer_user + $peer_sys" | bc -l)
printf 'sqlite3_import_s=%.3f sqlite3_cpu_s=%.3f\n' "$peer" "$peer_cpu"
printf 'wall: stage_ratio=%.2f total_ratio=%.2f   cpu: stage_ratio=%.2f total_ratio=%.2f (target <= 3)\n' \
  "$(echo "$stage / $peer" | bc -l)" "$(echo "$ours / $peer" | bc -l)" \
  "$(echo "$stage_cpu / $peer_cpu" | bc -l)" "$(echo "$cpu / $peer_cpu" | bc -l)"
