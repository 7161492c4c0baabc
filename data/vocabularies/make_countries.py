#!/usr/bin/python3
"""Writes countries.csv from Debian's iso-codes package (ISO 3166-1 as kept by Debian)."""
import csv, json, sys

src = sys.argv[1] if len(sys.argv) > 1 else "/usr/share/iso-codes/json/iso_3166-1.json"
rows = json.load(open(src, encoding="utf-8"))["3166-1"]
with open("countries.csv", "w", newline="", encoding="utf-8") as out:
    w = csv.writer(out, lineterminator="\n")
    w.writerow(["alpha2", "alpha3", "name", "official_name", "common_name"])
    for r in sorted(rows, key=lambda r: r["alpha_2"]):
        w.writerow([r["alpha_2"], r["alpha_3"], r["name"], r.get("official_name", ""),
                    r.get("common_name", "")])
