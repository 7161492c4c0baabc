#pragma once

#include <QTableView>

#include "core/InputTable.h"
#include "gui/FindingsModel.h"

namespace korvi {

// The view of the input table: fixed rows and columns drawn in sky blue and not editable, the
// row-0 header shown as an ordinary grid row, column widths from the table, and data rows moved
// by dragging a cell of a fixed column.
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
    // current cell (wrapping). False when there is none.
    bool nextFinding();
    bool previousFinding();
    // The finding gone to last (-1 when none).
    int currentFinding() const { return currentFinding_; }

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyWidths();
    void applyRowHeights();

    InputTable& table_;
    FindingsModel* findings_ = nullptr;
    int dragRow_ = -1;
    int currentFinding_ = -1;
};

}  // namespace korvi
