// The findings of a run laid onto the input table: mapping by row number and header, the walk,
// the counts and the cells "apply to all equal values" changes.
#include "import/Findings.h"

#include <gtest/gtest.h>

#include "core/InputTable.h"
#include "import/ImportRun.h"
#include "support/TestEnvironment.h"

namespace korvi {
namespace {

// A workbook's table: the row-number column, then the sheet's columns.
void fill(InputTable& table, const std::vector<QStringList>& rows) {
    table.setRowCount(int(rows.size()));
    table.setColCount(int(rows.front().size()));
    for (int r = 0; r < int(rows.size()); ++r)
        for (int c = 0; c < int(rows[std::size_t(r)].size()); ++c)
            table.setCell(c, r, rows[std::size_t(r)][c]);
}

void sheet(InputTable& table) {
    fill(table, {{"Excel_row_ID", "catalogNumber", "basisOfRecord", "eventDate"},
                 {"2", "A1", "preservedspecimen", "2020-13-01"},
                 {"3", "A2", "PreservedSpecimen", "2020-01-01"},
                 {"4", "A3", "preservedspecimen", " 2020-13-01 "},
                 {"5", "A4", "preservedspecimen", "2021-02-02"}});
}

std::vector<Finding> someFindings() {
    return {{4, "EVENTDATE", "2020-13-01", "eventDate bad", ""},
            {2, "BASISOFRECORD", "preservedspecimen", "basisOfRecord odd", "PreservedSpecimen"},
            {2, "EVENTDATE", "2020-13-01", "eventDate bad", ""},
            {2, "EVENTDATE", "2020-13-01", "eventDate not in range", ""},
            {3, "", "", "no scientific name", ""},
            {9, "EVENTDATE", "x", "row not in the table", ""},
            {5, "NOSUCHCOLUMN", "x", "column not in the table", ""}};
}

TEST(Findings, ReadFromTheErrorViewsByTheirColumnNames) {
    ResultSets results;
    // The views' columns as the engine names them, in another order than the grids show.
    results.partial.columns = {"ERROR_MESSAGE", "CATALOGNUMBER", "FIELD_NAME", "INPUT_VALUE",
                               "SUGGESTED_VALUE"};
    results.partial.rows.push_back({QVariant("bad date"), QVariant(qint64(7)),
                                    QVariant("EVENTDATE"), QVariant("2020-13-01"), QVariant()});
    results.partial.rows.push_back({QVariant("odd"), QVariant("12"), QVariant("BASISOFRECORD"),
                                    QVariant(), QVariant("PreservedSpecimen")});
    results.complete.columns = {"SERIAL_NUMBER", "ERROR_MESSAGE"};
    results.complete.rows.push_back({QVariant(qint64(3)), QVariant("no name")});
    const std::vector<Finding> f = findingsOf(results);
    ASSERT_EQ(f.size(), 3u);
    EXPECT_EQ(f[0].excelRow, 7);
    EXPECT_EQ(f[0].column, "EVENTDATE");
    EXPECT_EQ(f[0].value, "2020-13-01");
    EXPECT_EQ(f[0].message, "bad date");
    EXPECT_FALSE(f[0].hasSuggestion());
    EXPECT_EQ(f[1].excelRow, 12);
    EXPECT_EQ(f[1].value, "");
    EXPECT_EQ(f[1].suggestion, "PreservedSpecimen");
    EXPECT_TRUE(f[2].rowLevel());
    EXPECT_EQ(f[2].excelRow, 3);
    EXPECT_EQ(f[2].message, "no name");
}

TEST(Findings, PlacedByRowNumberAndHeaderAndWalkedInGridOrder) {
    InputTable table;
    sheet(table);
    const FindingsLayout layout(someFindings(), table);
    EXPECT_EQ(layout.fieldCount(), 6);
    EXPECT_EQ(layout.rowCount(), 1);
    EXPECT_EQ(layout.suggestionCount(), 1);
    EXPECT_EQ(layout.unplacedCount(), 2);
    EXPECT_EQ(layout.cellOf(0), (GridCell{3, 3}));
    EXPECT_EQ(layout.cellOf(1), (GridCell{1, 2}));
    EXPECT_EQ(layout.cellOf(4), (GridCell{2, 0}));  // row-level: the row-number cell
    EXPECT_FALSE(layout.cellOf(5));
    EXPECT_FALSE(layout.cellOf(6));
    // Two findings on one cell are two steps, in the views' order.
    EXPECT_EQ(layout.walk(), (std::vector<int>{1, 2, 3, 4, 0}));
    EXPECT_EQ(layout.findingsAt({1, 3}), (std::vector<int>{2, 3}));
    EXPECT_TRUE(layout.findingsAt({1, 1}).empty());
}

TEST(Findings, NextAndPreviousWrapAround) {
    InputTable table;
    sheet(table);
    const FindingsLayout layout(someFindings(), table);
    std::vector<int> forward;
    for (int f = layout.next(-1), k = 0; k < 6; f = layout.next(f), ++k) forward.push_back(f);
    EXPECT_EQ(forward, (std::vector<int>{1, 2, 3, 4, 0, 1}));
    std::vector<int> backward;
    for (int f = layout.previous(-1), k = 0; k < 6; f = layout.previous(f), ++k)
        backward.push_back(f);
    EXPECT_EQ(backward, (std::vector<int>{0, 4, 3, 2, 1, 0}));
    // An unplaced finding starts the walk at the top.
    EXPECT_EQ(layout.next(5), 1);
    EXPECT_EQ(layout.nextFrom({1, 3}), 2);
    EXPECT_EQ(layout.nextFrom({2, 1}), 0);
    EXPECT_EQ(layout.nextFrom({4, 1}), 1);  // past the last: back to the first

    InputTable clean;
    sheet(clean);
    const FindingsLayout none({}, clean);
    EXPECT_EQ(none.next(-1), -1);
    EXPECT_EQ(none.previous(-1), -1);
    EXPECT_EQ(none.nextFrom({1, 1}), -1);
}

TEST(Findings, MovedRowsKeepTheirFindings) {
    InputTable table;
    sheet(table);
    ASSERT_TRUE(table.moveRowTo(3, 1));  // Excel row 4 is now first
    const FindingsLayout layout(someFindings(), table);
    EXPECT_EQ(layout.cellOf(0), (GridCell{1, 3}));
    EXPECT_EQ(layout.cellOf(1), (GridCell{2, 2}));
    EXPECT_EQ(layout.cellOf(4), (GridCell{3, 0}));
    EXPECT_EQ(layout.walk(), (std::vector<int>{0, 1, 2, 3, 4}));
}

TEST(Findings, DelimitedTableRowsAreNumberedFromLineTwo) {
    InputTable table;
    fill(table, {{"catalogNumber", "eventDate"}, {"A1", "x"}, {"A2", "y"}});
    table.setFixedCols(0);
    EXPECT_FALSE(hasRowNumberColumn(table));
    EXPECT_EQ(excelRowOf(table, 2), 3);
    const FindingsLayout layout({{3, "eventdate", "y", "bad", ""}, {2, "", "", "row bad", ""}},
                                table);
    EXPECT_EQ(layout.cellOf(0), (GridCell{2, 1}));
    EXPECT_EQ(layout.cellOf(1), (GridCell{1, 0}));
}

TEST(Findings, ApplyToAllEqualValuesFindsTheSameTrimmedValueInTheColumn) {
    InputTable table;
    sheet(table);
    EXPECT_EQ(cellsWithEqualValue(table, {1, 2}, "PreservedSpecimen"),
              (std::vector<GridCell>{{1, 2}, {3, 2}, {4, 2}}));
    // Blanks around a value do not make it another value; the header row is never changed.
    EXPECT_EQ(cellsWithEqualValue(table, {1, 3}, "2020-12-01"),
              (std::vector<GridCell>{{1, 3}, {3, 3}}));
    // The value as the table holds it now: an edited cell no longer matches its old finding.
    table.setCell(3, 3, QStringLiteral("2020-12-01"));
    EXPECT_EQ(cellsWithEqualValue(table, {1, 3}, "2020-12-01"), (std::vector<GridCell>{{1, 3}}));
    EXPECT_TRUE(cellsWithEqualValue(table, {0, 3}, "x").empty());
    EXPECT_TRUE(cellsWithEqualValue(table, {1, 9}, "x").empty());
}

}  // namespace
}  // namespace korvi
