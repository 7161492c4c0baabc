#!/usr/bin/env bash
# Times the whole embedded import of a 100,000 x 40 sheet (bench_import_whole) against the
# sqlite3 shell's .import of the same rows, and prints the ratio (target: within 3x); the same
# for "Check again" on that sheet.
# Usage: bench/run_import_bench.sh [build dir] [rows] [cols]
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
rows="${2:-100000}"
cols="${3:-40}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

out="$("$build/bench/bench_import_whole" "$rows" "$cols" "$work" 2>/dev/null)"
echo "$out"
ours="$(echo "$out" | sed -n 's/.*total_s=\([0-9.]*\).*/\1/p')"

start=$(date +%s.%N)
sqlite3 "$work/peer.db" <<SQL
.mode csv
.import $work/bench.csv staging
SQL
end=$(date +%s.%N)
peer=$(echo "$end - $start" | bc -l)
printf 'sqlite3_import_s=%.3f import_total_s=%.3f ratio=%.2f (target <= 3)\n' "$peer" "$ours" "$(echo "$ours / $peer" | bc -l)"
# "Check again" (rollback, then check, staging, flow and views once more) keeps the same budget.
again="$(echo "$out" | sed -n 's/.*check_again_s=\([0-9.]*\).*/\1/p')"
printf 'sqlite3_import_s=%.3f check_again_s=%.3f ratio=%.2f (target <= 3)\n' "$peer" "$again" "$(echo "$again / $peer" | bc -l)"

# The same in CPU seconds (every thread of ours; user + system of the sqlite3 shell), which a
# loaded machine disturbs less than the wall.
oursCpu="$(echo "$out" | sed -n 's/.*total_cpu_s=\([0-9.]*\).*/\1/p')"
rm -f "$work/peer.db"
TIMEFORMAT='%U %S'
peerCpu="$( { time sqlite3 "$work/peer.db" >/dev/null <<SQL
.mode csv
.import $work/bench.csv staging
SQL
} 2>&1 | tail -1 | awk '{ print $1 + $2 }')"
printf 'sqlite3_import_cpu_s=%.3f import_total_cpu_s=%.3f cpu_ratio=%.2f (target <= 3)\n' "$peerCpu" "$oursCpu" "$(echo "$oursCpu / $peerCpu" | bc -l)"
