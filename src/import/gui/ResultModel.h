#pragma once

#include <QAbstractTableModel>
#include <vector>

#include "core/Regional.h"
#include "import/ResultLayout.h"
#include "import/Session.h"

namespace korvi {

// A result view's rows behind a grid with fixed columns bound by field name. A column whose
// field the view lacks stays empty. Numbers and dates are shown as `regional` writes them; the
// settings must outlive the model.
class ResultModel final : public QAbstractTableModel {
    Q_OBJECT
public:
    ResultModel(std::vector<ResultColumn> columns, const Regional& regional,
                QObject* parent = nullptr);

    void setDataset(Dataset dataset);
    const Dataset& dataset() const { return dataset_; }
    const std::vector<ResultColumn>& layout() const { return columns_; }
    // The value of a grid cell, as the view holds it (null where the field is absent).
    QVariant value(int row, int column) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    std::vector<ResultColumn> columns_;
    const Regional& regional_;
    std::vector<int> bound_;
    Dataset dataset_;
};

}  // namespace korvi
