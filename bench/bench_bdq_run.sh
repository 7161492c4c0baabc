#!/usr/bin/env bash
# Runs bench_bdq_flow (the BDQ validations in the embedded import's execution flow over
# 100,000 staged rows) and times the sqlite3 shell's .import of the same rows as CSV, the
# yardstick of the whole embedded import (target: the import within 3x of .import).
# Build in Release first:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release && cmake --build build-rel --target bench_bdq_flow
# Usage: bench/bench_bdq_run.sh [build dir] [rows]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rows="${2:-100000}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

out="$("$build/bench/bench_bdq_flow" "$rows" "$work")"
echo "$out"
ours="$(echo "$out" | sed -n 's/.*import_total_cpu_s=\([0-9.]*\).*/\1/p')"
bdq="$(echo "$out" | sed -n 's/.* bdq_cpu_s=\([0-9.]*\).*/\1/p')"

# CPU seconds of the peer too (user + system of the sqlite3 shell), as ours are CPU seconds.
TIMEFORMAT='%U %S'
peer="$( { time sqlite3 "$work/peer.db" >/dev/null <<SQL
.mode csv
.import $work/bench.csv staging
SQL
} 2>&1 | tail -1 | awk '{ print $1 + $2 }')"
printf 'sqlite3_import_cpu_s=%.3f import_total_cpu_s=%.3f ratio=%.2f (target <= 3) bdq_cpu_s=%.3f bdq_vs_import=%.2f\n' \
  "$peer" "$ours" "$(echo "$ours / $peer" | bc -l)" "$bdq" "$(echo "$bdq / $peer" | bc -l)"
