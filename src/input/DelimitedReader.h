#pragma once

#include <QChar>
#include <QFile>
#include <QString>
#include <QStringView>
#include <optional>

#include "core/Error.h"
#include "core/InputTable.h"
#include "core/Prompt.h"

namespace korvi {

// A delimited text file that cannot be read: its bytes are not valid in the chosen encoding, or
// it is larger than a sheet (more rows or columns than the grid holds). The text names the file
// and the first bad line (counted from 1); line() gives that number.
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

// The box that tells the user a delimited file could not be opened: "File not opened", the
// system box titled "Error". The reader returns NotOpened; the window or the command line shows it.
PromptRequest fileNotOpenedBox();

// The encodings spreadsheet programs write delimited text in. Automatic: a byte-order mark
// decides (UTF-8, UTF-16 LE or BE); without one, UTF-8 when the bytes are valid UTF-8, else
// Windows-1252 (Excel's "CSV" on a Western Windows).
enum class TextEncoding { Automatic, Utf8, Utf16, Windows1252 };

// The encoding's name as the source dialog and the command line show it: "Automatic", "UTF-8",
// "UTF-16", "Windows-1252".
QString encodingName(TextEncoding encoding);
// The encoding of a name as encodingName gives it (any case; "auto" too); nothing for others.
std::optional<TextEncoding> encodingFromName(QStringView name);

// What a load read the file as.
struct DecodedAs {
    TextEncoding encoding = TextEncoding::Utf8;
    bool byteOrderMark = false;
    bool bigEndian = false;  // UTF-16 only
    bool chosenAutomatically = false;
};
// The note that tells the user which encoding Automatic chose, such as "Read as Windows-1252
// (chosen automatically: the file is not valid UTF-8 and has no byte-order mark)".
QString decodedNote(const DecodedAs& decoded);

// A sheet's grid: a delimited file may give at most this many rows and columns, as a workbook.
inline constexpr int kDelimitedMaxRows = 1048576;
inline constexpr int kDelimitedMaxCols = 16384;

// Fills the table from a text file in the given encoding: one row per non-blank line (LF or CR LF
// line ends), fields cut at every separator with no quoting, every field trimmed. A byte-order
// mark is not part of the text. The column count is the largest field count of any non-blank
// line; lines of any length are read whole. Column widths are not changed. `decoded`, when
// given, receives what the file was read as.
// When the file cannot be opened it returns NotOpened without touching the table (and without a
// box: the caller shows fileNotOpenedBox()). Throws DelimitedFileError, leaving the table as it
// was, when the file begins as a workbook does, is not valid in the encoding or holds more than
// kDelimitedMaxRows rows or kDelimitedMaxCols fields in a line (checked before the table is
// touched), and Error when reading fails.
DelimitedResult ReadDelimitedFile(InputTable& table, const QString& fileName, QChar separator,
                                  TextEncoding encoding = TextEncoding::Automatic,
                                  DecodedAs* decoded = nullptr);

}  // namespace korvi
