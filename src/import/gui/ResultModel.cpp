/*
 * Shows a Dataset's rows as a flat Qt table whose columns are fixed at construction. bound_ holds,
 * for each grid column, the field index in the current dataset's rows, or -1 when the column is
 * unbound. setDataset recomputes it inside a model reset. value() resolves a cell through bound_.
 * data() formats that value with the Regional settings, and headerData() names each column.
 */
#include "import/gui/ResultModel.h"

namespace korvi {

// bound_ starts at -1 for every column, so value() yields null for each cell until setDataset
// binds the columns.
ResultModel::ResultModel(std::vector<ResultColumn> columns, const Regional& regional,
                         QObject* parent)
    : QAbstractTableModel(parent),
      columns_(std::move(columns)),
      regional_(regional),
      bound_(columns_.size(), -1) {}

void ResultModel::setDataset(Dataset dataset) {
    // The reset brackets both assignments, so attached views never read rows while dataset_ and
    // bound_ belong to different datasets.
    beginResetModel();
    dataset_ = std::move(dataset);
    // Field positions can differ from one dataset to the next, so the binding is rebuilt for each
    // dataset rather than kept.
    bound_ = boundColumns(dataset_, columns_);
    endResetModel();
}

QVariant ResultModel::value(int row, int column) const {
    if (row < 0 || std::size_t(row) >= dataset_.rows.size() || column < 0 ||
        std::size_t(column) >= bound_.size())
        return {};
    const int field = bound_[std::size_t(column)];
    const auto& values = dataset_.rows[std::size_t(row)];
    // An unbound column (-1) or a row shorter than the bound index both give null instead of
    // reading past the row.
    if (field < 0 || std::size_t(field) >= values.size()) return {};
    return values[std::size_t(field)];
}

int ResultModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(dataset_.rows.size());
}

int ResultModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(columns_.size());
}

QVariant ResultModel::data(const QModelIndex& index, int role) const {
    // A tool tip shows the whole text of a cell whose column is too narrow for it.
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    const QVariant v = value(index.row(), index.column());
    if (v.isNull()) return {};
    const Regional& regional = regional_;
    // A QDateTime at exactly 00:00 shows as its short date only; any other time of day shows date
    // and time. Types not handled here fall back to toString().
    switch (v.typeId()) {
        case QMetaType::Double:
            return regional.numberText(v.toDouble());
        case QMetaType::QDate:
            return regional.shortDate(v.toDate());
        case QMetaType::QDateTime: {
            const QDateTime moment = v.toDateTime();
            return moment.time() == QTime(0, 0) ? regional.shortDate(moment.date())
                                                : regional.dateTime(moment);
        }
        default:
            return v.toString();
    }
}

QVariant ResultModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole) return {};
    if (orientation == Qt::Horizontal) {
        if (section < 0 || std::size_t(section) >= columns_.size()) return {};
        const ResultColumn& c = columns_[std::size_t(section)];
        return c.caption.isEmpty() ? c.field : c.caption;
    }
    // Rows are numbered from 1 in the vertical header (section 0 shows 1), and row numbers get no
    // tool tip.
    return role == Qt::DisplayRole ? QVariant(section + 1) : QVariant();
}

}  // namespace korvi
