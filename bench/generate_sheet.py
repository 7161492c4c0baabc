#!/usr/bin/python3
"""Writes the Darwin Core-like benchmark sheet (the columns and values of generate_csv.py) as
CSV, as .xlsx (openpyxl, write-only, typed cells: integers, decimals, dates, texts, some empty)
and, where LibreOffice is installed, as .ods and .xls converted from it. The .xls holds at most
65,535 records (the format's limit), so it is converted from a shorter .xlsx of the same rows.
--faulty SHARE puts generate_csv.py's share of wrong values into the sheet; in the workbooks a
wrong value that is not a number or date is a text cell, as when a user types it.

usage: generate_sheet.py OUT_DIR [ROWS] [--faulty SHARE]
       -> OUT_DIR/sheet.csv, sheet.xlsx, sheet.ods, sheet.xls
"""
import argparse
import datetime
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_csv import COLUMNS, rows, share  # noqa: E402

import openpyxl  # noqa: E402

INTS = {"individualCount", "year", "month", "day", "minimumElevationInMeters",
        "maximumElevationInMeters", "coordinateUncertaintyInMeters"}
DECIMALS = {"decimalLatitude", "decimalLongitude"}
DATES = {"eventDate", "dateIdentified", "modified"}


def typed(name, text):
    if text == "":
        return None
    try:
        if name in INTS:
            return int(text)
        if name in DECIMALS:
            return float(text)
        if name in DATES:
            return datetime.date.fromisoformat(text)
    except ValueError:
        pass  # a wrong value stays the text the user typed
    return text


def write_xlsx(path, count, faulty):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Occurrences")
    ws.append(COLUMNS)
    for row in rows(count, faulty):
        ws.append([typed(COLUMNS[c], v) for c, v in enumerate(row)])
    wb.save(path)


def convert(src, fmt, dst, profile):
    out = tempfile.mkdtemp()
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{profile}", "--convert-to", fmt,
                    "--outdir", out, src], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.move(os.path.join(out, os.path.splitext(os.path.basename(src))[0] + "." + fmt), dst)
    shutil.rmtree(out)


def main():
    parser = argparse.ArgumentParser(description="Writes the benchmark sheet as CSV, .xlsx, .ods and .xls.")
    parser.add_argument("out_dir")
    parser.add_argument("rows", nargs="?", type=int, default=100000)
    parser.add_argument("--faulty", type=share, default=0.0, metavar="SHARE")
    args = parser.parse_args()
    out, count, faulty = args.out_dir, args.rows, args.faulty
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "sheet.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(",".join(COLUMNS) + "\n")
        for row in rows(count, faulty):
            f.write(",".join(row) + "\n")
    xlsx = os.path.join(out, "sheet.xlsx")
    write_xlsx(xlsx, count, faulty)
    if shutil.which("soffice"):
        profile = tempfile.mkdtemp()
        convert(xlsx, "ods", os.path.join(out, "sheet.ods"), profile)
        short = os.path.join(out, "short.xlsx")
        write_xlsx(short, min(count, 65535), faulty)
        convert(short, "xls", os.path.join(out, "sheet.xls"), profile)
        os.remove(short)
        shutil.rmtree(profile)


if __name__ == "__main__":
    main()
