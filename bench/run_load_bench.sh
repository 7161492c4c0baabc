#!/usr/bin/env bash
# Loads a 100,000 x 40 Darwin Core-like CSV into the input table and reads the same file with
# Python's csv module (every row kept in memory, as the table keeps it), in the same run.
# usage: bench/run_load_bench.sh [BUILD_DIR] [ROWS]   (build with -DCMAKE_BUILD_TYPE=Release)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
rows=${2:-100000}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
csv=$work/sheet.csv
python3 "$here/generate_csv.py" "$csv" "$rows" ,
echo "file: $(du -h "$csv" | cut -f1) $rows rows x 40 columns"

ours=$("$build/bench/bench_load_csv" "$csv" , 3)
echo "$ours"

peer=$(python3 - "$csv" <<'PY'
import csv, resource, sys, time
best = 1e30
for _ in range(3):
    t = time.perf_counter()
    with open(sys.argv[1], newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f))
    best = min(best, time.perf_counter() - t)
    n = len(rows)
    del rows
peak = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print("python-csv rows=%d seconds=%.3f rows_per_s=%.0f peak_rss_kib=%d" % (n, best, n / best, peak))
PY
)
echo "$peer"

python3 - "$ours" "$peer" <<'PY'
import sys
def fields(line):
    return dict(kv.split("=") for kv in line.split()[1:])
o, p = fields(sys.argv[1]), fields(sys.argv[2])
speed = float(p["seconds"]) / float(o["seconds"])
mem = float(o["peak_growth_kib"]) * 1024 / float(o["text_bytes"])
print("speed vs python csv: %.1fx (target >= 3x)" % speed)
print("table bytes / UTF-16 text: %.2f; peak growth / UTF-16 text: %.2f (target <= 3)" %
      (float(o["cell_bytes"]) / float(o["text_bytes"]), mem))
PY
