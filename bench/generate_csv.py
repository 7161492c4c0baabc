#!/usr/bin/env python3
"""Writes a Darwin Core-like sheet as delimited text: a header and ROWS records of 40 columns
(texts, integers, decimals, dates, some empty cells), the same bytes for the same arguments.

usage: generate_csv.py OUT.csv [ROWS] [SEPARATOR]
"""
import random
import sys

COLUMNS = [
    "catalogNumber", "occurrenceID", "institutionCode", "collectionCode", "basisOfRecord",
    "scientificName", "kingdom", "phylum", "class", "order", "family", "genus",
    "specificEpithet", "infraspecificEpithet", "taxonRank", "identifiedBy", "dateIdentified",
    "recordedBy", "individualCount", "sex", "lifeStage", "eventDate", "year", "month", "day",
    "habitat", "country", "countryCode", "stateProvince", "county", "locality",
    "decimalLatitude", "decimalLongitude", "coordinateUncertaintyInMeters", "geodeticDatum",
    "minimumElevationInMeters", "maximumElevationInMeters", "samplingProtocol",
    "occurrenceRemarks", "modified",
]
GENERA = ["Carabus", "Picea", "Pinus", "Betula", "Salix", "Bombus", "Lasius", "Formica",
          "Cladonia", "Sphagnum", "Amanita", "Fucus", "Æthusa", "Ødemera"]
EPITHETS = ["nemoralis", "abies", "sylvestris", "pendula", "caprea", "terrestris", "niger",
            "rufa", "rangiferina", "fuscum", "muscaria", "vesiculosus", "cynapium", "podagrariae"]
PEOPLE = ["Hansen, K.", "Olsen, M.", "Berg, Å.", "Lie, T.", "Dahl, S.", "Strøm, E."]
PLACES = ["Tromsø", "Bergen", "Oslo", "Trondheim", "Bodø", "Kristiansand", "Ålesund"]


def value(rng, col, row):
    name = COLUMNS[col]
    if rng.random() < 0.08 and col > 1:
        return ""
    if name == "catalogNumber":
        return "O-%d" % (100000 + row)
    if name == "occurrenceID":
        return "urn:catalog:O:%d" % (100000 + row)
    if name in ("individualCount", "year", "month", "day", "minimumElevationInMeters",
                "maximumElevationInMeters", "coordinateUncertaintyInMeters"):
        return str(rng.randint(1, 2500))
    if name in ("decimalLatitude", "decimalLongitude"):
        return "%.6f" % rng.uniform(-90, 90)
    if name in ("eventDate", "dateIdentified", "modified"):
        return "%04d-%02d-%02d" % (rng.randint(1850, 2024), rng.randint(1, 12), rng.randint(1, 28))
    if name == "scientificName":
        return "%s %s" % (rng.choice(GENERA), rng.choice(EPITHETS))
    if name == "genus":
        return rng.choice(GENERA)
    if name in ("identifiedBy", "recordedBy"):
        return rng.choice(PEOPLE).replace(",", "")
    if name in ("locality", "county", "stateProvince", "habitat"):
        return "%s %d km N of %s" % (rng.choice(["Near", "By", "Along"]), rng.randint(1, 40),
                                     rng.choice(PLACES))
    if name == "occurrenceRemarks":
        return rng.choice(["on bark", "under stone", "in moss", "pitfall trap", "sweep net"])
    return "%s-%d" % (name[:6], rng.randint(0, 99))


def main():
    out = sys.argv[1]
    rows = int(sys.argv[2]) if len(sys.argv) > 2 else 100000
    sep = sys.argv[3] if len(sys.argv) > 3 else ","
    rng = random.Random(20240526)
    with open(out, "w", encoding="utf-8", newline="") as f:
        f.write(sep.join(COLUMNS) + "\n")
        for r in range(rows):
            f.write(sep.join(value(rng, c, r) for c in range(len(COLUMNS))) + "\n")


if __name__ == "__main__":
    main()
