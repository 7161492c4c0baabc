#include "input/workbook/Workbook.h"

#include <QFile>
#include <QFileInfo>
#include <cstring>

#include "input/workbook/OoxmlWorkbook.h"
#include "input/workbook/ReaderLimits.h"
#include "input/workbook/XlsWorkbook.h"
#include "input/workbook/ZipPackage.h"

namespace korvi {

using namespace wb;

std::unique_ptr<Workbook> openWorkbook(const QString& fileName) {
    QFile file(fileName);
    if (!QFileInfo(fileName).isFile())
        failFile(fileName, QStringLiteral("the file does not exist"));
    if (!file.open(QIODevice::ReadOnly))
        failFile(fileName,
                 QStringLiteral("the file cannot be opened (%1)").arg(file.errorString()));
    const QByteArray head = file.read(8);
    file.close();
    static const char ole2[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
    if (head.size() == 8 && std::memcmp(head.constData(), ole2, 8) == 0)
        return openXlsWorkbook(fileName);
    if (head.startsWith("PK\x03\x04") || head.startsWith("PK\x05\x06")) {
        auto zip = std::make_unique<ZipPackage>(fileName);
        if (zip->has("xl/workbook.xml") || zip->has("xl/workbook.bin") ||
            zip->has("[Content_Types].xml")) {
            if (zip->has("xl/workbook.bin") && !zip->has("xl/workbook.xml"))
                failFile(fileName, QStringLiteral("it is a binary Excel workbook (.xlsb), which is "
                                                  "not supported; save it as .xlsx"));
            if (zip->has("xl/workbook.xml") || zip->has("_rels/.rels"))
                return openOoxmlWorkbook(fileName, std::move(zip));
        }
        if (zip->has("content.xml") && zip->has("mimetype")) {
            const std::string mime = zip->read("mimetype");
            if (mime.rfind("application/vnd.oasis.opendocument.spreadsheet", 0) == 0)
                return openOdsWorkbook(fileName, std::move(zip));
        }
    }
    failFile(fileName, QStringLiteral("it is not a workbook (neither an Excel .xlsx, .xlsm or .xls "
                                      "file nor an OpenDocument .ods spreadsheet)"));
}

}  // namespace korvi
