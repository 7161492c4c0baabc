/*
 * Checks the workbook writer by writing sheets to a temporary .xls file and reading them back.
 * Four readers are used: the program's own workbook reader, Python's xlrd, and LibreOffice after
 * it converts the file to .xlsx. The xlrd and LibreOffice checks skip when their tools are
 * missing. Two more tests cover how splitIntoSheets divides rows and names sheets. The rest check
 * which sheets and values the writer refuses with a WorkbookError, and which values it writes as
 * text instead of numbers.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "input/biff/XlsWriter.h"
#include "input/workbook/Workbook.h"

using korvi::openWorkbook;
using korvi::SheetBlock;
using korvi::WorkbookError;
using korvi::XlsSheet;
using korvi::XlsValue;
using Kind = SheetBlock::Kind;

namespace {

// A text of `n` characters cycling through `alphabet`.
QString textOf(int n, const QString& alphabet) {
    QString s;
    s.reserve(n);
    // The index wraps with the modulo, so textOf(5, "abc") gives "abcab".
    for (int i = 0; i < n; ++i) s.append(alphabet[i % alphabet.size()]);
    return s;
}

// Because these characters are not plain ASCII, texts built from them cannot be stored narrow,
// which is what the wide cases below depend on.
const QString kWide = QString::fromUtf8("\u00e6\u00f8\u00e5\u0416\u4e2d\U0001F600x");

// A sheet with every kind of value, texts long enough to run over several CONTINUE records
// (wide and narrow, one split in the middle of its characters) and many short shared strings.
XlsSheet sampleSheet() {
    XlsSheet s;
    // The name is not plain ASCII, so it checks that sheet names are not written as bytes.
    s.name = QString::fromUtf8("Pr\u00f8ver");
    s.caption = {"Text", "Number", "Date", "DateTime", "Empty", "Long"};
    const QDateTime date(QDate(2024, 3, 1), QTime(0, 0));
    const QDateTime dateTime(QDate(1999, 12, 31), QTime(23, 59, 59));
    // This is spreadsheet row 2, under the caption in row 1. Its empty braces give a default
    // XlsValue, which is read back as an empty cell.
    s.rows.push_back({XlsValue::ofText("Alpha"),
                      XlsValue::ofNumber(42),
                      XlsValue::ofDate(date),
                      XlsValue::ofDate(dateTime),
                      {},
                      XlsValue::ofText(textOf(9000, "abcdefghij"))});
    // Row 3 holds an empty text in column 5 and a long wide text in column 6.
    s.rows.push_back({XlsValue::ofText(kWide), XlsValue::ofNumber(-0.1),
                      XlsValue::ofDate(QDateTime(QDate(1900, 3, 1), QTime(0, 0))),
                      XlsValue::ofDate(QDateTime(QDate(2000, 1, 1), QTime(0, 0, 1))),
                      XlsValue::ofText(""), XlsValue::ofText(textOf(20000, kWide))});
    // Row 4 repeats "Alpha" in its last column, so a shared string is used twice.
    s.rows.push_back({XlsValue::ofText("Gamma"),
                      XlsValue::ofNumber(1234567890123.0),
                      {},
                      {},
                      {},
                      XlsValue::ofText("Alpha")});
    // These 3000 rows fill spreadsheet rows 5 to 3004, which is why the used range ends at row
    // 3004.
    for (int i = 0; i < 3000; ++i)
        s.rows.push_back({XlsValue::ofText(QStringLiteral("row %1 ").arg(i) + kWide),
                          XlsValue::ofNumber(i * 0.5)});
    return s;
}

// The block's coordinates are 1-based and include the caption row, so data row k of the sheet is
// block row k + 1.
void expectSampleRead(const SheetBlock& b) {
    EXPECT_EQ(b.text(1, 1), u"Text");
    EXPECT_EQ(b.text(1, 6), u"Long");
    EXPECT_EQ(b.kind(1, 5), Kind::Text);  // the caption is written whole
    EXPECT_EQ(b.text(2, 1), u"Alpha");
    EXPECT_EQ(b.number(2, 2), 42);
    ASSERT_EQ(b.kind(2, 3), Kind::Date);
    EXPECT_EQ(b.dateTime(2, 3), QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
    EXPECT_FALSE(b.hasTime(2, 3));
    ASSERT_EQ(b.kind(2, 4), Kind::Date);
    EXPECT_EQ(b.dateTime(2, 4), QDateTime(QDate(1999, 12, 31), QTime(23, 59, 59)));
    EXPECT_TRUE(b.hasTime(2, 4));
    EXPECT_EQ(b.kind(2, 5), Kind::Empty);
    EXPECT_EQ(b.text(2, 6), textOf(9000, "abcdefghij"));
    EXPECT_EQ(b.text(3, 1), kWide);
    EXPECT_EQ(b.number(3, 2), -0.1);
    EXPECT_EQ(b.dateTime(3, 3), QDateTime(QDate(1900, 3, 1), QTime(0, 0)));
    EXPECT_EQ(b.kind(3, 5), Kind::Empty);  // an empty text is no value
    EXPECT_EQ(b.text(3, 6), textOf(20000, kWide));
    EXPECT_EQ(b.number(4, 2), 1234567890123.0);
    EXPECT_EQ(b.text(4, 6), u"Alpha");
    for (int i = 0; i < 3000; i += 499) {
        EXPECT_EQ(b.text(5 + i, 1), QStringLiteral("row %1 ").arg(i) + kWide);
        EXPECT_EQ(b.number(5 + i, 2), i * 0.5);
    }
    EXPECT_EQ(b.text(3004, 1), QStringLiteral("row 2999 ") + kWide);
}

}  // namespace

TEST(XlsWriter, ReadsBackWithTheWorkbookReader) {
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xls");
    XlsSheet second;
    second.name = "Second";
    second.caption = {"Only"};
    // The second sheet has a caption and no rows, to check that a sheet with only its caption is
    // written and found.
    korvi::writeXlsWorkbook(path, {sampleSheet(), second});
    auto wb = openWorkbook(path);
    ASSERT_EQ(wb->sheetCount(), 2);
    EXPECT_EQ(wb->sheetName(1), QString::fromUtf8("Pr\u00f8ver"));
    EXPECT_EQ(wb->sheetName(2), "Second");
    const auto u = wb->usedRange(1);
    EXPECT_EQ(u.lastRow, 3004);
    EXPECT_EQ(u.lastCol, 6);
    expectSampleRead(wb->readBlock(1, u.lastRow, u.lastCol));
    const auto u2 = wb->usedRange(2);
    // The caption alone makes a used range of one row.
    EXPECT_EQ(u2.lastRow, 1);
    EXPECT_EQ(wb->readBlock(2, 1, 1).text(1, 1), u"Only");
}

TEST(XlsWriter, ReadsBackWithXlrd) {
    const QString python = QStringLiteral("/usr/bin/python3");
    // The test skips instead of failing, because the interpreter is not part of the build.
    if (!QFile::exists(python)) GTEST_SKIP() << "no /usr/bin/python3";
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xls");
    // Only the sample sheet is written here, so xlrd sees one sheet. That is the leading "1" in
    // the first expected line.
    korvi::writeXlsWorkbook(path, {sampleSheet()});
    // xlrd prints each checked cell as type and value, dates as ISO text.
    const QString script = QStringLiteral(R"(
import sys, xlrd
b = xlrd.open_workbook(sys.argv[1])
s = b.sheet_by_index(0)
print(b.nsheets, s.name, s.nrows, s.ncols)
for r, c in [(0, 0), (1, 0), (1, 1), (1, 2), (1, 3), (2, 0), (2, 1), (3, 1), (3003, 0)]:
    cell = s.cell(r, c)
    if cell.ctype == xlrd.XL_CELL_DATE:
        print('date', xlrd.xldate.xldate_as_datetime(cell.value, b.datemode).isoformat())
    else:
        print(cell.ctype, repr(cell.value))
print(len(s.cell(1, 5).value), len(s.cell(2, 5).value), s.cell(2, 5).value == s.cell(2, 5).value[:7] * 2500)
)");
    // xlrd counts rows and columns from 0, so cell (1, 0) is spreadsheet row 2 column 1 and (3003,
    // 0) is the last row.
    QProcess p;
    p.start(python, {"-c", script, path});
    ASSERT_TRUE(p.waitForFinished(60000));
    const QString err = QString::fromUtf8(p.readAllStandardError());
    // A missing xlrd module is a skip; any other Python error fails the test with the error text.
    if (err.contains("No module named 'xlrd'")) GTEST_SKIP() << "python3-xlrd is not installed";
    ASSERT_EQ(p.exitCode(), 0) << err.toStdString();
    const QStringList lines =
        QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The leading 1 or 2 is xlrd's cell type: 1 for text, 2 for number. The last line is the two
    // lengths as xlrd counts them, then whether the long wide text is its first seven code points
    // repeated.
    const QStringList expected = {
        QString::fromUtf8("1 Pr\u00f8ver 3004 6"),
        "1 'Text'",
        "1 'Alpha'",
        "2 42.0",
        "date 2024-03-01T00:00:00",
        "date 1999-12-31T23:59:59",
        "1 '" + kWide + "'",
        "2 -0.1",
        "2 1234567890123.0",
        "1 'row 2999 " + kWide + "'",
        "9000 17500 True",  // code points: the wide text repeats 2,500 times
    };
    EXPECT_EQ(lines, expected);
}

TEST(XlsWriter, ReadsBackWithLibreOffice) {
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty()) GTEST_SKIP() << "LibreOffice is not installed";
    QTemporaryDir dir;
    const QString path = dir.filePath("out.xls");
    XlsSheet s;
    s.name = "Data";
    s.caption = {"Name", "Count", "When"};
    s.rows.push_back({XlsValue::ofText(kWide), XlsValue::ofNumber(2.5),
                      XlsValue::ofDate(QDateTime(QDate(2024, 3, 1), QTime(0, 0)))});
    s.rows.push_back({XlsValue::ofText(textOf(9000, "xyz")), XlsValue::ofNumber(-7), {}});
    korvi::writeXlsWorkbook(path, {s});
    // Round trip through LibreOffice: it opens the file and saves it as .xlsx, which the reader
    // then reads.
    QProcess p;
    // The user profile sits inside the temporary directory, so the conversion does not use or
    // change an existing LibreOffice profile.
    p.start(soffice, {"--headless", "-env:UserInstallation=file://" + dir.filePath("profile"),
                      "--convert-to", "xlsx", "--outdir", dir.filePath("lo"), path});
    ASSERT_TRUE(p.waitForFinished(120000));
    // The converted file keeps the input's base name and lands in the --outdir directory.
    const QString converted = dir.filePath("lo/out.xlsx");
    ASSERT_TRUE(QFile::exists(converted)) << p.readAllStandardError().toStdString();
    auto wb = openWorkbook(converted);
    EXPECT_EQ(wb->sheetName(1), "Data");
    const SheetBlock b = wb->readBlock(1, 3, 3);
    EXPECT_EQ(b.text(1, 3), u"When");
    EXPECT_EQ(b.text(2, 1), kWide);
    EXPECT_EQ(b.number(2, 2), 2.5);
    ASSERT_EQ(b.kind(2, 3), Kind::Date);
    // Only the date is compared. Whether a time part survives the round trip is not checked.
    EXPECT_EQ(b.dateTime(2, 3).date(), QDate(2024, 3, 1));
    EXPECT_EQ(b.text(3, 1), textOf(9000, "xyz"));
    EXPECT_EQ(b.number(3, 2), -7);
}

TEST(XlsWriter, SplitsRowsOverSheetsEachWithTheCaption) {
    std::vector<std::vector<XlsValue>> rows;
    // 70000 rows is more than one sheet holds: the caption takes one row and 65535 data rows fill
    // the rest.
    for (int i = 0; i < 70000; ++i) rows.push_back({XlsValue::ofNumber(i)});
    auto sheets =
        korvi::splitIntoSheets("A name that is much too long for a sheet", {"N"}, std::move(rows));
    ASSERT_EQ(sheets.size(), 2u);
    EXPECT_EQ(sheets[0].rows.size(), 65535u);
    EXPECT_EQ(sheets[1].rows.size(), 70000u - 65535u);
    // Names are cut to 31 characters. The second sheet's name is cut to 27 characters and gets "
    // (2)", which makes 31 again.
    EXPECT_EQ(sheets[0].name, "A name that is much too long fo");
    EXPECT_EQ(sheets[1].name, "A name that is much too lon (2)");
    QTemporaryDir dir;
    const QString path = dir.filePath("split.xls");
    korvi::writeXlsWorkbook(path, sheets);
    auto wb = openWorkbook(path);
    ASSERT_EQ(wb->sheetCount(), 2);
    const auto u1 = wb->usedRange(1);
    // 65535 data rows under the caption end at row 65536.
    EXPECT_EQ(u1.lastRow, 65536);
    const SheetBlock first = wb->readBlock(1, u1.lastRow, 1);
    EXPECT_EQ(first.text(1, 1), u"N");
    // Value i sits at spreadsheet row i + 2, so row 65536 holds 65534.
    EXPECT_EQ(first.number(65536, 1), 65534);
    // The second sheet has 4465 data rows plus its caption, which is 4466 rows.
    const SheetBlock second = wb->readBlock(2, 4466, 1);
    EXPECT_EQ(second.text(1, 1), u"N");
    EXPECT_EQ(second.number(2, 1), 65535);
    EXPECT_EQ(second.number(4466, 1), 69999);

    // With no rows at all, one sheet is still made, holding only the caption.
    const auto none = korvi::splitIntoSheets("Empty", {"A", "B"}, {});
    ASSERT_EQ(none.size(), 1u);
    EXPECT_TRUE(none[0].rows.empty());
    EXPECT_EQ(none[0].caption, QStringList({"A", "B"}));
}

TEST(XlsWriter, RefusesWhatTheFormatCannotHold) {
    QTemporaryDir dir;
    auto sheet = [](const QString& name) {
        XlsSheet s;
        s.name = name;
        s.caption = {"A"};
        return s;
    };
    XlsSheet tooManyRows = sheet("Rows");
    // 65536 data rows plus the caption row is one row more than the sheet can hold.
    tooManyRows.rows.resize(65536);
    XlsSheet tooWide = sheet("Wide");
    tooWide.rows.push_back(std::vector<XlsValue>(257, XlsValue::ofNumber(1)));
    XlsSheet tooLong = sheet("Long");
    tooLong.rows.push_back({XlsValue::ofText(QString(32768, u'x'))});
    struct Case {
        const char* what;
        std::vector<XlsSheet> sheets;
        const char* mustSay;
    };
    // Each case names the text its error must contain. The "twice" case differs only in letter
    // case, so the duplicate check ignores case.
    const Case cases[] = {
        {"no sheet", {}, "at least one sheet"},
        {"empty name", {sheet("")}, "1 to 31"},
        {"long name", {sheet(QString(32, u'n'))}, "1 to 31"},
        {"bad character", {sheet("a/b")}, "'/'"},
        {"bracket", {sheet("[x]")}, "'['"},
        {"apostrophe", {sheet("'quoted'")}, "apostrophe"},
        {"twice", {sheet("Same"), sheet("SAME")}, "used twice"},
        {"rows", {tooManyRows}, "65536"},
        {"columns", {tooWide}, "257 columns"},
        {"text", {tooLong}, "32768 characters"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Every case reuses the same path, because no case may write the file. Each error must
        // also name that path.
        const QString path = dir.filePath("refused.xls");
        try {
            korvi::writeXlsWorkbook(path, c.sheets);
            ADD_FAILURE() << "written without an error";
        } catch (const WorkbookError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(c.mustSay))) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains("refused.xls")) << e.text().toStdString();
        }
    }
    // 65,535 data rows under the caption fill a sheet exactly.
    XlsSheet full = sheet("Full");
    // The resized rows are default values. Only the last row gets a value, which is enough to find
    // it at row 65536.
    full.rows.resize(65535);
    full.rows.back() = {XlsValue::ofText("last")};
    korvi::writeXlsWorkbook(dir.filePath("full.xls"), {full});
    EXPECT_EQ(openWorkbook(dir.filePath("full.xls"))->readBlock(1, 65536, 1).text(65536, 1),
              u"last");
}

TEST(XlsWriter, ValuesTheFormatCannotHoldAsNumbersBecomeText) {
    QTemporaryDir dir;
    XlsSheet s;
    s.name = "Odd";
    s.caption = {"Old date", "Not finite"};
    // A date in 1850 and an infinite number cannot be written as numbers. The reader gets them
    // back as the texts "1850-05-17" and "inf".
    s.rows.push_back({XlsValue::ofDate(QDateTime(QDate(1850, 5, 17), QTime(0, 0))),
                      XlsValue::ofNumber(std::numeric_limits<double>::infinity())});
    korvi::writeXlsWorkbook(dir.filePath("odd.xls"), {s});
    const SheetBlock b = openWorkbook(dir.filePath("odd.xls"))->readBlock(1, 2, 2);
    EXPECT_EQ(b.text(2, 1), u"1850-05-17");
    EXPECT_EQ(b.text(2, 2), u"inf");
}
