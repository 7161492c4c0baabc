/*
 * Turns a result grid's dataset into cells of a legacy .xls workbook. The caption row and the
 * value rows are built separately, each grid column bound by name to a dataset column. Both are
 * handed to splitIntoSheets and writeXlsWorkbook. The two-argument exportToXls only derives a
 * sheet name from the file name first.
 */
#include "import/ResultExport.h"

#include <QFileInfo>
#include <QVariant>

#include "import/Session.h"

namespace korvi {

QStringList exportCaptions(const std::vector<ResultColumn>& columns) {
    QStringList out;
    for (const ResultColumn& c : columns) out.append(c.caption.isEmpty() ? c.field : c.caption);
    return out;
}

std::vector<std::vector<XlsValue>> exportRows(const std::vector<ResultColumn>& columns,
                                              const Dataset& data) {
    const std::vector<int> bound = boundColumns(data, columns);
    std::vector<std::vector<XlsValue>> rows;
    rows.reserve(data.rows.size());
    for (const auto& values : data.rows) {
        std::vector<XlsValue> row(columns.size());
        for (std::size_t c = 0; c < columns.size(); ++c) {
            const int field = bound[c];
            // An unbound column (-1), or a row shorter than the bound index, keeps the default
            // XlsValue, the same empty cell as NULL.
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
                    row[c] = XlsValue::ofNumber(v.toDouble());
                    break;
                case QMetaType::QDate:
                    // A plain date becomes a date-time at midnight.
                    row[c] = XlsValue::ofDate(QDateTime(v.toDate(), QTime(0, 0)));
                    break;
                case QMetaType::QDateTime:
                    row[c] = XlsValue::ofDate(v.toDateTime());
                    break;
                default: {
                    const QString text = v.toString();
                    // Any other type whose text is empty also stays an empty cell.
                    if (!text.isEmpty()) row[c] = XlsValue::ofText(text);
                }
            }
        }
        rows.push_back(std::move(row));
    }
    return rows;
}

void exportToXls(const QString& fileName, const QString& sheetName,
                 const std::vector<ResultColumn>& columns, const Dataset& data) {
    writeXlsWorkbook(
        fileName, splitIntoSheets(sheetName, exportCaptions(columns), exportRows(columns, data)));
}

}  // namespace korvi

namespace korvi {

void exportToXls(const QString& fileName, const std::vector<ResultColumn>& columns,
                 const Dataset& data) {
    // completeBaseName drops only the last suffix, and section keeps the text before the first
    // "_": "Partial_error.xls" gives the sheet name "Partial".
    QString name = QFileInfo(fileName).completeBaseName().section(QLatin1Char('_'), 0, 0);
    // These characters are not allowed in an Excel sheet name; each becomes ".", the name is then
    // cut to the 31-character sheet-name limit, and a blank result falls back to "Sheet1".
    static const QString unfit = QStringLiteral(":\\/?*[]");
    for (QChar& c : name)
        if (unfit.contains(c)) c = QLatin1Char('.');
    name = name.left(31).trimmed();
    exportToXls(fileName, name.isEmpty() ? QStringLiteral("Sheet1") : name, columns, data);
}

}  // namespace korvi
