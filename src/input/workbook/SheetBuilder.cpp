#include "input/workbook/SheetBuilder.h"

#include <algorithm>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

// Up to this many cells the block widens to the exact column.
constexpr std::size_t kExactWidthCells = 1 << 16;

}  // namespace

SheetBuilder::SheetBuilder(int maxRows, int maxCols, std::function<void(int, int)> tooLarge)
    : maxRows_(maxRows), maxCols_(maxCols), tooLarge_(std::move(tooLarge)), block_(0, 0) {}

void SheetBuilder::expect(int rows, int cols, std::size_t textUnits) {
    rows = std::clamp(rows, 0, maxRows_);
    cols = std::clamp(cols, 0, maxCols_);
    std::size_t cells = std::size_t(rows) * std::size_t(cols);
    if (cells > kMaxBlockCells) cells = 0;
    block_.reserve(cells, textUnits);
}

void SheetBuilder::grow(int row, int col) {
    if (row < 1 || col < 1 || row > maxRows_ || col > maxCols_) {
        tooLarge_(row, col);
        return;
    }
    const int rows = std::max(row, block_.rows());
    int cols = block_.cols();
    if (col > cols) {
        // Widening re-lays every row out: take a margin so that ragged sheets stay linear. While
        // the block is small (a header row) that costs nothing, and the exact width spares the
        // finished block a last re-layout of every cell.
        const bool small = std::size_t(rows) * std::size_t(col) <= kExactWidthCells;
        cols = small ? col : std::min(maxCols_, std::max(col, cols + cols / 2));
    }
    if (std::size_t(rows) * std::size_t(std::max(col, block_.cols())) > kMaxBlockCells) {
        tooLarge_(row, col);
        return;
    }
    if (std::size_t(rows) * std::size_t(cols) > kMaxBlockCells) cols = std::max(col, block_.cols());
    block_.resize(rows, cols);
}

UsedRange SheetBuilder::usedRange() const {
    return any_ ? first_ : UsedRange{};
}

SheetBlock SheetBuilder::finish() {
    const UsedRange u = usedRange();
    block_.resize(u.lastRow, u.lastCol);
    return std::move(block_);
}

SheetBlock SheetBuilder::finish(int rows, int cols, const QString& fileName,
                                const QString& sheetName) {
    SheetBlock block = finish();
    if (block.rows() != rows || block.cols() != cols) {
        if (std::size_t(std::max(rows, 0)) * std::size_t(std::max(cols, 0)) > kMaxBlockCells)
            fail(fileName, QStringLiteral("sheet \"%1\"").arg(sheetName),
                 QStringLiteral("the block of %1 rows and %2 columns is larger than the "
                                "reader's limit of %3 cells")
                     .arg(rows)
                     .arg(cols)
                     .arg(kMaxBlockCells));
        block.resize(rows, cols);
    }
    return block;
}

}  // namespace korvi::wb
