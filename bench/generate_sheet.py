#!/usr/bin/python3
"""Writes the Darwin Core-like benchmark sheet (the columns and values of generate_csv.py) as
CSV, as .xlsx (openpyxl, write-only, typed cells: integers, decimals, dates, texts, some empty)
and, where LibreOffice is installed, as .ods and .xls converted from it. The .xls holds at most
65,535 records (the format's limit), so it is converted from a shorter .xlsx of the same rows.

usage: generate_sheet.py OUT_DIR [ROWS]   -> OUT_DIR/sheet.csv, sheet.xlsx, sheet.ods, sheet.xls
"""
import datetime
import os
import random
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from generate_csv import COLUMNS, value  # noqa: E402

import openpyxl  # noqa: E402

INTS = {"individualCount", "year", "month", "day", "minimumElevationInMeters",
        "maximumElevationInMeters", "coordinateUncertaintyInMeters"}
DECIMALS = {"decimalLatitude", "decimalLongitude"}
DATES = {"eventDate", "dateIdentified", "modified"}


def typed(name, text):
    if text == "":
        return None
    if name in INTS:
        return int(text)
    if name in DECIMALS:
        return float(text)
    if name in DATES:
        return datetime.date.fromisoformat(text)
    return text


def rows(count):
    rng = random.Random(20240526)  # the same seed as generate_csv.py: the same values
    for r in range(count):
        yield [value(rng, c, r) for c in range(len(COLUMNS))]


def write_xlsx(path, count):
    wb = openpyxl.Workbook(write_only=True)
    ws = wb.create_sheet("Occurrences")
    ws.append(COLUMNS)
    for row in rows(count):
        ws.append([typed(COLUMNS[c], v) for c, v in enumerate(row)])
    wb.save(path)


def convert(src, fmt, dst, profile):
    out = tempfile.mkdtemp()
    subprocess.run(["soffice", "--headless", f"-env:UserInstallation=file://{profile}", "--convert-to", fmt,
                    "--outdir", out, src], check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    shutil.move(os.path.join(out, os.path.splitext(os.path.basename(src))[0] + "." + fmt), dst)
    shutil.rmtree(out)


def main():
    out = sys.argv[1]
    count = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    os.makedirs(out, exist_ok=True)
    with open(os.path.join(out, "sheet.csv"), "w", encoding="utf-8", newline="") as f:
        f.write(",".join(COLUMNS) + "\n")
        for row in rows(count):
            f.write(",".join(row) + "\n")
    xlsx = os.path.join(out, "sheet.xlsx")
    write_xlsx(xlsx, count)
    if shutil.which("soffice"):
        profile = tempfile.mkdtemp()
        convert(xlsx, "ods", os.path.join(out, "sheet.ods"), profile)
        short = os.path.join(out, "short.xlsx")
        write_xlsx(short, min(count, 65535))
        convert(short, "xls", os.path.join(out, "sheet.xls"), profile)
        os.remove(short)
        shutil.rmtree(profile)


if __name__ == "__main__":
    main()
