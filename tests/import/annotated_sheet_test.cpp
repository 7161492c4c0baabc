// The annotated copy of the sheet reads back through the program's own readers with every value
// unchanged, and carries the findings as comments and as the "Findings" sheet.
#include <gtest/gtest.h>
#include <zip.h>

#include <QFile>

#include "core/Environment.h"
#include "core/Error.h"
#include "core/InputTable.h"
#include "import/AnnotatedSheet.h"
#include "import/Findings.h"
#include "input/DelimitedReader.h"
#include "input/SheetReader.h"
#include "support/ReadBackView.h"
#include "support/TableContents.h"
#include "support/TestEnvironment.h"

namespace korvi {
namespace {

using test::contents;
using test::Rows;

Rows readSheet(const QString& file, int sheet, const Regional& regional,
               QStringList* names = nullptr) {
    test::ReadBackView view(false);
    EXPECT_TRUE(ReadExcelSheet(view, file, sheet, &openWorkbook, regional).empty());
    if (names) *names = view.names;
    return contents(view.table_);
}

// A workbook's table as the sheet reader makes it: the row-number column first.
void fill(InputTable& table, const std::vector<QStringList>& sheetRows) {
    // Precondition: sheetRows is not empty, since the column count comes from its first (header)
    // row; the extra column is the row-number column in front.
    table.setRowCount(int(sheetRows.size()));
    table.setColCount(int(sheetRows.front().size()) + 1);
    table.setCell(0, 0, QStringLiteral("Excel_row_ID"));
    for (int r = 0; r < int(sheetRows.size()); ++r) {
        // Table row r is spreadsheet row r + 1 because the header sits on sheet row 1. With three
        // sheet rows, column 0 reads "Excel_row_ID", "2", "3".
        if (r > 0) table.setCell(0, r, QString::number(r + 1));
        for (int c = 0; c < int(sheetRows[std::size_t(r)].size()); ++c)
            table.setCell(c + 1, r, sheetRows[std::size_t(r)][c]);
    }
}

// Returns the raw bytes of one archive entry, read through libzip, so the test can inspect the XML
// the writer produced; an unopenable file or a missing entry gives an empty array.
QByteArray zipEntry(const QString& file, const char* name) {
    int error = 0;
    zip_t* zip = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
    if (!zip) return {};
    QByteArray out;
    if (zip_file_t* entry = zip_fopen(zip, name, 0)) {
        char buffer[4096];
        zip_int64_t n;
        while ((n = zip_fread(entry, buffer, sizeof buffer)) > 0) out.append(buffer, qsizetype(n));
        zip_fclose(entry);
    }
    zip_close(zip);
    return out;
}

// Values a careless writer or reader changes.
const QStringList kAwkward = {
    "007",                         // leading zeros
    "1234567890123456",            // 16 digits: beyond a double's exact digits
    "12345678901234567890",        // 20 digits
    "1,5",                         // a regional decimal number
    "1.50",                        // trailing zero
    "1E5",                         // looks like a number in exponent form
    "2020-01-01",                  // looks like a date
    "TRUE",                        // looks like a truth value
    "=SUM(A1:A2)",                 // looks like a formula
    "Ærøskøbing Åre Gölé ñ 中文",  // accents and other scripts
    "\"quoted\" and 'single'",     // quotes
    "a & b < c > d",               // XML's own characters
    "\U0001F41E ladybird",         // outside the basic plane
};

TEST(AnnotatedSheet, XlsxReadsBackWithEveryValueUnchangedAndCarriesTheFindings) {
    test::TestEnvironment environment;
    std::vector<QStringList> rows = {{"catalogNumber", "basisOfRecord", "locality"}};
    // Each awkward value sits in both catalogNumber and locality, so both the first and the last
    // written column are tested; the fixed basisOfRecord makes column B of sheet row 2 the target
    // of the first two findings.
    for (const QString& value : kAwkward) rows.push_back({value, "preservedspecimen", value});
    rows.push_back({"", "", "two\nlines and\ta tab"});
    rows.push_back({"  blanks around  ", "x", ""});
    // A value of exactly kXlsxCellMaxChars characters must be written; one more is refused in the
    // next test.
    rows.push_back({QString(kXlsxCellMaxChars, QLatin1Char('z')), "y", "last"});
    InputTable table;
    fill(table, rows);

    // The fields are used as row, column, value, message and suggested value, as the expected
    // "Findings" sheet below shows; row 99 lies beyond the table, and row 4 has no column, so it
    // is row-level.
    const std::vector<Finding> findings = {
        {2, "BASISOFRECORD", "preservedspecimen", "basisOfRecord preservedspecimen is not standard",
         "PreservedSpecimen"},
        {2, "BASISOFRECORD", "preservedspecimen", "second finding on the cell", ""},
        {4, "", "", "scientificName is empty", ""},
        {99, "LOCALITY", "gone", "a row the table does not hold", ""}};
    const FindingsLayout layout(findings, table);
    const QString file = environment.path("annotated.xlsx");
    writeAnnotatedXlsx(file, table, layout, QStringLiteral("Specimens"));

    QStringList names;
    // The reader adds its own row-number column, so sheet 1 read back matches the filled table
    // cell for cell, header included.
    EXPECT_EQ(readSheet(file, 1, environment.regional, &names), contents(table));
    EXPECT_EQ(names, (QStringList{"Specimens", "Findings"}));
    // The Findings sheet also comes back with the reader's row-number column, numbered 2 to 5. Its
    // "Row" column holds the finding's own row, so 99 is listed even though the table has no such
    // row.
    const Rows listed = readSheet(file, 2, environment.regional);
    const Rows expected = {
        {"Excel_row_ID", "Row", "Column", "Value", "Message", "Suggested value"},
        {"2", "2", "BASISOFRECORD", "preservedspecimen",
         "basisOfRecord preservedspecimen is not standard", "PreservedSpecimen"},
        {"3", "2", "BASISOFRECORD", "preservedspecimen", "second finding on the cell", ""},
        {"4", "4", "", "", "scientificName is empty", ""},
        {"5", "99", "LOCALITY", "gone", "a row the table does not hold", ""}};
    EXPECT_EQ(listed, expected);

    // One comment per cell: both findings of B2 in one, the row-level one on A4.
    const QString comments = QString::fromUtf8(zipEntry(file, "xl/comments1.xml"));
    // Exactly two comments: B2 holds both of its findings, A4 holds the row-level one, and row 99
    // gets none.
    EXPECT_EQ(comments.count(QStringLiteral("<comment ")), 2) << comments.toStdString();
    EXPECT_TRUE(comments.contains(QStringLiteral("ref=\"B2\""))) << comments.toStdString();
    EXPECT_TRUE(comments.contains(QStringLiteral("ref=\"A4\""))) << comments.toStdString();
    EXPECT_TRUE(comments.contains(QStringLiteral("Suggested value: PreservedSpecimen")));
    EXPECT_TRUE(comments.contains(QStringLiteral("second finding on the cell")));
}

TEST(AnnotatedSheet, XlsxRefusesAValueBeyondTheCellLimitAndKeepsTheOldFile) {
    test::TestEnvironment environment;
    InputTable table;
    fill(table,
         {{"catalogNumber", "locality"}, {"A1", QString(kXlsxCellMaxChars + 1, QLatin1Char('z'))}});
    const QString file = environment.path("annotated.xlsx");
    {
        // The file already holds "old", so the test can show that a refused write leaves the
        // earlier file as it was.
        QFile old(file);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    try {
        writeAnnotatedXlsx(file, table, FindingsLayout({}, table));
        FAIL() << "no error";
    } catch (const Error& e) {
        // The error must locate the value in sheet terms: row 2 is the first data row, and the
        // column is named by its header.
        EXPECT_TRUE(e.text().contains(QStringLiteral("row 2, column \"locality\"")))
            << e.text().toStdString();
        EXPECT_TRUE(e.text().contains(QStringLiteral("32768"))) << e.text().toStdString();
    }
    QFile old(file);
    ASSERT_TRUE(old.open(QIODevice::ReadOnly));
    EXPECT_EQ(old.readAll(), "old");
    // A refused write must also leave no ".part" file next to the target.
    EXPECT_FALSE(QFile::exists(file + QStringLiteral(".part")));
}

// Values that contain the separator are left out here because the delimited writer refuses them,
// as the next test shows. The 40000-character value goes beyond the xlsx cell limit, which this
// format does not apply.
TEST(AnnotatedSheet, DelimitedCopyReadsBackWithEveryValueUnchanged) {
    test::TestEnvironment environment;
    std::vector<QStringList> rows = {{"catalogNumber", "locality", "remarks"}};
    for (const QString& value : kAwkward)
        if (!value.contains(u';')) rows.push_back({value, value, ""});
    // An all-empty row with three columns becomes a line of separators, so it must still come back
    // as an empty row.
    rows.push_back({"", "", ""});
    rows.push_back({QString(40000, QLatin1Char('z')), "long", "x"});
    InputTable table;
    fill(table, rows);
    const QString file = environment.path("annotated.csv");
    writeAnnotatedCopy(file, table, FindingsLayout({}, table), u';');

    InputTable back;
    // Reading back with the same separator must report Loaded before the contents are compared.
    ASSERT_EQ(ReadDelimitedFile(back, file, u';'), DelimitedResult::Loaded);
    EXPECT_EQ(contents(back), contents(table));
}

TEST(AnnotatedSheet, DelimitedCopyRefusesValuesItWouldChange) {
    test::TestEnvironment environment;
    const struct {
        QString value;
        const char* why;
    } cases[] = {{"a;b", "separator"},
                 {"two\nlines", "line feed"},
                 {"two\r\nlines", "CR LF"},
                 {" lead", "leading blank"},
                 {"trail\t", "trailing tab"}};
    // Each value is tried in a fresh table. After the refusal no file may exist, so a failed write
    // leaves no partial copy behind.
    for (const auto& c : cases) {
        InputTable table;
        fill(table, {{"catalogNumber", "locality"}, {"A1", c.value}});
        const QString file = environment.path("refused.csv");
        try {
            writeDelimitedCopy(file, table, u';');
            ADD_FAILURE() << c.why << ": no error";
        } catch (const Error& e) {
            EXPECT_TRUE(e.text().contains(QStringLiteral("row 2, column \"locality\""))) << c.why;
        }
        EXPECT_FALSE(QFile::exists(file)) << c.why;
    }
    // A one-column row without a value would be a blank line, which the reader skips.
    InputTable single;
    // Four rows with only rows 0, 1 and 3 set, so row 2 is the empty one that would be written as
    // a blank line.
    single.setColCount(1);
    single.setRowCount(4);
    single.setCell(0, 0, QStringLiteral("catalogNumber"));
    single.setCell(0, 1, QStringLiteral("A1"));
    single.setCell(0, 3, QStringLiteral("A3"));
    EXPECT_THROW(writeDelimitedCopy(environment.path("single.csv"), single, u';'), Error);
    // So would an empty row of a tab-separated file; with another separator it is a line of
    // separators and stays.
    InputTable tabbed;
    // Row 1 is left empty in both columns, while row 2 has a value.
    tabbed.setColCount(2);
    tabbed.setRowCount(3);
    tabbed.setCell(0, 0, QStringLiteral("catalogNumber"));
    tabbed.setCell(1, 0, QStringLiteral("locality"));
    tabbed.setCell(0, 2, QStringLiteral("A2"));
    EXPECT_THROW(writeDelimitedCopy(environment.path("tabbed.txt"), tabbed, u'\t'), Error);
    EXPECT_FALSE(QFile::exists(environment.path("tabbed.txt")));
    // The same table with ';' as separator is accepted, and the empty row survives the read-back.
    writeDelimitedCopy(environment.path("semicolons.csv"), tabbed, u';');
    InputTable back;
    ASSERT_EQ(ReadDelimitedFile(back, environment.path("semicolons.csv"), u';'),
              DelimitedResult::Loaded);
    EXPECT_EQ(contents(back), contents(tabbed));
}

}  // namespace
}  // namespace korvi
