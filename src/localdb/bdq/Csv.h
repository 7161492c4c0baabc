#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace korvi::bdq {

// Splits comma-separated text into records of fields (RFC 4180: fields in double quotes may hold
// commas, line breaks and doubled quotes; lines end with LF or CRLF). A final line break does
// not start an empty record. Throws korvi::Error on a quote that is never closed.
QList<QStringList> parseCsv(QStringView text);

// One field as written in CSV: quoted when it holds a comma, quote or line break.
QString csvField(const QString& value);

}  // namespace korvi::bdq
