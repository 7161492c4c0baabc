/*
 * Decides whether a file is a workbook and opens it with the matching reader. isWorkbookFile
 * accepts either a workbook suffix or a recognised start of the file. openWorkbook looks only at
 * the first eight bytes. It sends a compound file to the .xls reader and a zip package to the
 * OOXML or ODS reader, chosen by the entries the package holds. Every refusal is reported through
 * failFile, and the suffix only changes the wording of the final not-a-workbook message.
 */
#include "input/workbook/Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <cstdint>
#include <cstring>

#include "input/workbook/OoxmlWorkbook.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/XlsWorkbook.h"
#include "input/workbook/ZipPackage.h"

namespace korvi {

using namespace wb;

namespace {

// The name endings of the workbook formats: a file so named is a workbook or nothing.
const QStringList kWorkbookSuffixes = {
    QStringLiteral("xlsx"), QStringLiteral("xlsm"), QStringLiteral("xltx"),
    QStringLiteral("xltm"), QStringLiteral("xlsb"), QStringLiteral("xls"),
    QStringLiteral("xlt"),  QStringLiteral("ods"),  QStringLiteral("ots")};

bool hasWorkbookSuffix(const QString& fileName) {
    // The suffix is compared in lower case, so "Book.XLSX" counts.
    return kWorkbookSuffixes.contains(QFileInfo(fileName).suffix().toLower());
}

// The BOF record of Excel 2.x to 4.0 (BIFF2, BIFF3, BIFF4): id 0x0009, 0x0209 or 0x0409, a body
// of 4 to 16 bytes, then the version and the kind of stream (worksheet, chart, macro sheet or
// the globals of a 4.0 workbook).
bool isOldBiffStart(const QByteArray& head) {
    // The header needs eight bytes, because the stream kind sits at bytes 6-7.
    if (head.size() < 8) return false;
    // Reads a little-endian 16-bit value at a byte offset.
    const auto u16 = [&head](int at) {
        return unsigned(std::uint8_t(head[at])) | (unsigned(std::uint8_t(head[at + 1])) << 8);
    };
    // Bytes 0-1 are the record id, 2-3 the body size and 6-7 the stream kind. Bytes 4-5 are not
    // tested.
    const unsigned id = u16(0), size = u16(2), kind = u16(6);
    return (id == 0x0009 || id == 0x0209 || id == 0x0409) && size >= 4 && size <= 16 &&
           (kind == 0x0010 || kind == 0x0020 || kind == 0x0040 || kind == 0x0100);
}

const char kOle2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";

// An unreadable or empty file gives an empty head, which beginsAsWorkbook refuses.
QByteArray headOf(const QString& fileName) {
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.read(8);
}

}  // namespace

bool beginsAsWorkbook(QByteArrayView head) {
    // Only the first eight bytes matter. A head shorter than eight bytes can still match a zip
    // start, but never the compound-file signature or the BIFF header.
    const QByteArray start = head.first(std::min<qsizetype>(head.size(), 8)).toByteArray();
    return start.startsWith("PK\x03\x04") || start.startsWith("PK\x05\x06") ||
           (start.size() == 8 && std::memcmp(start.constData(), kOle2, 8) == 0) ||
           isOldBiffStart(start);
}

bool isWorkbookFile(const QString& fileName) {
    return hasWorkbookSuffix(fileName) || beginsAsWorkbook(headOf(fileName));
}

std::unique_ptr<Workbook> openWorkbook(const QString& fileName) {
    QFile file(fileName);
    // A missing path or a directory is refused before any open, with its own message.
    if (!QFileInfo(fileName).isFile())
        failFile(fileName, QStringLiteral("the file does not exist"));
    if (!file.open(QIODevice::ReadOnly))
        failFile(fileName,
                 QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const QByteArray head = file.read(8);
    // Only the head is read here; each reader opens the file again by its name.
    file.close();
    if (head.size() == 8 && std::memcmp(head.constData(), kOle2, 8) == 0)
        return openXlsWorkbook(fileName);
    if (isOldBiffStart(head))
        failFile(fileName, QStringLiteral("it is in an Excel 2.x-4.0 format (BIFF2, BIFF3 or "
                                          "BIFF4), which is not supported; save it as .xlsx or as "
                                          "Excel 97-2003 .xls"));
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        auto zip = std::make_unique<ZipPackage>(fileName);
        // A zip holding any of these entries is treated as OOXML. A binary workbook without
        // workbook.xml is refused. A package with only the content types also needs _rels/.rels to
        // be opened, and otherwise it falls through to the ODS test.
        if (zip->has("xl/workbook.xml") || zip->has("xl/workbook.bin") ||
            zip->has("[Content_Types].xml")) {
            if (zip->has("xl/workbook.bin") && !zip->has("xl/workbook.xml"))
                failFile(fileName, QStringLiteral("it is a binary Excel workbook (.xlsb), which is "
                                                  "not supported; save it as .xlsx"));
            if (zip->has("xl/workbook.xml") || zip->has("_rels/.rels"))
                return openOoxmlWorkbook(fileName, std::move(zip));
        }
        // An ODF package must have a mimetype entry beginning with the spreadsheet type, so
        // another ODF kind, such as a text document, falls through to the refusal.
        if (zip->has("content.xml") && zip->has("mimetype")) {
            const std::string mime = zip->read("mimetype");
            if (mime.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0)
                return openOdsWorkbook(fileName, std::move(zip));
        }
    }
    const QString what = QStringLiteral(
        "it is not a workbook (neither an Excel .xlsx, .xlsm or .xls file nor an "
        "OpenDocument .ods spreadsheet)");
    // A name that promises a workbook gets a message saying so, for example "its name ends in
    // .xlsx, but it is not a workbook ...".
    if (hasWorkbookSuffix(fileName))
        failFile(
            fileName,
            QStringLiteral("its name ends in .%1, but ").arg(QFileInfo(fileName).suffix()) + what);
    failFile(fileName, what);
}

}  // namespace korvi
