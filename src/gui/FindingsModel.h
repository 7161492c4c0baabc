#pragma once

#include <QIdentityProxyModel>
#include <vector>

#include "core/InputTable.h"
#include "import/Findings.h"

namespace korvi {

// The input table as the grid shows it: the table's own texts, with the findings of the last
// import laid over it. A cell with a field-level finding gets a background (one colour for an
// error, another where the finding suggests a value), a row-level finding marks the row's number
// cell, and the tooltip lists the cell's findings. The layout follows row moves; a new load
// drops the findings.
class FindingsModel final : public QIdentityProxyModel {
    Q_OBJECT
public:
    explicit FindingsModel(InputTable& table, QObject* parent = nullptr);

    void setFindings(std::vector<Finding> findings);
    void clearFindings();
    const FindingsLayout& layout() const { return layout_; }

    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    static QColor errorColour();
    static QColor suggestionColour();
    static QColor rowMarkColour();

signals:
    // The findings or their cells changed (a new import, a row move, a load).
    void findingsChanged();

private:
    void relayout();

    InputTable& table_;
    std::vector<Finding> findings_;
    FindingsLayout layout_;
};

// The status text of a layout's counts ("" when there are no findings): findings on cells, on
// rows, with a suggested value, and those whose row or column the table does not hold.
QString findingsCountText(const FindingsLayout& layout);

}  // namespace korvi
