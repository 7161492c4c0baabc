#include "core/Regional.h"

#include <cmath>

namespace korvi {

Regional Regional::system() {
    QLocale locale = QLocale::system();
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Qt's long time format names the time zone; the regional long time of the platform the
    // program was made for does not.
    time.remove(QLatin1String(" t"));
    if (time.endsWith(QLatin1Char('t'))) time.chop(1);
    const QString point = locale.decimalPoint();
    return Regional(locale.dateFormat(QLocale::ShortFormat), time.trimmed(),
                    point.isEmpty() ? QLatin1Char('.') : point.at(0), locale);
}

Regional::Regional(QString shortDateFormat, QString longTimeFormat, QChar decimalSeparator,
                   QLocale locale)
    : shortDateFormat_(std::move(shortDateFormat)),
      longTimeFormat_(std::move(longTimeFormat)),
      decimalSeparator_(decimalSeparator),
      locale_(std::move(locale)) {}

QChar Regional::dateSeparator() const {
    for (QChar c : shortDateFormat_) {
        if (!c.isLetter()) return c;
    }
    return QLatin1Char('/');
}

QString Regional::shortDate(const QDate& date) const { return date.toString(shortDateFormat_); }

QString Regional::longTime(const QTime& time) const { return time.toString(longTimeFormat_); }

QString Regional::dateTime(const QDateTime& moment) const {
    return shortDate(moment.date()) + QLatin1Char(' ') + longTime(moment.time());
}

QString Regional::numberText(double value) const {
    if (value == 0) return QStringLiteral("0");
    if (std::isfinite(value) && value == std::trunc(value) && std::fabs(value) < 1e15)
        return QString::number(static_cast<long long>(value));
    QString text = QString::number(value, 'g', 15);
    if (decimalSeparator_ != QLatin1Char('.')) text.replace(QLatin1Char('.'), decimalSeparator_);
    return text;
}

QString Regional::booleanText(bool value) const {
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<double> Regional::toFloat(QStringView text) const {
    qsizetype i = 0;
    const qsizetype n = text.size();
    QByteArray ascii;
    ascii.reserve(n);
    if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii.append(char(text[i++].unicode()));
    int digits = 0;
    while (i < n && text[i].isDigit() && text[i].unicode() < 128) {
        ascii.append(char(text[i++].unicode()));
        ++digits;
    }
    if (i < n && text[i] == decimalSeparator_) {
        ascii.append('.');
        ++i;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            ascii.append(char(text[i++].unicode()));
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        ascii.append('e');
        ++i;
        if (i < n && (text[i] == u'+' || text[i] == u'-')) ascii.append(char(text[i++].unicode()));
        int exponentDigits = 0;
        while (i < n && text[i].unicode() >= u'0' && text[i].unicode() <= u'9') {
            ascii.append(char(text[i++].unicode()));
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != n) return std::nullopt;
    bool ok = false;
    const double value = ascii.toDouble(&ok);
    if (!ok) return std::nullopt;
    return value;
}

std::optional<QDate> Regional::toDate(QStringView text, const QDate& today) const {
    // Order of day, month and year as the short date format gives them.
    QString order;
    for (QChar c : shortDateFormat_) {
        const QChar lower = c.toLower();
        if ((lower == u'd' || lower == u'm' || lower == u'y') && !order.contains(lower))
            order.append(lower);
    }
    if (order.size() != 3) order = QStringLiteral("dmy");
    const auto parts = text.split(dateSeparator());
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int values[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QStringView part = parts[p];
        if (part.isEmpty() || part.size() > 4) return std::nullopt;
        for (QChar c : part)
            if (c.unicode() < u'0' || c.unicode() > u'9') return std::nullopt;
        values[p] = part.toInt();
        lengths[p] = int(part.size());
    }
    int day = 0, month = 0, year = today.year();
    if (parts.size() == 2) {
        // Two parts: day and month in the format's order, the year of today.
        const QString dm = QString(order).remove(QLatin1Char('y'));
        day = values[dm.indexOf(QLatin1Char('d'))];
        month = values[dm.indexOf(QLatin1Char('m'))];
    } else {
        day = values[order.indexOf(QLatin1Char('d'))];
        month = values[order.indexOf(QLatin1Char('m'))];
        const int yi = int(order.indexOf(QLatin1Char('y')));
        year = values[yi];
        if (lengths[yi] <= 2) year += year < 50 ? 2000 : 1900;
    }
    const QDate date(year, month, day);
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString Regional::notAFloatMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(text);
}

QString Regional::notADateMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid date").arg(text);
}

}  // namespace korvi
