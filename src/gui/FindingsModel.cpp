/*
 * Layers findings and local edits over the InputTable as an identity proxy: data adds background
 * colour, italic font and tool tip roles, and other roles pass through to the table.
 * checkedValues_ maps a cell key to the value the cell held before its first edit since the last
 * check; setFindings, clearFindings and a model reset empty it, and row moves renumber it.
 * relayout rebuilds the FindingsLayout that places findings on cells.
 */
#include "gui/FindingsModel.h"

#include <QColor>
#include <QFont>
#include <utility>

#include "core/InputTable.h"
#include "gui/GridEdits.h"

namespace korvi {
namespace {

// Row in the high 32 bits, column in the low: row 3, column 5 gives 0x0000000300000005, read back
// with >> 32 and a quint32 cast.
qint64 keyOf(int row, int col) {
    return (qint64(row) << 32) | quint32(col);
}

}  // namespace

FindingsModel::FindingsModel(InputTable& table, QObject* parent)
    : QIdentityProxyModel(parent), table_(table) {
    setSourceModel(&table_);
    // A new sheet has nothing to do with the last import's findings.
    connect(&table_, &QAbstractItemModel::modelReset, this, [this] {
        if (!checkedValues_.isEmpty()) {
            checkedValues_.clear();
            emit editsChanged();
        }
        if (!findings_.empty()) clearFindings();
    });
    // Findings follow their Excel row, wherever the row went; so do the edited marks.
    connect(&table_, &QAbstractItemModel::rowsMoved, this,
            [this](const QModelIndex&, int start, int, const QModelIndex&, int destination) {
                // Qt's destination counts rows before the move, so moving row 2 down to
                // destination 5 puts it at 4.
                moveEdits(start, destination > start ? destination - 1 : destination);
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
QColor FindingsModel::editedColour() {
    return QColor(0xD6, 0xF2, 0xD0);
}

void FindingsModel::setFindings(std::vector<Finding> findings) {
    findings_ = std::move(findings);
    // Edits are measured against the last check, so new findings drop every edited mark.
    clearEdits();
    relayout();
}

void FindingsModel::clearFindings() {
    findings_.clear();
    clearEdits();
    relayout();
}

void FindingsModel::clearEdits() {
    if (checkedValues_.isEmpty()) return;
    // Emptied before the signals, so views repainting on dataChanged already see the cells as
    // unedited.
    const QHash<qint64, QString> was = std::exchange(checkedValues_, {});
    for (auto it = was.cbegin(); it != was.cend(); ++it) {
        // Cells no longer inside the table give invalid indexes and are skipped.
        const QModelIndex at = index(int(it.key() >> 32), int(quint32(it.key())));
        if (at.isValid()) emit dataChanged(at, at);
    }
    emit editsChanged();
}

void FindingsModel::moveEdits(int from, int to) {
    if (checkedValues_.isEmpty() || from == to) return;
    QHash<qint64, QString> moved;
    for (auto it = checkedValues_.cbegin(); it != checkedValues_.cend(); ++it) {
        int row = int(it.key() >> 32);
        const int col = int(quint32(it.key()));
        // Moving 2 to 4: row 2 becomes 4 and rows 3 and 4 move up to 2 and 3; moving 4 to 2, rows
        // 2 and 3 move down to 3 and 4.
        if (row == from)
            row = to;
        else if (from < to && row > from && row <= to)
            --row;
        else if (to < from && row >= to && row < from)
            ++row;
        moved.insert(keyOf(row, col), it.value());
    }
    checkedValues_ = std::move(moved);
}

void FindingsModel::writeCell(GridCell cell, const QString& text) {
    const qint64 key = keyOf(cell.row, cell.col);
    const QString before = table_.cell(cell.col, cell.row);
    auto checked = checkedValues_.find(key);
    const bool wasEdited = checked != checkedValues_.end();
    // The first change stores the earlier value, and writing that value back removes the mark, so
    // A to B then back to A leaves the cell unedited; an unchanged write to an unedited cell does
    // nothing.
    if (!wasEdited) {
        if (before == text) return;
        checkedValues_.insert(key, before);
    } else if (*checked == text) {
        checkedValues_.erase(checked);
    }
    table_.setCell(cell.col, cell.row, text);
    const QModelIndex at = index(cell.row, cell.col);
    if (at.isValid()) emit dataChanged(at, at);
    // editsChanged fires only when the cell's edited state flips.
    if (wasEdited != checkedValues_.contains(key)) emit editsChanged();
}

bool FindingsModel::edited(GridCell cell) const {
    return checkedValues_.contains(keyOf(cell.row, cell.col));
}

bool FindingsModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    // Only editable cells under EditRole go through edits_, when it is set; everything else keeps
    // the proxy's default handling.
    if (!edits_ || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return QIdentityProxyModel::setData(index, value, role);
    edits_->setCell({index.row(), index.column()}, value.toString());
    return true;
}

void FindingsModel::relayout() {
    layout_ = FindingsLayout(findings_, table_);
    // One dataChanged over the whole grid, limited to the two roles findings affect.
    if (rowCount() > 0 && columnCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1),
                         {Qt::BackgroundRole, Qt::ToolTipRole});
    emit findingsChanged();
}

QVariant FindingsModel::data(const QModelIndex& index, int role) const {
    if (role != Qt::BackgroundRole && role != Qt::ToolTipRole && role != Qt::FontRole)
        return QIdentityProxyModel::data(index, role);
    // Edited marks take precedence: an edited cell shows the edited colour and italics whatever
    // its findings, and its tip keeps the findings from before the edit.
    if (!checkedValues_.isEmpty()) {
        const auto checked = checkedValues_.constFind(keyOf(index.row(), index.column()));
        if (checked != checkedValues_.constEnd()) {
            if (role == Qt::BackgroundRole) return editedColour();
            if (role == Qt::FontRole) {
                QFont italic;
                italic.setItalic(true);
                return italic;
            }
            QString tip = QStringLiteral(
                              "Edited since the last check (it held \"%1\"); Check "
                              "again judges the new value.")
                              .arg(*checked);
            const QString earlier = findingsText(index);
            if (!earlier.isEmpty()) tip += QStringLiteral("\nFound before the edit:\n") + earlier;
            return tip;
        }
    }
    if (role == Qt::FontRole || findings_.empty()) return QIdentityProxyModel::data(index, role);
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
        // A row-level finding outranks a suggestion, which outranks a plain error, among the
        // findings on the cell.
        return rowLevel ? rowMarkColour() : suggested ? suggestionColour() : errorColour();
    }
    return findingsText(index);
}

QString FindingsModel::findingsText(const QModelIndex& index) const {
    QStringList lines;
    for (int i : layout_.findingsAt({index.row(), index.column()})) {
        const Finding& f = layout_.findings()[std::size_t(i)];
        QString line = f.message;
        // One line per finding at the cell, with any suggestion appended.
        if (f.hasSuggestion()) line += QStringLiteral(" (suggested: %1)").arg(f.suggestion);
        lines << line;
    }
    return lines.join(QLatin1Char('\n'));
}

QString findingsCountText(const FindingsLayout& layout, int edited) {
    const int all = int(layout.findings().size());
    // With no findings, only the edit count, or empty text when nothing was edited.
    if (all == 0) return edited > 0 ? QStringLiteral("Edited: %1 cells").arg(edited) : QString();
    // For example "Findings: 3 cells, 1 rows, 2 suggested, 1 elsewhere; 2 cells edited since".
    QString text = QStringLiteral("Findings: %1 cells, %2 rows, %3 suggested")
                       .arg(layout.fieldCount())
                       .arg(layout.rowCount())
                       .arg(layout.suggestionCount());
    if (layout.unplacedCount() > 0)
        text += QStringLiteral(", %1 elsewhere").arg(layout.unplacedCount());
    if (edited > 0) text += QStringLiteral("; %1 cells edited since").arg(edited);
    return text;
}

}  // namespace korvi
