#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <memory>

#include "core/Error.h"
#include "input/workbook/SheetBlock.h"

namespace korvi {

// A workbook that cannot be read: missing, damaged, encrypted, not a workbook, or over the
// readers' limits. The text names the file and where it broke.
class WorkbookError : public Error {
public:
    using Error::Error;
};

// The used range of a worksheet: the rectangle from its first to its last cell holding a value,
// 1-based. An empty sheet has the one-cell range A1.
struct UsedRange {
    int firstRow = 1;
    int firstCol = 1;
    int lastRow = 1;
    int lastCol = 1;
    int rowCount() const { return lastRow - firstRow + 1; }
    int colCount() const { return lastCol - firstCol + 1; }
};

// One opened workbook, whatever its format. Sheets are numbered from 1 in workbook order.
// Every method that reads may throw WorkbookError.
class Workbook {
public:
    virtual ~Workbook() = default;

    virtual int sheetCount() const = 0;
    // Throws WorkbookError when there is no sheet at that position.
    virtual QString sheetName(int sheetNumber) const = 0;
    virtual UsedRange usedRange(int sheetNumber) = 0;
    // The values of rows 1..rows and columns 1..cols of the sheet; cells outside what the sheet
    // holds are Empty.
    virtual SheetBlock readBlock(int sheetNumber, int rows, int cols) = 0;
};

// Opens a workbook, choosing the reader by the file's content (OOXML .xlsx/.xlsm, ODF .ods,
// legacy .xls), not by its name. A file that is none of them is refused as not a workbook, and
// older Excel formats (2.x to 4.0, 5.0/95) by their name.
std::unique_ptr<Workbook> openWorkbook(const QString& fileName);

// Whether the file is to be read as a workbook rather than as delimited text: its name ends in a
// workbook format's extension (.xlsx, .xlsm, .xls, .ods, ...), or it begins as a zip package, a
// compound file or an Excel 2.x-4.0 workbook does.
bool isWorkbookFile(const QString& fileName);
// Whether a file's first bytes are those of a zip package, a compound file or an Excel 2.x-4.0
// workbook.
bool beginsAsWorkbook(QByteArrayView head);

}  // namespace korvi
