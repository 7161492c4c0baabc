#!/usr/bin/python3
"""Reads a Darwin Core Archive with Python's own zipfile, csv and ElementTree, independently of
the program, and prints what it holds as JSON: the member names, occurrence.txt's header and rows
(read as meta.xml describes the file), the core's attributes and fields, and eml.xml's title,
collection name and dates."""
import csv
import io
import json
import sys
import xml.etree.ElementTree as ET
import zipfile

DWC_TEXT = {"d": "http://rs.tdwg.org/dwc/text/"}


def unescape(text):
    return {"\\t": "\t", "\\n": "\n", "\\r": "\r"}.get(text, text)


def main(path):
    with zipfile.ZipFile(path) as archive:
        bad = archive.testzip()
        if bad is not None:
            raise SystemExit("damaged member " + bad)
        meta = ET.fromstring(archive.read("meta.xml"))
        core = meta.find("d:core", DWC_TEXT)
        location = core.find("d:files/d:location", DWC_TEXT).text
        text = archive.read(location).decode(core.get("encoding", "UTF-8"))
        quote = core.get("fieldsEnclosedBy") or None
        reader = csv.reader(io.StringIO(text, newline=""),
                            delimiter=unescape(core.get("fieldsTerminatedBy")),
                            quotechar=quote, quoting=csv.QUOTE_MINIMAL if quote else csv.QUOTE_NONE,
                            doublequote=True, strict=True)
        records = list(reader)
        eml = ET.fromstring(archive.read("eml.xml"))
        print(json.dumps({
            "members": archive.namelist(),
            "trailingNewline": text.endswith(unescape(core.get("linesTerminatedBy"))),
            "header": records[0],
            "rows": records[int(core.get("ignoreHeaderLines", "0")):],
            "rowType": core.get("rowType"),
            "id": core.find("d:id", DWC_TEXT).get("index"),
            "fields": [[int(f.get("index")), f.get("term")] for f in core.findall("d:field", DWC_TEXT)],
            "title": eml.findtext("dataset/title"),
            "pubDate": eml.findtext("dataset/pubDate"),
            "collectionName": eml.findtext(".//collection/collectionName"),
        }, ensure_ascii=False))


if __name__ == "__main__":
    main(sys.argv[1])
