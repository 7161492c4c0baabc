#!/usr/bin/env bash
# Reads the same generated 100,000 x 40 Darwin Core-like workbooks with the program's reader and
# with its peers in one run, and prints time, rows per second and peak memory of each:
#   .xlsx: the floor (inflate the sheet parts and scan for '<'), ours (reader alone, and the whole
#          load into the input table), openpyxl read-only, SheetJS (npm xlsx) and liborcus 0.17's
#          orcus-xlsx (on a copy with relative part paths: it loads nothing from openpyxl's
#          absolute ones);
#   .ods:  the floor (inflate content.xml and scan for '<') and ours;  .xls (65,535 records, the format's limit): ours and xlrd.
# Peers that are not installed are skipped. Build with -DCMAKE_BUILD_TYPE=Release.
# usage: bench/run_workbook_bench.sh [BUILD_DIR] [DATA_DIR] [ROWS]
#   DATA_DIR keeps the generated files between runs (generating takes minutes).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=${1:-$here/../build}
data=${2:-$(mktemp -d)}
rows=${3:-100000}
bin=$build/bench/bench_workbook_read
py=/usr/bin/python3

[ -f "$data/sheet.xlsx" ] || "$py" "$here/generate_sheet.py" "$data" "$rows"
echo "files: $(cd "$data" && ls -l sheet.* | awk '{printf "%s %.1f MB  ", $9, $5/1e6}')"

# Peak memory and wall time of a peer command, from GNU time.
timed() {
    /usr/bin/time -f "wall_s=%e cpu_s=%U+%S peak_mb=%M" "$@" 2>&1 >/dev/null | tail -1 | awk '{
        split($3, m, "="); printf "%s %s peak_mb=%.1f\n", $1, $2, m[2] / 1024 }'
}

echo "== .xlsx ($rows records)"
echo "floor:    $("$bin" floor "$data/sheet.xlsx")"
echo "ours:     $("$bin" block "$data/sheet.xlsx" 3)"
echo "ours+table: $("$bin" table "$data/sheet.xlsx" 1)"
cat > "$data/openpyxl_read.py" <<'PY'
import sys, openpyxl
wb = openpyxl.load_workbook(sys.argv[1], read_only=True)
rows = [list(r) for r in wb.worksheets[0].iter_rows(values_only=True)]
print(len(rows))
PY
echo "openpyxl read-only: $(timed "$py" "$data/openpyxl_read.py" "$data/sheet.xlsx")"
if [ -d /tmp/wb-sheetjs/node_modules/xlsx ] || [ -d "$here/node_modules/xlsx" ]; then
    modules=$( [ -d "$here/node_modules/xlsx" ] && echo "$here/node_modules" || echo /tmp/wb-sheetjs/node_modules)
    echo "SheetJS:  $(NODE_PATH=$modules timed node -e "const X=require('xlsx');const wb=X.readFile(process.argv[1],{dense:true});console.log(Object.keys(wb.Sheets).length)" "$data/sheet.xlsx")"
else
    echo "SheetJS:  skipped (npm install xlsx into bench/node_modules)"
fi
if command -v orcus-xlsx >/dev/null; then
    [ -f "$data/sheet_relative.xlsx" ] || "$py" - "$data/sheet.xlsx" "$data/sheet_relative.xlsx" <<'PY'
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as zin, zipfile.ZipFile(sys.argv[2], "w", zipfile.ZIP_DEFLATED) as zout:
    for item in zin.infolist():
        data = zin.read(item.filename)
        if item.filename == "xl/_rels/workbook.xml.rels":
            data = data.replace(b'Target="/xl/', b'Target="')
        if item.filename == "_rels/.rels":
            data = data.replace(b'Target="/', b'Target="')
        zout.writestr(item, data)
PY
    echo "ours (relative paths): $("$bin" block "$data/sheet_relative.xlsx" 1)"
    # orcus-xlsx needs an output format to load anything; "none" loads and writes nothing (and
    # exits with status 1). Its 0.17 import keeps the numbers but drops every inline string.
    echo "orcus-xlsx (relative paths): $(timed orcus-xlsx -f none -o "$data/orcus-out" "$data/sheet_relative.xlsx" || true)"
else
    echo "orcus:    skipped (liborcus-bin)"
fi

if [ -f "$data/sheet.ods" ]; then
    echo "== .ods ($rows records)"
    # The floor: inflate content.xml and scan it for '<' (no parsing). The load should come
    # within twice the floor's time.
    ods_floor=$("$bin" floor "$data/sheet.ods")
    ods_ours=$("$bin" block "$data/sheet.ods" 1)
    echo "floor:    $ods_floor"
    echo "ours:     $ods_ours"
    "$py" - "$ods_floor" "$ods_ours" <<'PY'
import re, sys
floor = float(re.search(r"floor_s=([0-9.]+)", sys.argv[1]).group(1))
ours = float(re.search(r"block_s=([0-9.]+)", sys.argv[2]).group(1))
print("ours / floor: %.2fx (target <= 2x)" % (ours / floor))
PY
fi
if [ -f "$data/sheet.xls" ]; then
    echo "== .xls (65,535 records)"
    echo "ours:     $("$bin" block "$data/sheet.xls" 3)"
    cat > "$data/xlrd_read.py" <<'PY'
import sys, xlrd
s = xlrd.open_workbook(sys.argv[1]).sheet_by_index(0)
rows = [s.row_values(r) for r in range(s.nrows)]
print(len(rows))
PY
    echo "xlrd:     $(timed "$py" "$data/xlrd_read.py" "$data/sheet.xls")"
fi
