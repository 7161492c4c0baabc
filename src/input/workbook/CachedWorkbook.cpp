/*
 * Serves sheet names, used ranges and blocks from a one-sheet cache. Sheet numbers are 1-based and
 * checked against sheetCount. parse reads through readSheet only when that sheet is not already
 * cached, and readBlock hands the cached builder's block over and empties the cache.
 */
#include "input/workbook/CachedWorkbook.h"

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {

QString CachedWorkbook::sheetName(int n) const {
    checkSheet(n);
    return sheetNames_[std::size_t(n - 1)];
}

QString CachedWorkbook::sheetWhere(int n) const {
    // Indexes without a range check, so callers must pass a number that is already valid.
    return QStringLiteral("sheet \"%1\"").arg(sheetNames_[std::size_t(n - 1)]);
}

UsedRange CachedWorkbook::usedRange(int n) {
    parse(n);
    return cached_->usedRange();
}

SheetBlock CachedWorkbook::readBlock(int n, int rows, int cols) {
    parse(n);
    SheetBlock block = cached_->finish(rows, cols, fileName_, sheetName(n));
    cached_.reset();
    cachedSheet_ = 0;
    return block;
}

void CachedWorkbook::checkSheet(int n) const {
    if (n < 1 || n > sheetCount())
        failFile(
            fileName_,
            QStringLiteral("it has no worksheet number %1 (it has %2)").arg(n).arg(sheetCount()));
}

void CachedWorkbook::parse(int n) {
    checkSheet(n);
    if (cachedSheet_ == n) return;
    // The old sheet is dropped and the number zeroed before reading, so a readSheet that throws
    // leaves nothing cached.
    cached_.reset();
    cachedSheet_ = 0;
    cached_ = readSheet(n);
    cachedSheet_ = n;
}

}  // namespace korvi::wb
