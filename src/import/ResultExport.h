#pragma once

#include <QString>
#include <vector>

#include "import/ResultLayout.h"
#include "input/workbook/SheetBlock.h"

namespace korvi {

struct Dataset;

// Records of one legacy sheet below its caption row.
inline constexpr int kExportRowsPerSheet = 65535;

// The sheets of an exported view: the captions as row 1 and one row per record, numbers as
// numbers, dates as dates, texts as texts; a view with more records than a sheet holds goes on
// in further sheets, each with the caption row.
std::vector<SheetBlock> exportSheets(const std::vector<ResultColumn>& columns, const Dataset& data);

// Writes the view to a legacy .xls workbook. Throws Error when the file cannot be written.
void exportToXls(const QString& fileName, const std::vector<ResultColumn>& columns, const Dataset& data);

}  // namespace korvi
