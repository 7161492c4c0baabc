#pragma once

#include <QDateTime>
#include <QString>
#include <vector>

namespace korvi {

class Regional;
struct Dataset;

// One fixed column of a result grid: the dataset field it shows and its caption.
struct ResultColumn {
    QString field;
    QString caption;
};

std::vector<ResultColumn> darwinCoreColumns();     // "Validated data"
std::vector<ResultColumn> partialErrorColumns();   // "Partial error"
std::vector<ResultColumn> completeErrorColumns();  // "Complete error"

// The dataset column of each grid column (case-insensitive field name), -1 where the dataset has
// no such field.
std::vector<int> boundColumns(const Dataset& dataset, const std::vector<ResultColumn>& columns);

// The name of an export file: the stem, "_", the regional date and time and ".xls", with every
// character that cannot stand in a file name (":" always; "/" and, on Windows, \ * ? " < > |)
// made ".". No directory part: the file is written in the current directory.
QString exportFileName(const QString& stem, const QDateTime& now, const Regional& regional);

}  // namespace korvi
