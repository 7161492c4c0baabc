/*
 * Opens written files through another shell and, when that shell fails, tells the user the file's
 * full path instead.
 */
#include "gui/WrittenFile.h"

#include <QDir>
#include <QFileInfo>

namespace korvi {

QString writtenFilePath(const QString& parameters) {
    QString file = parameters;
    // Quotes are stripped only when they are a pair at both ends; a lone `"` is left as it is.
    if (file.size() >= 2 && file.startsWith(QLatin1Char('"')) && file.endsWith(QLatin1Char('"')))
        file = file.mid(1, file.size() - 2);
    return QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
}

QString writtenFileNotice(const QString& fullPath) {
    return QStringLiteral("No program could be started to show the file. It was written to:\n") +
           fullPath;
}

bool WrittenFileShell::open(const QString& program, const QString& parameters) {
    if (shell_.open(program, parameters)) return true;
    prompt_.show(notice(writtenFileNotice(writtenFilePath(parameters))));
    return false;
}

}  // namespace korvi
