/*
 * Helpers shared by the workbook readers: they throw WorkbookError messages that show the file
 * name with native separators, encode a file name for the C libraries, name cells in A1 style and
 * turn a calendar date and time into a day serial.
 */
#include "input/workbook/ReaderLimits.h"

#include <QDate>
#include <QDir>
#include <QFile>

namespace korvi::wb {

void fail(const QString& fileName, const QString& where, const QString& what) {
    throw WorkbookError(QStringLiteral("The workbook \"%1\" cannot be read: %2 (%3).")
                            .arg(QDir::toNativeSeparators(fileName), what, where));
}

void failFile(const QString& fileName, const QString& what) {
    throw WorkbookError(QStringLiteral("The workbook \"%1\" cannot be read: %2.")
                            .arg(QDir::toNativeSeparators(fileName), what));
}

QByteArray libraryPath(const QString& fileName) {
#ifdef Q_OS_WIN
    return fileName.toUtf8();
#else
    return QFile::encodeName(fileName);
#endif
}

QString cellName(int row, int col) {
    QString letters;
    // Bijective base 26 with no zero digit, built from the last letter back: column 28 gives (27 %
    // 26) = 1, 'B', then c = 27 / 26 = 1 gives 'A', so "AB"; column 26 gives 'Z' alone.
    for (int c = col; c > 0; c = (c - 1) / 26) letters.prepend(QChar(u'A' + (c - 1) % 26));
    return letters + QString::number(row);
}

double serialFromDateTime(int year, int month, int day, int hour, int minute, double second) {
    // Day 0 is 1899-12-30, so 1900-01-01 at 12:00 gives 2 days plus 43200 / 86400 = 2.5.
    const qint64 days = QDate(1899, 12, 30).daysTo(QDate(year, month, day));
    return double(days) + (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

}  // namespace korvi::wb
