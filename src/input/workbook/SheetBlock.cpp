/*
 * Keeps a sheet rectangle in flat row-major arrays, with one kind byte per cell in kinds_ and one
 * 8-byte slot per cell in slots_. A slot holds either the bit pattern of a double or a text's
 * packed offset and length into texts_, where every text's code units are appended in turn. Each
 * setter checks the cell with inside() and ignores cells outside the rectangle. Text setters
 * append the text first and then pack the returned TextRef through setRef. resize re-lays rows
 * only when the column count changes, and date serials become a QDateTime only when read.
 */
#include "input/workbook/SheetBlock.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace korvi {
namespace {

// Copies the bits with memcpy rather than a pointer cast, which keeps the code clear of aliasing
// rules; number() in the header reverses the copy the same way.
std::uint64_t fromDouble(double v) {
    std::uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

}  // namespace

// Negative sizes become 0, and the cell count is multiplied in size_t, so 1048576 x 16384 cannot
// overflow an int.
SheetBlock::SheetBlock(int rows, int cols)
    : rows_(rows < 0 ? 0 : rows),
      cols_(cols < 0 ? 0 : cols),
      kinds_(std::size_t(rows_) * std::size_t(cols_), Kind::Empty),
      slots_(std::size_t(rows_) * std::size_t(cols_), 0) {}

QDateTime SheetBlock::dateTime(int row, int col) const {
    const double serial = number(row, col);
    // floor, not truncation, so negative serials work: -0.25 gives day -1 (1899-12-29) and a
    // fraction of 0.75, which is 18:00.
    const double days = std::floor(serial);
    const qint64 ms = qint64(std::llround((serial - days) * 86400000.0));
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    return QDateTime(date, QTime(0, 0)).addMSecs(ms);
}

bool SheetBlock::hasTime(int row, int col) const {
    const double serial = number(row, col);
    // The fraction is rounded to whole milliseconds first, so a serial such as 5.9999999999 rounds
    // to 86400000 ms, leaves no remainder and counts as having no time.
    return std::llround((serial - std::floor(serial)) * 86400000.0) % 86400000 != 0;
}

void SheetBlock::setString(int row, int col, Kind kind, QStringView text) {
    // The check comes before addText so that an ignored cell appends nothing to texts_.
    if (!inside(row, col)) return;
    setRef(row, col, kind, addText(text));
}

SheetBlock::TextRef SheetBlock::addText(QStringView text) {
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    // The offset is the buffer's size before the append, so it points at the text's first code
    // unit.
    const std::uint64_t offset = texts_.size();
    // Texts longer than 16M code units are cut at the slot's length field; readers refuse such
    // cells before they get here.
    const std::uint64_t length = std::min<std::uint64_t>(std::uint64_t(text.size()), kLengthMask);
    texts_.insert(texts_.end(), data, data + length);
    return TextRef{offset, std::uint32_t(length)};
}

void SheetBlock::setRef(int row, int col, Kind kind, TextRef text) {
    if (!inside(row, col)) return;
    kinds_[at(row, col)] = kind;
    // The offset goes above the 24 length bits: offset 100 and length 5 pack to (100 << 24) | 5,
    // and text() unpacks the slot with the same shift and mask.
    slots_[at(row, col)] = (text.offset << kLengthBits) | (text.length & kLengthMask);
}

void SheetBlock::setText(int row, int col, TextRef text) {
    setRef(row, col, Kind::Text, text);
}
void SheetBlock::setError(int row, int col, TextRef text) {
    setRef(row, col, Kind::Error, text);
}

void SheetBlock::resize(int rows, int cols) {
    rows = rows < 0 ? 0 : rows;
    cols = cols < 0 ? 0 : cols;
    const std::size_t cells = std::size_t(rows) * std::size_t(cols);
    // With the same width, or an empty block, row-major order stays valid while rows are added or
    // removed at the end, so a plain vector resize is enough and keeps its amortised growth.
    if (cols == cols_ || rows_ == 0 || cols_ == 0) {
        if (cols != cols_) {
            kinds_.clear();
            slots_.clear();
        }
        kinds_.resize(cells, Kind::Empty);
        slots_.resize(cells, 0);
    } else {
        // The new layout keeps the room reserved for the old one.
        std::vector<Kind> kinds;
        std::vector<std::uint64_t> values;
        // Reserving the larger of the new size and the old capacity keeps room that reserve() set
        // aside earlier.
        kinds.reserve(std::max(cells, kinds_.capacity()));
        values.reserve(std::max(cells, slots_.capacity()));
        kinds.resize(cells, Kind::Empty);
        values.resize(cells, 0);
        const int keepRows = std::min(rows, rows_);
        const int keepCols = std::min(cols, cols_);
        // Copies the overlap row by row, because a row's start moves with the width: from 2 x 3 to
        // 2 x 5, row 2 moves from index 3 to index 5.
        for (int r = 0; r < keepRows; ++r) {
            const std::size_t from = std::size_t(r) * std::size_t(cols_);
            const std::size_t to = std::size_t(r) * std::size_t(cols);
            std::copy_n(kinds_.begin() + std::ptrdiff_t(from), keepCols,
                        kinds.begin() + std::ptrdiff_t(to));
            std::copy_n(slots_.begin() + std::ptrdiff_t(from), keepCols,
                        values.begin() + std::ptrdiff_t(to));
        }
        // texts_ is left as it is; slots that stay still refer to it by offset.
        kinds_.swap(kinds);
        slots_.swap(values);
    }
    rows_ = rows;
    cols_ = cols;
}

void SheetBlock::reserve(std::size_t cells, std::size_t textUnits) {
    kinds_.reserve(cells);
    slots_.reserve(cells);
    texts_.reserve(textUnits);
}

void SheetBlock::setText(int row, int col, QStringView text) {
    setString(row, col, Kind::Text, text);
}
void SheetBlock::setError(int row, int col, QStringView text) {
    setString(row, col, Kind::Error, text);
}

void SheetBlock::setNumber(int row, int col, double value) {
    if (!inside(row, col)) return;
    kinds_[at(row, col)] = Kind::Number;
    slots_[at(row, col)] = fromDouble(value);
}

void SheetBlock::setBoolean(int row, int col, bool value) {
    if (!inside(row, col)) return;
    kinds_[at(row, col)] = Kind::Boolean;
    slots_[at(row, col)] = fromDouble(value ? 1.0 : 0.0);
}

void SheetBlock::setDate(int row, int col, double serial) {
    if (!inside(row, col)) return;
    // A serial no calendar day of the years 1 to 9999 has (or no number at all) names no date:
    // the value stays a number, whatever its cell's format says.
    if (!(serial >= kFirstDateSerial && serial < kLastDateSerial + 1)) {
        setNumber(row, col, serial);
        return;
    }
    kinds_[at(row, col)] = Kind::Date;
    slots_[at(row, col)] = fromDouble(serial);
}

std::size_t SheetBlock::bytes() const {
    // Counts capacity, not size, so reserved room is included: 1 byte per kind, 8 per slot and 2
    // per code unit.
    return kinds_.capacity() + slots_.capacity() * 8 + texts_.capacity() * 2;
}

}  // namespace korvi
