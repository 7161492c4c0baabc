#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "core/InputTable.h"
#include "core/Regional.h"
#include "input/workbook/SheetBlock.h"
#include "input/workbook/Workbook.h"

namespace korvi {

// The main window's sheet controls as the sheet reader sees them. The desktop build wraps the
// real window; tests record what the reader does.
class SheetView {
public:
    virtual ~SheetView() = default;
    virtual InputTable& table() = 0;
    // Lets pending window messages run (the wait panel paints).
    virtual void processEvents() = 0;
    // ToolButtonPrior and ToolButtonNext.
    virtual void enablePriorNext() = 0;
    // LabelMaxSheetCount.
    virtual void setMaxSheetCount(const QString& text) = 0;
    // The sheet-name box: whether its list is empty, filling the list, setting its text.
    virtual bool sheetNamesEmpty() const = 0;
    virtual void setSheetNames(const QStringList& names) = 0;
    virtual void setSheetNameText(const QString& name) = 0;
    // Status bar panel 6.
    virtual void setRowTotals(const QString& text) = 0;
    // The main window's check box "Hide empty data columns ".
    virtual bool hideEmptyColumns() const = 0;
    // The width in pixels of a text drawn in the table's font.
    virtual int textWidth(QStringView text) const = 0;
    // An upper bound of the width of any one character in the table's font.
    virtual int maxCharWidth() const = 0;
    virtual void showTable() = 0;
};

// Status panel 6's text for a loaded sheet of `rows` rows, the header row included.
QString rowTotalsText(int rows);

using WorkbookOpener = std::function<std::unique_ptr<Workbook>(const QString& fileName)>;

// A cell value that has no text (an error value such as #DIV/0!).
class CellConversionError : public Error {
public:
    using Error::Error;
};

// The text of one value of the block: empty for Empty, the text for Text, whole numbers as their
// digits, other numbers in their shortest form with up to 15 significant digits and the regional
// decimal separator, dates as the regional short date (a blank and the long time after it when
// the value has a time of day), truth values as the locale's text. Throws CellConversionError
// for an error value.
QString cellText(const SheetBlock& block, int row, int col, const Regional& regional);

// A cell whose error value has no text: where it is (from 1) and the conversion's message.
struct CellError {
    int column;
    int row;
    QString message;
};

// The notices the user is given for the cell errors of a read, two per cell in the order of
// the list: the conversion's message, then where the cell is.
QStringList cellErrorNotices(const std::vector<CellError>& errors);

// Reads worksheet `sheetNumber` (from 1) of the workbook into the view's table: the row totals
// into panel 6, the sheet names (when the list is empty), the sheet count, the sheet name; then
// rows 1 to the used range's last row and columns 1 to its last column, with the row-number
// column "Excel_row_ID" first, empty columns left out when the view's check box is ticked, and
// each column as wide as its widest text + 5. A sheet whose used range is the one cell A1 is read
// cell by cell, without a row-number column. Numbers and dates are written as `regional` writes
// them. Error values leave their cell empty and are returned, column by column (the caller gives
// the user their notices). Throws WorkbookError when the workbook cannot be read; the table then
// keeps what was written before and is not shown.
std::vector<CellError> ReadExcelSheet(SheetView& view, const QString& fileName, int sheetNumber,
                                      const WorkbookOpener& open, const Regional& regional);

// The four navigation commands of the main window.
enum class SheetStep { Next, Prior, Reread, Pick };

// Which sheet a navigation command reads, or nothing when it stops without reading. `boxText` is
// the sheet-number box, `countText` the sheet-count label, `pickedIndex` the sheet-name box's
// selected entry (from 0, -1 for none). Texts that hold no decimal number stop the command.
std::optional<int> sheetToRead(SheetStep step, const QString& boxText, const QString& countText,
                               int pickedIndex);

}  // namespace korvi
