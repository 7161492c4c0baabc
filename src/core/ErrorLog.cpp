#include "core/ErrorLog.h"

#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "core/Error.h"
#include "core/Prompt.h"

namespace korvi {
namespace {

const QString kErrorTitle = QStringLiteral("Error");

QString logName() {
    return QString::fromUtf16(kErrorLogFileName);
}

// Follows links: a link to a missing file is no file.
bool logExists() {
    return QFileInfo(logName()).exists();
}

}  // namespace

void ResetLogFile() {
    QFile file(logName());
    const QString diagnostic = logExists() ? QStringLiteral("ResetLogFile, FileExists true")
                                           : QStringLiteral("ResetLogFile, FileExists false");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        showSystemError(QStringLiteral("File not opened"), kErrorTitle);
        showSystemError(diagnostic, kErrorTitle);
        // Closing a file that never opened is an I/O error of its own.
        throw IoError(103);
    }
    file.close();
}

void writeToLogFile(const QString& text) {
    QFile file(logName());
    const bool exists = logExists();
    const QString diagnostic = exists ? QStringLiteral("writeToLogFile, FileExists true")
                                      : QStringLiteral("writeToLogFile, FileExists false");
    const QIODevice::OpenMode mode =
        exists ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly;
    if (!file.open(mode)) {
        showSystemError(QStringLiteral("File not opened"), kErrorTitle);
        showSystemError(diagnostic, kErrorTitle);
        showSystemError(QStringLiteral("Log data: ") + text, kErrorTitle);
        // Writing to a file that is not open for output.
        throw IoError(105);
    }
    // Long texts (generated scripts) are encoded a slice at a time, so no second copy of the
    // whole text is made; the encoder carries a surrogate pair split between slices.
    constexpr qsizetype kSlice = 1 << 20;
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes;
    for (qsizetype at = 0; at < text.size() || at == 0; at += kSlice) {
        bytes = encoder.encode(QStringView(text).sliced(at, std::min(kSlice, text.size() - at)));
        if (at + kSlice >= text.size()) bytes.append("\r\n", 2);
        if (file.write(bytes) != bytes.size()) {
            file.close();
            throw IoError(101);  // disk write error
        }
    }
    file.close();
}

}  // namespace korvi
