#pragma once

#include <QHash>
#include <QString>
#include <optional>
#include <vector>

namespace korvi {

class InputTable;
struct ResultSets;

// One finding of an import's flow. A field-level finding names a column (the staging field, which
// is the sheet's header) and carries the value it judged and maybe a suggested value; a
// row-level finding has an empty column.
struct Finding {
    int excelRow = 0;
    QString column;
    QString value;
    QString message;
    QString suggestion;

    bool rowLevel() const { return column.isEmpty(); }
    bool hasSuggestion() const { return !suggestion.isEmpty(); }
};

// The findings of one run, as the "Partial error" and "Complete error" views list them: field-level
// findings first, then row-level ones, each in the view's order.
std::vector<Finding> findingsOf(const ResultSets& results);

// A cell of the input table (row 0 holds the headers).
struct GridCell {
    int row = -1;
    int col = -1;
    bool operator==(const GridCell&) const = default;
};

// The sheet row number a table row stands for: its "Excel_row_ID" cell where the table has that
// column (it travels with the row when rows are moved), else its position + 1 (a delimited file's
// rows are staged in table order, the header being line 1). Zero where the cell holds no number.
int excelRowOf(const InputTable& table, int row);
// Whether the table's first column is the row-number column a workbook's sheet gets (by its
// header: a delimited file's column of that name is staged as the row number too).
bool hasRowNumberColumn(const InputTable& table);

// The findings laid onto the table as it stands: each finding's cell (by the Excel row number
// and the column's header, so moved rows keep their findings), the walk in grid order and the
// counts. A layout is a snapshot: make a new one after rows were moved or columns changed; cell
// edits do not change it.
class FindingsLayout {
public:
    FindingsLayout() = default;
    FindingsLayout(std::vector<Finding> findings, const InputTable& table);

    const std::vector<Finding>& findings() const { return findings_; }
    // The finding's cell: the column whose trimmed header equals the finding's column (case
    // ignored); a row-level finding sits on the row's first cell (column 0). Nothing when the
    // row or the column is not in the table.
    std::optional<GridCell> cellOf(int finding) const;
    // The findings on a cell, in walk order.
    std::vector<int> findingsAt(GridCell cell) const;

    // The placed findings in grid order: by row position, then column, then as listed (two
    // findings on one cell are two steps).
    const std::vector<int>& walk() const { return walk_; }
    // The next/previous finding of the walk after/before `finding` (an index into findings(); -1
    // starts from the top/bottom). The walk wraps around: after the last comes the first.
    // -1 when nothing is placed.
    int next(int finding) const;
    int previous(int finding) const;
    // The first finding of the walk at or after the cell, in grid order, wrapping (for a walk
    // that starts where the cursor is). -1 when nothing is placed.
    int nextFrom(GridCell cell) const;

    int fieldCount() const { return fieldCount_; }
    int rowCount() const { return rowCount_; }
    int suggestionCount() const { return suggestionCount_; }
    // Findings whose row or column the table does not hold.
    int unplacedCount() const { return int(findings_.size() - walk_.size()); }

private:
    struct Placed {
        int row;
        int col;
    };
    std::vector<Finding> findings_;
    std::vector<std::optional<Placed>> cells_;
    std::vector<int> walk_;
    std::vector<int> walkPosition_;  // per finding, its place in walk_, -1 when unplaced
    QHash<qint64, std::vector<int>> byCell_;
    int fieldCount_ = 0;
    int rowCount_ = 0;
    int suggestionCount_ = 0;
};

// The cells "Apply to all equal values" would change for a field-level finding placed at
// `cell`: every data row's cell of that column whose trimmed text equals the trimmed text of
// `cell` as the table holds it now, the cell itself included, in grid order. Cells that already
// hold `suggestion` are left out.
std::vector<GridCell> cellsWithEqualValue(const InputTable& table, GridCell cell,
                                          const QString& suggestion);

}  // namespace korvi
