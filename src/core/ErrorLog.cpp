#include "core/ErrorLog.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringEncoder>

#include "core/Error.h"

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

// Which file failed and why, for the I/O error's text: the bare name alone does not say in
// which folder the log was looked for.
QString failure(const QString& what, const QFile& file) {
    return QStringLiteral("cannot %1 the error log %2 (%3)")
        .arg(what, QDir::toNativeSeparators(QFileInfo(logName()).absoluteFilePath()),
             file.errorString());
}

// Ends a write: the data must have reached the file, so the close's own errors count too.
bool closedCleanly(QFile& file) {
    file.close();
    return file.error() == QFileDevice::NoError;
}

}  // namespace

void ResetLogFile(Prompt& prompt) {
    QFile file(logName());
    const QString diagnostic = logExists() ? QStringLiteral("ResetLogFile, FileExists true")
                                           : QStringLiteral("ResetLogFile, FileExists false");
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        showSystemError(prompt, QStringLiteral("File not opened"), kErrorTitle);
        showSystemError(prompt, diagnostic, kErrorTitle);
        // Closing a file that never opened is an I/O error of its own.
        throw IoError(103, failure(QStringLiteral("open"), file));
    }
    if (!closedCleanly(file)) {
        showSystemError(prompt, QStringLiteral("File not written"), kErrorTitle);
        showSystemError(prompt, diagnostic, kErrorTitle);
        throw IoError(101, failure(QStringLiteral("write"), file));  // disk write error
    }
}

void writeToLogFile(Prompt& prompt, const QString& text) {
    QFile file(logName());
    const bool exists = logExists();
    const QString diagnostic = exists ? QStringLiteral("writeToLogFile, FileExists true")
                                      : QStringLiteral("writeToLogFile, FileExists false");
    // Unbuffered: a write that does not reach the file (a full disk) fails at once, not in a
    // close that cannot report it.
    const QIODevice::OpenMode mode =
        QIODevice::Unbuffered |
        (exists ? (QIODevice::WriteOnly | QIODevice::Append) : QIODevice::WriteOnly);
    if (!file.open(mode)) {
        showSystemError(prompt, QStringLiteral("File not opened"), kErrorTitle);
        showSystemError(prompt, diagnostic, kErrorTitle);
        showSystemError(prompt, QStringLiteral("Log data: ") + text, kErrorTitle);
        // Writing to a file that is not open for output.
        throw IoError(105, failure(QStringLiteral("open"), file));
    }
    // Long texts (generated scripts) are encoded a slice at a time, so no second copy of the
    // whole text is made; the encoder carries a surrogate pair split between slices.
    constexpr qsizetype kSlice = 1 << 20;
    QStringEncoder encoder(QStringEncoder::Utf8);
    QByteArray bytes;
    bool written = true;
    for (qsizetype at = 0; written && (at < text.size() || at == 0); at += kSlice) {
        bytes = encoder.encode(QStringView(text).sliced(at, std::min(kSlice, text.size() - at)));
        if (at + kSlice >= text.size()) bytes.append("\r\n", 2);
        written = file.write(bytes) == bytes.size();
    }
    QString why;
    if (!written) why = failure(QStringLiteral("write"), file);
    if (!closedCleanly(file) && written) why = failure(QStringLiteral("write"), file);
    if (!why.isEmpty()) {
        showSystemError(prompt, QStringLiteral("File not written"), kErrorTitle);
        showSystemError(prompt, diagnostic, kErrorTitle);
        showSystemError(prompt, QStringLiteral("Log data: ") + text, kErrorTitle);
        throw IoError(101, why);  // disk write error
    }
}

}  // namespace korvi
