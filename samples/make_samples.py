#!/usr/bin/python3
"""Writes the sample sheets of the quick start: 36 entomology specimen records from Norwegian
localities, with a few deliberate mistakes that the validation reports as field-level errors,
and a second sheet whose duplicate catalogue number the validation refuses as a row-level error.

Run with Debian's python3 (python3-openpyxl): /usr/bin/python3 samples/make_samples.py
"""
import csv
import os
import random

from openpyxl import Workbook

HERE = os.path.dirname(os.path.abspath(__file__))

COLUMNS = [
    "catalogNumber", "institutionCode", "collectionCode", "basisOfRecord", "scientificName",
    "scientificNameAuthorship", "taxonRank", "kingdom", "order", "family", "genus",
    "specificEpithet", "identifiedBy", "dateIdentified", "recordedBy", "eventDate", "year",
    "month", "day", "country", "countryCode", "stateProvince", "municipality", "locality",
    "decimalLatitude", "decimalLongitude", "geodeticDatum", "coordinateUncertaintyInMeters",
    "minimumElevationInMeters", "maximumElevationInMeters", "typeStatus", "occurrenceStatus",
    "occurrenceRemarks",
]

TAXA = [
    ("Carabus nemoralis", "Müller, 1764", "Carabidae", "Carabus", "nemoralis"),
    ("Carabus violaceus", "Linnaeus, 1758", "Carabidae", "Carabus", "violaceus"),
    ("Pterostichus niger", "(Schaller, 1783)", "Carabidae", "Pterostichus", "niger"),
    ("Nebria brevicollis", "(Fabricius, 1792)", "Carabidae", "Nebria", "brevicollis"),
    ("Silpha atrata", "Linnaeus, 1758", "Silphidae", "Silpha", "atrata"),
    ("Coccinella septempunctata", "Linnaeus, 1758", "Coccinellidae", "Coccinella", "septempunctata"),
    ("Geotrupes stercorarius", "(Linnaeus, 1758)", "Geotrupidae", "Geotrupes", "stercorarius"),
    ("Rhagium mordax", "(De Geer, 1775)", "Cerambycidae", "Rhagium", "mordax"),
    ("Cantharis fusca", "Linnaeus, 1758", "Cantharidae", "Cantharis", "fusca"),
]

PLACES = [
    ("Oslo", "Oslo", "Bygdøy, Huk", 59.8969, 10.6768, 5, 20),
    ("Viken", "Bærum", "Kolsås, south slope", 59.9170, 10.5011, 120, 340),
    ("Innlandet", "Lillehammer", "Nordseter", 61.1592, 10.5833, 820, 860),
    ("Trøndelag", "Trondheim", "Bymarka, Skjellbreia", 63.4135, 10.2556, 280, 300),
    ("Vestland", "Bergen", "Fløyen", 60.3945, 5.3421, 300, 320),
    ("Troms og Finnmark", "Tromsø", "Tromsdalen", 69.6452, 19.0125, 10, 60),
]

COLLECTORS = ["Hansen, Kari", "Olsen, Per", "Berg, Ingrid", "Dahl, Ola"]


def rows():
    random.seed(7)
    out = []
    for i in range(36):
        taxon = TAXA[i % len(TAXA)]
        place = PLACES[i % len(PLACES)]
        year = 2015 + i % 9
        month = 5 + i % 4
        day = 1 + (i * 3) % 28
        out.append({
            "catalogNumber": f"NHMO-ENT-{104200 + i}",
            "institutionCode": "NHMO",
            "collectionCode": "ENT",
            "basisOfRecord": "PreservedSpecimen",
            "scientificName": f"{taxon[0]} {taxon[1]}",
            "scientificNameAuthorship": taxon[1],
            "taxonRank": "species",
            "kingdom": "Animalia",
            "order": "Coleoptera",
            "family": taxon[2],
            "genus": taxon[3],
            "specificEpithet": taxon[4],
            "identifiedBy": "Berg, Ingrid",
            "dateIdentified": f"{year + 1}-02-1{i % 9}",
            "recordedBy": COLLECTORS[i % len(COLLECTORS)],
            "eventDate": f"{year}-{month:02d}-{day:02d}",
            "year": year,
            "month": month,
            "day": day,
            "country": "Norway",
            "countryCode": "NO",
            "stateProvince": place[0],
            "municipality": place[1],
            "locality": place[2],
            "decimalLatitude": round(place[3] + random.uniform(-0.01, 0.01), 5),
            "decimalLongitude": round(place[4] + random.uniform(-0.01, 0.01), 5),
            "geodeticDatum": "EPSG:4326",
            "coordinateUncertaintyInMeters": 25 * (1 + i % 4),
            "minimumElevationInMeters": place[5],
            "maximumElevationInMeters": place[6],
            "typeStatus": "",
            "occurrenceStatus": "present",
            "occurrenceRemarks": "pitfall trap" if i % 3 == 0 else "",
        })
    # Deliberate mistakes, each a field-level error of its own row.
    out[4]["countryCode"] = "NX"                  # not an ISO 3166-1 code
    out[9]["decimalLatitude"] = 96.5              # out of range
    out[13]["eventDate"] = "2019-13-40"           # not a date
    out[17]["basisOfRecord"] = "Specimen"         # not a basisOfRecord value
    out[21]["minimumElevationInMeters"] = 900     # above the maximum
    out[21]["maximumElevationInMeters"] = 300
    out[26]["geodeticDatum"] = "NGO48-ish"        # not an EPSG datum
    out[30]["occurrenceStatus"] = "seen"          # not present/absent
    return out


def write_xlsx(path, records):
    wb = Workbook()
    ws = wb.active
    ws.title = "Specimens"
    ws.append(COLUMNS)
    for r in records:
        ws.append([r[c] if r[c] != "" else None for c in COLUMNS])
    wb.save(path)


def write_csv(path, records):
    with open(path, "w", newline="", encoding="utf-8") as f:
        w = csv.writer(f, delimiter=";", quoting=csv.QUOTE_NONE, escapechar="\\", lineterminator="\n")
        w.writerow(COLUMNS)
        for r in records:
            w.writerow([r[c] for c in COLUMNS])


def main():
    records = rows()
    write_xlsx(os.path.join(HERE, "entomology_sample.xlsx"), records)
    write_csv(os.path.join(HERE, "entomology_sample.csv"), records)
    duplicate = [dict(r) for r in records[:6]]
    duplicate[5]["catalogNumber"] = duplicate[2]["catalogNumber"]
    write_xlsx(os.path.join(HERE, "entomology_duplicate.xlsx"), duplicate)


if __name__ == "__main__":
    main()
