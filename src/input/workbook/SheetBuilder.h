#pragma once

#include <QString>
#include <functional>

#include "input/workbook/SheetBlock.h"
#include "input/workbook/Workbook.h"

namespace korvi::wb {

// Collects the values of one sheet, in any cell order, into a SheetBlock that spans A1 to the
// last row and column holding a value, and tracks the used range. The block only grows for
// cells that hold a value, so runs of empty cells cost nothing.
class SheetBuilder {
public:
    // `tooLarge` is called (and must throw) when a value lies outside maxRows x maxCols or the
    // rectangle from A1 would exceed kMaxBlockCells.
    SheetBuilder(int maxRows, int maxCols, std::function<void(int row, int col)> tooLarge);

    SheetBlock& block() { return block_; }
    // Hint of the expected size, taken only as far as it is plausible.
    void expect(int rows, int cols, std::size_t textUnits);

    // Each makes (row, col) hold a value, growing the block as needed.
    void setNumber(int row, int col, double v) { place(row, col), block_.setNumber(row, col, v); }
    void setDate(int row, int col, double v) { place(row, col), block_.setDate(row, col, v); }
    void setBoolean(int row, int col, bool v) { place(row, col), block_.setBoolean(row, col, v); }
    void setText(int row, int col, SheetBlock::TextRef t) {
        place(row, col), block_.setText(row, col, t);
    }
    void setError(int row, int col, SheetBlock::TextRef t) {
        place(row, col), block_.setError(row, col, t);
    }

    UsedRange usedRange() const;
    // The finished block: rows 1..last used row, columns 1..last used column (1 x 1 if empty).
    SheetBlock finish();
    // The finished block cut or widened to rows x cols, as a reader hands it out; a size over
    // the reader's cell limit fails naming the file and the sheet.
    SheetBlock finish(int rows, int cols, const QString& fileName, const QString& sheetName);

private:
    void place(int row, int col) {
        if (row > block_.rows() || col > block_.cols()) grow(row, col);
        track(row, col);
    }
    void grow(int row, int col);
    void track(int row, int col) {
        if (!any_) {
            any_ = true;
            first_ = {row, col, row, col};
            return;
        }
        if (row < first_.firstRow) first_.firstRow = row;
        if (col < first_.firstCol) first_.firstCol = col;
        if (row > first_.lastRow) first_.lastRow = row;
        if (col > first_.lastCol) first_.lastCol = col;
    }

    int maxRows_;
    int maxCols_;
    std::function<void(int, int)> tooLarge_;
    SheetBlock block_;
    bool any_ = false;
    UsedRange first_;
};

}  // namespace korvi::wb
