#pragma once

#include <QHash>
#include <QIdentityProxyModel>
#include <vector>

#include "core/InputTable.h"
#include "import/Findings.h"

namespace korvi {

class GridEdits;

// The input table as the grid shows it: the table's own texts, with the findings of the last
// import laid over it. A cell with a field-level finding gets a background (one colour for an
// error, another where the finding suggests a value), a row-level finding marks the row's number
// cell, and the tooltip lists the cell's findings. The layout follows row moves; a new load
// drops the findings.
//
// A cell the user changed since the findings were made is marked as edited instead: its tint is
// gone (what the findings judged is no longer there), it shows in italics on a pale green, and its
// tooltip says so and gives the value the check saw. Changing it back to that value, or undoing,
// brings the tint back; a new check or a new load ends every mark.
class FindingsModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit FindingsModel(InputTable& table, QObject* parent = nullptr);

    void setFindings(std::vector<Finding> findings);
    void clearFindings();
    const FindingsLayout& layout() const { return layout_; }

    // Edits go through `edits` (the undo stack) when set; without it the table takes them as is.
    void setEdits(GridEdits* edits) { edits_ = edits; }
    // Writes a cell's text and keeps the edited mark: set while the text differs from what the
    // findings were made on. The undo commands write through here.
    void writeCell(GridCell cell, const QString& text);
    bool edited(GridCell cell) const;
    int editedCount() const { return int(checkedValues_.size()); }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    static QColor errorColour();
    static QColor suggestionColour();
    static QColor rowMarkColour();
    static QColor editedColour();

signals:
    // The findings or their cells changed (a new import, a row move, a load).
    void findingsChanged();
    // A cell became edited or stopped being so.
    void editsChanged();

private:
    void relayout();
    // The tooltip lines of a cell's findings.
    QString findingsText(const QModelIndex& index) const;
    void clearEdits();
    void moveEdits(int from, int to);

    InputTable& table_;
    GridEdits* edits_ = nullptr;
    // The cells edited since the findings were made, with the text they held then.
    QHash<qint64, QString> checkedValues_;
    std::vector<Finding> findings_;
    FindingsLayout layout_;
};

// The status text of a layout's counts ("" when there are no findings and no edits): findings on
// cells, on rows, with a suggested value, and those whose row or column the table does not hold;
// then the cells edited since the findings were made.
QString findingsCountText(const FindingsLayout& layout, int edited = 0);

}  // namespace korvi
