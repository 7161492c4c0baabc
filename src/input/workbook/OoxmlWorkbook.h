#pragma once

#include <memory>

#include "input/workbook/Workbook.h"

namespace korvi::wb {

class ZipPackage;

// Opens an OOXML (.xlsx/.xlsm) package already known to be one.
std::unique_ptr<Workbook> openOoxmlWorkbook(const QString& fileName,
                                            std::unique_ptr<ZipPackage> package);
// Opens an ODF spreadsheet (.ods) package already known to be one.
std::unique_ptr<Workbook> openOdsWorkbook(const QString& fileName,
                                          std::unique_ptr<ZipPackage> package);

}  // namespace korvi::wb
