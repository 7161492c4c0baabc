#pragma once

#include <memory>

#include "input/workbook/Workbook.h"

namespace korvi::wb {

// Opens a legacy .xls file (an OLE2 compound file holding a BIFF8 Workbook stream).
std::unique_ptr<Workbook> openXlsWorkbook(const QString& fileName);

}  // namespace korvi::wb
