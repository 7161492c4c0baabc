/*
 * Tests ReadExcelSheet against a workbook back-end faked in memory and a view that records what it
 * is told, checking the table's cells, column widths, messages and the order of the back-end's
 * calls. FakeWorkbook serves sheets built by sheetOf and appends each call to a log that
 * RecordingView shares, so one list shows how opening, reading, closing, event processing and
 * showing interleave. Reader holds that log, the view, the sheets and a failure switch. Its read
 * hands ReadExcelSheet a factory that builds a new FakeWorkbook for each read, then shows the cell
 * errors' notices as the main window does. The last two tests cover cellText's formatting under
 * two regional settings and sheetToRead's choice of sheet.
 */
#include <gtest/gtest.h>

#include <QStringList>
#include <map>
#include <memory>
#include <vector>

#include "core/InputTable.h"
#include "input/SheetReader.h"
#include "support/TableContents.h"
#include "support/TestEnvironment.h"

using korvi::CellConversionError;
using korvi::InputTable;
using korvi::ReadExcelSheet;
using korvi::SheetBlock;
using korvi::SheetStep;
using korvi::SheetView;
using korvi::UsedRange;
using korvi::Workbook;
using korvi::WorkbookError;
using korvi::test::TestEnvironment;

namespace {

using korvi::test::contents;
using korvi::test::Rows;
using korvi::test::show;

// A worksheet for the test double of the workbook back-end: a used range and the values of A1
// through the block's extent.
struct Sheet {
    // Returned by sheetName and set in the view's name list and name box.
    QString name;
    // Reported by usedRange. sheetOf widens a one-cell range that lies over a larger block.
    UsedRange used;
    // The cells from A1 on; readBlock copies from here into a block of the requested size.
    SheetBlock block;
};

// Stands in for a workbook back-end: answers from sheets built in the test and logs the calls.
class FakeWorkbook final : public Workbook {
public:
    // Logs "open" when the reader's factory runs. log_ is a reference to Reader's log, which must
    // outlive the book.
    FakeWorkbook(std::vector<Sheet> sheets, QStringList& log)
        : sheets_(std::move(sheets)), log_(log) {
        log_.append(QStringLiteral("open"));
    }
    // The reader owns the book through the factory's unique_ptr, so "close" marks where it lets
    // the book go. The tests expect it before "show", and as the last entry after a failed read.
    ~FakeWorkbook() override { log_.append(QStringLiteral("close")); }
    int sheetCount() const override {
        log_.append(QStringLiteral("count"));
        return int(sheets_.size());
    }
    // Sheet numbers count from 1; any number outside 1..count throws WorkbookError after the call
    // has been logged.
    QString sheetName(int n) const override {
        log_.append(QStringLiteral("name %1").arg(n));
        if (n < 1 || n > int(sheets_.size())) throw WorkbookError(QStringLiteral("no sheet"));
        return sheets_[std::size_t(n - 1)].name;
    }
    // at() is used, so a sheet number out of range throws std::out_of_range here, not
    // WorkbookError.
    UsedRange usedRange(int n) override {
        log_.append(QStringLiteral("used %1").arg(n));
        return sheets_.at(std::size_t(n - 1)).used;
    }
    // Builds a fresh rows x cols block and copies each cell's kind and value across. The log line,
    // e.g. "block 1 5x3", lets tests check the size the reader asked for.
    SheetBlock readBlock(int n, int rows, int cols) override {
        log_.append(QStringLiteral("block %1 %2x%3").arg(n).arg(rows).arg(cols));
        // The request is logged before the throw, so a failed read still shows in the log.
        if (failBlock) throw WorkbookError(QStringLiteral("broken sheet"));
        const SheetBlock& from = sheets_.at(std::size_t(n - 1)).block;
        SheetBlock out(rows, cols);
        for (int r = 1; r <= rows; ++r)
            for (int c = 1; c <= cols; ++c) switch (from.kind(r, c)) {
                    case SheetBlock::Kind::Empty:
                        break;
                    case SheetBlock::Kind::Text:
                        out.setText(r, c, from.text(r, c));
                        break;
                    case SheetBlock::Kind::Error:
                        out.setError(r, c, from.text(r, c));
                        break;
                    case SheetBlock::Kind::Number:
                        out.setNumber(r, c, from.number(r, c));
                        break;
                    case SheetBlock::Kind::Boolean:
                        out.setBoolean(r, c, from.boolean(r, c));
                        break;
                    // A date is kept as its serial number and read back through number().
                    case SheetBlock::Kind::Date:
                        out.setDate(r, c, from.number(r, c));
                        break;
                }
        return out;
    }
    // Set by Reader's factory from Reader::failBlock when each book is built.
    bool failBlock = false;

private:
    std::vector<Sheet> sheets_;
    QStringList& log_;
};

// Records what the reader does to the main window's sheet controls. Texts are 7 pixels a
// character wide.
class RecordingView final : public SheetView {
public:
    // Shares the log with FakeWorkbook, so view calls and back-end calls land in one sequence.
    explicit RecordingView(QStringList& log) : log_(log) {}
    InputTable& table() override { return table_; }
    // In the log "events" comes before "open", so the reader processes events before the workbook
    // is opened.
    void processEvents() override { log_.append(QStringLiteral("events")); }
    void enablePriorNext() override { priorNextEnabled = true; }
    void setMaxSheetCount(const QString& text) override { maxSheetCount = text; }
    bool sheetNamesEmpty() const override { return names.isEmpty(); }
    // namesFilled counts the calls, so a test can check that the list is set once per workbook.
    void setSheetNames(const QStringList& list) override {
        names = list;
        ++namesFilled;
    }
    void setSheetNameText(const QString& name) override { nameText = name; }
    void setRowTotals(const QString& text) override { rowTotals = text; }
    bool hideEmptyColumns() const override { return hide; }
    // Seven pixels a character, e.g. "Excel_row_ID" is 12 characters, 84 pixels, and 89 as a
    // column width once the reader adds 5.
    int textWidth(QStringView text) const override { return 7 * int(text.size()); }
    int maxCharWidth() const override { return 7; }
    void showTable() override {
        log_.append(QStringLiteral("show"));
        shown = true;
    }

    InputTable table_;
    bool hide = true;
    bool priorNextEnabled = false;
    bool shown = false;
    int namesFilled = 0;
    // Four spaces, the same count text the navigation cases use for "    ".
    QString maxSheetCount = QStringLiteral("    ");
    QStringList names;
    QString nameText;
    QString rowTotals;

private:
    QStringList& log_;
};

// A sheet from rows of texts: "" is an empty cell, "#..." an error value, "=n" a number.
Sheet sheetOf(const QString& name, const Rows& rows, UsedRange used = {}) {
    // The widest row sets the column count, so ragged rows fit in one block.
    int cols = 0;
    for (const auto& r : rows) cols = std::max(cols, int(r.size()));
    Sheet s{name, used, SheetBlock(int(rows.size()), cols)};
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c) {
            const QString& v = rows[std::size_t(r)][c];
            // An empty string leaves the cell Empty. A single space falls through to text.
            if (v.isEmpty()) continue;
            if (v.startsWith(u'#'))
                s.block.setError(r + 1, c + 1, v);
            else if (v.startsWith(u'='))
                s.block.setNumber(r + 1, c + 1, v.mid(1).toDouble());
            else
                s.block.setText(r + 1, c + 1, v);
        }
    // A one-cell used range over a block of more than one cell is widened to cover the whole block
    // from A1, e.g. {{"=42", "beside"}} has 1 x 2 = 2 cells and becomes {1, 1, 1, 2}. A caller who
    // wants the one-cell range must set used again afterwards.
    if (used.lastRow == 1 && used.lastCol == 1 && rows.size() * std::size_t(cols) > 1)
        s.used = UsedRange{1, 1, int(rows.size()), cols};
    return s;
}

struct Reader {
    QStringList log;
    // Built from log, which is declared first, so log is already set up when the view takes its
    // reference.
    RecordingView view{log};
    std::vector<Sheet> sheets;
    bool failBlock = false;

    // Kept so tests can check what ReadExcelSheet returned, apart from the notices shown.
    std::vector<korvi::CellError> cellErrors;  // of the last read

    // Reads as the main window does: its regional settings, then the cell errors' notices.
    void read(int sheetNumber, TestEnvironment& env) {
        // The path is ignored by the factory. Each call copies sheets into a new FakeWorkbook, so
        // sheets changed between reads take effect on the next one.
        cellErrors = ReadExcelSheet(
            view, QStringLiteral("/data/book.xlsx"), sheetNumber,
            [this](const QString&) {
                auto book = std::make_unique<FakeWorkbook>(sheets, log);
                // Copied when the book is built, so the switch has to be set before read is
                // called.
                book->failBlock = failBlock;
                return book;
            },
            env.regional);
        // Each cell error gives two notices, shown in the order the read returned them.
        for (const QString& text : korvi::cellErrorNotices(cellErrors))
            env.prompt.show(korvi::notice(text));
    }
};

// A header row and four data rows; the "=" counts become numbers.
const Rows kFiveByThree = {{"genus", "species", "count"},
                           {"Picea", "abies", "=3"},
                           {"Pinus", "sylvestris", "=12"},
                           {"Betula", "pendula", "=1"},
                           {"Salix", "caprea", "=40"}};

}  // namespace

TEST(SheetReader, ReadsASheetWithTheRowNumberColumnFirst) {
    TestEnvironment e;
    Reader r;
    r.sheets = {sheetOf("Records", kFiveByThree), sheetOf("Notes", {{"a"}})};
    r.read(1, e);
    // The first column holds the sheet's own row numbers, 2 to 5 for the data rows, under the
    // header Excel_row_ID. The counts arrive as "3", not "3.0".
    EXPECT_EQ(contents(r.view.table_), (Rows{{"Excel_row_ID", "genus", "species", "count"},
                                             {"2", "Picea", "abies", "3"},
                                             {"3", "Pinus", "sylvestris", "12"},
                                             {"4", "Betula", "pendula", "1"},
                                             {"5", "Salix", "caprea", "40"}}));
    EXPECT_EQ(r.view.rowTotals, QStringLiteral("Total rows(with header) = 5 (data rows = 4 )"));
    // The sheet count arrives as text.
    EXPECT_EQ(r.view.maxSheetCount, QStringLiteral("2"));
    EXPECT_EQ(r.view.names, (QStringList{"Records", "Notes"}));
    EXPECT_EQ(r.view.nameText, QStringLiteral("Records"));
    EXPECT_TRUE(r.view.priorNextEnabled);
    EXPECT_TRUE(r.view.shown);
    // Widest text + 5; the row numbers are not measured, their header is.
    const int widths[] = {7 * 12 + 5, 7 * 6 + 5, 7 * 10 + 5, 7 * 5 + 5};
    for (int c = 0; c < 4; ++c) EXPECT_EQ(r.view.table_.colWidth(c), widths[c]) << c;
    // No column is fixed after a sheet load; the header row stays fixed.
    EXPECT_EQ(r.view.table_.fixedCols(), 0);
    EXPECT_EQ(r.view.table_.fixedRows(), 1);
    // The workbook answers in the order the reader relies on and is closed before the table shows.
    EXPECT_EQ(r.log, (QStringList{"events", "open", "count", "name 1", "name 2", "name 1", "used 1",
                                  "block 1 5x3", "close", "show"}));
}

TEST(SheetReader, HideEmptyColumnsDecidesWhichColumnsStay) {
    struct Case {
        const char* name;
        Rows sheet;
        bool hide;
        Rows expected;
    };
    // When hiding, a column with no value below its header is left out, and a single space counts
    // as a value. With only a header row, the expectations keep just the last header and drop the
    // row-number column too.
    const Case cases[] = {
        {"an empty middle column is left out when hiding",
         {{"a", "b", "c"}, {"1", "", "3"}, {"4", " ", "6"}, {"7", "", "9"}},
         true,
         {{"Excel_row_ID", "a", "b", "c"},
          {"2", "1", "", "3"},
          {"3", "4", " ", "6"},
          {"4", "7", "", "9"}}},
        {"a blank counts as text",
         {{"a", "b", "c"}, {"1", "", "3"}, {"4", "", "6"}},
         true,
         {{"Excel_row_ID", "a", "c"}, {"2", "1", "3"}, {"3", "4", "6"}}},
        {"the same column stays when not hiding",
         {{"a", "b", "c"}, {"1", "", "3"}, {"4", "", "6"}},
         false,
         {{"Excel_row_ID", "a", "b", "c"}, {"2", "1", "", "3"}, {"3", "4", "", "6"}}},
        {"an empty last column is removed at the end",
         {{"a", "b"}, {"1", ""}, {"2", ""}},
         true,
         {{"Excel_row_ID", "a"}, {"2", "1"}, {"3", "2"}}},
        {"two empty columns in a row",
         {{"a", "b", "c", "d"}, {"1", "", "", "x"}},
         true,
         {{"Excel_row_ID", "a", "d"}, {"2", "1", "x"}}},
        {"a header row only keeps the last header when hiding",
         {{"h1", "h2", "h3"}},
         true,
         {{"h3"}}},
        {"a header row only keeps every column when not hiding",
         {{"h1", "h2", "h3"}},
         false,
         {{"Excel_row_ID", "h1", "h2", "h3"}}},
        {"numbers in a left-out column do not shift the others",
         {{"=1999", "=2020", "c"}, {"=1", "", "=3.5"}, {"", "", "=-2"}},
         true,
         {{"Excel_row_ID", "1999", "c"}, {"2", "1", "3,5"}, {"3", "", "-2"}}},
        {"every data column empty", {{"a", "b"}, {"", ""}}, true, {{"Excel_row_ID"}, {"2"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestEnvironment e;
        Reader r;
        r.view.hide = c.hide;
        r.sheets = {sheetOf("S", c.sheet)};
        r.read(1, e);
        const Rows got = contents(r.view.table_);
        EXPECT_EQ(got, c.expected) << show(got).toStdString();
        // Dropping columns never drops rows: the table keeps one row for each sheet row, even when
        // every data column is empty.
        EXPECT_EQ(r.view.table_.rowCount(), int(c.sheet.size()));
    }
}

// With a one-cell used range the cells are read one at a time. With hiding only A1 arrives;
// without it, B1 also arrives, and in neither case is there a row-number column.
TEST(SheetReader, AOneCellSheetIsReadCellByCell) {
    for (const bool hide : {true, false}) {
        SCOPED_TRACE(hide);
        TestEnvironment e;
        Reader r;
        r.view.hide = hide;
        // B1 holds a value outside the one-cell used range.
        Sheet s = sheetOf("One", {{"=42", "beside"}}, UsedRange{1, 1, 1, 1});
        // Undoes sheetOf's widening, since the block is 1 x 2.
        s.used = UsedRange{1, 1, 1, 1};
        r.sheets = {s};
        r.read(1, e);
        const Rows expected = hide ? Rows{{"42"}} : Rows{{"42", "beside"}};
        EXPECT_EQ(contents(r.view.table_), expected);
        // Every column is 5 wide whatever its text, e.g. "42" would measure 14 + 5 = 19 on the
        // block path.
        for (int c = 0; c < r.view.table_.colCount(); ++c) EXPECT_EQ(r.view.table_.colWidth(c), 5);
        // A single row counts as the header, so there are 0 data rows.
        EXPECT_EQ(r.view.rowTotals, QStringLiteral("Total rows(with header) = 1 (data rows = 0 )"));
        EXPECT_TRUE(r.view.shown);
    }
}

TEST(SheetReader, AnEmptySheetGivesOneEmptyCell) {
    TestEnvironment e;
    Reader r;
    // A 0 x 0 block with a default used range.
    r.sheets = {Sheet{QStringLiteral("Empty"), UsedRange{}, SheetBlock(0, 0)}};
    r.read(1, e);
    EXPECT_EQ(contents(r.view.table_), (Rows{{""}}));
    EXPECT_TRUE(r.view.shown);
}

// Rows 1-2 and the empty column A stay in the read. Hiding then leaves out column A, while rows
// 1-2 remain as empty rows.
TEST(SheetReader, AUsedRangeAwayFromA1LosesNothing) {
    TestEnvironment e;
    Reader r;
    // Values in B3:D6; rows 1-2 and column A are empty.
    r.sheets = {sheetOf("Away",
                        {{"", "", "", ""},
                         {"", "", "", ""},
                         {"", "name", "n", "last"},
                         {"", "x", "=1", "p"},
                         {"", "y", "=2", ""},
                         {"", "z", "=3", "q"}},
                        UsedRange{3, 2, 6, 4})};
    r.read(1, e);
    // The block runs from A1 to the used range's last cell, 6 x 4, not just B3:D6.
    EXPECT_EQ(r.log.filter(QStringLiteral("block")), (QStringList{"block 1 6x4"}));
    EXPECT_EQ(contents(r.view.table_), (Rows{{"Excel_row_ID", "", "", ""},
                                             {"2", "", "", ""},
                                             {"3", "name", "n", "last"},
                                             {"4", "x", "1", "p"},
                                             {"5", "y", "2", ""},
                                             {"6", "z", "3", "q"}}));
    // Six rows counted from sheet row 1, of which five are data rows.
    EXPECT_EQ(r.view.rowTotals, QStringLiteral("Total rows(with header) = 6 (data rows = 5 )"));
}

TEST(SheetReader, ErrorValuesShowTwoMessagesAndLeaveTheCellEmpty) {
    TestEnvironment e;
    Reader r;
    // Eight rows of "t u v" with the header replaced, so only the two error cells are unusual.
    Rows rows(8, QStringList{"t", "u", "v"});
    rows[0] = {"a", "b", "c"};
    rows[6][2] = QStringLiteral("#DIV/0!");  // sheet row 7, column 3
    rows[3][1] = QStringLiteral("#N/A");     // sheet row 4, column 2: its pass comes first
    r.sheets = {sheetOf("Errors", rows)};
    r.read(1, e);
    EXPECT_EQ(e.prompt.texts(),
              (QStringList{
                  "Exception message = The cell holds the error value #N/A, which has no text",
                  "Formula error in Cloumn number = 2  Row number = 4",
                  "Exception message = The cell holds the error value #DIV/0!, which has no text",
                  "Formula error in Cloumn number = 3  Row number = 7"}));
    // Error notices are shown as plain prompts.
    for (const auto& shown : e.prompt.shown) EXPECT_EQ(shown.kind, korvi::PromptKind::Plain);
    // The read itself returns them, in that order.
    ASSERT_EQ(r.cellErrors.size(), 2u);
    EXPECT_EQ(r.cellErrors[0].column, 2);
    EXPECT_EQ(r.cellErrors[0].row, 4);
    EXPECT_EQ(r.cellErrors[1].column, 3);
    EXPECT_EQ(r.cellErrors[1].row, 7);
    EXPECT_EQ(r.cellErrors[1].message,
              QStringLiteral("The cell holds the error value #DIV/0!, which has no text"));
    // InputTable::cell takes the column, then the row, both counted from 0 with column 0 for the
    // row numbers; (3, 6) is C7 and (2, 3) is B4.
    EXPECT_EQ(r.view.table_.cell(3, 6), QString());
    EXPECT_EQ(r.view.table_.cell(2, 3), QString());
    // The cells beside the error, C6 and C8, still hold their text.
    EXPECT_EQ(r.view.table_.cell(3, 5), QStringLiteral("v"));
    EXPECT_EQ(r.view.table_.cell(3, 7), QStringLiteral("v"));
    EXPECT_TRUE(r.view.shown);
}

// In a large sheet what only its later rows hold (the one value of a column, a column's widest
// text, error values) counts as in a small sheet.
TEST(SheetReader, ALargeSheetCountsEveryRowAsASmallOneDoes) {
    TestEnvironment e;
    Reader r;
    // 7001 rows: a header and 7000 data rows.
    const int rows = 7001, cols = 40;
    Rows sheet(static_cast<std::size_t>(rows));
    for (int j = 1; j <= cols; ++j) sheet[0].append(QStringLiteral("h%1").arg(j));
    for (int i = 2; i <= rows; ++i)
        for (int j = 1; j <= cols; ++j)
            sheet[std::size_t(i - 1)].append(
                j == 3 || j == 5 || j == cols ? QString() : QStringLiteral("v%1").arg(j));
    // C6000 is column C's only value, so C is kept.
    sheet[5999][2] = QStringLiteral("only-here");                   // C6000
    sheet[6499][6] = QStringLiteral("the widest text of column7");  // G6500
    sheet[99][1] = QStringLiteral("#N/A");                          // B100
    sheet[4999][1] = QStringLiteral("#DIV/0!");                     // B5000
    sheet[3999][8] = QStringLiteral("#REF!");                       // I4000
    r.sheets = {sheetOf("Large", sheet)};
    r.read(1, e);

    // Column E is empty below its header and left out; so is the last column, AN.
    Rows expected;
    for (int i = 1; i <= rows; ++i) {
        QStringList row{i == 1 ? QStringLiteral("Excel_row_ID") : QString::number(i)};
        // j stops before AN and skips E. Error values are expected as empty cells.
        for (int j = 1; j < cols; ++j) {
            if (j == 5) continue;
            const QString& v = sheet[std::size_t(i - 1)][j - 1];
            row.append(v.startsWith(u'#') ? QString() : v);
        }
        expected.push_back(row);
    }
    const Rows got = contents(r.view.table_);
    EXPECT_EQ(got.size(), expected.size());
    int wrong = 0;
    // Reports at most the first three rows that differ, so a wrong read doesn't flood the output.
    for (std::size_t i = 0; i < std::min(got.size(), expected.size()); ++i)
        if (got[i] != expected[i] && ++wrong <= 3)
            ADD_FAILURE() << "row " << i << ": " << show({got[i]}).toStdString();
    EXPECT_EQ(wrong, 0);
    // Index 3 is column C, because index 0 holds the row numbers. "only-here" has 9 characters: 63
    // + 5 = 68.
    EXPECT_EQ(r.view.table_.colWidth(3), 7 * 9 + 5);   // C: "only-here"
    // E is left out, so G sits at index 6. Its 26-character text gives 182 + 5 = 187.
    EXPECT_EQ(r.view.table_.colWidth(6), 7 * 26 + 5);  // G: its widest text
    // The row-number column's width comes from its 12-character header.
    EXPECT_EQ(r.view.table_.colWidth(0), 7 * 12 + 5);
    // Errors are reported column by column, then row by row: B100 and B5000 before I4000, even
    // though row 4000 comes before row 5000.
    EXPECT_EQ(e.prompt.texts(),
              (QStringList{
                  "Exception message = The cell holds the error value #N/A, which has no text",
                  "Formula error in Cloumn number = 2  Row number = 100",
                  "Exception message = The cell holds the error value #DIV/0!, which has no text",
                  "Formula error in Cloumn number = 2  Row number = 5000",
                  "Exception message = The cell holds the error value #REF!, which has no text",
                  "Formula error in Cloumn number = 9  Row number = 4000"}));
}

// An error value on the one-cell path throws CellConversionError instead of giving notices.
// Nothing is shown, and the book is still closed.
TEST(SheetReader, AnErrorValueInAOneCellSheetEndsTheRead) {
    TestEnvironment e;
    Reader r;
    r.sheets = {sheetOf("E", {{"#REF!"}}, UsedRange{1, 1, 1, 1})};
    EXPECT_THROW(r.read(1, e), CellConversionError);
    EXPECT_TRUE(e.prompt.shown.isEmpty());
    EXPECT_FALSE(r.view.shown);
    EXPECT_EQ(r.log.last(), QStringLiteral("close"));
}

TEST(SheetReader, FailuresEndTheReadAndTheTableIsNotShown) {
    TestEnvironment e;
    {
        // The workbook cannot be opened: nothing changes.
        QStringList log;
        RecordingView view(log);
        view.table_.setCell(0, 0, u"before");
        // The factory throws before any book exists: the table keeps its cell and prior/next stays
        // off.
        EXPECT_THROW(ReadExcelSheet(
                         view, QStringLiteral("x.xlsx"), 1,
                         [](const QString&) -> std::unique_ptr<Workbook> {
                             throw WorkbookError(QStringLiteral("damaged"));
                         },
                         e.regional),
                     WorkbookError);
        EXPECT_EQ(view.table_.cell(0, 0), QStringLiteral("before"));
        EXPECT_FALSE(view.priorNextEnabled);
        EXPECT_FALSE(view.shown);
    }
    {
        // No sheet at that position: the count is shown, the table untouched.
        Reader r;
        r.sheets = {sheetOf("Only", kFiveByThree)};
        r.view.table_.setCell(0, 0, u"before");
        try {
            // Sheet 3 of a one-sheet book: the count is set and prior/next enabled before the
            // failure, while the table keeps its cell.
            r.read(3, e);
            ADD_FAILURE() << "no error";
        } catch (const WorkbookError& error) {
            EXPECT_TRUE(error.text().contains(QStringLiteral("no sheet number 3")))
                << error.text().toStdString();
        }
        EXPECT_EQ(r.view.maxSheetCount, QStringLiteral("1"));
        EXPECT_TRUE(r.view.priorNextEnabled);
        EXPECT_EQ(r.view.table_.cell(0, 0), QStringLiteral("before"));
        EXPECT_FALSE(r.view.shown);
        EXPECT_EQ(r.log.last(), QStringLiteral("close"));
    }
    {
        // The block cannot be read: the table has been cleared and sized, and is not shown.
        Reader r;
        r.sheets = {sheetOf("Only", kFiveByThree)};
        r.failBlock = true;
        r.view.table_.setCell(0, 0, u"before");
        // The block read fails after the table has been cleared and sized to the range's 5 rows
        // and a single column. loading() is false again afterwards.
        EXPECT_THROW(r.read(1, e), WorkbookError);
        EXPECT_EQ(r.view.table_.cell(0, 0), QString());
        EXPECT_EQ(r.view.table_.rowCount(), 5);
        EXPECT_EQ(r.view.table_.colCount(), 1);
        EXPECT_FALSE(r.view.shown);
        EXPECT_FALSE(r.view.table_.loading());
        EXPECT_EQ(r.log.last(), QStringLiteral("close"));
    }
}

TEST(SheetReader, TheNameListIsFilledOncePerWorkbook) {
    TestEnvironment e;
    Reader r;
    r.sheets = {sheetOf("First", kFiveByThree), sheetOf("Second", {{"x", "y"}, {"1", "2"}}),
                sheetOf("Third", kFiveByThree)};
    r.read(1, e);
    r.read(2, e);
    // The second read finds the list already filled and leaves it, but the name box follows the
    // sheet just read.
    EXPECT_EQ(r.view.namesFilled, 1);
    EXPECT_EQ(r.view.names, (QStringList{"First", "Second", "Third"}));
    EXPECT_EQ(r.view.nameText, QStringLiteral("Second"));
    EXPECT_EQ(contents(r.view.table_), (Rows{{"Excel_row_ID", "x", "y"}, {"2", "1", "2"}}));
}

TEST(SheetReader, ValuesBecomeText) {
    struct Case {
        const char* name;
        std::function<void(SheetBlock&)> set;
        const char* norwegian;
        const char* us;
    };
    const Case cases[] = {
        {"empty", [](SheetBlock&) {}, "", ""},
        {"text unchanged", [](SheetBlock& b) { b.setText(1, 1, u" 007 "); }, " 007 ", " 007 "},
        {"whole number", [](SheetBlock& b) { b.setNumber(1, 1, 1234567); }, "1234567", "1234567"},
        {"negative whole number", [](SheetBlock& b) { b.setNumber(1, 1, -40); }, "-40", "-40"},
        {"decimal", [](SheetBlock& b) { b.setNumber(1, 1, 59.9139); }, "59,9139", "59.9139"},
        {"15 significant digits", [](SheetBlock& b) { b.setNumber(1, 1, 0.1 + 0.2); }, "0,3",
         "0.3"},
        {"true", [](SheetBlock& b) { b.setBoolean(1, 1, true); }, "True", "True"},
        {"false", [](SheetBlock& b) { b.setBoolean(1, 1, false); }, "False", "False"},
        {"date", [](SheetBlock& b) { b.setDate(1, 1, 45438); }, "26.05.2024", "5/26/2024"},
        {"date and time", [](SheetBlock& b) { b.setDate(1, 1, 45438.75); }, "26.05.2024 18:00:00",
         "5/26/2024 6:00:00 PM"},
        {"time of day", [](SheetBlock& b) { b.setDate(1, 1, 0.5); }, "12:00:00", "12:00:00 PM"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SheetBlock b(1, 1);
        c.set(b);
        EXPECT_EQ(korvi::cellText(b, 1, 1, korvi::test::norwegianRegional()),
                  QString::fromUtf8(c.norwegian));
        EXPECT_EQ(korvi::cellText(b, 1, 1, korvi::test::usRegional()), QString::fromUtf8(c.us));
    }
    SheetBlock b(1, 1);
    b.setError(1, 1, u"#VALUE!");
    // An error value has no text, so cellText throws CellConversionError.
    EXPECT_THROW(korvi::cellText(b, 1, 1, korvi::test::norwegianRegional()), CellConversionError);
}

TEST(SheetNavigation, DecidesWhichSheetToRead) {
    struct Case {
        SheetStep step;
        const char* box;
        const char* count;
        int picked;
        std::optional<int> sheet;
    };
    // Next and Prior move from the box's number and stop at the count and at 1. Pick ignores the
    // box and turns the 0-based picked index into a sheet number, with -1 giving none.
    const Case cases[] = {
        {SheetStep::Next, "1", "3", -1, 2},     {SheetStep::Next, "2", "3", -1, 3},
        {SheetStep::Next, "3", "3", -1, {}},    {SheetStep::Next, "1", "1", -1, {}},
        {SheetStep::Next, "1", "    ", -1, {}}, {SheetStep::Prior, "3", "3", -1, 2},
        {SheetStep::Prior, "2", "    ", -1, 1}, {SheetStep::Prior, "1", "3", -1, {}},
        {SheetStep::Reread, "2", "3", -1, 2},   {SheetStep::Reread, "1", "3", -1, {}},
        {SheetStep::Reread, "3", "3", -1, {}},  {SheetStep::Reread, "1", "    ", -1, {}},
        {SheetStep::Pick, "1", "5", 2, 3},      {SheetStep::Pick, "4", "5", 0, 1},
        {SheetStep::Pick, "1", "5", -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.step) << " box " << c.box << " count " << c.count
                                        << " picked " << c.picked);
        EXPECT_EQ(korvi::sheetToRead(c.step, QString::fromLatin1(c.box),
                                     QString::fromLatin1(c.count), c.picked),
                  c.sheet);
    }
}
