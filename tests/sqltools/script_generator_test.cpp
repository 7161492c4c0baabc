/*
 * Tests the SQL script builders on small input tables. It checks how createSqlValueLiteral quotes
 * single cells and how scriptHeader lays out its lines, and compares callScript and packageScript
 * byte for byte with fixture files once the log entry's line ending is added. Each table is built
 * with fill, which writes the cells first and then sets the row and column extent, so cells
 * written outside that extent are not read. The ScriptLog fixture runs appendScriptToLog and then
 * openScriptLog, as one press does, against the test environment's prompt and shell recorders. It
 * checks the log file in the working directory both when the append succeeds and when the log
 * cannot be written.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <vector>

#include "core/Error.h"
#include "core/InputTable.h"
#include "sqltools/ScriptGenerator.h"
#include "support/TestEnvironment.h"

namespace korvi {
namespace {

const QString kSchema = QStringLiteral("KORVI_DARWIN_CORE_IMPORT");
const QString kProcedure = QStringLiteral("PKG_IMPORT.INS_VALUES");
const QString kDate = QStringLiteral("Date :- 26.05.2024");
const QString kTime = QStringLiteral("Time :- 09:41:07");

// Fills the table row by row: rows[0] are the column names.
void fill(InputTable& table, std::initializer_list<QStringList> rows) {
    // r counts the rows written, so after the loop it is the row count; cols starts at 1, so an
    // empty list still leaves a one-column extent with zero rows.
    int r = 0;
    int cols = 1;
    for (const QStringList& row : rows) {
        for (int c = 0; c < row.size(); ++c) table.setCell(c, r, row[c]);
        // The widest row sets the column count: every row of the workbook sheet has five cells,
        // which gives 5.
        cols = std::max(cols, int(row.size()));
        ++r;
    }
    // The extent is set after the cells; CallScript.ReadsTheTableAsItStandsAtTheCall relies on a
    // cell written beyond the extent being ignored.
    table.setRowCount(r);
    table.setColCount(cols);
}

// A sheet as the workbook reader leaves it: the row-number column first, an empty column name,
// a name with a leading blank, and cells that are empty, blank, quoted, non-ASCII or "NULL".
void fillWorkbookSheet(InputTable& table) {
    // Row 3 has a cell that holds only blanks and a cell with leading and trailing blanks around
    // quotes, so the fixtures pin down how each is written.
    fill(table, {
                    {"Excel_row_ID", "Name", "", " Locality name", "Remarks"},
                    {"2", "O'Brien", "", QStringLiteral("\u00C5lesund"), "NULL"},
                    {"3", "   ", "x", "", " it's 'quoted' "},
                });
}

void fillOneColumn(InputTable& table) {
    // The second data row is an empty cell, which the call script writes as => NULL, the same rule
    // the wide-sheet test counts.
    fill(table, {{"Species"}, {"Picea abies"}, {""}});
}

// If the fixture cannot be opened, a failure naming it is recorded and readAll on the unopened
// file gives an empty array, so the comparison that follows fails as well.
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(KORVI_FIXTURES "/sqltools/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// What one press leaves in an empty log: the script as one entry.
QByteArray asLogEntry(const QString& script) {
    // Each script goes into the log as UTF-8 followed by CR LF, so each fixture holds one complete
    // entry, and the log test can join fixtures after the earlier content.
    return script.toUtf8() + "\r\n";
}

QByteArray readLog() {
    QFile file(QStringLiteral("ImporterErrorLog.txt"));
    // A missing log reads as empty, which cannot equal any expected content.
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

TEST(CreateSqlValueLiteral, KeepsTheTextAsTypedAndQuotesIt) {
    // An empty cell becomes an unquoted NULL, while the text NULL stays a quoted string. Blanks,
    // tabs and line breaks are kept, and each single quote is doubled, so O'Brien becomes
    // 'O''Brien'.
    const struct {
        QString cell;
        QString literal;
    } cases[] = {
        {"", "NULL"},
        {"   ", "'   '"},
        {"O'Brien", "'O''Brien'"},
        {"NULL", "'NULL'"},
        {"'", "''''"},
        {"''x''", "'''''x'''''"},
        {" a b ", "' a b '"},
        {"\tline\r\nbreak", "'\tline\r\nbreak'"},
        {QStringLiteral("Bl\u00E5b\u00E6r"), QStringLiteral("'Bl\u00E5b\u00E6r'")},
    };
    // The cell is printed on failure so that the failing case can be told apart.
    for (const auto& c : cases)
        EXPECT_EQ(createSqlValueLiteral(c.cell), c.literal) << c.cell.toStdString();
}

TEST(ScriptHeader, HoldsTheWholePanelTextsOnLinesFiveAndSeven) {
    const QString header = scriptHeader(kDate, kTime);
    const QStringList lines = header.split(QStringLiteral("\r\n"));
    // Splitting on CR LF after the final terminator leaves an empty last part, so ten lines give
    // eleven parts.
    ASSERT_EQ(lines.size(), 11);  // ten lines, each ended by CR LF
    // The panel texts appear whole, label included, after fixed prefixes at indices 4 and 6.
    EXPECT_EQ(lines[4], " -- Script- Date:Date :- 26.05.2024");
    EXPECT_EQ(lines[6], " --         Time:Time :- 09:41:07");
    // Indices 1 and 8 are the two rules of 93 dashes around the date and time.
    EXPECT_EQ(lines[1], QString(93, QLatin1Char('-')));
    EXPECT_EQ(lines[8], lines[1]);
    for (int i : {0, 2, 3, 5, 7, 9, 10}) EXPECT_TRUE(lines[i].isEmpty()) << i;
    EXPECT_EQ(header.count(QLatin1Char('\n')), 10);  // no line break without its CR
}

// Byte-exact scripts of small sheets against hand-written expected files.
TEST(GeneratedScripts, MatchTheGoldenFiles) {
    // Each case pairs a sheet filler with the schema and procedure fields and the two fixture
    // names. The header-only case reuses the workbook package fixture because the package script
    // ignores data rows, which the next test checks.
    const struct {
        const char* name;
        std::function<void(InputTable&)> sheet;
        QString schema;
        QString procedure;
        const char* callFile;
        const char* packageFile;
    } cases[] = {
        {"workbook sheet", fillWorkbookSheet, kSchema, kProcedure, "call_workbook.txt",
         "package_workbook.txt"},
        {"one column", fillOneColumn, kSchema, kProcedure, "call_one_column.txt",
         "package_one_column.txt"},
        {"one column, fields changed", fillOneColumn, "", "LOADER.PUT_ROW",
         "call_one_column_changed_fields.txt", "package_one_column_changed_fields.txt"},
        {"header only",
         [](InputTable& t) {
             // Only the header row, so the call script has no per-row block, since it writes one
             // BEGIN block for each data row.
             fill(t, {{"Excel_row_ID", "Name", "", " Locality name", "Remarks"}});
         },
         kSchema, kProcedure, "call_header_only.txt", "package_workbook.txt"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        InputTable table;
        c.sheet(table);
        EXPECT_EQ(asLogEntry(callScript(table, c.schema, c.procedure, kDate, kTime)),
                  golden(c.callFile));
        EXPECT_EQ(asLogEntry(packageScript(table, c.procedure, kDate, kTime)),
                  golden(c.packageFile));
    }
}

TEST(PackageScript, IgnoresTheSchemaFieldAndTheDataRows) {
    InputTable withRows;
    fillWorkbookSheet(withRows);
    InputTable headerOnly;
    fill(headerOnly, {{"Excel_row_ID", "Name", "", " Locality name", "Remarks"}});
    // The same header with and without data rows gives the same package, and packageScript takes
    // no schema at all.
    EXPECT_EQ(packageScript(withRows, kProcedure, kDate, kTime),
              packageScript(headerOnly, kProcedure, kDate, kTime));
    // The procedure name stands in both headings and as the insert target.
    const QString changed = packageScript(withRows, u"X.Y", kDate, kTime);
    // The name given stands in every place and the default name appears nowhere, so no part of the
    // procedure name is fixed text.
    EXPECT_EQ(changed.count(QStringLiteral("PROCEDURE X.Y(\r\n")), 2);
    EXPECT_EQ(changed.count(QStringLiteral("INSERT INTO X.Y(\r\n")), 1);
    EXPECT_FALSE(changed.contains(kProcedure));
}

TEST(CallScript, ReadsTheTableAsItStandsAtTheCall) {
    InputTable table;
    fillOneColumn(table);
    // Row 2 is still inside the three-row extent, so the edit made after fill is what the call
    // picks up.
    table.setCell(0, 2, u"edited");
    table.setCell(0, 3, u"outside the extent");  // not part of the table until it grows
    const QString script = callScript(table, kSchema, kProcedure, kDate, kTime);
    EXPECT_TRUE(script.contains(QStringLiteral("     i_Species => 'edited');\r\n")));
    EXPECT_FALSE(script.contains(QStringLiteral("outside")));
    // Two BEGIN blocks: one for each of the two data rows, with the header row excluded.
    EXPECT_EQ(script.count(QStringLiteral("BEGIN \r\n")), 2);
}

TEST(CallScript, GivesEveryRowAllColumnsOfAWideSheet) {
    InputTable table;
    const int cols = 300;
    const int rows = 50;
    for (int c = 0; c < cols; ++c) {
        table.setCell(c, 0, QStringLiteral("C%1").arg(c));
        for (int r = 1; r < rows; ++r)
            if ((r + c) % 7) table.setCell(c, r, QStringLiteral("v'%1.%2").arg(c).arg(r));
    }
    table.setRowCount(rows);
    table.setColCount(cols);
    const QString script = callScript(table, kSchema, kProcedure, kDate, kTime);
    EXPECT_EQ(script.count(QStringLiteral("BEGIN \r\n")), rows - 1);
    // The expected count of NULLs is recomputed with the same rule over the 49 data rows and 300
    // columns, one for each empty cell.
    EXPECT_EQ(script.count(QStringLiteral(" => NULL")), [&] {
        int empty = 0;
        for (int r = 1; r < rows; ++r)
            for (int c = 0; c < cols; ++c) empty += (r + c) % 7 == 0;
        return empty;
    }());
    // The last cell, row 49 and column 299, has its quote doubled; a row block closes with the
    // last argument, then END; and a blank line.
    EXPECT_TRUE(script.contains(QStringLiteral("     i_C299 => 'v''299.49');\r\nEND;\r\n\r\n")));
    // The script ends on the last row's block, so nothing follows the final blank line.
    EXPECT_TRUE(script.endsWith(QStringLiteral("');\r\nEND;\r\n\r\n")));
}

class ScriptLog : public ::testing::Test {
protected:
    // What a press of the Create SQL window does with a script.
    void showScript(const QString& script) {
        // The append comes before the open: the unwritable-log test expects no shell call once the
        // append throws.
        appendScriptToLog(environment.prompt, script);
        openScriptLog(environment.shell);
    }
    test::TestEnvironment environment;
};

TEST_F(ScriptLog, TwoPressesAppendTwoScriptsAfterWhatTheLogHeld) {
    {
        // Earlier log content, such as a report from the input check, must survive, since scripts
        // are appended and never written over it.
        QFile earlier(QStringLiteral("ImporterErrorLog.txt"));
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("report of the input check\r\n");
    }
    InputTable table;
    fillWorkbookSheet(table);
    showScript(callScript(table, kSchema, kProcedure, kDate, kTime));
    showScript(packageScript(table, kProcedure, kDate, kTime));
    EXPECT_EQ(readLog(), "report of the input check\r\n" + golden("call_workbook.txt") +
                             golden("package_workbook.txt"));
    // Each press opens the log once in Notepad.exe, passing the log's file name as its parameter.
    ASSERT_EQ(environment.shell.calls.size(), 2);
    for (const auto& call : environment.shell.calls) {
        EXPECT_EQ(call.program, "Notepad.exe");
        EXPECT_EQ(call.parameters, "ImporterErrorLog.txt");
    }
    // A successful press shows no prompt.
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
}

TEST_F(ScriptLog, ALogThatCannotBeWrittenEndsThePressBeforeTheEditorOpens) {
    // A folder with the log's name makes opening the file for writing fail.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("ImporterErrorLog.txt")));  // a folder in its way
    InputTable table;
    fillOneColumn(table);
    const QString script = callScript(table, kSchema, kProcedure, kDate, kTime);
    // The IoError from the append ends the press, so openScriptLog never runs and no shell call is
    // recorded.
    EXPECT_THROW(showScript(script), IoError);
    EXPECT_TRUE(environment.shell.calls.isEmpty());
    const QStringList texts = environment.prompt.texts();
    // Three prompt texts: the first names the failure and the third carries the script; the second
    // is not checked.
    ASSERT_EQ(texts.size(), 3);
    EXPECT_EQ(texts[0], "File not opened");
    EXPECT_EQ(texts[2], "Log data: " + script);
}

}  // namespace
}  // namespace korvi
