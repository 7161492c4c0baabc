/*
 * Tests InputTable, a Qt item model that holds a grid of text cells with a fixed header row and
 * column; cells are addressed as column first, then row. A load runs beginLoad, clearCells, then
 * rows through the sink, then setRowCount and setColCount, then endLoad. Cells written outside the
 * current counts are kept and appear once the counts grow. Lowering a count to the fixed count or
 * below lowers the fixed count for good, and this decides which cells can be edited and whether
 * rows can move.
 */
#include <gtest/gtest.h>

#include "core/InputTable.h"

using korvi::InputTable;

TEST(InputTable, StartsAsTheDesignTimeGrid) {
    InputTable t;
    // The grid starts with sixteen rows and two columns, one of each fixed.
    EXPECT_EQ(t.rowCount(), 16);
    EXPECT_EQ(t.colCount(), 2);
    EXPECT_EQ(t.fixedRows(), 1);
    EXPECT_EQ(t.fixedCols(), 1);
    EXPECT_EQ(t.cell(1, 1), QString());
}

TEST(InputTable, CountsNeverGoBelowOne) {
    InputTable t;
    // Zero and negative counts are raised to one.
    t.setRowCount(0);
    t.setColCount(-3);
    EXPECT_EQ(t.rowCount(), 1);
    EXPECT_EQ(t.colCount(), 1);
}

TEST(InputTable, CountsAtOrBelowFixedLowerTheFixedCount) {
    struct Case {
        int rows, cols, fixedRows, fixedCols;
    };
    // Setting a count not above the fixed count lowers it to count - 1; nothing raises it again.
    const Case cases[] = {{1, 5, 0, 1}, {5, 1, 1, 0}, {1, 1, 0, 0}, {2, 2, 1, 1}};
    for (const Case& c : cases) {
        InputTable t;
        t.setRowCount(c.rows);
        t.setColCount(c.cols);
        EXPECT_EQ(t.fixedRows(), c.fixedRows) << c.rows << "x" << c.cols;
        EXPECT_EQ(t.fixedCols(), c.fixedCols) << c.rows << "x" << c.cols;
        t.setRowCount(100);
        t.setColCount(100);
        EXPECT_EQ(t.fixedRows(), c.fixedRows);
        EXPECT_EQ(t.fixedCols(), c.fixedCols);
    }
}

TEST(InputTable, CellsOutsideTheExtentAreKeptUntilTheCountsGrow) {
    InputTable t;
    t.setRowCount(1);
    t.setColCount(1);
    // Column 3, row 5 lies outside a 1 by 1 grid. It is stored, but the row count stays 1 until it
    // is raised.
    t.setCell(3, 5, u"far");
    EXPECT_EQ(t.rowCount(), 1);
    t.setRowCount(6);
    t.setColCount(4);
    EXPECT_EQ(t.cell(3, 5), QStringLiteral("far"));
    EXPECT_EQ(t.cell(2, 5), QString());
}

TEST(InputTable, SetCellRewritesOneCellAndKeepsItsNeighbours) {
    InputTable t;
    t.setCell(0, 1, u"a");
    t.setCell(1, 1, u"bb");
    t.setCell(2, 1, u"ccc");
    // A middle cell is replaced by a longer text and the first by an empty one; the neighbours
    // must come through unchanged.
    t.setCell(1, 1, u"Æøå longer");
    t.setCell(0, 1, u"");
    EXPECT_EQ(t.cell(0, 1), QString());
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("Æøå longer"));
    EXPECT_EQ(t.cell(2, 1), QStringLiteral("ccc"));
}

TEST(InputTable, ClearLeavesNoTraceOfEarlierContent) {
    InputTable t;
    t.setColCount(5);
    t.setRowCount(3);
    for (int c = 0; c < 5; ++c) t.setCell(c, 2, QString::number(c));
    t.setColWidth(1, 40);
    // After clearCells every cell reads empty, even one that the counts still cover.
    t.clearCells();
    t.setColCount(5);
    for (int c = 0; c < 5; ++c) EXPECT_EQ(t.cell(c, 2), QString());
    EXPECT_EQ(t.colWidth(1), 40);  // widths are not cells
}

TEST(InputTable, SinkWritesWholeRowsIncludingGapsAndOutOfOrderCells) {
    InputTable t;
    // The load order the readers use: a column skipped in a row reads empty, and columns may
    // arrive in any order within a row.
    t.beginLoad();
    t.clearCells();
    auto& sink = t.sink();
    sink.beginRow(0);
    sink.cell(0, u"h0");
    sink.cell(2, u"h2");
    sink.endRow();
    sink.beginRow(1);
    sink.cell(1, u"b");
    sink.cell(0, u"a");
    sink.endRow();
    t.setRowCount(2);
    t.setColCount(3);
    t.endLoad();
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("h0"));
    EXPECT_EQ(t.cell(1, 0), QString());
    EXPECT_EQ(t.cell(2, 0), QStringLiteral("h2"));
    EXPECT_EQ(t.cell(0, 1), QStringLiteral("a"));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("b"));
}

TEST(InputTable, SinkKeepsTheLastTextOfARepeatedColumn) {
    InputTable t;
    auto& sink = t.sink();
    sink.beginRow(0);
    sink.cell(0, u"a");
    sink.cell(1, u"first");
    // When a column is given twice in one row, the later text wins.
    sink.cell(1, u"last");
    sink.cell(2, u"c");
    sink.endRow();
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(t.cell(1, 0), QStringLiteral("last"));
    EXPECT_EQ(t.cell(2, 0), QStringLiteral("c"));
}

TEST(InputTable, WholeRowsAreStoredAndRegroupedByColumn) {
    InputTable t;
    t.setRowCount(3);
    t.setColCount(4);
    int changes = 0;
    QObject::connect(&t, &InputTable::dataChanged, [&] { ++changes; });
    // "Excel_row_ID" | "a" | "" | "ccc"
    t.setRowCells(0, u"IDaccc", {2, 3, 3, 6});
    t.setRowCells(1, u"2xyz", {1, 2, 3, 4});
    t.setRowCells(1, u"2bcd", {1, 2, 3, 4});  // replaces the row
    // Three row writes give three dataChanged signals.
    EXPECT_EQ(changes, 3);
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("ID"));
    EXPECT_EQ(t.cell(2, 0), QString());
    EXPECT_EQ(t.cell(3, 0), QStringLiteral("ccc"));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("b"));
    // Columns 0 and 3 stay, column 1 twice, column 2 goes; a column past a row's end is empty.
    t.regroupColumns({0, 3, 1, 1, 7});
    const QStringList row0 = {t.cell(0, 0), t.cell(1, 0), t.cell(2, 0), t.cell(3, 0), t.cell(4, 0)};
    const QStringList row1 = {t.cell(0, 1), t.cell(1, 1), t.cell(2, 1), t.cell(3, 1), t.cell(4, 1)};
    EXPECT_EQ(row0, (QStringList{"ID", "ccc", "a", "a", ""}));
    EXPECT_EQ(row1, (QStringList{"2", "d", "b", "b", ""}));
    // Past the list's five entries, cells read empty.
    EXPECT_EQ(t.cell(5, 0), QString());
}

TEST(InputTable, FixedCellsAreNotEditable) {
    InputTable t;
    t.setRowCount(3);
    t.setColCount(3);
    // The header row and first column are not editable, and setData on them is refused.
    EXPECT_FALSE(t.flags(t.index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(t.flags(t.index(1, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(t.flags(t.index(1, 1)) & Qt::ItemIsEditable);
    EXPECT_FALSE(t.setData(t.index(0, 1), QStringLiteral("x"), Qt::EditRole));
    EXPECT_TRUE(t.setData(t.index(2, 2), QStringLiteral("x"), Qt::EditRole));
    EXPECT_EQ(t.cell(2, 2), QStringLiteral("x"));
}

TEST(InputTable, RowsMoveOnlyBelowFixedRowsAndWhileAColumnIsFixed) {
    InputTable t;
    t.setRowCount(4);
    t.setColCount(2);
    for (int r = 0; r < 4; ++r) t.setCell(1, r, QString::number(r));
    EXPECT_FALSE(t.moveRowTo(0, 2));  // the header row is fixed
    // Moving row 1 to row 3 shifts rows 2 and 3 up by one, giving the order 0, 2, 3, 1.
    EXPECT_TRUE(t.moveRowTo(1, 3));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("2"));
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("3"));
    EXPECT_EQ(t.cell(1, 3), QStringLiteral("1"));
    EXPECT_TRUE(t.moveRowTo(3, 1));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("1"));

    // After a delimited load (no fixed row) the header row can be dragged down.
    t.setRowCount(1);
    // The count of 1 just before this dropped the fixed rows to 0, and growing back does not
    // restore them.
    t.setRowCount(4);
    EXPECT_EQ(t.fixedRows(), 0);
    EXPECT_TRUE(t.moveRowTo(0, 1));
    EXPECT_EQ(t.cell(1, 0), QStringLiteral("1"));
    EXPECT_EQ(t.cell(1, 1), QStringLiteral("0"));

    // Without a fixed column nothing moves.
    t.setColCount(1);
    t.setColCount(2);
    EXPECT_EQ(t.fixedCols(), 0);
    // With fixedCols at 0, moveRowTo refuses any move.
    EXPECT_FALSE(t.moveRowTo(1, 2));
}

TEST(InputTable, LargeTableStaysWithinThreeTimesItsTextSize) {
    InputTable t;
    // 800,000 cells, each holding a short text.
    constexpr int kRows = 20000, kCols = 40;
    std::size_t textBytes = 0;
    t.beginLoad();
    t.clearCells();
    for (int r = 0; r < kRows; ++r) {
        t.sink().beginRow(r);
        for (int c = 0; c < kCols; ++c) {
            const QString v = QStringLiteral("v%1_%2").arg(r).arg(c);
            // Two bytes per UTF-16 unit, so textBytes is the size of the texts alone.
            textBytes += std::size_t(v.size()) * 2;
            t.sink().cell(c, v);
        }
        t.sink().endRow();
    }
    t.setRowCount(kRows);
    t.setColCount(kCols);
    t.endLoad();
    EXPECT_EQ(t.cell(39, 19999), QStringLiteral("v19999_39"));
    // cellBytes, overhead included, may be at most three times that size.
    EXPECT_LE(t.cellBytes(), 3 * textBytes);
}
