#pragma once

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace korvi {

// One value of an exported cell.
struct XlsValue {
    enum class Kind { Empty, Text, Number, Date };
    Kind kind = Kind::Empty;
    QString text;
    double number = 0;
    QDateTime date;

    static XlsValue ofText(const QString& t) { return {Kind::Text, t, 0, {}}; }
    static XlsValue ofNumber(double v) { return {Kind::Number, {}, v, {}}; }
    // Written as a number with a date format (date and time when it has a time of day), so it
    // reads back as a date.
    static XlsValue ofDate(const QDateTime& d) { return {Kind::Date, {}, 0, d}; }
};

// One worksheet: a caption row (the column names) and the rows of values under it.
struct XlsSheet {
    QString name;
    QStringList caption;
    std::vector<std::vector<XlsValue>> rows;
};

// The rows one .xls worksheet holds, caption row included.
inline constexpr int kXlsMaxSheetRows = 65536;
// The columns one .xls worksheet holds.
inline constexpr int kXlsMaxSheetCols = 256;
// The longest text an .xls cell holds.
inline constexpr int kXlsMaxTextLength = 32767;

// Writes a legacy Excel 97-2003 workbook (BIFF8 in an OLE2 compound file). Throws WorkbookError
// (naming the file) when it cannot be written or a sheet does not fit the format: a bad or
// duplicate sheet name (1 to 31 characters, none of : \ / ? * [ ]), more than 65,536 rows
// or 256 columns, a text longer than 32,767 characters. Numbers that are not finite and dates
// before 1900 are written as their text.
void writeXlsWorkbook(const QString& fileName, const std::vector<XlsSheet>& sheets);

// Spreads rows over as many sheets as the row limit needs, each starting with the caption row:
// "base", "base (2)", "base (3)", ... (the base shortened so every name fits). With no rows,
// one sheet holding only the caption.
std::vector<XlsSheet> splitIntoSheets(const QString& baseName, const QStringList& caption,
                                      std::vector<std::vector<XlsValue>> rows,
                                      int maxRows = kXlsMaxSheetRows);

}  // namespace korvi
