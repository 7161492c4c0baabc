#!/usr/bin/env bash
# Runs every performance budget of the Importer beside its peer in the same run, on the same
# data, several times each, and prints one table of medians and ratios:
#   budget | ours (median) | peer (median) | ratio | target | met?
# The table also goes to bench/results/latest.csv.
#
# usage: bench/run_all.sh [BUILD_DIR] [ROWS]        (default: ./build, 100000 rows x 40 columns)
# Build the benchmark programs in Release first:
#   cmake -S . -B build-rel -G Ninja -DCMAKE_BUILD_TYPE=Release -DKORVI_BUILD_TESTS=OFF
#   cmake --build build-rel -j2
# Settings (environment):
#   KORVI_BENCH_RUNS=3       runs of every measurement (the median is reported)
#   KORVI_BENCH_FAULTY=0.02  share of wrong values in the generated sheet
#   KORVI_BENCH_DATA=DIR     where the generated sheet is kept between runs
#                            (default BUILD_DIR/bench-data/ROWS; regenerated when stale)
#
# Peers: Python's csv module, openpyxl read-only, xlrd, orcus-xlsx (liborcus 0.17), SheetJS
# (node with the npm package xlsx in bench/node_modules), the sqlite3 shell's .import.
# Debian's /usr/bin/python3 runs the Python peers (the packages python3-openpyxl, python3-xlrd).
# A peer that is not installed is reported as "not installed", never replaced.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../build}" && pwd)
rows=${2:-100000}
runs=${KORVI_BENCH_RUNS:-3}
faulty=${KORVI_BENCH_FAULTY:-0.02}
data=${KORVI_BENCH_DATA:-$build/bench-data/$rows}
bin=$build/bench
py=/usr/bin/python3
results=$here/results
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
trap 'echo "run_all.sh: a step failed at line $LINENO" >&2' ERR
samples=$work/samples.txt
: >"$samples"

for p in bench_load_csv bench_workbook_read bench_input_table bench_import_whole; do
    [ -x "$bin/$p" ] || { echo "missing $bin/$p: build the benchmarks first" >&2; exit 2; }
done
[ -x "$py" ] || { echo "missing $py" >&2; exit 2; }

log() { echo "[$(date -u +%H:%M:%S)] $*" >&2; }
# rec KEY VALUE: one sample of a figure (empty values are not recorded).
rec() { [ -n "${2:-}" ] && echo "$1 $2" >>"$samples" || true; }
# field NAME TEXT: the value of NAME=... in a program's key=value output.
field() { sed -nE "s/(^|.*[ ])$1=([-0-9.]+).*/\2/p" <<<"$2" | head -1; }
# wall OUT CMD...: runs CMD (stdout to OUT) and prints its wall seconds and peak memory in KiB.
wall() {
    local out=$1
    shift
    /usr/bin/time -f "%e %M" -o "$work/time.txt" "$@" >"$out" 2>"$work/stderr.txt" || true
    tail -1 "$work/time.txt"
}
note() { echo "note $*" >>"$samples"; }
have_py() { "$py" -c "import $1" 2>/dev/null; }

# ---- the data, generated once ------------------------------------------------------------
stamp="rows=$rows faulty=$faulty $(cat "$here/generate_csv.py" "$here/generate_sheet.py" | md5sum | cut -c1-12)"
if [ "$(cat "$data/stamp" 2>/dev/null)" != "$stamp" ]; then
    log "generating $rows x 40 rows (share of wrong values $faulty) into $data (minutes)"
    rm -rf "$data"
    mkdir -p "$data"
    "$py" "$here/generate_sheet.py" "$data" "$rows" --faulty "$faulty"
    if command -v soffice >/dev/null && [ -f "$data/sheet.ods" ]; then
        # The same sheet as LibreOffice writes .xlsx: shared strings and relative part paths,
        # the form orcus-xlsx 0.17 loads completely (it drops the inline strings of openpyxl's).
        profile=$(mktemp -d)
        mkdir -p "$data/lo"
        soffice --headless "-env:UserInstallation=file://$profile" --convert-to xlsx \
            --outdir "$data/lo" "$data/sheet.ods" >/dev/null 2>&1 || true
        rm -rf "$profile"
        [ -f "$data/lo/sheet.xlsx" ] && mv "$data/lo/sheet.xlsx" "$data/sheet_shared.xlsx"
        rmdir "$data/lo" 2>/dev/null || true
    fi
    echo "$stamp" >"$data/stamp"
fi
log "data: $(cd "$data" && ls -l sheet* | awk '{printf "%s %.1f MB  ", $9, $5/1e6}')"

# ---- the peers' programs ------------------------------------------------------------------
cat >"$work/py_csv.py" <<'PY'
import csv, resource, sys, time
t = time.perf_counter()
with open(sys.argv[1], newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f))
s = time.perf_counter() - t
print("seconds=%.3f rows=%d peak_kib=%d" % (s, len(rows), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
cat >"$work/py_openpyxl.py" <<'PY'
import resource, sys, time
import openpyxl
t = time.perf_counter()
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = [list(r) for r in wb.worksheets[0].iter_rows(values_only=True)]
s = time.perf_counter() - t
print("seconds=%.3f rows=%d peak_kib=%d" % (s, len(rows), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
cat >"$work/py_xlrd.py" <<'PY'
import resource, sys, time
import xlrd
t = time.perf_counter()
sheet = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
rows = [sheet.row_values(r) for r in range(sheet.nrows)]
s = time.perf_counter() - t
print("seconds=%.3f rows=%d peak_kib=%d" % (s, len(rows), resource.getrusage(resource.RUSAGE_SELF).ru_maxrss))
PY
sheetjs=""
for m in "$here/node_modules" /tmp/wb-sheetjs/node_modules; do
    [ -d "$m/xlsx" ] && command -v node >/dev/null && sheetjs=$m && break
done
cat >"$work/sheetjs.js" <<'JS'
const X = require('xlsx');
const t = process.hrtime.bigint();
const wb = X.readFile(process.argv[2], {dense: true});
const ws = wb.Sheets[wb.SheetNames[0]];
const rows = X.utils.sheet_to_json(ws, {header: 1, raw: true});
const s = Number(process.hrtime.bigint() - t) / 1e9;
console.log(`seconds=${s.toFixed(3)} rows=${rows.length}`);
JS

# sqlite_import CSV: the sqlite3 shell's .import of CSV into a new database, in wall seconds.
sqlite_import() {
    rm -f "$work/peer.db"
    local t0 t1
    t0=$(date +%s.%N)
    sqlite3 "$work/peer.db" <<SQL
.mode csv
.import $1 staging
SQL
    t1=$(date +%s.%N)
    awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.3f", b - a }'
}

# ---- the measurements: ours and the peer by turns, RUNS times -----------------------------
log "machine: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)"
echo "load_before $(cut -d' ' -f1 /proc/loadavg)" >>"$samples"
have_py openpyxl || note openpyxl
have_py xlrd || note xlrd
command -v orcus-xlsx >/dev/null || note orcus
[ -n "$sheetjs" ] || note sheetjs
command -v sqlite3 >/dev/null || note sqlite3
[ -f "$data/sheet_shared.xlsx" ] || note shared_xlsx

for ((i = 1; i <= runs; i++)); do
    log "run $i of $runs: CSV"
    o=$("$bin/bench_load_csv" "$data/sheet.csv" , 1)
    rec csv_ours "$(field seconds "$o")"
    rec csv_growth_kib "$(field peak_growth_kib "$o")"
    rec csv_text_bytes "$(field text_bytes "$o")"
    p=$("$py" "$work/py_csv.py" "$data/sheet.csv")
    rec csv_peer "$(field seconds "$p")"

    log "run $i of $runs: input table fill"
    o=$("$bin/bench_input_table" "$rows" 40)
    rec fill_growth_kib "$(field peak_rss_growth_kib "$o")"
    rec fill_text_bytes "$(field text_bytes "$o")"
    rec fill_s "$(field fill_s "$o")"

    log "run $i of $runs: .xlsx"
    o=$("$bin/bench_workbook_read" table "$data/sheet.xlsx" 1)
    rec xlsx_table "$(field table_s "$o")"
    rec xlsx_table_peak_mb "$(field peak_mb "$o")"
    o=$("$bin/bench_workbook_read" block "$data/sheet.xlsx" 1)
    rec xlsx_block "$(field block_s "$o")"
    rec xlsx_text_mb "$(field text_utf16_mb "$o")"
    o=$("$bin/bench_workbook_read" floor "$data/sheet.xlsx")
    rec xlsx_floor "$(field floor_s "$o")"
    if have_py openpyxl; then
        p=$("$py" "$work/py_openpyxl.py" "$data/sheet.xlsx")
        rec openpyxl "$(field seconds "$p")"
    fi
    if [ -n "$sheetjs" ]; then
        p=$(NODE_PATH=$sheetjs node "$work/sheetjs.js" "$data/sheet.xlsx" || true)
        rec sheetjs "$(field seconds "$p")"
    fi
    if command -v orcus-xlsx >/dev/null && [ -f "$data/sheet_shared.xlsx" ]; then
        # Whole processes on both sides: orcus-xlsx reports no time of its own. "-f none" loads
        # the document and writes nothing.
        read -r s _ < <(wall "$work/out.txt" "$bin/bench_workbook_read" table "$data/sheet_shared.xlsx" 1)
        rec shared_ours_wall "$s"
        read -r s _ < <(wall "$work/out.txt" orcus-xlsx -f none -o "$work/orcus-out" "$data/sheet_shared.xlsx")
        rec orcus_wall "$s"
    fi

    if [ -f "$data/sheet.xls" ]; then
        log "run $i of $runs: .xls"
        o=$("$bin/bench_workbook_read" table "$data/sheet.xls" 1)
        rec xls_table "$(field table_s "$o")"
        if have_py xlrd; then
            p=$("$py" "$work/py_xlrd.py" "$data/sheet.xls")
            rec xlrd "$(field seconds "$p")"
        fi
    fi
    if [ -f "$data/sheet.ods" ]; then
        log "run $i of $runs: .ods"
        o=$("$bin/bench_workbook_read" table "$data/sheet.ods" 1)
        rec ods_table "$(field table_s "$o")"
        o=$("$bin/bench_workbook_read" floor "$data/sheet.ods")
        rec ods_floor "$(field floor_s "$o")"
    fi

    log "run $i of $runs: whole import"
    mkdir -p "$work/import"
    o=$("$bin/bench_import_whole" "$rows" 40 "$work/import" 2>/dev/null)
    rec check_s "$(field check_s "$o")"
    rec import_total "$(field total_s "$o")"
    rec check_again "$(field check_again_s "$o")"
    rec import_peak_kib "$(field peak_rss_kib "$o")"
    command -v sqlite3 >/dev/null && rec import_peer "$(sqlite_import "$work/import/bench.csv")"
    rm -rf "$work/import"

    if [ -x "$bin/bench_engine_stage" ]; then
        log "run $i of $runs: engine staging"
        mkdir -p "$work/engine"
        o=$("$bin/bench_engine_stage" "$rows" 40 "$work/engine" 2>/dev/null || true)
        rec engine_total "$(field total_s "$o")"
        command -v sqlite3 >/dev/null && rec engine_peer "$(sqlite_import "$work/engine/bench.csv")"
        rm -rf "$work/engine"
    fi
    if [ -x "$bin/bench_bdq_flow" ]; then
        log "run $i of $runs: validation flow"
        mkdir -p "$work/bdq"
        o=$("$bin/bench_bdq_flow" "$rows" "$work/bdq" 2>/dev/null || true)
        rec bdq_total "$(field import_total_s "$o")"
        rec bdq_only "$(field bdq_s "$o")"
        command -v sqlite3 >/dev/null && rec bdq_peer "$(sqlite_import "$work/bdq/bench.csv")"
        rm -rf "$work/bdq"
    fi
done
echo "load_after $(cut -d' ' -f1 /proc/loadavg)" >>"$samples"

# ---- the table ----------------------------------------------------------------------------
mkdir -p "$results"
"$py" - "$samples" "$results/latest.csv" "$rows" "$runs" "$faulty" <<'PY'
import csv, datetime, os, statistics, sys

samples, out, rows, runs, faulty = sys.argv[1], sys.argv[2], int(sys.argv[3]), sys.argv[4], sys.argv[5]
vals, missing = {}, set()
for line in open(samples):
    key, value = line.split()
    if key == "note":
        missing.add(value)
    else:
        vals.setdefault(key, []).append(float(value))
med = {k: statistics.median(v) for k, v in vals.items()}
n = {k: len(v) for k, v in vals.items()}

table = []
def row(budget, ours, peer_name, peer, ratio, target, met, unit="s", note="", sense=""):
    table.append(dict(budget=budget, ours=ours, peer_name=peer_name, peer=peer, unit=unit,
                      ratio=ratio, target=target, met=met, note=note, sense=sense))

def speed(budget, ours_key, peer_name, peer_key, least, missing_key=None, note=""):
    """peer time / our time must be at least `least` (None: no target, for information)."""
    o, p = med.get(ours_key), med.get(peer_key)
    target = "peer/ours >= %g" % least if least else "none (reference)"
    if missing_key in missing:
        row(budget, o, peer_name + " not installed", None, None, target, "n/a", note=note)
    elif o is None or p is None or o <= 0:
        row(budget, o, peer_name, p, None, target, "not measured", note=note)
    else:
        r = p / o
        row(budget, o, peer_name, p, r, target, ("yes" if r >= least else "NO") if least else "-",
            note=note, sense="peer/ours")

def within(budget, ours_key, peer_name, peer_key, most, missing_key=None, note=""):
    """our time / peer time must be at most `most`."""
    o, p = med.get(ours_key), med.get(peer_key)
    target = "ours/peer <= %g" % most if most else "none (reference)"
    if missing_key in missing:
        row(budget, o, peer_name + " not installed", None, None, target, "n/a", note=note)
    elif o is None or p is None or p <= 0:
        row(budget, o, peer_name, p, None, target, "not measured", note=note)
    else:
        r = o / p
        row(budget, o, peer_name, p, r, target, ("yes" if r <= most else "NO") if most else "-",
            note=note, sense="ours/peer")

def memory(budget, peak_mb, text_mb, note):
    if peak_mb is None or not text_mb:
        row(budget, peak_mb, "cells' UTF-16 text", text_mb, None, "ours/text <= 3", "not measured", "MB", note)
    else:
        r = peak_mb / text_mb
        row(budget, peak_mb, "cells' UTF-16 text", text_mb, r, "ours/text <= 3", "yes" if r <= 3 else "NO",
            "MB", note, "ours/text")

mb = lambda key, scale: med[key] * scale if key in med else None
speed("CSV into the input table", "csv_ours", "Python csv", "csv_peer", 3)
memory("CSV load: peak memory growth", mb("csv_growth_kib", 1 / 1024), mb("csv_text_bytes", 1 / 2**20),
       "growth of the process's peak RSS over the load")
memory("input table fill: peak memory growth", mb("fill_growth_kib", 1 / 1024), mb("fill_text_bytes", 1 / 2**20),
       "synthetic texts written straight into the table")
speed(".xlsx into the input table", "xlsx_table", "openpyxl read-only", "openpyxl", 10, "openpyxl")
speed(".xlsx into the input table", "shared_ours_wall", "orcus-xlsx 0.17", "orcus_wall", 1,
      "orcus" if "orcus" in missing else ("shared_xlsx" if "shared_xlsx" in missing else None),
      "LibreOffice-written copy with shared strings, process wall time on both sides")
within(".xlsx into the input table", "xlsx_table", "floor: inflate + scan for '<'", "xlsx_floor", 2)
within(".xlsx reader alone (no table)", "xlsx_block", "floor: inflate + scan for '<'", "xlsx_floor", None,
       note="reference: the budget is the table load's")
memory(".xlsx load: process peak memory", med.get("xlsx_table_peak_mb"), med.get("xlsx_text_mb"),
       "whole process peak, Qt and libraries included")
speed(".xlsx into the input table", "xlsx_table", "SheetJS (node)", "sheetjs", None, "sheetjs")
speed(".xls (%s records) into the input table" % f"{min(rows, 65535):,}", "xls_table", "xlrd", "xlrd", None, "xlrd")
if "ods_table" in med:
    within(".ods into the input table", "ods_table", "floor: inflate content.xml + scan for '<'",
           "ods_floor", 2)
if "check_s" in med:
    c = med["check_s"]
    row("input check of the table", c, "none", None, None, "ours < 1 s", "yes" if c < 1 else "NO")
within("whole embedded import (check, stage, flow, views)", "import_total", "sqlite3 .import", "import_peer", 3,
       "sqlite3")
if "check_again" in med:
    within("check again (rollback, check, stage, flow, views)", "check_again", "sqlite3 .import",
           "import_peer", 3, "sqlite3", "the whole import's budget, on the same session")
if "engine_total" in med:
    within("engine: staging and flow", "engine_total", "sqlite3 .import", "engine_peer", 3, "sqlite3",
           "the engine's own rows, staged as the import stages them")
if "bdq_total" in med:
    # The BDQ budget is that the validations keep the whole import (above, BDQ included) within
    # its target; this run on realistic rows with faults shows their share and stays a reference.
    within("staging, flow and views of realistic rows with faults", "bdq_total", "sqlite3 .import", "bdq_peer",
           None, "sqlite3",
           "reference; BDQ validations' share of the wall time, median %.3f s" % med.get("bdq_only", float("nan")))

def fmt(v, unit):
    if v is None:
        return "-"
    return ("%.3f s" % v) if unit == "s" else ("%.1f MB" % v)

now = datetime.datetime.now(datetime.timezone.utc).strftime("%Y-%m-%d %H:%M UTC")
cpu = next((l.split(":", 1)[1].strip() for l in open("/proc/cpuinfo") if l.startswith("model name")), "?")
machine = "%d cores, %s" % (os.cpu_count(), cpu)
load = "load average %.2f before, %.2f after" % (med.get("load_before", -1), med.get("load_after", -1))
print("\n%s; %s; %s rows x 40 columns, %s%% wrong values; median of %s runs; %s\n" %
      (now, machine, f"{rows:,}", float(faulty) * 100, runs, load))
head = ["budget", "ours (median)", "peer (median)", "ratio", "target", "met?"]
lines = []
for t in table:
    peer = t["peer_name"] if t["peer"] is None else "%s %s" % (t["peer_name"], fmt(t["peer"], t["unit"]))
    ratio = "-" if t["ratio"] is None else "%s %.2f" % (t["sense"], t["ratio"])
    budget = t["budget"] + (" [%s]" % t["note"] if t["note"] else "")
    lines.append([budget, fmt(t["ours"], t["unit"]), peer, ratio, t["target"], t["met"]])
print("| " + " | ".join(head) + " |")
print("|" + "|".join("---" for _ in head) + "|")
for l in lines:
    print("| " + " | ".join(l) + " |")

with open(out, "w", newline="") as f:
    w = csv.writer(f)
    w.writerow(["budget", "note", "ours", "peer", "peer_value", "unit", "ratio_kind", "ratio", "target",
                "met", "runs", "rows", "date", "machine", "load"])
    for t in table:
        w.writerow([t["budget"], t["note"], "" if t["ours"] is None else "%.4f" % t["ours"], t["peer_name"],
                    "" if t["peer"] is None else "%.4f" % t["peer"], t["unit"], t["sense"],
                    "" if t["ratio"] is None else "%.3f" % t["ratio"], t["target"], t["met"], runs, rows,
                    now, machine, load])
print("\nwritten: %s" % out)
PY
