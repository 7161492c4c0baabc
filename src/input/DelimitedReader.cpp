/*
 * Loads delimited text into an InputTable. ReadDelimitedFile maps or reads the whole file and
 * refuses workbooks. It picks an encoding (byte-order mark, then UTF-8 validity, then
 * Windows-1252) and validates the bytes. checkGrid then walks the raw units to bound rows and
 * fields, and only after that does fillTable decode line by line and push trimmed fields into the
 * table's sink. Every refusal is thrown before fillTable runs. The line walkers are templated over
 * bytes and UTF-16 units so both paths share one logic. Smaller helpers cut fields and name
 * encodings.
 */
#include "input/DelimitedReader.h"

#include <QDir>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/Prompt.h"
#include "core/Trim.h"
#include "input/workbook/Utf8.h"
#include "input/workbook/Workbook.h"

namespace korvi {
namespace {

// Every refusal goes through here, so the message always ends with "Nothing was loaded." and
// carries the physical line number for DelimitedFileError::line().
[[noreturn]] void refuse(const QString& fileName, qint64 line, const QString& what) {
    throw DelimitedFileError(QStringLiteral("The file \"%1\" %2. Nothing was loaded.")
                                 .arg(QDir::toNativeSeparators(fileName), what),
                             line);
}

// The next line feed in [p, end), or end.
const unsigned char* nextLineFeed(const unsigned char* p, const unsigned char* end) {
    // Searching bytes for 0x0A is sound for UTF-8 and Windows-1252: UTF-8 multibyte sequences use
    // only bytes from 0x80 up, and Windows-1252 is single-byte.
    const void* at = std::memchr(p, '\n', std::size_t(end - p));
    return at ? static_cast<const unsigned char*>(at) : end;
}
const char16_t* nextLineFeed(const char16_t* p, const char16_t* end) {
    return std::find(p, end, u'\n');
}

// How often `separator` (one or more code units) occurs in [p, end).
template <typename Unit>
qint64 countSeparators(const Unit* p, const Unit* end, std::basic_string_view<Unit> separator) {
    // An empty separator comes from separatorBytes when the encoding cannot hold the character;
    // counting none then makes each line one field.
    if (separator.empty()) return 0;
    if (separator.size() == 1) return qint64(std::count(p, end, separator.front()));
    qint64 n = 0;
    for (;;) {
        // Matches are counted without overlap: after a hit the search resumes past it, so "abab"
        // holds separator "ab" twice.
        p = std::search(p, end, separator.begin(), separator.end());
        if (p == end) return n;
        ++n;
        p += separator.size();
    }
}

// Refuses a file that gives more rows or more fields in a line than a sheet holds, before
// anything is allocated for it. Blank lines (every unit up to U+0020, the trimming rule's
// characters in each of the encodings read) give no row.
template <typename Unit>
void checkGrid(const Unit* data, const Unit* end, std::basic_string_view<Unit> separator,
               const QString& fileName) {
    qint64 line = 0, rows = 0;
    for (const Unit* p = data; p < end;) {
        ++line;
        const Unit* lineEnd = nextLineFeed(p, end);
        const bool blank = std::all_of(p, lineEnd, [](Unit u) { return u <= 0x20; });
        if (!blank) {
            // line counts blank lines too, so the reported line is the physical one, not the row
            // number.
            if (++rows > kDelimitedMaxRows)
                refuse(fileName, line,
                       QStringLiteral("has more than %L1 lines of data, more rows than a sheet "
                                      "holds (line %L2 is beyond them)")
                           .arg(kDelimitedMaxRows)
                           .arg(line));
            // Every segment counts, empty ones included, as fillTable emits them: "a;b;;c" has 3
            // separators and gives 4 fields.
            const qint64 fields = countSeparators(p, lineEnd, separator) + 1;
            if (fields > kDelimitedMaxCols)
                refuse(fileName, line,
                       QStringLiteral("has %L1 fields in line %L2, more columns than a sheet holds "
                                      "(%L3)")
                           .arg(fields)
                           .arg(line)
                           .arg(kDelimitedMaxCols));
        }
        p = lineEnd < end ? lineEnd + 1 : end;
    }
}

// Fills the table from the lines of [data, end); `decode(first, last)` gives a line's text.
template <typename Unit, typename Decode>
void fillTable(InputTable& table, const Unit* data, const Unit* end, QChar separator,
               Decode decode) {
    InputTable::LoadScope load(table);
    table.clearCells();
    table.setRowCount(1);
    CellSink& sink = table.sink();
    int row = 0;
    int columns = 0;
    const char16_t cut = separator.unicode();
    for (const Unit* p = data; p < end;) {
        const Unit* lineEnd = nextLineFeed(p, end);
        const Unit* contentEnd = lineEnd;
        // A CR is dropped only when an LF follows it; a final CR with no LF after it stays in the
        // content.
        if (lineEnd < end && contentEnd > p && contentEnd[-1] == '\r') --contentEnd;
        const QStringView line = decode(p, contentEnd);
        // p moves on before the blank check, so a skipped line still advances the walk.
        p = lineEnd < end ? lineEnd + 1 : end;
        // Blank lines neither emit a row nor advance row, so table rows stay contiguous.
        if (trimmedView(line).isEmpty()) continue;
        sink.beginRow(row);
        int field = 0;
        const char16_t* const first = line.utf16();
        const char16_t* const last = first + line.size();
        // At least one cell is emitted per line, and a trailing separator gives an empty last
        // field: "a,b," yields "a", "b" and "".
        for (const char16_t* start = first;;) {
            const char16_t* stop = std::find(start, last, cut);
            sink.cell(field++, trimmedView(QStringView(start, stop - start)));
            if (stop == last) break;
            start = stop + 1;
        }
        sink.endRow();
        columns = std::max(columns, field);
        ++row;
    }
    // Only now does the row count drop from 1 to the real count; an all-blank file ends with 0
    // rows and 0 columns.
    table.setRowCount(row);
    table.setColCount(columns);
}

// The separator as the file's bytes spell it; empty when the encoding cannot hold it.
std::string separatorBytes(QChar separator, QStringEncoder&& encoder) {
    // A separator the encoding cannot represent cannot appear in its decoded text either, so
    // returning empty (no separators counted) matches what fillTable will find.
    const QByteArray bytes = encoder.encode(QStringView(&separator, 1));
    if (encoder.hasError()) return {};
    return bytes.toStdString();
}

}  // namespace

int CountFields(QStringView line, QChar separator) noexcept {
    if (line.isEmpty()) return 0;
    // For example, "a,b" gives 2 and "," gives 2 (two empty fields).
    return int(line.count(separator)) + 1;
}

QStringView ExtractField(int index, QStringView line, QChar separator) noexcept {
    if (index < 1 || line.isEmpty()) return {};
    qsizetype start = 0;
    // Skips index - 1 separators: for index 2 in "a,b,c" start becomes 2 and the slice ends at 3,
    // giving "b"; index 4 runs out of separators and gives empty.
    for (int k = 1; k < index; ++k) {
        const qsizetype at = line.indexOf(separator, start);
        if (at < 0) return {};
        start = at + 1;
    }
    const qsizetype end = line.indexOf(separator, start);
    return line.sliced(start, (end < 0 ? line.size() : end) - start);
}

bool OpenTextFile(QFile& file, const QString& fileName) {
    // The name is set even when opening then fails, so the QFile always refers to the requested
    // name.
    if (file.isOpen()) file.close();
    file.setFileName(fileName);
    if (fileName.isEmpty() || QFileInfo(fileName).isDir()) return false;
    return file.open(QIODevice::ReadOnly);
}

QString encodingName(TextEncoding encoding) {
    switch (encoding) {
        case TextEncoding::Automatic:
            return QStringLiteral("Automatic");
        case TextEncoding::Utf8:
            return QStringLiteral("UTF-8");
        case TextEncoding::Utf16:
            return QStringLiteral("UTF-16");
        case TextEncoding::Windows1252:
            return QStringLiteral("Windows-1252");
    }
    return {};
}

std::optional<TextEncoding> encodingFromName(QStringView name) {
    for (const TextEncoding e : {TextEncoding::Automatic, TextEncoding::Utf8, TextEncoding::Utf16,
                                 TextEncoding::Windows1252})
        if (name.compare(encodingName(e), Qt::CaseInsensitive) == 0) return e;
    // "auto" is accepted besides the names encodingName gives.
    if (name.compare(u"auto", Qt::CaseInsensitive) == 0) return TextEncoding::Automatic;
    return std::nullopt;
}

QString decodedNote(const DecodedAs& decoded) {
    QString name = encodingName(decoded.encoding);
    if (decoded.encoding == TextEncoding::Utf16)
        name += decoded.bigEndian ? QStringLiteral(" BE") : QStringLiteral(" LE");
    QString note = QStringLiteral("Read as ") + name;
    // Automatic picks UTF-16 only from a mark, so an automatic UTF-16 note always takes the
    // byte-order-mark branch.
    if (!decoded.chosenAutomatically) return note;
    if (decoded.byteOrderMark)
        return note + QStringLiteral(" (chosen automatically by its byte-order mark)");
    if (decoded.encoding == TextEncoding::Utf8)
        return note + QStringLiteral(" (chosen automatically: the file is valid UTF-8)");
    return note + QStringLiteral(
                      " (chosen automatically: the file is not valid UTF-8 and has no byte-order "
                      "mark)");
}

PromptRequest fileNotOpenedBox() {
    return PromptRequest{PromptKind::SystemError,
                         QStringLiteral("Error"),
                         QStringLiteral("File not opened"),
                         {PromptButton::Ok}};
}

DelimitedResult ReadDelimitedFile(InputTable& table, const QString& fileName, QChar separator,
                                  TextEncoding encoding, DecodedAs* decodedAs) {
    QFile file;
    if (!OpenTextFile(file, fileName)) {
        return DelimitedResult::NotOpened;
    }

    // The whole file is checked before the table is touched, so a refused file leaves it as it
    // was. A mapping keeps memory at the file's size; files that cannot be mapped are read.
    const qint64 size = file.size();
    QByteArray readBytes;
    // An empty file is not mapped. A failed map also returns null, so both cases fall through to
    // readAll.
    const unsigned char* data = size > 0 ? file.map(0, size) : nullptr;
    qint64 length = data ? size : 0;
    if (data == nullptr) {
        readBytes = file.readAll();
        // readAll gives no failure result itself, so the device's error state is checked.
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Reading \"%1\" failed: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        data = reinterpret_cast<const unsigned char*>(readBytes.constData());
        length = readBytes.size();
    }
    const unsigned char* const end = data + length;
    // Read as text, a workbook would be a grid of garbage (any bytes are Windows-1252).
    if (beginsAsWorkbook(QByteArrayView(data, std::min<qint64>(length, 8))))
        refuse(fileName, 1,
               QStringLiteral("is a workbook (a zip package or an Excel file), not delimited text; "
                              "open it with \"Open xls file\""));

    // The byte-order mark, when there is one, decides under Automatic; it is never text.
    DecodedAs decoded;
    decoded.chosenAutomatically = encoding == TextEncoding::Automatic;
    const auto startsWith = [&](std::initializer_list<unsigned char> mark) {
        // Marks are compared only when the file is at least as long as the mark.
        return length >= qint64(mark.size()) && std::equal(mark.begin(), mark.end(), data);
    };
    const bool utf8Mark = startsWith({0xEF, 0xBB, 0xBF});
    const bool leMark = startsWith({0xFF, 0xFE}), beMark = startsWith({0xFE, 0xFF});
    bool checkedUtf8 = false;  // the whole file is known to be valid UTF-8
    if (encoding == TextEncoding::Automatic) {
        if (utf8Mark) {
            encoding = TextEncoding::Utf8;
        } else if (leMark || beMark) {
            encoding = TextEncoding::Utf16;
        } else {
            // The whole-file check is kept in checkedUtf8 so the UTF-8 branch below does not
            // repeat it.
            checkedUtf8 = wb::firstInvalidUtf8(data, length) < 0;
            encoding = checkedUtf8 ? TextEncoding::Utf8 : TextEncoding::Windows1252;
        }
    }
    decoded.encoding = encoding;

    if (encoding == TextEncoding::Utf16) {
        // UTF-16 chosen explicitly without a mark is read as little-endian, since only beMark
        // selects big-endian.
        decoded.byteOrderMark = leMark || beMark;
        decoded.bigEndian = beMark;
        const qint64 skip = decoded.byteOrderMark ? 2 : 0;
        // Bytes after the mark are rounded down to whole units: 7 bytes give 6. The odd byte is
        // refused below, once a line can be counted.
        const qint64 whole = (length - skip) / 2 * 2;
        // Little-endian UTF-16 is already the table's own form on a little-endian machine: the
        // file's bytes are read in place. Otherwise the decoder turns them into a text.
        const unsigned char* units = data + skip;
        const bool inPlace = !beMark && QSysInfo::ByteOrder == QSysInfo::LittleEndian &&
                             reinterpret_cast<std::uintptr_t>(units) % alignof(char16_t) == 0;
        QString text;
        if (!inPlace) {
            QStringDecoder decoder(
                beMark ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE,
                QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
            text = decoder.decode(QByteArrayView(units, whole));
            // The decoded text is all that is needed now: letting the file's bytes go keeps
            // memory at the text and the table.
            if (readBytes.isEmpty() && length > 0) file.unmap(const_cast<unsigned char*>(data));
            readBytes = QByteArray();
        }
        const char16_t* first = inPlace ? reinterpret_cast<const char16_t*>(units)
                                        : reinterpret_cast<const char16_t*>(text.utf16());
        const char16_t* last = first + (inPlace ? whole / 2 : text.size());
        if (whole != length - skip) {
            // The half unit sits at the very end, so its line is 1 plus every line feed in the
            // complete units.
            const qint64 line = 1 + std::count(first, last, u'\n');
            refuse(
                fileName, line,
                QStringLiteral("is not UTF-16 text: line %1 ends in half a character").arg(line));
        }
        checkGrid<char16_t>(first, last, std::u16string_view(&separator.unicode(), 1), fileName);
        fillTable(table, first, last, separator,
                  [](const char16_t* p, const char16_t* e) { return QStringView(p, e - p); });
    } else {
        const unsigned char* first = data;
        std::string separatorInFile;
        std::optional<QStringDecoder> decoder;
        if (encoding == TextEncoding::Utf8) {
            if (utf8Mark) {
                first += 3;
                decoded.byteOrderMark = true;
            }
            // Offsets are relative to first, past any mark. A file marked UTF-8 under Automatic
            // was not checked yet and is checked here.
            const qint64 bad = checkedUtf8 ? -1 : wb::firstInvalidUtf8(first, end - first);
            if (bad >= 0) {
                // The bad byte's line is 1 plus the line feeds before it.
                const qint64 line = 1 + qint64(std::count(first, first + bad, '\n'));
                refuse(fileName, line,
                       QStringLiteral("is not UTF-8 text: line %1 holds bytes that are not UTF-8 "
                                      "(choose the file's encoding, such as Windows-1252, or "
                                      "save it as UTF-8 and open it again)")
                           .arg(line));
            }
            // A non-ASCII separator becomes several bytes in UTF-8, which is why countSeparators
            // searches multi-unit sequences.
            separatorInFile = separatorBytes(separator, QStringEncoder(QStringEncoder::Utf8));
            // Stateless decoding treats each line on its own. Validated UTF-8 never splits a
            // sequence across a line feed, so no line needs state from the previous one.
            decoder.emplace(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless |
                                                      QStringDecoder::Flag::ConvertInitialBom);
        } else {
            separatorInFile = separatorBytes(separator, QStringEncoder("windows-1252"));
            decoder.emplace("windows-1252", QStringDecoder::Flag::Stateless |
                                                QStringDecoder::Flag::ConvertInitialBom);
            // The named codec may be missing from the Qt build or platform; an invalid decoder is
            // reported before anything is decoded.
            if (!decoder->isValid())
                throw Error(QStringLiteral("The Windows-1252 encoding is not available here."));
        }
        checkGrid<unsigned char>(first, end,
                                 std::basic_string_view<unsigned char>(
                                     reinterpret_cast<const unsigned char*>(separatorInFile.data()),
                                     separatorInFile.size()),
                                 fileName);
        // One buffer serves every line and is resized to the decoder's worst case. Each returned
        // view is valid only until the next decode, which fillTable respects by finishing a line
        // before decoding the next.
        std::vector<char16_t> text;
        fillTable(table, first, end, separator,
                  [&](const unsigned char* p, const unsigned char* e) {
                      const QByteArrayView bytes(p, e - p);
                      text.resize(std::size_t(decoder->requiredSpace(bytes.size())));
                      auto* out = reinterpret_cast<QChar*>(text.data());
                      const QChar* stop = decoder->appendToBuffer(out, bytes);
                      return QStringView(text.data(), stop - out);
                  });
    }
    // The caller's DecodedAs is written only after a successful load.
    if (decodedAs) *decodedAs = decoded;
    return DelimitedResult::Loaded;
}

}  // namespace korvi
