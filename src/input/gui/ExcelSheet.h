#pragma once

#include <QString>

namespace korvi {

class SheetView;

// Reads worksheet `SheetNumber` of the workbook `fileName` into the view (the main window's input
// table and sheet controls). Throws WorkbookError when the workbook cannot be read.
void ReadExcelSheet(SheetView& view, const QString& fileName, int SheetNumber);

}  // namespace korvi
