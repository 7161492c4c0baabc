#pragma once

#include <QStringView>

namespace korvi {

// Where readers push cells: one beginRow/endRow pair per row, cells in any column order.
// The input table, the check and tests can all sit behind it.
class CellSink {
public:
    virtual ~CellSink() = default;
    virtual void beginRow(int row) = 0;
    virtual void cell(int col, QStringView text) = 0;
    virtual void endRow() = 0;
};

}  // namespace korvi
