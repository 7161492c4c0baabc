#pragma once

#include <QObject>
#include <QString>
#include <QUndoStack>
#include <utility>
#include <vector>

#include "import/Findings.h"

namespace korvi {

class FindingsModel;
class InputTable;

// A new text for one cell of the input table.
struct CellEdit {
    GridCell cell;
    QString text;
};

// The user's changes to the input grid, each one step of an undo stack: a typed cell, a set of
// suggested values applied together, a dragged row. Cells are written through the findings
// overlay, so that an edit drops its cell's tint and an undo brings it back. A new load empties
// the stack (its steps name cells of the old sheet).
class GridEdits final : public QObject {
    Q_OBJECT
public:
    GridEdits(InputTable& table, FindingsModel& findings, QObject* parent = nullptr);
    // The stack empties itself as it goes; nobody is told any more then.
    ~GridEdits() override { stack_.blockSignals(true); }

    QUndoStack& stack() { return stack_; }

    // One cell; false when the cell cannot be edited or already holds the text.
    bool setCell(GridCell cell, const QString& text);
    // Several cells as one step, named `label`; cells that cannot be edited or already hold their
    // text are left out (and a cell named twice takes its first text). Returns how many changed.
    int setCells(const std::vector<CellEdit>& edits, const QString& label);
    // Moves a data row as dragging it does (see InputTable::moveRowTo); false when it cannot move.
    bool moveRow(int from, int to);

    // The suggested values of the findings `findings` (indexes into the overlay's layout): each
    // onto its own cell, or with `toEqualValues` onto every cell of its column holding the same
    // value, as one step. Findings without a suggestion or a cell are passed over, and for the
    // equal values also those whose cell was edited since. Returns how many cells changed.
    int applySuggestions(const std::vector<int>& findings, bool toEqualValues);

private:
    bool editable(GridCell cell) const;

    InputTable& table_;
    FindingsModel& findings_;
    QUndoStack stack_;
};

}  // namespace korvi
