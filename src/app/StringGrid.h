#pragma once

#include <QTableView>
#include <functional>

#include "core/InputTable.h"
#include "gui/FindingsModel.h"

namespace korvi {

class GridEdits;

// The view of the input table: fixed rows and columns drawn in sky blue and not editable, the
// row-0 header shown as an ordinary grid row, column widths from the table, and data rows moved
// by dragging a cell of a fixed column. Every data cell can be edited in place: after each load
// only the row-number column a workbook's sheet gets is fixed (a delimited file's first column is
// data like the others).
class StringGrid final : public QTableView {
    Q_OBJECT
public:
    explicit StringGrid(InputTable& table, QWidget* parent = nullptr);

    InputTable& table() { return table_; }

    // The width in pixels of a text drawn in the grid's font.
    int textWidth(QStringView text) const;

    // The findings laid over the table; the grid's model.
    FindingsModel& findings() { return *findings_; }
    // Selects a finding's cell and scrolls to it; false when it has no cell in the table.
    bool goToFinding(int finding);
    // The next/previous finding in sheet order, from the one gone to last or else from the
    // current cell (wrapping), passing over findings on cells edited since the check. False when
    // there is none.
    bool nextFinding();
    bool previousFinding();
    // The finding gone to last (-1 when none).
    int currentFinding() const { return currentFinding_; }

    // Row moves go through `edits` (the undo stack) when set.
    void setEdits(GridEdits* edits) { edits_ = edits; }
    // Ends an edit still open in a cell, keeping what was typed.
    void commitOpenEdit();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyWidths();
    void applyRowHeights();
    void fixRowNumberColumn();
    // `finding`, or the first one `step` reaches from it whose cell was not edited; -1 if none.
    int skipEdited(int finding, const std::function<int(int)>& step) const;

    InputTable& table_;
    FindingsModel* findings_ = nullptr;
    GridEdits* edits_ = nullptr;
    int dragRow_ = -1;
    int currentFinding_ = -1;
};

}  // namespace korvi
