#pragma once

#include <QTableView>

#include "core/InputTable.h"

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

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void applyWidths();
    void applyRowHeights();

    InputTable& table_;
    int dragRow_ = -1;
};

}  // namespace korvi
