#include "input/DelimitedReader.h"

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cstring>
#include <vector>

#include "core/Prompt.h"
#include "core/Trim.h"

namespace korvi {
namespace {

// Offset of the first byte that does not start a well-formed UTF-8 sequence (overlong forms,
// surrogates and code points above U+10FFFF are ill-formed); -1 when all of it is well-formed.
qint64 firstInvalidUtf8(const unsigned char* data, qint64 size) {
    qint64 i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                i += 8;
                continue;
            }
        }
        const unsigned char b = data[i];
        if (b < 0x80) {
            ++i;
            continue;
        }
        int length = 0;
        unsigned char low = 0x80, high = 0xBF;  // allowed range of the second byte
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            if (b == 0xE0) low = 0xA0;
            if (b == 0xED) high = 0x9F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            if (b == 0xF0) low = 0x90;
            if (b == 0xF4) high = 0x8F;
        } else {
            return i;
        }
        if (i + length > size) return i;
        if (data[i + 1] < low || data[i + 1] > high) return i;
        for (int k = 2; k < length; ++k)
            if ((data[i + k] & 0xC0) != 0x80) return i;
        i += length;
    }
    return -1;
}

// Decodes well-formed UTF-8 (checked before) into UTF-16, replacing the content of `out`.
void decodeUtf8(const unsigned char* data, qint64 size, std::vector<char16_t>& out) {
    out.resize(std::size_t(size));  // never more UTF-16 units than bytes
    char16_t* o = out.data();
    qint64 i = 0;
    while (i < size) {
        // Eight ASCII bytes at a time.
        if (i + 8 <= size) {
            std::uint64_t word;
            std::memcpy(&word, data + i, 8);
            if ((word & 0x8080808080808080ULL) == 0) {
                for (int k = 0; k < 8; ++k) o[k] = data[i + k];
                o += 8;
                i += 8;
                continue;
            }
        }
        const unsigned char b = data[i];
        if (b < 0x80) {
            *o++ = b;
            ++i;
        } else if (b < 0xE0) {
            *o++ = char16_t(((b & 0x1F) << 6) | (data[i + 1] & 0x3F));
            i += 2;
        } else if (b < 0xF0) {
            *o++ =
                char16_t(((b & 0x0F) << 12) | ((data[i + 1] & 0x3F) << 6) | (data[i + 2] & 0x3F));
            i += 3;
        } else {
            const char32_t cp = (char32_t(b & 0x07) << 18) | (char32_t(data[i + 1] & 0x3F) << 12) |
                                (char32_t(data[i + 2] & 0x3F) << 6) | char32_t(data[i + 3] & 0x3F);
            *o++ = char16_t(0xD800 + ((cp - 0x10000) >> 10));
            *o++ = char16_t(0xDC00 + ((cp - 0x10000) & 0x3FF));
            i += 4;
        }
    }
    out.resize(std::size_t(o - out.data()));
}

}  // namespace

int CountFields(QStringView line, QChar separator) noexcept {
    if (line.isEmpty()) return 0;
    return int(line.count(separator)) + 1;
}

QStringView ExtractField(int index, QStringView line, QChar separator) noexcept {
    if (index < 1 || line.isEmpty()) return {};
    qsizetype start = 0;
    for (int k = 1; k < index; ++k) {
        const qsizetype at = line.indexOf(separator, start);
        if (at < 0) return {};
        start = at + 1;
    }
    const qsizetype end = line.indexOf(separator, start);
    return line.sliced(start, (end < 0 ? line.size() : end) - start);
}

bool OpenTextFile(QFile& file, const QString& fileName) {
    if (file.isOpen()) file.close();
    file.setFileName(fileName);
    if (fileName.isEmpty() || QFileInfo(fileName).isDir()) return false;
    return file.open(QIODevice::ReadOnly);
}

DelimitedResult ReadDelimitedFile(InputTable& table, const QString& fileName, QChar separator) {
    QFile file;
    if (!OpenTextFile(file, fileName)) {
        showSystemError(QStringLiteral("File not opened"), QStringLiteral("Error"));
        return DelimitedResult::NotOpened;
    }

    // The whole file is checked before the table is touched, so a refused file leaves it as it
    // was. A mapping keeps memory at the file's size; files that cannot be mapped are read.
    const qint64 size = file.size();
    QByteArray readBytes;
    const unsigned char* data = size > 0 ? file.map(0, size) : nullptr;
    qint64 length = data ? size : 0;
    if (data == nullptr) {
        readBytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw Error(QStringLiteral("Reading \"%1\" failed: %2")
                            .arg(QDir::toNativeSeparators(fileName), file.errorString()));
        data = reinterpret_cast<const unsigned char*>(readBytes.constData());
        length = readBytes.size();
    }

    const qint64 bad = firstInvalidUtf8(data, length);
    if (bad >= 0) {
        const qint64 line = 1 + qint64(std::count(data, data + bad, '\n'));
        throw DelimitedFileError(
            QStringLiteral("The file \"%1\" is not UTF-8 text: line %2 holds bytes that are not "
                           "UTF-8. Nothing was loaded; save the file as UTF-8 and open it again.")
                .arg(QDir::toNativeSeparators(fileName))
                .arg(line),
            line);
    }

    InputTable::LoadScope load(table);
    table.clearCells();
    table.setRowCount(1);
    CellSink& sink = table.sink();
    std::vector<char16_t> text;
    int row = 0;
    int columns = 0;
    const unsigned char* p = data;
    const unsigned char* const end = data + length;
    while (p < end) {
        const auto* newline =
            static_cast<const unsigned char*>(std::memchr(p, '\n', std::size_t(end - p)));
        const unsigned char* lineEnd = newline ? newline : end;
        const unsigned char* contentEnd = lineEnd;
        if (newline && contentEnd > p && contentEnd[-1] == '\r') --contentEnd;
        decodeUtf8(p, contentEnd - p, text);
        p = newline ? newline + 1 : end;

        const QStringView line(text.data(), qsizetype(text.size()));
        if (trimmedView(line).isEmpty()) continue;
        sink.beginRow(row);
        int field = 0;
        const char16_t* const first = text.data();
        const char16_t* const last = first + text.size();
        const char16_t cut = separator.unicode();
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
    table.setRowCount(row);
    table.setColCount(columns);
    return DelimitedResult::Loaded;
}

}  // namespace korvi
