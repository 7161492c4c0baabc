/*
 * Turns the user's changes to the grid into steps on a Qt undo stack. Cell texts are filtered
 * against the table and collected into one CellsCommand. Pushing that command runs its redo at
 * once, and redo writes each cell through the findings overlay, so the cell's edited mark follows.
 * Row moves become MoveRowCommand steps, which call the table directly. Suggested values are read
 * from the overlay's layout and end up as an ordinary setCells step.
 */
#include "gui/GridEdits.h"

#include <QSet>
#include <QUndoCommand>

#include "core/InputTable.h"
#include "gui/FindingsModel.h"

namespace korvi {
namespace {

// New texts for cells, with what they held before.
class CellsCommand final : public QUndoCommand {
public:
    struct Change {
        GridCell cell;
        QString before;
        QString after;
    };
    CellsCommand(FindingsModel& findings, std::vector<Change> changes, const QString& label)
        : QUndoCommand(label), findings_(findings), changes_(std::move(changes)) {}

    void redo() override {
        for (const Change& c : changes_) findings_.writeCell(c.cell, c.after);
    }
    // Undo walks the changes in reverse order. setCells lets each cell in only once, so every
    // before text is the cell's text from before the whole step.
    void undo() override {
        for (auto c = changes_.rbegin(); c != changes_.rend(); ++c)
            findings_.writeCell(c->cell, c->before);
    }

private:
    FindingsModel& findings_;
    std::vector<Change> changes_;
};

class MoveRowCommand final : public QUndoCommand {
public:
    MoveRowCommand(InputTable& table, int from, int to)
        : QUndoCommand(QStringLiteral("Move row")), table_(table), from_(from), to_(to) {}

    void redo() override { table_.moveRowTo(from_, to_); }
    // Undo depends on moveRowTo(to, from) putting the row back where moveRowTo(from, to) took it
    // from.
    void undo() override { table_.moveRowTo(to_, from_); }

private:
    InputTable& table_;
    int from_;
    int to_;
};

// Packs a cell into one key, with the row in the high 32 bits and the column in the low 32 bits.
// The column is cast to quint32 so that it cannot spill into the row half. For example, row 3,
// column 2 gives 12884901890.
qint64 keyOf(GridCell cell) {
    return (qint64(cell.row) << 32) | quint32(cell.col);
}

}  // namespace

GridEdits::GridEdits(InputTable& table, FindingsModel& findings, QObject* parent)
    : QObject(parent), table_(table), findings_(findings) {
    findings_.setEdits(this);
    // Without this, undoing an old step would write the old sheet's texts into the new sheet's
    // cells.
    connect(&table_, &QAbstractItemModel::modelReset, this, [this] { stack_.clear(); });
}

bool GridEdits::editable(GridCell cell) const {
    return cell.row >= 0 && cell.col >= 0 && cell.row < table_.rowCount() &&
           cell.col < table_.colCount() &&
           (table_.flags(table_.index(cell.row, cell.col)) & Qt::ItemIsEditable);
}

// Returns true only when exactly one change was pushed.
bool GridEdits::setCell(GridCell cell, const QString& text) {
    return setCells({{cell, text}}, QStringLiteral("Edit cell")) == 1;
}

// A cell's key is recorded before the equality test, so a cell named twice is settled by its first
// text even when that text is dropped as unchanged. For example, with a cell holding "a", the
// edits "a" then "b" change nothing and return 0.
int GridEdits::setCells(const std::vector<CellEdit>& edits, const QString& label) {
    std::vector<CellsCommand::Change> changes;
    QSet<qint64> seen;
    for (const CellEdit& e : edits) {
        if (!editable(e.cell) || seen.contains(keyOf(e.cell))) continue;
        seen.insert(keyOf(e.cell));
        // The table takes the column first, then the row.
        QString before = table_.cell(e.cell.col, e.cell.row);
        if (before == e.text) continue;
        changes.push_back({e.cell, std::move(before), e.text});
    }
    const int changed = int(changes.size());
    // When no cell changed, nothing is pushed, so an edit that changes nothing leaves no empty
    // undo step.
    if (changed > 0) stack_.push(new CellsCommand(findings_, std::move(changes), label));
    return changed;
}

bool GridEdits::moveRow(int from, int to) {
    if (from == to || from < table_.fixedRows() || to < table_.fixedRows() || from < 0 || to < 0 ||
        from >= table_.rowCount() || to >= table_.rowCount() || table_.fixedCols() == 0)
        return false;
    stack_.push(new MoveRowCommand(table_, from, to));
    return true;
}

int GridEdits::applySuggestions(const std::vector<int>& findings, bool toEqualValues) {
    const FindingsLayout& layout = findings_.layout();
    std::vector<CellEdit> edits;
    for (int f : findings) {
        // Indexes outside the layout are ignored. Because setCells keeps a cell's first text, when
        // two findings suggest values for one cell, the one listed earlier in `findings` wins.
        if (f < 0 || std::size_t(f) >= layout.findings().size()) continue;
        const Finding& finding = layout.findings()[std::size_t(f)];
        const std::optional<GridCell> cell = layout.cellOf(f);
        if (!finding.hasSuggestion() || finding.rowLevel() || !cell) continue;
        if (toEqualValues) {
            // The finding judged the value its cell held; once the cell is edited, the equal
            // values are no longer known by it.
            if (findings_.edited(*cell)) continue;
            for (const GridCell& same : cellsWithEqualValue(table_, *cell, finding.suggestion))
                edits.push_back({same, finding.suggestion});
        } else {
            edits.push_back({*cell, finding.suggestion});
        }
    }
    return setCells(edits, toEqualValues ? QStringLiteral("Apply to all equal values")
                                         : QStringLiteral("Apply suggested values"));
}

}  // namespace korvi
