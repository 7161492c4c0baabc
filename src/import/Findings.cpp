/*
 * Turns result-grid rows into findings and places them on an input table's cells. findingsOf reads
 * the partial and complete grids through their bound columns. FindingsLayout maps each finding's
 * Excel row to a table row and its column name to a column. It orders the placed findings by row
 * and then column into a walk that next, previous and nextFrom cycle through, and indexes them per
 * cell for findingsAt. A finding whose row or column cannot be found is still counted but stays
 * unplaced.
 */
#include "import/Findings.h"

#include <algorithm>
#include <limits>

#include "core/InputTable.h"
#include "core/Trim.h"
#include "import/ImportRun.h"
#include "import/ResultLayout.h"

namespace korvi {
namespace {

QString textOf(const Dataset& data, std::size_t row, int column) {
    // A negative index means the grid has no such column, and yields empty text.
    if (column < 0) return {};
    const QVariant value = data.rows.value(row, std::size_t(column));
    return value.isNull() ? QString() : value.toString();
}

int rowNumberOf(const Dataset& data, std::size_t row, int column) {
    if (column < 0) return 0;
    bool ok = false;
    const qint64 n = data.rows.value(row, std::size_t(column)).toLongLong(&ok);
    // Only a positive value that fits an int counts; text, zero, negative or too-large values
    // yield 0.
    return ok && n > 0 && n <= std::numeric_limits<int>::max() ? int(n) : 0;
}

// The row goes in the high 32 bits and the column in the low 32, so row 2, col 3 gives
// 0x200000003. The quint32 cast keeps a column from sign-extending over the row bits.
qint64 cellKey(int row, int col) {
    return (qint64(row) << 32) | quint32(col);
}

}  // namespace

std::vector<Finding> findingsOf(const ResultSets& results) {
    std::vector<Finding> out;
    // The grids' own column bindings: the fields are found by name, as the grids find them.
    const std::vector<int> partial = boundColumns(results.partial, partialErrorColumns());
    // The five bound positions supply the row number and then four texts, in the order Finding
    // takes them.
    for (std::size_t r = 0; r < results.partial.rows.size(); ++r)
        out.push_back(
            {rowNumberOf(results.partial, r, partial[0]), textOf(results.partial, r, partial[1]),
             textOf(results.partial, r, partial[2]), textOf(results.partial, r, partial[3]),
             textOf(results.partial, r, partial[4])});
    const std::vector<int> complete = boundColumns(results.complete, completeErrorColumns());
    // The complete grid supplies only a row number and a message; the column, value and suggestion
    // stay empty.
    for (std::size_t r = 0; r < results.complete.rows.size(); ++r)
        out.push_back({rowNumberOf(results.complete, r, complete[0]), QString(), QString(),
                       textOf(results.complete, r, complete[1]), QString()});
    return out;
}

bool hasRowNumberColumn(const InputTable& table) {
    // The row-number column is recognised only by this exact header text in the first header cell.
    return table.cellView(0, 0) == u"Excel_row_ID";
}

int excelRowOf(const InputTable& table, int row) {
    // Without that column, table row r is Excel row r + 1, so the first data row, row 1, is Excel
    // row 2. A number that cannot be parsed gives 0.
    if (!hasRowNumberColumn(table)) return row + 1;
    bool ok = false;
    const int n = trimmedView(table.cellView(0, row)).toInt(&ok);
    return ok ? n : 0;
}

FindingsLayout::FindingsLayout(std::vector<Finding> findings, const InputTable& table)
    : findings_(std::move(findings)) {
    QHash<int, int> rowOfExcelRow;
    // Both loops run from the end, so the earlier entry overwrites the later one. If two rows
    // share an Excel row, or two headers normalize alike, the first one wins. The header row is
    // left out.
    for (int r = table.rowCount() - 1; r >= 1; --r) rowOfExcelRow.insert(excelRowOf(table, r), r);
    QHash<QString, int> colOfName;
    for (int c = table.colCount() - 1; c >= 0; --c)
        colOfName.insert(normalized(table.cellView(c, 0)), c);
    // One slot per finding: empty while unplaced, with walk position -1.
    cells_.resize(findings_.size());
    walkPosition_.assign(findings_.size(), -1);
    for (std::size_t i = 0; i < findings_.size(); ++i) {
        const Finding& f = findings_[i];
        if (f.rowLevel())
            ++rowCount_;
        else
            ++fieldCount_;
        if (f.hasSuggestion()) ++suggestionCount_;
        const auto row = rowOfExcelRow.constFind(f.excelRow);
        if (row == rowOfExcelRow.constEnd()) continue;
        // A row-level finding is placed on the row's first column.
        int col = 0;
        if (!f.rowLevel()) {
            const auto found = colOfName.constFind(normalized(f.column));
            if (found == colOfName.constEnd()) continue;
            col = *found;
        }
        cells_[i] = Placed{*row, col};
        walk_.push_back(int(i));
    }
    // The sort is stable, so findings on the same cell keep the order they were given in.
    std::stable_sort(walk_.begin(), walk_.end(), [this](int a, int b) {
        return std::pair(cells_[a]->row, cells_[a]->col) <
               std::pair(cells_[b]->row, cells_[b]->col);
    });
    for (std::size_t k = 0; k < walk_.size(); ++k) {
        walkPosition_[std::size_t(walk_[k])] = int(k);
        const Placed& p = *cells_[std::size_t(walk_[k])];
        // byCell_ lists each cell's findings in walk order.
        byCell_[cellKey(p.row, p.col)].push_back(walk_[k]);
    }
}

std::optional<GridCell> FindingsLayout::cellOf(int finding) const {
    // An out-of-range index and an unplaced finding both give nullopt.
    if (finding < 0 || std::size_t(finding) >= cells_.size() || !cells_[std::size_t(finding)])
        return std::nullopt;
    const Placed& p = *cells_[std::size_t(finding)];
    return GridCell{p.row, p.col};
}

std::vector<int> FindingsLayout::findingsAt(GridCell cell) const {
    return byCell_.value(cellKey(cell.row, cell.col));
}

int FindingsLayout::next(int finding) const {
    if (walk_.empty()) return -1;
    const int at = finding >= 0 && std::size_t(finding) < walkPosition_.size()
                       ? walkPosition_[std::size_t(finding)]
                       : -1;
    // An unknown or unplaced finding has position -1 and gets the first in the walk; the last one
    // wraps around. With 3 placed findings at position 2, (2 + 1) % 3 gives 0.
    return walk_[std::size_t(at + 1) % walk_.size()];
}

int FindingsLayout::previous(int finding) const {
    if (walk_.empty()) return -1;
    const int at = finding >= 0 && std::size_t(finding) < walkPosition_.size()
                       ? walkPosition_[std::size_t(finding)]
                       : -1;
    const int n = int(walk_.size());
    // An unknown finding gets the last in the walk. From position 0 with n = 3, (0 + 3 - 1) % 3
    // gives 2, so the walk wraps backward.
    return walk_[std::size_t(at < 0 ? n - 1 : (at + n - 1) % n)];
}

int FindingsLayout::nextFrom(GridCell cell) const {
    if (walk_.empty()) return -1;
    // A linear search for the first placed finding at or after the cell in row-then-column order;
    // if there is none, it wraps to the front.
    const auto first = std::find_if(walk_.begin(), walk_.end(), [&](int f) {
        const Placed& p = *cells_[std::size_t(f)];
        return std::pair(p.row, p.col) >= std::pair(cell.row, cell.col);
    });
    return first == walk_.end() ? walk_.front() : *first;
}

std::vector<GridCell> cellsWithEqualValue(const InputTable& table, GridCell cell,
                                          const QString& suggestion) {
    std::vector<GridCell> out;
    // The header row and cells outside the table give an empty list.
    if (cell.row < 1 || cell.col < 0 || cell.row >= table.rowCount() ||
        cell.col >= table.colCount())
        return out;
    const QString value = trimmed(table.cellView(cell.col, cell.row));
    const QStringView wanted = trimmedView(suggestion);
    for (int r = 1; r < table.rowCount(); ++r) {
        const QStringView text = trimmedView(table.cellView(cell.col, r));
        // Matches the trimmed text of every data row in the column, the given cell included. It
        // leaves out cells that already equal the suggestion, so with value "Osl" and suggestion
        // "Oslo", only the cells reading "Osl" are returned.
        if (text == value && text != wanted) out.push_back({r, cell.col});
    }
    return out;
}

}  // namespace korvi
