#pragma once

#include <QChar>
#include <QFile>
#include <QString>
#include <QStringView>

#include "core/Error.h"
#include "core/InputTable.h"

namespace korvi {

// A delimited text file that cannot be read as text: its bytes are not valid UTF-8. The text
// names the file and the first bad line (counted from 1); line() gives that number.
class DelimitedFileError : public Error {
public:
    DelimitedFileError(const QString& text, qint64 line) : Error(text), line_(line) {}
    qint64 line() const noexcept { return line_; }

private:
    qint64 line_;
};

// 0 for an empty line, else 1 + the number of separator characters in the line.
int CountFields(QStringView line, QChar separator) noexcept;

// Field number `index` (counted from 1), untrimmed: the text between separator index - 1 and
// separator index, the start and end of the line counting as separators. Empty when the line has
// fewer fields.
QStringView ExtractField(int index, QStringView line, QChar separator) noexcept;

// Opens the file for reading. False when it cannot be opened (missing, a folder, no right to
// read).
bool OpenTextFile(QFile& file, const QString& fileName);

enum class DelimitedResult { Loaded, NotOpened };

// Fills the table from a UTF-8 text file: one row per non-blank line (LF or CR LF line ends),
// fields cut at every separator with no quoting, every field trimmed, a byte-order mark kept as
// U+FEFF. The column count is the largest field count of any non-blank line; lines of any length
// and field count are read whole. Column widths are not changed.
// When the file cannot be opened it shows "File not opened" (title "Error") and returns NotOpened
// without touching the table. Throws DelimitedFileError, leaving the table as it was, when the
// file is not valid UTF-8, and Error when reading fails.
DelimitedResult ReadDelimitedFile(InputTable& table, const QString& fileName, QChar separator);

}  // namespace korvi
