#pragma once

#include <QString>

namespace korvi {

class SheetView;
struct Environment;

// Reads worksheet `SheetNumber` of the workbook `fileName` into the view (the main window's input
// table and sheet controls) with the environment's regional settings, and shows the cells it
// could not convert through the environment's prompt. Throws WorkbookError when the workbook
// cannot be read.
void ReadExcelSheet(SheetView& view, const QString& fileName, int SheetNumber,
                    const Environment& environment);

}  // namespace korvi
