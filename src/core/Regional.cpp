#include "core/Regional.h"

#include <charconv>
#include <cmath>
#include <string>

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

QString Regional::shortDate(const QDate& date) const {
    return date.toString(shortDateFormat_);
}

QString Regional::longTime(const QTime& time) const {
    return time.toString(longTimeFormat_);
}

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
    // The check runs this for every cell of a number column: the ASCII form is built on the
    // stack, not in an allocated buffer.
    constexpr qsizetype kStack = 128;
    char stack[kStack];
    std::string heap;
    if (text.size() >= kStack) heap.resize(std::size_t(text.size()) + 1);
    char* const ascii = text.size() < kStack ? stack : heap.data();
    qsizetype n = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto digit = [&](qsizetype at) {
        return at < size && text[at].unicode() >= u'0' && text[at].unicode() <= u'9';
    };
    if (i < size && (text[i] == u'+' || text[i] == u'-')) {
        if (text[i] == u'-') ascii[n++] = '-';  // from_chars takes no '+'
        ++i;
    }
    int digits = 0;
    while (digit(i)) {
        ascii[n++] = char(text[i++].unicode());
        ++digits;
    }
    if (i < size && text[i] == decimalSeparator_) {
        ascii[n++] = '.';
        ++i;
        while (digit(i)) {
            ascii[n++] = char(text[i++].unicode());
            ++digits;
        }
    }
    if (digits == 0) return std::nullopt;
    if (i < size && (text[i] == u'e' || text[i] == u'E')) {
        ascii[n++] = 'e';
        ++i;
        if (i < size && (text[i] == u'+' || text[i] == u'-'))
            ascii[n++] = char(text[i++].unicode());
        int exponentDigits = 0;
        while (digit(i)) {
            ascii[n++] = char(text[i++].unicode());
            ++exponentDigits;
        }
        if (exponentDigits == 0) return std::nullopt;
    }
    if (i != size) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + n, value);
    if (error != std::errc() || end != ascii + n) return std::nullopt;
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
