#pragma once

#include <QChar>
#include <QString>

#include "import/Findings.h"

namespace korvi {

class InputTable;

// The longest text an .xlsx cell holds (Excel's limit, enforced by the writer).
inline constexpr int kXlsxCellMaxChars = 32767;

// Writes the table as it stands (row 0 the headers, then every data row in the table's order;
// the row-number column left out, since the workbook reader adds it again) to an .xlsx workbook:
// every value as a text cell holding exactly the table's text, so it reads back unchanged; each
// placed finding as a comment on its cell (a row-level one on the row's first cell; several on
// one cell share its comment); and a second worksheet "Findings" with one row per finding: the
// row in this sheet (the import's Excel row number for a finding the table has no cell for), the
// column, the value, the message and the suggested value. The file is written beside the target
// and put in its place at the end, so a failed write leaves an existing file as it was. Throws
// Error naming the cell when a value is longer than kXlsxCellMaxChars, and Error with the
// writer's text when the file cannot be written.
void writeAnnotatedXlsx(const QString& fileName, const InputTable& table,
                        const FindingsLayout& layout, const QString& sheetName = {});

// Writes the table's values as delimited text the delimited reader reads back unchanged, every
// column included (a row-number column stays a column, which the import stages as the row
// number, so findings of the copy name the rows of the original): UTF-8 with a byte-order mark, one
// line per row ending CR LF, fields joined by `separator` with no quoting. A value that cannot
// stand in such a file unchanged (it holds the separator or a line break, or begins or ends with a
// blank or control character, which the reader trims), or a row that would be a blank line (which
// the reader skips: an empty one-column row, or an empty row when the separator is a blank or tab)
// stops the write with an Error naming its row and column; nothing is written then. Findings
// have no place in a delimited file.
void writeDelimitedCopy(const QString& fileName, const InputTable& table, QChar separator);

// Writes the annotated copy by the file name's suffix: ".csv" (and ".txt") delimited, else .xlsx.
void writeAnnotatedCopy(const QString& fileName, const InputTable& table,
                        const FindingsLayout& layout, QChar separator);
// Whether writeAnnotatedCopy writes `fileName` as delimited text.
bool isDelimitedCopyName(const QString& fileName);

}  // namespace korvi
