/*
 * Exercises openWorkbook and the Workbook it returns for .xlsx, .xls and .ods files. Fixtures from
 * several writers, and packages built here with the korvi::test writers, are opened; their sheet
 * names and used ranges are checked, and blocks read from A1 are compared cell by cell through
 * describe(), which renders each cell as "kind:value". Damaged, encrypted and older-format inputs
 * must end in a WorkbookError whose text names the file and the place. Randomly mutated inputs may
 * also end in a normal read. readAll follows a caller's order, usedRange before readBlock, so
 * faults that appear only while a sheet is read are caught as well.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QLocale>
#include <QTemporaryDir>
#include <cmath>
#include <random>

#include "input/workbook/Workbook.h"
#include "input/workbook/XmlScanner.h"
#include "support/TestEnvironment.h"
#include "workbook_support.h"

using korvi::openWorkbook;
using korvi::SheetBlock;
using korvi::Workbook;
using korvi::WorkbookError;
using Kind = SheetBlock::Kind;

namespace {

// KORVI_FIXTURES has to be a string literal, since it is joined at compile time to the literal
// after it and the whole becomes one QStringLiteral.
QString fixture(const char* name) {
    return QStringLiteral(KORVI_FIXTURES "/workbooks/") + QString::fromUtf8(name);
}

// A cell as "kind:value" ("T:Alpha", "N:42", "B:1", "E:#N/A", "D:2024-03-01T10:30:00"; "" when
// empty), so expectations read like the sheet.
QString describe(const SheetBlock& b, int row, int col) {
    // Each Kind listed maps to one prefix. The "?" after the switch is reached only if kind()
    // returns a value outside these cases.
    switch (b.kind(row, col)) {
        case Kind::Empty:
            return QString();
        case Kind::Text:
            return QStringLiteral("T:") + b.text(row, col).toString();
        case Kind::Error:
            return QStringLiteral("E:") + b.text(row, col).toString();
        case Kind::Boolean:
            return b.boolean(row, col) ? QStringLiteral("B:1") : QStringLiteral("B:0");
        case Kind::Date:
            return QStringLiteral("D:") + b.dateTime(row, col).toString(Qt::ISODate);
        case Kind::Number: {
            const double v = b.number(row, col);
            // Whole numbers below 1e15 in size print as integers through qint64: 42.0 gives "N:42"
            // and -0.0 gives "N:0". NaN fails v == floor(v) and 1e300 fails the bound, so both
            // take the shortest round-trip form, "N:nan" and "N:1e+300".
            if (v == std::floor(v) && std::fabs(v) < 1e15)
                return QStringLiteral("N:") + QString::number(qint64(v));
            return QStringLiteral("N:") + QString::number(v, 'g', QLocale::FloatingPointShortest);
        }
    }
    return QStringLiteral("?");
}

// Every cell of a large block against the expected descriptions (row by row), naming the first
// few that differ rather than thousands.
void expectCells(const SheetBlock& b, int rows, int cols, const std::vector<QString>& expected) {
    // Counts every mismatch but reports only the first five, each cut to 40 characters of what was
    // read. expected is row-major, so row 2, column 1 of a five-column block is index (2 - 1) * 5
    // + 0 = 5.
    int wrong = 0;
    for (int r = 1; r <= rows; ++r)
        for (int c = 1; c <= cols; ++c) {
            const QString& want = expected[std::size_t((r - 1) * cols + c - 1)];
            if (describe(b, r, c) != want && ++wrong <= 5)
                ADD_FAILURE() << "row " << r << " col " << c << ": "
                              << describe(b, r, c).left(40).toStdString();
        }
    EXPECT_EQ(wrong, 0);
}

// A cell reference, written as column letters then row number as at() parses it, paired with the
// describe() text expected there.
struct Cell {
    const char* ref;
    QString expected;
};

// Row and column of "B12".
std::pair<int, int> at(const char* ref) {
    // Uppercase letters count in base 26 with A as 1, then atoi takes the rest as the row. "B12"
    // gives row 12, column 2; "AA7" gives column 1 * 26 + 1 = 27, row 7.
    int col = 0, i = 0;
    while (ref[i] >= 'A' && ref[i] <= 'Z') col = col * 26 + (ref[i++] - 'A' + 1);
    return {std::atoi(ref + i), col};
}

// Reads every sheet of the workbook, as a caller does: used range, then the block from A1.
void readAll(const QString& file) {
    // The blocks are discarded. The tests use readAll only to see whether reading every sheet ends
    // in a WorkbookError.
    auto wb = openWorkbook(file);
    for (int s = 1; s <= wb->sheetCount(); ++s) {
        const auto u = wb->usedRange(s);
        wb->readBlock(s, u.lastRow, u.lastCol);
    }
}

// The cells every writer's copy of the "Types" sheet holds alike.
const std::vector<Cell> kCommonTypes = {
    {"A1", "T:Name"},
    {"I1", "T:Comment"},
    {"G1", "T:Empty"},
    {"A2", "T:Alpha"},
    {"B2", "N:42"},
    {"C2", "N:3.25"},
    {"D2", "D:2024-03-01T00:00:00"},
    {"E2", "D:2024-03-01T10:30:00"},
    {"F2", "B:1"},
    {"G2", ""},
    {"A3", QString::fromUtf8("T:Beta \u00f8\u20ac")},
    {"B3", "N:-7"},
    {"C3", "N:0.1"},
    {"D3", "D:1999-12-31T00:00:00"},
    {"E3", "D:1999-12-31T23:59:59"},
    {"F3", "B:0"},
    {"G3", ""},
    {"I3", "T:line1\nline2"},
    {"A4", "T:Gamma"},
    {"B4", "N:1234567890123"},
    {"C4", "N:-1.5e-07"},
    {"D4", "D:1900-03-01T00:00:00"},
    {"E4", "D:2000-01-01T00:00:01"},
    {"G4", ""},
    {"I4", "T:  spaced  "},
    {"A5", "T:Errors"},
    {"G5", ""},
};

// extra holds the cells whose values depend on the writer; they are checked after kCommonTypes
// against the same block. The openpyxl list, for one, expects an empty H2 and B5 where its
// formulas have no results.
struct WriterCase {
    const char* file;
    std::vector<Cell> extra;  // cached formula results, rich text and error values of that writer
};

// Each file here must hold the sheets Types, Offset, One and Header in that order, as both tests
// that loop over kWriters assert.
const WriterCase kWriters[] = {
    {"xlsxwriter_types.xlsx",
     {{"H2", "N:84"},
      {"H3", QString::fromUtf8("T:xBeta \u00f8\u20ac")},
      {"I2", "T:bold and plain"}}},
    // openpyxl writes inline strings and absolute part paths, and formulas without results.
    {"openpyxl_types.xlsx", {{"I2", "T:plain"}, {"H2", ""}, {"B5", ""}, {"D5", "E:#REF!"}}},
    {"libreoffice_types.xlsx",
     {{"H2", "N:84"},
      {"H3", QString::fromUtf8("T:xBeta \u00f8\u20ac")},
      {"H4", "B:1"},
      {"B5", "E:#DIV/0!"},
      {"C5", "E:#N/A"},
      {"D5", "E:#REF!"}}},
    {"libreoffice_types.xls",
     {{"H2", "N:84"},
      {"H3", QString::fromUtf8("T:xBeta \u00f8\u20ac")},
      {"H4", "B:1"},
      {"B5", "E:#DIV/0!"},
      {"C5", "E:#N/A"},
      {"D5", "E:#REF!"}}},
    // The .ods keeps the comparison's result as the number 1.
    {"libreoffice_types.ods",
     {{"H2", "N:84"},
      {"H3", QString::fromUtf8("T:xBeta \u00f8\u20ac")},
      {"H4", "N:1"},
      {"B5", "E:#DIV/0!"},
      {"C5", "E:#N/A"},
      {"D5", "E:#REF!"}}},
    {"libreoffice_rich.ods", {{"I2", "T:bold and plain"}, {"H2", "N:84"}}},
    {"libreoffice_rich.xls", {{"I2", "T:bold and plain"}, {"H2", "N:84"}}},
};

}  // namespace

// For every writer the Types sheet's used range must be A1:I5, and the 5 x 9 block read from A1 is
// then checked cell by cell.
TEST(WorkbookReader, ReadsEveryValueOfEachWritersFile) {
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.file);
        auto wb = openWorkbook(fixture(w.file));
        ASSERT_EQ(wb->sheetCount(), 4);
        EXPECT_EQ(wb->sheetName(1), "Types");
        EXPECT_EQ(wb->sheetName(2), "Offset");
        EXPECT_EQ(wb->sheetName(3), "One");
        EXPECT_EQ(wb->sheetName(4), "Header");
        const auto u = wb->usedRange(1);
        EXPECT_EQ(u.firstRow, 1);
        EXPECT_EQ(u.firstCol, 1);
        EXPECT_EQ(u.lastRow, 5);
        EXPECT_EQ(u.lastCol, 9);
        const SheetBlock b = wb->readBlock(1, u.lastRow, u.lastCol);
        ASSERT_EQ(b.rows(), 5);
        ASSERT_EQ(b.cols(), 9);
        // The common cells come first, then this writer's own. Both are looked up through at() in
        // the same block and named by their reference on failure.
        for (const auto* list : {&kCommonTypes, &w.extra}) {
            for (const Cell& c : *list) {
                const auto [row, col] = at(c.ref);
                EXPECT_EQ(describe(b, row, col), c.expected) << c.ref;
            }
        }
    }
}

TEST(WorkbookReader, UsedRangesOfOffsetOneCellAndHeaderOnlySheets) {
    for (const WriterCase& w : kWriters) {
        SCOPED_TRACE(w.file);
        auto wb = openWorkbook(fixture(w.file));
        // Values in C3:D5: the used range starts there, the block still starts at A1.
        const auto off = wb->usedRange(2);
        EXPECT_EQ(off.firstRow, 3);
        EXPECT_EQ(off.firstCol, 3);
        EXPECT_EQ(off.lastRow, 5);
        EXPECT_EQ(off.lastCol, 4);
        const SheetBlock b = wb->readBlock(2, off.lastRow, off.lastCol);
        EXPECT_EQ(describe(b, 3, 3), "T:left");
        EXPECT_EQ(describe(b, 4, 4), "N:2");
        EXPECT_EQ(describe(b, 5, 3), "T:x");
        EXPECT_EQ(describe(b, 1, 1), "");

        const auto one = wb->usedRange(3);
        EXPECT_EQ(one.rowCount(), 1);
        EXPECT_EQ(one.colCount(), 1);
        // This asks for one column more than the single-cell used range holds; the extra cell is
        // simply empty.
        EXPECT_EQ(describe(wb->readBlock(3, 1, 2), 1, 1), "T:only");

        const auto head = wb->usedRange(4);
        EXPECT_EQ(head.lastRow, 1);
        EXPECT_EQ(head.lastCol, 3);
        // Header holds only row 1, with its last value in C1, so readBlock(4, 1, 3) covers exactly
        // that row.
        EXPECT_EQ(describe(wb->readBlock(4, 1, 3), 1, 3), "T:H3");
    }
}

TEST(WorkbookReader, SheetsReadInAnyOrderAndBlocksOfAnySize) {
    // Sheet 3 is read here before sheet 1 has been touched in this workbook.
    auto wb = openWorkbook(fixture("libreoffice_types.xls"));
    EXPECT_EQ(describe(wb->readBlock(3, 1, 1), 1, 1), "T:only");
    // A block larger than the used range is empty outside it; a smaller one is cut.
    const SheetBlock big = wb->readBlock(1, 7, 11);
    EXPECT_EQ(big.rows(), 7);
    EXPECT_EQ(describe(big, 2, 2), "N:42");
    EXPECT_EQ(describe(big, 7, 11), "");
    const SheetBlock small = wb->readBlock(1, 2, 2);
    EXPECT_EQ(small.cols(), 2);
    EXPECT_EQ(describe(small, 2, 2), "N:42");
    // Sheets are numbered 1 to sheetCount. Index 5 is past the four sheets and 0 is below the
    // first, and both must throw WorkbookError.
    EXPECT_THROW(wb->sheetName(5), WorkbookError);
    EXPECT_THROW(wb->usedRange(0), WorkbookError);
}

// The fixture uses the 1904 date system. Its serial must still come out as the same calendar day
// that the 1900-based fixtures give.
TEST(WorkbookReader, DatesOfThe1904DateSystem) {
    auto wb = openWorkbook(fixture("openpyxl_1904.xlsx"));
    EXPECT_EQ(describe(wb->readBlock(1, 2, 1), 2, 1), "D:2024-03-01T00:00:00");
}

// Each fixture is copied under another format's extension. B2 reading 42 in every case shows the
// reader was picked from the file's bytes.
TEST(WorkbookReader, ChoosesTheReaderByContentNotByName) {
    QTemporaryDir dir;
    const std::pair<const char*, const char*> copies[] = {
        {"libreoffice_types.ods", "looks_like.xlsx"},
        {"libreoffice_types.xls", "looks_like.ods"},
        {"libreoffice_types.xlsx", "looks_like.xls"}};
    for (const auto& [from, to] : copies) {
        const QString path = dir.filePath(QString::fromUtf8(to));
        ASSERT_TRUE(QFile::copy(fixture(from), path));
        auto wb = openWorkbook(path);
        EXPECT_EQ(describe(wb->readBlock(1, 2, 2), 2, 2), "N:42") << from;
    }
}

// Each message must name the file as QDir::toNativeSeparators writes it on the platform, and must
// contain every listed phrase. readAll is used so that faults showing only while a sheet is read
// count as well.
TEST(WorkbookReader, RefusesDamagedFilesNamingFileAndPlace) {
    struct Case {
        const char* file;
        QStringList mustSay;
    };
    const Case cases[] = {
        {"damaged_truncated.xlsx", {"damaged or truncated"}},
        {"damaged_truncated.ods", {"damaged or truncated"}},
        {"damaged_truncated.xls", {"damaged or truncated"}},
        {"damaged_cut_sheet.xlsx", {"ends before it is complete", "sheet \"Types\""}},
        {"damaged_sst_index.xlsx", {"shared string 999", "cell A2", "sheet \"Types\""}},
        {"damaged_zip_bomb.xlsx", {"zip bomb", "xl/worksheets/sheet1.xml"}},
        {"damaged_entity_bomb.xlsx", {"entity declaration", "xl/sharedStrings.xml"}},
        {"not_a_workbook.xlsx", {"its name ends in .xlsx, but it is not a workbook"}},
        // A shared string continued into an empty CONTINUE record, alone and used by a cell.
        {"xls_sst_empty_continue.xls", {"shared strings: the record ends before its data does"}},
        {"xls_sst_overread.xls", {"shared strings: the record ends before its data does"}},
        {"no_such_file.xlsx", {"does not exist"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        try {
            readAll(fixture(c.file));
            ADD_FAILURE() << "read without an error";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(fixture(c.file))))
                << e.text().toStdString();
            for (const QString& s : c.mustSay)
                EXPECT_TRUE(e.text().contains(s)) << e.text().toStdString();
        }
    }
}

// Compound files are built from named streams by writeCompoundFile. The stream names and first
// records set each case apart; the encrypted .xlsx streams hold only filler bytes.
TEST(WorkbookReader, RefusesEncryptedAndOlderFormats) {
    using namespace korvi::test;
    QTemporaryDir dir;
    // One workbook BOF record opens each .xls stream below. The excel95 case puts the same record
    // in a stream named Book, and its message must name Excel 5.0/95.
    const std::string bof = biffRecord(
        0x0809, le16s(0x0600) + le16s(0x0005) + le16s(0) + le16s(0) + le32s(0) + le32s(0));
    // This record sits between the BOF and the empty closing record in the encrypted.xls case, and
    // with it the read must call the file password-protected.
    const std::string filePass = biffRecord(0x002F, le16s(1) + std::string(52, '\0'));
    struct Case {
        const char* name;
        std::vector<std::pair<std::string, std::string>> streams;
        const char* mustSay;
    };
    // The last case lacks the empty 0x000A record that closes the other streams built here, and it
    // must fail with "before their EOF record".
    const Case cases[] = {
        {"encrypted.xlsx",
         {{"EncryptionInfo", std::string(64, '\1')}, {"EncryptedPackage", std::string(64, '\2')}},
         "password-protected"},
        {"encrypted.xls",
         {{"Workbook", bof + filePass + biffRecord(0x000A, {})}},
         "password-protected"},
        {"excel95.xls", {{"Book", bof}}, "Excel 5.0/95"},
        {"other.doc", {{"WordDocument", std::string(512, '\0')}}, "not a workbook"},
        {"biff8_without_eof.xls",
         {{"Workbook", bof + biffRecord(0x0042, le16s(1200))}},
         "before their EOF record"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        writeCompoundFile(path, c.streams);
        try {
            readAll(path);
            ADD_FAILURE() << "read without an error";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.mustSay))) << e.text().toStdString();
        }
    }
}

// Files that begin as Excel 2.x to 4.0 wrote them, and packages that are no workbook, are refused
// by what they are; the command line reads them as workbooks, not as text.
TEST(WorkbookReader, RefusesExcel2To4FilesAndPackagesThatAreNoWorkbook) {
    using namespace korvi::test;
    QTemporaryDir dir;
    struct Case {
        const char* name;
        std::string bytes;
        const char* mustSay;
    };
    // rest is the empty record that closes each BIFF stream here. The three BIFF cases differ only
    // in their first record, and each must name Excel 2.x-4.0, even under the name
    // biff4_workbook.txt.
    const std::string rest = biffRecord(0x000A, {});
    // The empty zip is a lone 22-byte end-of-central-directory record: the PK\x05\x06 signature
    // followed by 18 zero bytes, a zip with no entries.
    const Case cases[] = {
        {"biff2.xls", biffRecord(0x0009, le16s(0x0002) + le16s(0x0010)) + rest, "Excel 2.x-4.0"},
        {"biff3.xls", biffRecord(0x0209, le16s(0) + le16s(0x0010) + le16s(0)) + rest,
         "Excel 2.x-4.0"},
        {"biff4_workbook.txt", biffRecord(0x0409, le16s(0) + le16s(0x0100) + le16s(0)) + rest,
         "Excel 2.x-4.0"},
        {"empty_zip.xlsx", std::string("PK\x05\x06", 4) + std::string(18, '\0'),
         "its name ends in .xlsx, but it is not a workbook"},
        {"text.ods", "a;b\n1;2\n", "its name ends in .ods, but it is not a workbook"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromUtf8(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes.data(), qint64(c.bytes.size()));
        f.close();
        // isWorkbookFile accepts every case here, including plain text named .ods, so it is the
        // read that must refuse each file by what it holds.
        EXPECT_TRUE(korvi::isWorkbookFile(path));
        try {
            readAll(path);
            ADD_FAILURE() << "read without an error";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.mustSay))) << e.text().toStdString();
        }
    }
    // This .csv begins with the same two bytes, 0x09 0x00, as the biff2 case's first record, yet
    // it must not count as a workbook, while the .ods fixture does.
    const QString text = dir.filePath(QStringLiteral("records.csv"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("\x09\x00 is no BOF record\n");
    f.close();
    EXPECT_FALSE(korvi::isWorkbookFile(text));
    EXPECT_TRUE(korvi::isWorkbookFile(fixture("libreoffice_types.ods")));
}

// A date-formatted cell whose serial names no day of the years 1 to 9999 keeps its number.
TEST(WorkbookReader, AHugeDateSerialStaysANumber) {
    // The fixture's date-formatted cells B2 and B3 hold serials far outside any day, and they must
    // read as plain numbers.
    auto wb = openWorkbook(fixture("date_huge_serial.xlsx"));
    const auto u = wb->usedRange(1);
    const SheetBlock b = wb->readBlock(1, u.lastRow, u.lastCol);
    EXPECT_EQ(describe(b, 2, 2), "N:-2.9e+48");
    EXPECT_EQ(describe(b, 3, 2), "N:1e+300");
    // setDate is tried at its edges. The expected texts put kFirstDateSerial at -693593 (the first
    // day of year 1) and kLastDateSerial at 2958465 (the last day of 9999). A serial inside the
    // last day therefore stays a date, while one past it, one below the first, or NaN becomes a
    // number.
    SheetBlock dates(1, 5);
    dates.setDate(1, 1, SheetBlock::kFirstDateSerial);
    dates.setDate(1, 2, SheetBlock::kLastDateSerial + 0.5);
    dates.setDate(1, 3, SheetBlock::kLastDateSerial + 1);
    dates.setDate(1, 4, std::nan(""));
    dates.setDate(1, 5, SheetBlock::kFirstDateSerial - 0.5);
    EXPECT_EQ(describe(dates, 1, 1), "D:0001-01-01T00:00:00");
    EXPECT_EQ(describe(dates, 1, 2), "D:9999-12-31T12:00:00");
    EXPECT_EQ(describe(dates, 1, 3), "N:2958466");
    EXPECT_EQ(describe(dates, 1, 4), "N:nan");
    EXPECT_EQ(describe(dates, 1, 5), "N:-693593.5");
}

// Packages written here show what real writers may put in a sheet part.
TEST(WorkbookReader, OoxmlCellForms) {
    using namespace korvi::test;
    QTemporaryDir dir;
    // The three shared strings test entity decoding, rich runs joined with the phonetic rPh run
    // dropped ("rich run"), and the _x000D_ escape turned into a carriage return.
    const std::string sst =
        "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"3\" "
        "uniqueCount=\"3\">"
        "<si><t>plain &amp; simple</t></si>"
        "<si><r><rPr><b/></rPr><t>rich</t></r><r><t xml:space=\"preserve\"> run</t></r><rPh "
        "sb=\"0\" eb=\"1\"><t>PHONETIC</t></rPh></si>"
        "<si><t>cr_x000D_lf</t></si></sst>";
    // Style 1 uses built-in format 14 and style 3 a custom day/month/year format, so their cells
    // read as dates. Style 2's format prints a number with quoted text, so B2 stays a number.
    const std::string styles =
        "<styleSheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><numFmts "
        "count=\"2\">"
        "<numFmt numFmtId=\"164\" formatCode=\"&quot;day&quot;\\ 0.00\"/><numFmt numFmtId=\"165\" "
        "formatCode=\"[$-414]dd/mm/yyyy\"/></numFmts>"
        "<cellXfs count=\"4\"><xf numFmtId=\"0\"/><xf numFmtId=\"14\"/><xf numFmtId=\"164\"/><xf "
        "numFmtId=\"165\"/></cellXfs></styleSheet>";
    // The cells cover the t= forms s, inlineStr, d, e, str with an empty result and b. A styled
    // cell with no value and a formula with no cached value must both read as empty.
    const std::string sheet =
        "<dimension ref=\"A1\"/>"  // lies: the values go further
        "<sheetData>"
        "<row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" t=\"s\"><v>1</v></c><c r=\"C1\" "
        "t=\"s\"><v>2</v></c>"
        "<c r=\"D1\" t=\"inlineStr\"><is><r><t>in</t></r><r><t>line</t></r></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" s=\"1\"><v>45352</v></c><c r=\"B2\" s=\"2\"><v>45352</v></c><c "
        "r=\"C2\" s=\"3\"><v>45352.5</v></c>"
        "<c r=\"D2\" t=\"d\"><v>2024-03-01T06:00:00</v></c><c r=\"E2\" t=\"e\"><v>#NUM!</v></c>"
        "<c r=\"F2\" t=\"str\"><f>\"\"</f><v></v></c><c r=\"G2\" s=\"1\"/><c "
        "r=\"H2\"><f>A2</f></c></row>"
        "<row><c><v>1</v></c><c><v>2.5E3</v></c><c t=\"b\"><v>0</v></c></row>"  // no row or cell
                                                                                // names
        "<row r=\"7\"><c r=\"AA7\"><v>-0</v></c></row>"
        "<row r=\"8\"><c r=\"A8\"><v>007</v></c><c r=\"B8\"><v>-12</v></c><c "
        "r=\"C8\"><v>123456789012345</v></c><c r=\"D8\"><v>12345678901234567</v></c><c "
        "r=\"E8\"><v> 42 </v></c><c r=\"F8\"><v>+5</v></c></row>"
        "</sheetData><mergeCells count=\"0\"/>";
    const QString path = dir.filePath("forms.xlsx");
    writeXlsx(path, sheet, sst, styles);
    auto wb = openWorkbook(path);
    const auto u = wb->usedRange(1);
    // The dimension claims A1, but the used range comes from the cells: row 8 and column AA, which
    // is 27.
    EXPECT_EQ(u.lastRow, 8);
    EXPECT_EQ(u.lastCol, 27);
    const SheetBlock b = wb->readBlock(1, u.lastRow, u.lastCol);
    // Row 3 has no r attributes, so it follows row 2 and its cells fill A, B and C in order.
    // Values with leading zeros, blanks, a plus sign or -0 still parse, and 12345678901234567
    // rounds to the nearest double.
    const Cell cells[] = {
        {"A1", "T:plain & simple"},
        {"B1", "T:rich run"},
        {"C1", "T:cr\rlf"},
        {"D1", "T:inline"},
        {"A2", "D:2024-03-01T00:00:00"},
        {"B2", "N:45352"},
        {"C2", "D:2024-03-01T12:00:00"},
        {"D2", "D:2024-03-01T06:00:00"},
        {"E2", "E:#NUM!"},
        {"F2", "T:"},
        {"G2", ""},
        {"H2", ""},
        {"A3", "N:1"},
        {"B3", "N:2500"},
        {"C3", "B:0"},
        {"AA7", "N:0"},
        {"A8", "N:7"},
        {"B8", "N:-12"},
        {"C8", "N:123456789012345"},
        {"D8", "N:12345678901234568"},
        {"E8", "N:42"},
        {"F8", "N:5"},
    };
    for (const Cell& c : cells) {
        const auto [row, col] = at(c.ref);
        EXPECT_EQ(describe(b, row, col), c.expected) << c.ref;
    }
}

// Elements are known by namespace and local name: SpreadsheetML under any prefix (or the strict
// namespace) counts, another vocabulary's element of the same local name does not, and a prefix
// that nothing declares is damage.
TEST(WorkbookReader, OoxmlElementsAreKnownByTheirNamespace) {
    using namespace korvi::test;
    QTemporaryDir dir;
    // A second vocabulary, bound to prefix o, supplies elements whose local names match
    // SpreadsheetML ones.
    const std::string other = "xmlns:o=\"urn:example:other\"";
    // In the strings only x:t inside x:si counts, so item 0 is "kept". The o:si holds no shared
    // string.
    const std::string sst = "<x:sst xmlns:x=\"" + std::string(kMainNs) + "\" " + other +
                            "><x:si><x:t>kept</x:t><o:t>other</o:t></x:si>"
                            "<o:si><x:t>not a string</x:t></o:si></x:sst>";
    // Neither o:c nor the c that rebinds the default namespace on D1 is a cell, while the
    // unprefixed c in C1 is one. Beside r, o:r is ignored, and the unnamed cell inside o:row
    // follows on row 2.
    const std::string sheet = "<x:sheetData xmlns:x=\"" + std::string(kMainNs) + "\" " + other +
                              "><x:row r=\"1\"><x:c r=\"A1\" t=\"s\"><x:v>0</x:v></x:c>"
                              "<o:c r=\"B1\"><x:v>1</x:v></o:c><c r=\"C1\"><v>3</v></c>"
                              "<c xmlns=\"urn:example:other\" r=\"D1\"><v>4</v></c></x:row>"
                              "<row o:r=\"9\" r=\"2\"><c r=\"A2\"><v>5</v></c></row>"
                              "<o:row r=\"3\"><c><v>6</v></c></o:row></x:sheetData>";
    const QString path = dir.filePath("prefixed.xlsx");
    writeXlsx(path, sheet, sst);
    auto wb = openWorkbook(path);
    const SheetBlock b = wb->readBlock(1, 3, 4);
    EXPECT_EQ(describe(b, 1, 1), "T:kept");
    EXPECT_EQ(describe(b, 1, 2), "");
    EXPECT_EQ(describe(b, 1, 3), "N:3");
    EXPECT_EQ(describe(b, 1, 4), "");
    EXPECT_EQ(describe(b, 2, 1), "N:5");
    // The o:row is no row: its cell continues row 2.
    EXPECT_EQ(describe(b, 2, 2), "N:6");
    EXPECT_EQ(wb->usedRange(1).lastRow, 2);

    const std::string strictSheet =
        "<sheetData xmlns=\"http://purl.oclc.org/ooxml/spreadsheetml/main\"><row r=\"1\"><c "
        "r=\"A1\"><v>7</v></c></row></sheetData>";
    // The same path is overwritten each time. A sheetData in the strict namespace must read just
    // as the transitional one does.
    writeXlsx(path, strictSheet);
    EXPECT_EQ(describe(openWorkbook(path)->readBlock(1, 1, 1), 1, 1), "N:7");

    // The q prefix is declared nowhere, which counts as damage rather than as another vocabulary.
    writeXlsx(path, "<sheetData><row r=\"1\"><q:c r=\"A1\"><v>1</v></q:c></row></sheetData>");
    try {
        readAll(path);
        ADD_FAILURE() << "read without an error";
    } catch (const WorkbookError& e) {
        EXPECT_TRUE(e.text().contains(QStringLiteral("prefix \"q\" is not declared")))
            << e.text().toStdString();
    }
}

// Letters that do not compress well, so that a long run is no zip bomb.
std::string noise(std::size_t size) {
    // A xorshift generator restarted from a fixed seed picks each letter, so noise(n) is the first
    // n letters of one fixed sequence, and equal sizes give equal strings.
    std::string s(size, 'a');
    std::uint32_t x = 2463534242u;
    for (char& ch : s) {
        x ^= x << 13, x ^= x >> 17, x ^= x << 5;
        ch = char('a' + x % 26);
    }
    return s;
}

TEST(WorkbookReader, RefusesBrokenOoxmlSheetsWithWhere) {
    using namespace korvi::test;
    QTemporaryDir dir;
    const std::string sst = "<sst><si><t>one</t></si></sst>";
    struct Case {
        const char* name;
        std::string sheet;
        QStringList mustSay;
    };
    // sst holds one string, so index 1 is one past the end and -1 is below it. XFE is column 24 *
    // 676 + 6 * 26 + 5 = 16385, one past the last, shown as R1C16385. XFD1048576, the grid's last
    // cell, is also refused as too large. The 80 << 20 letters of the endless text exceed the
    // 67108864-byte limit the message names. Row 1048577 is one past the last row.
    const Case cases[] = {
        {"index",
         "<sheetData><row r=\"3\"><c r=\"B3\" t=\"s\"><v>1</v></c></row></sheetData>",
         {"shared string 1", "cell B3"}},
        {"negative",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>-1</v></c></row></sheetData>",
         {"shared string -1", "cell A1"}},
        {"number",
         "<sheetData><row r=\"1\"><c r=\"C1\"><v>12abc</v></c></row></sheetData>",
         {"\"12abc\" is not a number", "cell C1"}},
        {"bool",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"b\"><v>2</v></c></row></sheetData>",
         {"neither 0 nor 1"}},
        {"type",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"zz\"><v>2</v></c></row></sheetData>",
         {"cell type \"zz\""}},
        {"entity",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>&bomb;</v></c></row></sheetData>",
         {"undeclared entity &bomb;"}},
        {"utf8",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>\xC3\x28</v></c></row></sheetData>",
         {"not valid UTF-8"}},
        {"utf8 inline",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"inlineStr\"><is><t>ok \xC3\x28</t></is></c>"
         "</row></sheetData>",
         {"not valid UTF-8", "xl/worksheets/sheet1.xml at byte"}},
        {"doctype", "<!DOCTYPE x [<!ENTITY a \"b\">]><sheetData/>", {"document type"}},
        {"cellname",
         "<sheetData><row r=\"1\"><c r=\"1A\"><v>1</v></c></row></sheetData>",
         {"cell name \"1A\""}},
        {"grid",
         "<sheetData><row r=\"1\"><c r=\"XFE1\"><v>1</v></c></row></sheetData>",
         {"larger than the reader's limits", "R1C16385"}},
        {"huge",
         "<sheetData><row r=\"1048576\"><c r=\"XFD1048576\"><v>1</v></c></row></sheetData>",
         {"larger than the reader's limits"}},
        {"endless text",
         "<sheetData><row r=\"1\"><c r=\"A1\" t=\"str\"><v>" + noise(80u << 20) +
             "</v></c></row></sheetData>",
         {"larger than 67108864 bytes"}},
        {"rownumber",
         "<sheetData><row r=\"1048577\"><c><v>1</v></c></row></sheetData>",
         {"row number 1048577"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own file named after it, and the message must contain that path.
        const QString path = dir.filePath(QString::fromUtf8(c.name) + ".xlsx");
        writeXlsx(path, c.sheet, sst);
        try {
            readAll(path);
            ADD_FAILURE() << "read without an error";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(path)) << e.text().toStdString();
            for (const QString& s : c.mustSay)
                EXPECT_TRUE(e.text().contains(s)) << e.text().toStdString();
        }
    }
}

// The sheet part is inflated ahead of the parser in chunks and parsed through a buffer that is
// refilled: cells that straddle either edge, in the shapes the parser takes whole and in those it
// reads token by token, read alike.
TEST(WorkbookReader, LargeSheetsReadAlikeAcrossBufferEdges) {
    using namespace korvi::test;
    QTemporaryDir dir;
    // A fixed seed makes the same file on every run, so a failing cell can be found again.
    std::mt19937 random(20240302);
    const int rows = 4000, cols = 5;
    std::vector<QString> expected(std::size_t(rows * cols));
    std::string sheet = "<sheetData>";
    // Each of the 4000 rows mixes five cell forms at random. expected holds, row-major, what
    // describe() must give, for example "N:1203" for a number in row 12, column 3.
    for (int r = 1; r <= rows; ++r) {
        // Start tags written plainly and otherwise (tabs, line breaks, single quotes, blanks
        // around '=') read alike.
        sheet += r % 3 == 0 ? "<row\nr='" + std::to_string(r) + "' spans=\"1:5\">"
                            : "<row r=\"" + std::to_string(r) + "\"  spans=\"1:5\" >";
        for (int c = 1; c <= cols; ++c) {
            const std::string ref = std::string(1, char('A' + c - 1)) + std::to_string(r);
            // The word is drawn before the form, even for the forms that do not use it, so every
            // cell takes the same two draws in the same order.
            const std::string word = noise(random() % 400);
            QString& want = expected[std::size_t((r - 1) * cols + c - 1)];
            switch (random() % 5) {
                case 0:
                    sheet += "<c r=\"" + ref + "\"><v>" + std::to_string(r * 100 + c) + "</v></c>";
                    want = QStringLiteral("N:%1").arg(r * 100 + c);
                    break;
                case 1:
                    // &amp; decodes to & and _x000D_ to a carriage return, so the text ends in
                    // "&\r".
                    sheet += "<c r=\"" + ref + "\" t=\"inlineStr\"><is><t>" + word +
                             "&amp;_x000D_</t></is></c>";
                    want = QStringLiteral("T:") + QString::fromStdString(word) + "&\r";
                    break;
                case 2:
                    // The start tag has a tab before r, single quotes, and blanks around =. The
                    // formula text X is skipped and the cached str value becomes the text.
                    sheet += "<c\tr='" + ref + "' t = \"str\"><f>X</f><v>" + word + "</v></c>";
                    want = QStringLiteral("T:") + QString::fromStdString(word);
                    break;
                case 3:
                    // A comment inside <v> splits the number's characters, which must still join
                    // to 15.
                    sheet += "<c r=\"" + ref + "\"><v>1<!-- split -->5</v></c>";
                    want = QStringLiteral("N:15");
                    break;
                default:
                    sheet += "<c r=\"" + ref +
                             "\" t=\"inlineStr\"><is><t xml:space=\"preserve\"> " + word +
                             " </t></is></c>";
                    want = QStringLiteral("T: ") + QString::fromStdString(word) + " ";
                    break;
            }
        }
        sheet += "</row>";
    }
    sheet += "</sheetData>";
    // More than 3 MiB of XML makes the part span many inflated chunks and buffer refills.
    ASSERT_GT(sheet.size(), std::size_t(3) << 20);
    const QString path = dir.filePath("large.xlsx");
    writeXlsx(path, sheet);
    auto wb = openWorkbook(path);
    expectCells(wb->readBlock(1, rows, cols), rows, cols, expected);
}

// content.xml is parsed where it was inflated, piece by piece: cells cut at a piece's edge, and
// texts longer than a piece or than the room kept in front of it, read alike.
TEST(WorkbookReader, LargeOdsSheetsReadAlikeAcrossPieceEdges) {
    using namespace korvi::test;
    QTemporaryDir dir;
    std::mt19937 random(20240517);
    const int rows = 1500, cols = 5;
    std::vector<QString> expected(std::size_t(rows * cols));
    std::string tables = "<table:table table:name=\"Large\">";
    // add appends each piece in order, so a cell's markup is written without building a temporary
    // string.
    auto add = [&tables](std::initializer_list<std::string_view> pieces) {
        for (const std::string_view piece : pieces) tables.append(piece);
    };
    for (int r = 1; r <= rows; ++r) {
        tables += r % 4 == 0 ? "<table:table-row\ntable:style-name='ro1'>" : "<table:table-row>";
        for (int c = 1; c <= cols; ++c) {
            QString& want = expected[std::size_t((r - 1) * cols + c - 1)];
            // Now and then a text longer than the room in front of a piece, or than a piece.
            const std::size_t length =
                random() % 300 == 0 ? 60000 + random() % 400000 : random() % 300;
            const std::string word = noise(length);
            const std::string number = std::to_string(r * 100 + c), day = std::to_string(c);
            switch (random() % 5) {
                // A float cell's value comes from office:value, so its paragraph of noise is not
                // what describe() sees.
                case 0:
                    add({"<table:table-cell office:value-type=\"float\" office:value=\"", number,
                         "\"><text:p>", word, "</text:p></table:table-cell>"});
                    want = QStringLiteral("N:%1").arg(r * 100 + c);
                    break;
                case 1:
                    add(
                        {"<table:table-cell office:value-type=\"string\" "
                         "calcext:value-type=\"string\"><text:p>",
                         word, "&amp;</text:p></table:table-cell>"});
                    want = QStringLiteral("T:") + QString::fromStdString(word) + "&";
                    break;
                case 2:
                    // Two paragraphs join with a line break, and text:s with c="2" gives two
                    // spaces, hence "\nx  y" after the word.
                    add({"<table:table-cell\n\toffice:value-type='string'><text:p>", word,
                         "</text:p><text:p>x<text:s text:c=\"2\"/>y</text:p></table:table-cell>"});
                    want = QStringLiteral("T:") + QString::fromStdString(word) + "\nx  y";
                    break;
                case 3:
                    // Here the text comes from office:string-value alone, with no paragraph at
                    // all.
                    add({"<table:table-cell office:value-type=\"string\" office:string-value=\"",
                         word, "\"/>"});
                    want = QStringLiteral("T:") + QString::fromStdString(word);
                    break;
                default:
                    // day is the column number, 1 to 5, and fills the single digit after "-0", so
                    // column C gets day 3.
                    add(
                        {"<table:table-cell office:value-type=\"date\" "
                         "office:date-value=\"2024-01-0",
                         day, "\"><text:p>", word, "</text:p></table:table-cell>"});
                    want = QStringLiteral("D:2024-01-0%1T00:00:00").arg(c);
                    break;
            }
        }
        tables += "</table:table-row>";
    }
    tables += "</table:table>";
    // More than 3 MiB of content makes content.xml arrive and be parsed in many pieces.
    ASSERT_GT(tables.size(), std::size_t(3) << 20);
    const QString path = dir.filePath("large.ods");
    writeOds(path, tables);
    auto wb = openWorkbook(path);
    expectCells(wb->readBlock(1, rows, cols), rows, cols, expected);
}

// A part whose bytes do not match its checksum fails once the worker thread that inflates it
// reaches the end, and the reader reports it as a damaged part.
TEST(WorkbookReader, APartFailingItsChecksumIsDamaged) {
    using namespace korvi::test;
    QTemporaryDir dir;
    const QString path = dir.filePath("crc.xlsx");
    std::string sst = "<sst>";
    // Twenty strings of 100000 letters make a shared strings part of about two million bytes. A1
    // uses index 19, the last string. The failure comes at the part's end, so the byte offset in
    // the message starts with 2000.
    for (int i = 0; i < 20; ++i) sst += "<si><t>" + noise(100000) + "</t></si>";
    sst += "</sst>";
    writeXlsx(path, "<sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>19</v></c></row></sheetData>",
              sst);
    // The checksum the directory and the local header give for the sheet part, changed.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    int changed = 0;
    // Every occurrence of the name is examined. One found 46 bytes after a central directory
    // signature PK\x01\x02 has its CRC-32 at offset 16 of that header. One found 30 bytes after a
    // local header signature PK\x03\x04 has it at offset 14. Each gets one byte flipped by XOR
    // 0x55, and exactly two must change.
    for (qsizetype at = bytes.indexOf("xl/sharedStrings.xml"); at >= 0;
         at = bytes.indexOf("xl/sharedStrings.xml", at + 1)) {
        if (at >= 46 && bytes.mid(at - 46, 4) == QByteArray("PK\x01\x02", 4))
            bytes[at - 46 + 16] = char(bytes[at - 46 + 16] ^ 0x55), ++changed;
        else if (at >= 30 && bytes.mid(at - 30, 4) == QByteArray("PK\x03\x04", 4))
            bytes[at - 30 + 14] = char(bytes[at - 30 + 14] ^ 0x55), ++changed;
    }
    ASSERT_EQ(changed, 2);
    file.seek(0);
    file.write(bytes);
    file.close();
    try {
        readAll(path);
        ADD_FAILURE() << "read without an error";
    } catch (const WorkbookError& e) {
        for (const char* s : {"xl/sharedStrings.xml", "the part is damaged", "at byte 2000"})
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(s))) << e.text().toStdString();
    }
}

TEST(WorkbookReader, OdsCellForms) {
    using namespace korvi::test;
    QTemporaryDir dir;
    // In row 1, A1's two paragraphs join with a line break; text:s c="3" gives three spaces,
    // text:tab a tab and text:line-break a line break. The annotation's paragraph is left out. G1
    // takes office:string-value over the shown paragraph.
    const std::string tables =
        "<table:table table:name=\"First\">"
        "<table:table-row><table:table-cell "
        "office:value-type=\"string\"><text:p>two</text:p><text:p>para<text:s "
        "text:c=\"3\"/>x<text:tab/>y<text:line-break/>z</text:p>"
        "<office:annotation><text:p>a note, not the "
        "value</text:p></office:annotation></table:table-cell>"
        "<table:table-cell table:number-columns-repeated=\"2\" office:value-type=\"float\" "
        "office:value=\"7\"/>"
        "<table:table-cell office:value-type=\"percentage\" office:value=\"0.25\"/>"
        "<table:table-cell office:value-type=\"time\" office:time-value=\"PT12H30M00S\"/>"
        "<table:table-cell office:value-type=\"boolean\" office:boolean-value=\"true\"/>"
        "<table:table-cell office:value-type=\"string\" office:string-value=\"from &amp; "
        "attribute\"><text:p>shown</text:p></table:table-cell>"
        "<table:covered-table-cell/><table:table-cell "
        "table:number-columns-repeated=\"16376\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"2\"><table:table-cell "
        "office:value-type=\"currency\" office:value=\"-3.5\"/></table:table-row>"
        "<table:table-row table:number-rows-repeated=\"1048570\"><table:table-cell "
        "table:number-columns-repeated=\"16384\"/></table:table-row>"
        "<table:table-row><table:table-cell office:value-type=\"date\" "
        "office:date-value=\"2024-02-29T08:15:00\"/></table:table-row>"
        "</table:table>"
        "<table:table table:name=\"Second &amp; "
        "last\"><table:table-row><table:table-cell/><table:table-cell "
        "office:value-type=\"string\"><text:p>B1</text:p></table:table-cell></table:table-row></"
        "table:table>"
        // A start tag whose attributes begin on the next line.
        "<table:table\n  "
        "table:name=\"Third\"><table:table-row><table:table-cell/></table:table-row></table:table>";
    const QString path = dir.filePath("forms.ods");
    writeOds(path, tables);
    auto wb = openWorkbook(path);
    ASSERT_EQ(wb->sheetCount(), 3);
    EXPECT_EQ(wb->sheetName(2), "Second & last");
    EXPECT_EQ(wb->sheetName(3), "Third");
    // Row 1 runs A, then B and C from one repeated cell, then D to G, one covered cell and 16376
    // empty ones: 16384 columns in all. Rows 2 and 3 come from one repeated row and 1048570 empty
    // rows follow, so the date lands on row 3 + 1048570 + 1 = 1048574.
    const auto u = wb->usedRange(1);
    EXPECT_EQ(u.lastRow,
              1048574);  // the repeated empty rows take no room, the date after them counts
    EXPECT_EQ(u.lastCol, 7);
    const SheetBlock b = wb->readBlock(1, u.lastRow, u.lastCol);
    // The block spans 1048574 x 7, over seven million mostly empty cells, and must stay under 200
    // MiB.
    EXPECT_LT(b.bytes(), std::size_t(200) << 20);
    // The time PT12H30M00S carries no date, so it is 12.5 / 24 of the day at serial 0. Percentage
    // and currency values read as plain numbers.
    const Cell cells[] = {
        {"A1", "T:two\npara   x\ty\nz"},
        {"B1", "N:7"},
        {"C1", "N:7"},
        {"D1", "N:0.25"},
        {"E1", "D:1899-12-30T12:30:00"},
        {"F1", "B:1"},
        {"G1", "T:from & attribute"},
        {"A2", "N:-3.5"},
        {"A3", "N:-3.5"},
        {"A4", ""},
        {"A1048574", "D:2024-02-29T08:15:00"},
    };
    for (const Cell& c : cells) {
        const auto [row, col] = at(c.ref);
        EXPECT_EQ(describe(b, row, col), c.expected) << c.ref;
    }
    const auto second = wb->usedRange(2);
    // The second sheet's first cell is empty, so its used range starts in column 2.
    EXPECT_EQ(second.firstCol, 2);
    EXPECT_EQ(describe(wb->readBlock(2, 1, 2), 1, 2), "T:B1");
}

// Cells, rows and their attributes are known by namespace, whatever prefixes the document
// chose: a prefix bound again on a cell or a row makes it an element of another vocabulary.
TEST(WorkbookReader, OdsElementsAreKnownByTheirNamespace) {
    using namespace korvi::test;
    QTemporaryDir dir;
    const QString path = dir.filePath("prefixed.ods");
    // office and o are bound to the same office namespace, t and x to the table and text ones, and
    // the prefix table to another vocabulary. Only the namespace, not the prefix, can therefore
    // pick out cells.
    writeZip(path,
             {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
              {"content.xml",
               "<?xml version=\"1.0\"?><office:document-content "
               "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:o=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
               "xmlns:t=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
               "xmlns:x=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
               "xmlns:table=\"urn:example:other\">"
               "<o:body><o:spreadsheet><t:table t:name=\"Prefixed\"><t:table-row>"
               "<t:table-cell o:value-type=\"float\" o:value=\"1\"><x:p>1</x:p></t:table-cell>"
               "<t:table-cell xmlns:t=\"urn:example:other\" o:value-type=\"float\" "
               "o:value=\"2\"/>"
               "<table:table-cell o:value-type=\"float\" o:value=\"3\"/>"
               "<t:table-cell t:number-columns-repeated=\"2\" "
               "o:value-type=\"string\"><x:p>a</x:p></t:table-cell></t:table-row>"
               "<t:table-row xmlns:t=\"urn:example:other\"><t:table-cell o:value-type=\"float\" "
               "o:value=\"4\"/></t:table-row>"
               "<t:table-row><t:table-cell o:value-type=\"float\" o:value=\"5\"/></t:table-row>"
               "</t:table></o:spreadsheet></o:body></office:document-content>"}});
    auto wb = openWorkbook(path);
    EXPECT_EQ(wb->sheetName(1), "Prefixed");
    const auto u = wb->usedRange(1);
    // In row 1, the cell that rebinds t and the table:table-cell are skipped without taking a
    // column, so the repeated string fills B1 and C1. The row that rebinds t is no row, and the
    // rebinding reaches its cell, so 4 appears nowhere and 5 lands in row 2.
    EXPECT_EQ(u.lastRow, 2);
    EXPECT_EQ(u.lastCol, 3);
    const SheetBlock b = wb->readBlock(1, 2, 3);
    const Cell cells[] = {{"A1", "N:1"}, {"B1", "T:a"}, {"C1", "T:a"}, {"A2", "N:5"}, {"B2", ""}};
    for (const Cell& c : cells) {
        const auto [row, col] = at(c.ref);
        EXPECT_EQ(describe(b, row, col), c.expected) << c.ref;
    }
}

// Damaged copies of real parts must end in a WorkbookError or a normal read, never a crash.
TEST(WorkbookReader, MutatedPartsFailCleanly) {
    using namespace korvi::test;
    QTemporaryDir dir;
    std::mt19937 random(20240301);
    // The sheet and shared strings of a real writer's file, mutated byte-wise and cut.
    std::string sheet, sst;
    {
        auto wb = openWorkbook(fixture("xlsxwriter_types.xlsx"));  // proves the originals read
        wb->readBlock(1, 5, 9);
        // The raw parts are read with libzip, and zip_discard closes the archive without writing
        // to it.
        zip_t* z = zip_open(QFile::encodeName(fixture("xlsxwriter_types.xlsx")).constData(),
                            ZIP_RDONLY, nullptr);
        ASSERT_TRUE(z);
        auto part = [&](const char* name) {
            zip_file_t* f = zip_fopen(z, name, 0);
            std::string out;
            char buf[4096];
            zip_int64_t n;
            while ((n = zip_fread(f, buf, sizeof buf)) > 0) out.append(buf, std::size_t(n));
            zip_fclose(f);
            return out;
        };
        sheet = part("xl/worksheets/sheet1.xml");
        sst = part("xl/sharedStrings.xml");
        zip_discard(z);
    }
    // Keeps the text from <dimension up to just before </worksheet>, leaving out the root start
    // tag and its namespace declarations.
    const auto strip = [](std::string s) {  // writeXlsx adds the root element itself
        const auto a = s.find("<dimension");
        const auto b = s.rfind("</worksheet>");
        return s.substr(a, b - a);
    };
    const std::string body = strip(sheet);
    // The literal is split after \xFF because a hex escape takes every hex digit that follows, so
    // "0" would otherwise join it. This array hides the noise() function inside the test.
    const char noise[] =
        "<>&\"'/=; x\xC3\xFF"
        "0-9";
    int failures = 0, reads = 0;
    // One round in three mutates the shared strings and the others mutate the sheet. Each round
    // makes 1 to 4 edits: replace one byte, erase 1 to 20 bytes, or cut the part at that point.
    for (int i = 0; i < 300; ++i) {
        std::string s = body, t = sst;
        std::string& target = (i % 3 == 0) ? t : s;
        const int edits = 1 + int(random() % 4);
        for (int k = 0; k < edits; ++k) {
            const std::size_t pos = random() % target.size();
            switch (random() % 3) {
                case 0:
                    target[pos] = noise[random() % (sizeof noise - 1)];
                    break;
                case 1:
                    target.erase(pos, 1 + random() % 20);
                    break;
                case 2:
                    target.resize(pos);
                    break;
            }
            // An emptied part gets one '<' back, so random() % target.size() never divides by zero
            // on the next edit.
            if (target.empty()) target.assign(1, '<');
        }
        const QString path = dir.filePath(QStringLiteral("fuzz%1.xlsx").arg(i));
        writeXlsx(path, s, t);
        try {
            readAll(path);
            ++reads;
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(path));
            ++failures;
        }
        QFile::remove(path);
    }
    // Both outcomes must occur across the 300 rounds, so the mutations neither all break the file
    // nor all leave it readable.
    EXPECT_GT(failures, 0);
    EXPECT_GT(reads, 0);
}

TEST(WorkbookReader, MutatedOdsContentFailsCleanly) {
    using namespace korvi::test;
    zip_t* z = zip_open(QFile::encodeName(fixture("libreoffice_types.ods")).constData(), ZIP_RDONLY,
                        nullptr);
    ASSERT_TRUE(z);
    std::string content;
    {
        zip_file_t* f = zip_fopen(z, "content.xml", 0);
        ASSERT_TRUE(f);
        char buf[4096];
        zip_int64_t n;
        while ((n = zip_fread(f, buf, sizeof buf)) > 0) content.append(buf, std::size_t(n));
        zip_fclose(f);
    }
    zip_discard(z);
    QTemporaryDir dir;
    std::mt19937 random(1048576);
    const char noise[] = "<>&\"'/=:; 9x-";
    int failures = 0, reads = 0;
    for (int i = 0; i < 200; ++i) {
        std::string t = content;
        // Edits land in the sheet data, past the styles that open the part.
        const std::size_t from = t.find("<office:body>");
        // Edits stop once the part reaches no more than one byte past the body's start, which
        // keeps the modulo below at 2 or more.
        for (int k = 0, edits = 1 + int(random() % 4); k < edits && t.size() > from + 1; ++k) {
            const std::size_t pos = from + random() % (t.size() - from);
            switch (random() % 3) {
                case 0:
                    t[pos] = noise[random() % (sizeof noise - 1)];
                    break;
                case 1:
                    t.erase(pos, 1 + random() % 30);
                    break;
                case 2:
                    t.resize(pos);
                    break;
            }
        }
        const QString path = dir.filePath(QStringLiteral("fuzz%1.ods").arg(i));
        // Each package holds only mimetype and content.xml, so the read rests on content.xml
        // alone.
        writeZip(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"content.xml", t}});
        try {
            readAll(path);
            ++reads;
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(path));
            ++failures;
        }
    }
    EXPECT_GT(failures, 0);
    EXPECT_GT(reads, 0);
}

TEST(WorkbookReader, MutatedXlsStreamsFailCleanly) {
    QFile f(fixture("libreoffice_types.xls"));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray original = f.readAll();
    QTemporaryDir dir;
    std::mt19937 random(1904);
    // Each round sets up to six bytes at random. No count of failures is required: a round passes
    // when the read ends normally or when its WorkbookError names the path.
    for (int i = 0; i < 300; ++i) {
        QByteArray data = original;
        const int edits = 1 + int(random() % 6);
        // Bytes past the compound file's header and directory sectors are mostly the stream.
        for (int k = 0; k < edits; ++k)
            data[qsizetype(512 + random() % std::uint32_t(data.size() - 512))] = char(random());
        const QString path = dir.filePath(QStringLiteral("fuzz%1.xls").arg(i));
        QFile out(path);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        out.close();
        try {
            readAll(path);
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(QDir::toNativeSeparators(path)));
        }
    }
}

namespace {

// A BIFF8 workbook stream written record by record: the 1904 date system, a date XF, a shared
// string split across a CONTINUE record (its second half in UTF-16 after a fresh option byte),
// rich and extended strings, and every cell record with a lying DIMENSIONS record.
std::string handMadeWorkbook(std::uint32_t lastSstIndex) {
    using namespace korvi::test;
    const std::string bof = biffRecord(
        0x0809, le16s(0x0600) + le16s(0x0005) + le16s(0) + le16s(0) + le32s(0) + le32s(0));
    // The sheet's BOF differs from the workbook's only in its second field, 0x0010 instead of
    // 0x0005.
    const std::string sheetBof = biffRecord(
        0x0809, le16s(0x0600) + le16s(0x0010) + le16s(0) + le16s(0) + le32s(0) + le32s(0));
    const std::string xf = std::string(16, '\0');
    // The payload gives the total and unique counts, 3 each, then the first string's length 6 and
    // a 0 option byte before its three narrow letters.
    std::string sst = le32s(3) + le32s(3) + le16s(6) + '\0' + "ABC";  // "ABCDEF" begins narrow ...
    std::string cont =
        std::string(1, '\x01') + "D" + '\0' + "E" + '\0' + "F" + '\0';      // ... goes on wide
    // For string 2, option 0x08 brings a run count and one 4-byte run after the letters. For
    // string 3, option 0x04 brings a 4-byte size and that many bytes of extra data after them.
    // Neither shows in the cell text.
    cont += le16s(4) + '\x08' + le16s(1) + "rich" + le16s(0) + le16s(1);    // one formatting run
    cont += le16s(3) + '\x04' + le32s(5) + "ext" + std::string(5, '\x7f');  // extended data
    // A1's serial 0 reads as the first day of 1904 through the record with value 1 after the BOF.
    // The second XF carries format 14, the date format A1 points to.
    std::string globals = bof + biffRecord(0x0022, le16s(1)) +
                          biffRecord(0x00E0, le16s(0) + le16s(0) + xf) +
                          biffRecord(0x00E0, le16s(0) + le16s(14) + xf);
    const std::string tail =
        biffRecord(0x00FC, sst) + biffRecord(0x003C, cont) + biffRecord(0x000A, {});
    // The sheet's offset is computed in advance: the globals so far, plus the 4-byte header and
    // 12-byte payload of the record naming "Hand" (4 offset bytes, 4 flag and length bytes, 4
    // letters), plus the SST, CONTINUE and closing tail.
    const std::size_t sheetAt = globals.size() + 4 + 12 + tail.size();
    globals +=
        biffRecord(0x0085, le32s(std::uint32_t(sheetAt)) + '\0' + '\0' + '\x04' + '\0' + "Hand") +
        tail;

    // Row and column are zero-based and followed by the XF index, so cell(0, 0, 1) is A1 with the
    // date XF.
    auto cell = [](int r, int c, int xfIndex) {
        return le16s(std::uint16_t(r)) + le16s(std::uint16_t(c)) + le16s(std::uint16_t(xfIndex));
    };
    const std::string zero8(8, '\0');
    // The record after the sheet's BOF is the lying DIMENSIONS one. Its small bounds must not stop
    // usedRange from finding 5 rows and 3 columns.
    std::string sheet =
        sheetBof + biffRecord(0x0200, le32s(0) + le32s(1) + le16s(0) + le16s(1) + le16s(0));
    sheet += biffRecord(0x0203, cell(0, 0, 1) + zero8);                    // NUMBER 0 as a date
    sheet += biffRecord(0x027E, cell(0, 1, 0) + le32s((42u << 2) | 2));    // RK integer
    sheet += biffRecord(0x027E, cell(0, 2, 0) + le32s((1234u << 2) | 3));  // RK integer / 100
    sheet += biffRecord(0x00BD, le16s(1) + le16s(0) + le16s(0) + le32s((1u << 2) | 2) + le16s(0) +
                                    le32s((2u << 2) | 2) + le16s(0) + le32s((3u << 2) | 2) +
                                    le16s(2));                     // MULRK A2:C2
    // Each BOOLERR holds a value byte then a flag: 1 with flag 0 is true, and 7 with flag 1 is the
    // error #DIV/0!.
    sheet += biffRecord(0x0205, cell(2, 0, 0) + '\x01' + '\0');    // BOOLERR true
    sheet += biffRecord(0x0205, cell(2, 1, 0) + '\x07' + '\x01');  // BOOLERR #DIV/0!
    const std::string formulaTail = le16s(0) + le32s(0) + le16s(0);
    // Formula results ending in 0xFF 0xFF are not numbers. A first byte of 3 gives the empty text
    // in C3; 0 takes its text from the record that follows.
    sheet += biffRecord(
        0x0006, cell(2, 2, 0) + std::string("\x03\0\0\0\0\0\xff\xff", 8) + formulaTail);  // ""
    sheet += biffRecord(0x0006, cell(3, 0, 0) + std::string("\0\0\0\0\0\0\xff\xff", 8) +
                                    formulaTail);                          // a text ...
    sheet += biffRecord(0x0207, le16s(4) + '\0' + "calc");                 // ... follows
    sheet += biffRecord(0x0204, cell(3, 1, 0) + le16s(3) + '\0' + "lbl");  // LABEL
    // These records take a shared string index: 0 gives "ABCDEF" in C4 and 1 gives "rich" in A5.
    // B5 gets lastSstIndex, so 2 gives "ext" and 7 is past the three strings.
    sheet += biffRecord(0x00FD, cell(3, 2, 0) + le32s(0));
    sheet += biffRecord(0x00FD, cell(4, 0, 0) + le32s(1));
    sheet += biffRecord(0x00FD, cell(4, 1, 0) + le32s(lastSstIndex));
    sheet += biffRecord(0x000A, {});
    return globals + sheet;
}

}  // namespace

TEST(WorkbookReader, XlsRecordsOfEveryKind) {
    QTemporaryDir dir;
    const QString path = dir.filePath("hand.xls");
    korvi::test::writeCompoundFile(path, {{"Workbook", handMadeWorkbook(2)}});
    auto wb = openWorkbook(path);
    EXPECT_EQ(wb->sheetName(1), "Hand");
    const auto u = wb->usedRange(1);
    // The used range comes from the cells, not from the DIMENSIONS record.
    EXPECT_EQ(u.lastRow, 5);
    EXPECT_EQ(u.lastCol, 3);
    const SheetBlock b = wb->readBlock(1, 5, 3);
    const Cell cells[] = {
        {"A1", "D:1904-01-01T00:00:00"},
        {"B1", "N:42"},
        {"C1", "N:12.34"},
        {"A2", "N:1"},
        {"B2", "N:2"},
        {"C2", "N:3"},
        {"A3", "B:1"},
        {"B3", "E:#DIV/0!"},
        {"C3", "T:"},
        {"A4", "T:calc"},
        {"B4", "T:lbl"},
        {"C4", "T:ABCDEF"},
        {"A5", "T:rich"},
        {"B5", "T:ext"},
        {"C5", ""},
    };
    for (const Cell& c : cells) {
        const auto [row, col] = at(c.ref);
        EXPECT_EQ(describe(b, row, col), c.expected) << c.ref;
    }

    const QString bad = dir.filePath("bad_index.xls");
    // Index 7 is past the three strings, and the error must name the index, cell B5 and the sheet.
    korvi::test::writeCompoundFile(bad, {{"Workbook", handMadeWorkbook(7)}});
    try {
        readAll(bad);
        ADD_FAILURE() << "read without an error";
    } catch (const WorkbookError& e) {
        EXPECT_TRUE(e.text().contains("shared string 7")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("cell B5")) << e.text().toStdString();
        EXPECT_TRUE(e.text().contains("sheet \"Hand\"")) << e.text().toStdString();
    }
}

// Cells as LibreOffice writes most of them (one paragraph right after the start tag) are read
// in one step; what they hold must come out as the token-by-token read gives it.
TEST(WorkbookReader, OdsOneParagraphCells) {
    using namespace korvi::test;
    QTemporaryDir dir;
    const QString path = dir.filePath("short.ods");
    // Both rows come from one repeated row and the first cell from a repeated column, so every
    // value appears in both rows and column A equals column B.
    writeOds(path,
             "<table:table table:name=\"One\">"
             "<table:table-row table:number-rows-repeated=\"2\">"
             "<table:table-cell table:number-columns-repeated=\"2\" "
             "office:value-type=\"string\"><text:p>a &amp; b</text:p></table:table-cell>"
             "<table:table-cell office:value-type=\"float\" office:value=\" 1.5\n\">"
             "<text:p>1,50</text:p></table:table-cell>"
             "<table:table-cell><text:p>plain</text:p></table:table-cell>"
             "<table:table-cell calcext:value-type=\"error\" office:value-type=\"float\" "
             "office:value=\"0\"><text:p>#N/A</text:p></table:table-cell>"
             "<table:table-cell office:value-type=\"date\" office:date-value=\"2024-03-01\">"
             "<text:p>01.03.24</text:p></table:table-cell>"
             "</table:table-row></table:table>"
             "<table:table table:name=\"Two\"><table:table-row><table:table-cell "
             "office:value-type=\"string\"><text:p>x</text:p></table:table-cell>"
             "</table:table-row></table:table>");
    auto wb = openWorkbook(path);
    ASSERT_EQ(wb->sheetCount(), 2);
    EXPECT_EQ(wb->sheetName(2), "Two");
    const auto u = wb->usedRange(1);
    EXPECT_EQ(u.lastRow, 2);
    EXPECT_EQ(u.lastCol, 6);
    const SheetBlock b = wb->readBlock(1, u.lastRow, u.lastCol);
    for (const char* row : {"1", "2"}) {
        // C's value " 1.5\n" parses despite its blanks, and the shown "1,50" is ignored. D has no
        // value type, so its paragraph reads as text. E's calcext error type wins over float and
        // takes its paragraph. F takes office:date-value, not the shown text.
        const Cell cells[] = {{"A", "T:a & b"}, {"B", "T:a & b"}, {"C", "N:1.5"},
                              {"D", "T:plain"}, {"E", "E:#N/A"},  {"F", "D:2024-03-01T00:00:00"}};
        for (const Cell& c : cells) {
            const std::string ref = std::string(c.ref) + row;
            const auto [r, col] = at(ref.c_str());
            EXPECT_EQ(describe(b, r, col), c.expected) << ref;
        }
    }
    EXPECT_EQ(describe(wb->readBlock(2, 1, 1), 1, 1), "T:x");
}

// The first sheet is read while the sheet names are collected; a fault in it belongs to reading
// that sheet, not to opening the file, and leaves the other sheets readable.
TEST(WorkbookReader, OdsFaultInFirstSheetIsReportedWhenItIsRead) {
    using namespace korvi::test;
    QTemporaryDir dir;
    const QString path = dir.filePath("first.ods");
    writeOds(path,
             "<table:table table:name=\"Bad\"><table:table-row><table:table-cell "
             "office:value-type=\"float\" office:value=\"twelve\"/></table:table-row>"
             "</table:table>"
             "<table:table table:name=\"Good\"><table:table-row><table:table-cell "
             "office:value-type=\"float\" office:value=\"12\"/></table:table-row></table:table>");
    // Opening succeeds and sheet 2 reads, even though sheet 1 holds a float whose value is
    // "twelve". The fault surfaces only at usedRange(1).
    auto wb = openWorkbook(path);
    ASSERT_EQ(wb->sheetCount(), 2);
    EXPECT_EQ(wb->sheetName(1), "Bad");
    EXPECT_EQ(describe(wb->readBlock(2, 1, 1), 1, 1), "N:12");
    try {
        wb->usedRange(1);
        ADD_FAILURE() << "read without an error";
    } catch (const WorkbookError& e) {
        EXPECT_TRUE(e.text().contains("a number cell has no valid value"))
            << e.text().toStdString();
    }
}
