#pragma once

namespace korvi {

// Reads worksheet `SheetNumber` of the workbook named by frmmain->ExcelFileName into the main
// window's input table and sheet controls. Throws WorkbookError when the workbook cannot be read.
void ReadExcelSheet(int SheetNumber);

}  // namespace korvi
