#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <optional>
#include <utility>

#include "localdb/bdq/Bdq.h"

namespace korvi::bdq {

// How the tests read values: a plain decimal number (sign, digits, point, exponent; never a
// regional form) and an integer (optional sign and digits).
std::optional<double> plainNumber(QStringView text);
std::optional<qint64> plainInteger(QStringView text);

// A number as a proposed value: rounded to `decimals` places, without trailing zeros.
QString numberText(double value, int decimals = 6);

// Responses of an amendment.
Response notAmended(const QString& comment);
Response proposal(Status status, QList<std::pair<QString, QString>> values, const QString& comment);
Response internalPrerequisites(const QString& comment);
Response externalPrerequisites(const QString& comment);

}  // namespace korvi::bdq
