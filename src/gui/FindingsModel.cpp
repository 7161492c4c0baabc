#include "gui/FindingsModel.h"

#include <QColor>

namespace korvi {

FindingsModel::FindingsModel(InputTable& table, QObject* parent)
    : QIdentityProxyModel(parent), table_(table) {
    setSourceModel(&table_);
    // A new sheet has nothing to do with the last import's findings.
    connect(&table_, &QAbstractItemModel::modelReset, this, [this] {
        if (!findings_.empty()) clearFindings();
    });
    // Findings follow their Excel row, wherever the row went.
    connect(&table_, &QAbstractItemModel::rowsMoved, this, [this] {
        if (!findings_.empty()) relayout();
    });
}

QColor FindingsModel::errorColour() {
    return QColor(0xF4, 0xA6, 0xA6);
}
QColor FindingsModel::suggestionColour() {
    return QColor(0xFF, 0xE0, 0x8A);
}
QColor FindingsModel::rowMarkColour() {
    return QColor(0xE0, 0x6C, 0x6C);
}

void FindingsModel::setFindings(std::vector<Finding> findings) {
    findings_ = std::move(findings);
    relayout();
}

void FindingsModel::clearFindings() {
    findings_.clear();
    relayout();
}

void FindingsModel::relayout() {
    layout_ = FindingsLayout(findings_, table_);
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole});
    emit findingsChanged();
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    if ((role != Qt::BackgroundRole && role != Qt::ToolTipRole) || findings_.empty())
        return QIdentityProxyModel::data(index, role);
    const std::vector<int> here = layout_.findingsAt({index.row(), index.column()});
    if (here.empty()) return QIdentityProxyModel::data(index, role);
    const std::vector<Finding>& all = layout_.findings();
    if (role == Qt::BackgroundRole) {
        bool suggested = false;
        bool rowLevel = false;
        for (int i : here) {
            suggested = suggested || all[std::size_t(i)].hasSuggestion();
            rowLevel = rowLevel || all[std::size_t(i)].rowLevel();
        }
        return rowLevel ? rowMarkColour() : suggested ? suggestionColour() : errorColour();
    }
    QStringList lines;
    for (int i : here) {
        const Finding& f = all[std::size_t(i)];
        QString line = f.message;
        if (f.hasSuggestion()) line += QStringLiteral(" (suggested: %1)").arg(f.suggestion);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString findingsCountText(const FindingsLayout& layout) {
    const int all = int(layout.findings().size());
    if (all == 0) return {};
    QString text = QStringLiteral("Findings: %1 cells, %2 rows, %3 suggested")
                       .arg(layout.fieldCount())
                       .arg(layout.rowCount())
                       .arg(layout.suggestionCount());
    if (layout.unplacedCount() > 0)
        text += QStringLiteral(", %1 elsewhere").arg(layout.unplacedCount());
    return text;
}

}  // namespace korvi
