#include "input/gui/ExcelSheet.h"

#include "core/Environment.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"

namespace korvi {

void ReadExcelSheet(SheetView& view, const QString& fileName, int SheetNumber,
                    const Environment& e) {
    // The reader returns the cells it could not convert; the window shows them, two notices each.
    const std::vector<CellError> errors =
        ReadExcelSheet(view, fileName, SheetNumber, &openWorkbook, e.regional);
    for (const QString& text : cellErrorNotices(errors)) e.prompt->show(notice(text));
}

}  // namespace korvi
