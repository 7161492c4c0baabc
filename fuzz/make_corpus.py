#!/usr/bin/python3
"""Writes the seed corpora of the fuzz harnesses into fuzz/corpus/<harness>/.

Seeds are the test fixtures, the sample data, the reproducers of faults found earlier (from the
folder given as the first argument, default shared/repro next to the project), the inputs kept
from fuzzing under fuzz/findings/<harness>/ and small hand written cases. Each zip package is also written once more with its parts stored uncompressed, so
that the fuzzer's byte changes reach the XML instead of the deflate stream.
"""
import pathlib
import shutil
import sys
import zipfile

root = pathlib.Path(__file__).resolve().parent.parent
corpus = root / "fuzz" / "corpus"
if len(sys.argv) > 1:
    repro = pathlib.Path(sys.argv[1])
else:  # the shared folder next to the project, or next to the folder of its work trees
    repro = next((p / "shared" / "repro" for p in (root.parent, root.parent.parent)
                  if (p / "shared" / "repro").is_dir()), root / "missing")
if not repro.is_dir():
    sys.exit(f"no reproducer folder at {repro}; give it as the first argument")
workbooks = root / "tests" / "fixtures" / "workbooks"


def fresh(name):
    folder = corpus / name
    shutil.rmtree(folder, ignore_errors=True)
    folder.mkdir(parents=True)
    return folder


def stored_copy(source, target):
    """The package with every part stored; False when it is not a readable zip."""
    try:
        with zipfile.ZipFile(source) as zin, zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as zout:
            for info in zin.infolist():
                # The part's own date, so that the copy is the same on every run.
                zout.writestr(zipfile.ZipInfo(info.filename, info.date_time), zin.read(info.filename))
        return True
    except Exception:  # a damaged fixture: its stored copy is not needed
        target.unlink(missing_ok=True)
        return False


def workbook_corpus(name, patterns, repro_patterns):
    folder = fresh(name)
    sources = [p for pat in patterns for p in sorted(workbooks.glob(pat))]
    sources += [root / "samples" / p.name for p in sorted((root / "samples").glob(patterns[0]))]
    sources += [p for pat in repro_patterns for p in sorted(repro.glob(pat))]
    for source in sources:
        # The zip bomb is a fixture of the limits; as a seed it only slows every run down.
        if source.name == "damaged_zip_bomb.xlsx":
            continue
        shutil.copy(source, folder / source.name)
        if source.suffix in (".xlsx", ".ods") and source.stat().st_size > 100:
            stored_copy(source, folder / (source.stem + "_stored" + source.suffix))


workbook_corpus("xlsx", ["*.xlsx"], ["*.xlsx"])
workbook_corpus("ods", ["*.ods"], ["*.ods"])
workbook_corpus("xls", ["*.xls"], ["*.xls"])

delimited = fresh("delimited")
shutil.copy(root / "samples" / "entomology_sample.csv", delimited)
lines = (root / "tests" / "fixtures" / "bdq" / "TG2_test_validation_data.csv").read_bytes().splitlines(True)
(delimited / "bdq_head.csv").write_bytes(b"".join(lines[:40]))
hand = {
    "bom_crlf.csv": "\ufeffa;b;c\r\n1; 2 ;3\r\n\r\n  \r\nx;;\r\n".encode(),
    "ragged.csv": b"a;b\n1;2;3;4\n;\n\n5\n",
    "tabs.txt": "name\tplace\nØrland\t𝄞\n\t\n".encode(),
    "not_utf8.csv": b"a;b\n\xc3\x28;x\n",
    "no_final_newline.csv": b"a;b;c\n1;2;3",
    "wide.csv": b";" * 300 + b"\n",
}
for file, content in hand.items():
    (delimited / file).write_bytes(content)

sql = fresh("block_parser")
for source in sorted((root / "tests" / "fixtures" / "sqltools").glob("*.txt")):
    shutil.copy(source, sql / source.name)
blocks = {
    "block.sql": "begin p.q(i_a => 'x', i_b => NULL, i_c => 'y'); end;",
    "three_parts.sql": "BEGIN\nKORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(\n"
                       "     i_Excel_row_ID => '2',\n     i_Name => 'O''Brien',\n     i_x => -3.5e2);\nEND;\n",
    "comments.sql": "begin /* c */ p.q(i_a /* c */ => 'x' -- c\n, \"i_b\" => /* c */ NULL); -- done\n"
                    "p.r(NULL, 'x', 7); end;",
    "beyond_ascii.sql": "begin p.q(i_Ø => 'Ørland – 𝄞', Øb => 'z'); end;",
    "delete.sql": "delete KORVI_DARWIN_CORE_IMPORT.temp_import_values",
    "delete_from.sql": "delete from temp_import_values",
    "select.sql": "select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG t",
    "open_quote.sql": "begin p.q(i_a => 'x, i_b => NULL); end;",
    "open_comment.sql": "begin p.q(); /* end;",
}
for file, content in blocks.items():
    (sql / file).write_text(content, encoding="utf-8")

# Inputs fuzzing found (faults of ours fixed since, or of libraries we suppress), kept as seeds.
for findings in sorted((root / "fuzz" / "findings").glob("*/")):
    for source in sorted(findings.iterdir()):
        shutil.copy(source, corpus / findings.name / source.name)
