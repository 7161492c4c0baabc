#!/usr/bin/env python3
"""Writes a Darwin Core-like sheet as delimited text: a header and ROWS records of 40 columns
(texts, integers, decimals, dates, some empty cells), the same bytes for the same arguments.

With --faulty SHARE (0 to 1, default 0) about that share of the cells after the two identifier
columns hold a value a user gets wrong: a word in a number column, a month 13, a latitude out of
range, an impossible or regional date, an unknown country code or vocabulary term, a text longer
than its column. The other cells stay exactly as without the option. No value ever holds a
separator or a quote, so the file reads the same with or without a quoting reader.

usage: generate_csv.py OUT.csv [ROWS] [SEPARATOR] [--faulty SHARE]
"""
import argparse
import random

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


FAULTY_SEED = 20240527  # its own stream: faults never shift the values of the other cells


def faulty_value(rng, name):
    """A wrong value for column `name`, of the kinds users type into sheets."""
    if name in ("individualCount", "minimumElevationInMeters", "maximumElevationInMeters",
                "coordinateUncertaintyInMeters", "year"):
        return rng.choice(["ca. 200", "n/a", "12b", "-", "1O0", "two"])
    if name == "month":
        return rng.choice(["13", "0", "May", "5.5"])
    if name == "day":
        return rng.choice(["32", "0", "31st"])
    if name in ("decimalLatitude", "decimalLongitude"):
        return rng.choice(["123.456789", "-190.5", "N 59.91", "59.91.2", "ca 60"])
    if name in ("eventDate", "dateIdentified", "modified"):
        return rng.choice(["2023-02-30", "31.04.2019", "1999-13-01", "spring 1987", "07/11/21"])
    if name == "countryCode":
        return rng.choice(["XX", "NOR", "no.", "Norge"])
    if name == "basisOfRecord":
        return rng.choice(["Preserved specimen", "herbarium sheet", "PreservedSpecimenn"])
    if name == "geodeticDatum":
        return rng.choice(["WGS 1984?", "ED50 maybe", "unknown datum"])
    if name == "taxonRank":
        return rng.choice(["spp.", "subsp", "Species"])
    if name == "sex":
        return rng.choice(["m/f", "hann", "?"])
    return "x" * rng.randint(260, 400)  # longer than any text column takes


def rows(count, faulty=0.0):
    """The records: the same values for the same count and share."""
    rng = random.Random(20240526)
    bad = random.Random(FAULTY_SEED)
    for r in range(count):
        row = [value(rng, c, r) for c in range(len(COLUMNS))]
        if faulty > 0:
            for c in range(2, len(COLUMNS)):
                if bad.random() < faulty:
                    row[c] = faulty_value(bad, COLUMNS[c])
        yield row


def share(text):
    v = float(text)
    if not 0 <= v <= 1:
        raise argparse.ArgumentTypeError("SHARE is a number from 0 to 1")
    return v


def main():
    parser = argparse.ArgumentParser(description="Writes the Darwin Core-like benchmark sheet as CSV.")
    parser.add_argument("out")
    parser.add_argument("rows", nargs="?", type=int, default=100000)
    parser.add_argument("separator", nargs="?", default=",")
    parser.add_argument("--faulty", type=share, default=0.0, metavar="SHARE")
    args = parser.parse_args()
    with open(args.out, "w", encoding="utf-8", newline="") as f:
        f.write(args.separator.join(COLUMNS) + "\n")
        for row in rows(args.rows, args.faulty):
            f.write(args.separator.join(row) + "\n")


if __name__ == "__main__":
    main()
