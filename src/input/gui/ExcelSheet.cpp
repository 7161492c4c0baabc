#include "input/gui/ExcelSheet.h"

#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"

namespace korvi {

void ReadExcelSheet(SheetView& view, const QString& fileName, int SheetNumber) {
    ReadExcelSheet(view, fileName, SheetNumber, &openWorkbook);
}

}  // namespace korvi
