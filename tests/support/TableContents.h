#pragma once

// Reading the input table back in tests: every cell inside its extent, row by row, and a
// printable form for failure messages.

#include <QStringList>
#include <vector>

#include "core/InputTable.h"

namespace korvi::test {

using Rows = std::vector<QStringList>;

inline Rows contents(const InputTable& t) {
    Rows rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.colCount(); ++c) row.append(t.cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

inline QString show(const Rows& rows, QChar between = QLatin1Char(' ')) {
    QStringList lines;
    for (const QStringList& r : rows)
        lines.append(QLatin1Char('[') + r.join(QLatin1Char('|')) + QLatin1Char(']'));
    return lines.join(between);
}

}  // namespace korvi::test
