#pragma once

#include <QString>
#include <QStringList>
#include <vector>

#include "import/ResultLayout.h"
#include "input/biff/XlsWriter.h"

namespace korvi {

struct Dataset;

// The caption row of an exported view: each column's caption, or its field name.
QStringList exportCaptions(const std::vector<ResultColumn>& columns);

// One row per record of the view in the grid's column order: numbers as numbers, dates as dates,
// texts as texts, NULL as an empty cell.
std::vector<std::vector<XlsValue>> exportRows(const std::vector<ResultColumn>& columns,
                                              const Dataset& data);

// Writes the view to a legacy .xls workbook: the captions as row 1 and one row per record; a
// view with more records than a sheet holds goes on in further sheets, each with the caption
// row. Throws Error when the file cannot be written.
void exportToXls(const QString& fileName, const QString& sheetName,
                 const std::vector<ResultColumn>& columns, const Dataset& data);
// The same, the sheets named after the file name's stem (the text before its first "_").
void exportToXls(const QString& fileName, const std::vector<ResultColumn>& columns,
                 const Dataset& data);

}  // namespace korvi
