#include "import/ResultExport.h"

#include <QVariant>

#include "import/Session.h"

namespace korvi {
namespace {

// Days from 1899-12-30, with the time of day as a fraction.
double serialOf(const QDateTime& moment) {
    static const QDate epoch(1899, 12, 30);
    return double(epoch.daysTo(moment.date())) + moment.time().msecsSinceStartOfDay() / 86400000.0;
}

}  // namespace

std::vector<SheetBlock> exportSheets(const std::vector<ResultColumn>& columns, const Dataset& data) {
    const std::vector<int> bound = boundColumns(data, columns);
    const int cols = int(columns.size());
    const std::size_t records = data.rows.size();
    std::vector<SheetBlock> sheets;
    std::size_t next = 0;
    do {
        const std::size_t count = std::min<std::size_t>(kExportRowsPerSheet, records - next);
        SheetBlock block(int(count) + 1, cols);
        for (int c = 0; c < cols; ++c) {
            const ResultColumn& column = columns[std::size_t(c)];
            block.setText(1, c + 1, column.caption.isEmpty() ? column.field : column.caption);
        }
        for (std::size_t i = 0; i < count; ++i) {
            const auto& values = data.rows[next + i];
            const int row = int(i) + 2;
            for (int c = 0; c < cols; ++c) {
                const int field = bound[std::size_t(c)];
                if (field < 0 || std::size_t(field) >= values.size()) continue;
                const QVariant& v = values[std::size_t(field)];
                if (v.isNull()) continue;
                switch (v.typeId()) {
                case QMetaType::LongLong:
                case QMetaType::Int:
                case QMetaType::UInt:
                case QMetaType::ULongLong:
                case QMetaType::Double:
                case QMetaType::Float:
                    block.setNumber(row, c + 1, v.toDouble());
                    break;
                case QMetaType::Bool:
                    block.setBoolean(row, c + 1, v.toBool());
                    break;
                case QMetaType::QDate:
                    block.setDate(row, c + 1, serialOf(QDateTime(v.toDate(), QTime(0, 0))));
                    break;
                case QMetaType::QDateTime:
                    block.setDate(row, c + 1, serialOf(v.toDateTime()));
                    break;
                default: {
                    const QString text = v.toString();
                    if (!text.isEmpty()) block.setText(row, c + 1, text);
                }
                }
            }
        }
        sheets.push_back(std::move(block));
        next += count;
    } while (next < records);
    return sheets;
}

}  // namespace korvi
