/*
 * Keeps a sheet of text cells for Qt views, each row stored as one UTF-16 buffer plus the running
 * end offset of every cell. The extent (row and column counts) is separate from what is stored:
 * rows and cells beyond it may exist, and cells never written read as empty. Writes go through
 * setCell, setRowCells, the bulk edits or the Sink that a reader fills row by row, and they notify
 * views unless a load is open; the outermost endLoad then gives one reset. Cells in fixed rows or
 * columns are not editable, and fixed rows do not move.
 */
#include "core/InputTable.h"

#include <algorithm>

namespace korvi {

InputTable::InputTable(QObject* parent) : QAbstractTableModel(parent) {}

int InputTable::rowCount(const QModelIndex& parent) const {
    // A flat table: only the invisible root has children.
    return parent.isValid() ? 0 : rowCount_;
}

int InputTable::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : colCount_;
}

void InputTable::changeExtent(int rows, int cols) {
    if (rows == rowCount_ && cols == colCount_) return;
    // Inside a load the final reset already tells views of the new extent, so no reset of its own
    // is needed here.
    if (loading()) {
        rowCount_ = rows;
        colCount_ = cols;
        return;
    }
    beginResetModel();
    rowCount_ = rows;
    colCount_ = cols;
    endResetModel();
}

void InputTable::setRowCount(int count) {
    count = std::max(count, 1);
    // Fixed rows must stay fewer than the rows: shrinking to 1 row while 1 row is fixed first
    // drops the fixed count to 0.
    if (count <= fixedRows_) setFixedRows(count - 1);
    changeExtent(count, colCount_);
}

void InputTable::setColCount(int count) {
    count = std::max(count, 1);
    if (count <= fixedCols_) setFixedCols(count - 1);
    changeExtent(rowCount_, count);
}

void InputTable::setFixedRows(int count) {
    // Clamped against the current extent, so at least one row is never fixed; a count equal to the
    // current value sends no signal.
    count = std::clamp(count, 0, rowCount_ - 1);
    if (count == fixedRows_) return;
    fixedRows_ = count;
    emit fixedCountsChanged();
}

void InputTable::setFixedCols(int count) {
    count = std::clamp(count, 0, colCount_ - 1);
    if (count == fixedCols_) return;
    fixedCols_ = count;
    emit fixedCountsChanged();
}

QStringView InputTable::cellView(int col, int row) const {
    // Rows and columns never stored read as an empty view, not an error.
    if (row < 0 || col < 0 || std::size_t(row) >= rows_.size()) return {};
    const Row& r = rows_[std::size_t(row)];
    if (std::size_t(col) >= r.ends.size()) return {};
    // A cell's text runs from the previous cell's end to its own: ends {3,3,8} over "abcdefgh"
    // give "abc", "" and "defgh".
    const std::uint32_t begin = col == 0 ? 0 : r.ends[std::size_t(col) - 1];
    const std::uint32_t end = r.ends[std::size_t(col)];
    return QStringView(r.text.data() + begin, qsizetype(end - begin));
}

QString InputTable::cell(int col, int row) const {
    return cellView(col, row).toString();
}

InputTable::Row& InputTable::rowForWrite(int row) {
    if (std::size_t(row) >= rows_.size()) rows_.resize(std::size_t(row) + 1);
    return rows_[std::size_t(row)];
}

void InputTable::setCell(int col, int row, QStringView text) {
    if (row < 0 || col < 0) return;
    Row& r = rowForWrite(row);
    const std::size_t c = std::size_t(col);
    if (r.ends.size() <= c) {
        if (text.isEmpty()) return;  // an unwritten cell is already empty
        // New columns take the last end, so any columns skipped in between read as empty.
        r.ends.resize(c + 1, r.ends.empty() ? 0 : r.ends.back());
    }
    const std::uint32_t begin = c == 0 ? 0 : r.ends[c - 1];
    const std::uint32_t end = r.ends[c];
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    std::vector<char16_t> next;
    // The row's whole text is rebuilt around the new cell, then moved in place of the old buffer.
    next.reserve(r.text.size() - (end - begin) + std::size_t(text.size()));
    next.insert(next.end(), r.text.begin(), r.text.begin() + begin);
    next.insert(next.end(), data, data + text.size());
    next.insert(next.end(), r.text.begin() + end, r.text.end());
    r.text = std::move(next);
    // Every end from this cell on shifts by the change in length: writing "xy" into column 1 of
    // ends {3,3,8} gives {3,5,10}.
    const std::int64_t delta = std::int64_t(text.size()) - std::int64_t(end - begin);
    for (std::size_t k = c; k < r.ends.size(); ++k) r.ends[k] = std::uint32_t(r.ends[k] + delta);
    // Cells outside the extent change silently; views learn of them when the counts grow and the
    // model resets.
    if (!loading() && row < rowCount_ && col < colCount_) {
        const QModelIndex at = index(row, col);
        emit dataChanged(at, at, {Qt::DisplayRole, Qt::EditRole});
    }
}

void InputTable::setRowCells(int row, QStringView text, const std::vector<std::uint32_t>& ends) {
    if (row < 0) return;
    Row& r = rowForWrite(row);
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    // The row is replaced whole; cells past ends.size() become unwritten.
    r.text.assign(data, data + text.size());
    r.ends = ends;
    if (!loading() && row < rowCount_ && colCount_ > 0)
        emit dataChanged(index(row, 0), index(row, colCount_ - 1), {Qt::DisplayRole, Qt::EditRole});
}

void InputTable::clearCells() {
    if (!loading()) beginResetModel();
    rows_.clear();
    rows_.shrink_to_fit();
    if (!loading()) endResetModel();
}

void InputTable::regroupColumns(const std::vector<int>& sources) {
    if (!loading()) beginResetModel();
    // For example, sources {2,0} on ends {3,3,8} over "abcdefgh" give "defghabc" with ends {5,8};
    // a negative or unstored source gives an empty cell.
    for (Row& r : rows_) {
        Row built;
        built.ends.reserve(sources.size());
        std::uint32_t end = 0;
        for (const int source : sources) {
            const std::size_t c = std::size_t(source);
            if (source >= 0 && c < r.ends.size()) {
                const std::uint32_t begin = c == 0 ? 0 : r.ends[c - 1];
                built.text.insert(built.text.end(), r.text.begin() + begin,
                                  r.text.begin() + r.ends[c]);
                end += r.ends[c] - begin;
            }
            built.ends.push_back(end);
        }
        built.text.shrink_to_fit();
        r = std::move(built);
    }
    if (!loading()) endResetModel();
}

int InputTable::colWidth(int col) const {
    if (col < 0 || std::size_t(col) >= widths_.size()) return -1;
    return widths_[std::size_t(col)];
}

void InputTable::setColWidth(int col, int pixels) {
    if (col < 0) return;
    if (widths_.size() <= std::size_t(col)) widths_.resize(std::size_t(col) + 1, -1);
    widths_[std::size_t(col)] = pixels;
    if (!loading()) emit colWidthChanged(col, pixels);
}

bool InputTable::moveRowTo(int from, int to) {
    if (fixedCols_ == 0) return false;
    if (from < fixedRows_ || to < fixedRows_ || from >= rowCount_ || to >= rowCount_ || from == to)
        return false;
    // Qt's move semantics name the row before which the moved row lands.
    const int destination = to > from ? to + 1 : to;
    if (!loading()) beginMoveRows({}, from, from, {}, destination);
    // Pads the stored rows up to the extent so both positions exist for the rotation.
    if (rows_.size() < std::size_t(rowCount_)) rows_.resize(std::size_t(rowCount_));
    auto first = rows_.begin();
    // Moving 2 to 5 rotates rows 2..5 left by one, so rows 3..5 move up and the old row 2 lands at
    // 5; moving the other way rotates right.
    if (from < to)
        std::rotate(first + from, first + from + 1, first + to + 1);
    else
        std::rotate(first + to, first + from, first + from + 1);
    if (!loading()) endMoveRows();
    return true;
}

void InputTable::beginLoad() {
    // Loads nest: only the first beginLoad starts the reset.
    if (loading_++ == 0) beginResetModel();
}

void InputTable::endLoad() {
    if (loading_ == 0) return;
    if (--loading_ == 0) {
        endResetModel();
        // Width changes made during the load sent no signal, so every set width is announced after
        // the reset.
        for (std::size_t c = 0; c < widths_.size(); ++c)
            if (widths_[c] >= 0) emit colWidthChanged(int(c), widths_[c]);
    }
}

std::size_t InputTable::cellBytes() const {
    // Counts capacities rather than sizes, since that is what the memory holds; widths and the
    // sink's buffers are not included.
    std::size_t bytes = rows_.capacity() * sizeof(Row);
    for (const Row& r : rows_)
        bytes += r.text.capacity() * sizeof(char16_t) + r.ends.capacity() * sizeof(std::uint32_t);
    return bytes;
}

QVariant InputTable::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole)) return {};
    return cell(index.column(), index.row());
}

bool InputTable::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) return false;
    // Fixed cells refuse edits, matching flags() below.
    if (index.row() < fixedRows_ || index.column() < fixedCols_) return false;
    setCell(index.column(), index.row(), value.toString());
    return true;
}

Qt::ItemFlags InputTable::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.row() >= fixedRows_ && index.column() >= fixedCols_) f |= Qt::ItemIsEditable;
    return f;
}

void InputTable::Sink::beginRow(int row) {
    row_ = row;
    text_.clear();
    pieces_.clear();
}

void InputTable::Sink::cell(int col, QStringView text) {
    if (col < 0) return;
    const auto* data = reinterpret_cast<const char16_t*>(text.utf16());
    // Cells of the row are packed one after another in text_ in arrival order; each piece records
    // where its text lies.
    pieces_.push_back({col, std::uint32_t(text_.size()), std::uint32_t(text.size())});
    text_.insert(text_.end(), data, data + text.size());
}

void InputTable::Sink::endRow() {
    // A negative row given to beginRow drops the whole row.
    if (row_ < 0) return;
    const bool inOrder =
        std::is_sorted(pieces_.begin(), pieces_.end(),
                       [](const Piece& a, const Piece& b) { return a.col < b.col; });
    // The row slot is created even when the row brings no cells.
    Row& target = table_.rowForWrite(row_);
    // Ties count as in order here; repeated columns are sorted out further down.
    if (!target.ends.empty() || !inOrder) {
        // Rare: the row already holds cells, or cells came out of order. Cell by cell.
        for (const Piece& p : pieces_)
            table_.setCell(p.col, row_, QStringView(text_.data() + p.start, qsizetype(p.length)));
        return;
    }
    if (pieces_.empty()) return;
    bool distinct = true;
    for (std::size_t k = 1; k < pieces_.size() && distinct; ++k)
        distinct = pieces_[k].col != pieces_[k - 1].col;
    if (distinct) {
        // The usual row: each column once, in order, so the texts already lie as the row keeps
        // them.
        Row built;
        // Skipped columns repeat the previous end and so read as empty: columns {0,2} of lengths 3
        // and 5 give ends {3,3,8}.
        built.ends.resize(std::size_t(pieces_.back().col) + 1);
        std::size_t c = 0;
        std::uint32_t end = 0;
        for (const Piece& p : pieces_) {
            while (c < std::size_t(p.col)) built.ends[c++] = end;
            end += p.length;
            built.ends[c++] = end;
        }
        // With distinct sorted columns the packed text is already the row's text.
        built.text.assign(text_.begin(), text_.end());
        target = std::move(built);
        return;
    }
    // Sorted with repeats: columns {0,0,1} with texts "a", "bb", "c" keep "bb" and give text "bbc"
    // with ends {2,3}.
    Row built;
    built.ends.assign(std::size_t(pieces_.back().col) + 1, 0);
    built.text.reserve(text_.size());
    std::size_t next = 0;
    std::uint32_t end = 0;
    for (std::size_t c = 0; c < built.ends.size(); ++c) {
        while (next < pieces_.size() && std::size_t(pieces_[next].col) == c) {
            // A repeated column keeps the last text written.
            if (next + 1 < pieces_.size() && std::size_t(pieces_[next + 1].col) == c) {
                ++next;
                continue;
            }
            const Piece& p = pieces_[next++];
            built.text.insert(built.text.end(), text_.begin() + p.start,
                              text_.begin() + p.start + p.length);
            end += p.length;
        }
        built.ends[c] = end;
    }
    // Skipped repeats leave part of the reserve unused, so it is trimmed here.
    built.text.shrink_to_fit();
    target = std::move(built);
}

}  // namespace korvi
