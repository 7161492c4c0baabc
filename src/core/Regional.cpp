/*
 * Formats dates, times, numbers and booleans as text and reads numbers and dates back, following
 * regional settings taken from a QLocale. The constructor compiles the short date format into a
 * list of parts, which appendShortDate writes directly when every part is understood, falling back
 * to QDate's formatting otherwise. The decimal separator is shared by numberText and toFloat;
 * withDecimalMark returns a copy that uses a point or the regional separator. toDate reads day,
 * month and year in the order the short date format names them.
 */
#include "core/Regional.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>

#include "core/CellEcho.h"

namespace korvi {

Regional Regional::system() {
    return fromLocale(QLocale::system());
}

Regional Regional::fromLocale(const QLocale& locale) {
    QString time = locale.timeFormat(QLocale::LongFormat);
    // Qt's long time format names the time zone; the regional long time of the platform the
    // program was made for does not.
    time.remove(QLatin1String(" t"));
    // Removes a zone letter left at the end when no space preceded it; trimmed() below drops any
    // space left over.
    if (time.endsWith(QLatin1Char('t'))) time.chop(1);
    const QString point = locale.decimalPoint();
    // A locale with an empty decimal point falls back to '.'.
    return Regional(locale.dateFormat(QLocale::ShortFormat), time.trimmed(),
                    point.isEmpty() ? QLatin1Char('.') : point.at(0), locale);
}

Regional::Regional(QString shortDateFormat, QString longTimeFormat, QChar decimalSeparator,
                   QLocale locale)
    : shortDateFormat_(std::move(shortDateFormat)),
      longTimeFormat_(std::move(longTimeFormat)),
      decimalSeparator_(decimalSeparator),
      regionalDecimalSeparator_(decimalSeparator),
      locale_(std::move(locale)) {
    compileShortDate();
}

Regional Regional::withDecimalMark(DecimalMark mark) const {
    Regional out = *this;
    out.decimalMark_ = mark;
    // The regional separator is kept apart, so a copy switched to the point can be switched back.
    out.decimalSeparator_ = mark == DecimalMark::Point ? QChar(u'.') : regionalDecimalSeparator_;
    return out;
}

void Regional::compileShortDate() {
    dateParts_.clear();
    // directDate_ is set only after the whole format has parsed, so any early return leaves the
    // fallback in use.
    directDate_ = false;
    const QString& f = shortDateFormat_;
    for (qsizetype i = 0; i < f.size();) {
        const char16_t c = f[i].unicode();
        // "dd.MM.yyyy" compiles to Day2, '.', Month2, '.', Year4; "ddd", "y" or "yyy" end the
        // compile.
        if (c == u'd' || c == u'M' || c == u'y') {
            qsizetype n = 1;
            while (i + n < f.size() && f[i + n] == c) ++n;
            DateField field;
            if (c == u'd' && n <= 2)
                field = n == 1 ? DateField::Day : DateField::Day2;
            else if (c == u'M' && n <= 4)
                field = n == 1   ? DateField::Month
                        : n == 2 ? DateField::Month2
                        : n == 3 ? DateField::MonthShortName
                                 : DateField::MonthName;
            else if (c == u'y' && (n == 2 || n == 4))
                field = n == 2 ? DateField::Year2 : DateField::Year4;
            else
                return;  // day and month names, odd year widths
            dateParts_.push_back({field, 0});
            i += n;
            continue;
        }
        // Other letters, quotes and surrogate halves have meanings the direct writer does not
        // handle.
        if (f[i].isLetter() || c == u'\'' || f[i].isSurrogate()) return;
        dateParts_.push_back({DateField::Literal, c});
        ++i;
    }
    directDate_ = true;
}

QChar Regional::dateSeparator() const {
    for (QChar c : shortDateFormat_) {
        // The first non-letter of the format: '.' for "dd.MM.yyyy", '/' when the format has none.
        if (!c.isLetter()) return c;
    }
    return QLatin1Char('/');
}

QString Regional::shortDate(const QDate& date) const {
    return date.toString(shortDateFormat_);
}

namespace {

// Year, month and day of a Julian day number in the proleptic Gregorian calendar (H. Hinnant's
// days-to-civil algorithm).
void civilFromJulianDay(qint64 julianDay, qint64& year, int& month, int& day) {
    qint64 z = julianDay - 2440588 + 719468;  // days since 0000-03-01
    // Subtracting 146096 first makes the division round down, so days before the era start get a
    // negative era.
    const qint64 era = (z >= 0 ? z : z - 146096) / 146097;
    const qint64 doe = z - era * 146097;
    // The year of the era is counted from March, so the leap day falls last and needs no special
    // case.
    const qint64 yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const qint64 doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const qint64 mp = (5 * doy + 2) / 153;
    day = int(doy - (153 * mp + 2) / 5 + 1);
    month = int(mp < 10 ? mp + 3 : mp - 9);
    year = yoe + era * 400 + (month <= 2 ? 1 : 0);
}

void appendDigits(int value, int width, std::u16string& out) {
    char16_t digits[8];
    int n = 0;
    // Digits are gathered lowest first and written reversed; 7 with width 2 gives "07". Values are
    // never negative here.
    do {
        digits[n++] = char16_t(u'0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n < width) digits[n++] = u'0';
    while (n > 0) out.push_back(digits[--n]);
}

// The month names QDate's formatting writes (those of the C locale, whatever the system's).
constexpr const char16_t* kMonthNames[12] = {u"January",   u"February", u"March",    u"April",
                                             u"May",       u"June",     u"July",     u"August",
                                             u"September", u"October",  u"November", u"December"};

void appendQString(const QString& text, std::u16string& out) {
    out.append(reinterpret_cast<const char16_t*>(text.utf16()), std::size_t(text.size()));
}

}  // namespace

void Regional::appendShortDate(const QDate& date, std::u16string& out) const {
    // Invalid dates, formats that did not compile and years outside 1000..9999 go to QDate's
    // formatting instead.
    if (directDate_ && date.isValid()) {
        qint64 year;
        int month, day;
        civilFromJulianDay(date.toJulianDay(), year, month, day);
        // Four-digit years only: QDate writes other years with signs and paddings of its own.
        if (year >= 1000 && year <= 9999) {
            for (const DatePart& part : dateParts_) {
                switch (part.field) {
                    case DateField::Literal:
                        out.push_back(part.literal);
                        break;
                    case DateField::Day:
                        appendDigits(day, 1, out);
                        break;
                    case DateField::Day2:
                        appendDigits(day, 2, out);
                        break;
                    case DateField::Month:
                        appendDigits(month, 1, out);
                        break;
                    case DateField::Month2:
                        appendDigits(month, 2, out);
                        break;
                    case DateField::MonthShortName:
                        // The short name is the first three letters of the full one.
                        out.append(kMonthNames[month - 1], 3);
                        break;
                    case DateField::MonthName:
                        out.append(kMonthNames[month - 1]);
                        break;
                    case DateField::Year2:
                        appendDigits(int(year % 100), 2, out);
                        break;
                    case DateField::Year4:
                        appendDigits(int(year), 4, out);
                        break;
                }
            }
            return;
        }
    }
    appendQString(shortDate(date), out);
}

QString Regional::longTime(const QTime& time) const {
    return time.toString(longTimeFormat_);
}

QString Regional::dateTime(const QDateTime& moment) const {
    return shortDate(moment.date()) + QLatin1Char(' ') + longTime(moment.time());
}

QString Regional::numberText(double value) const {
    std::u16string text;
    appendNumberText(value, text);
    return QString::fromUtf16(text.data(), qsizetype(text.size()));
}

void Regional::appendNumberText(double value, std::u16string& out) const {
    // Both zeros, +0 and -0, come out as "0".
    if (value == 0) {
        out.push_back(u'0');
        return;
    }
    if (std::isfinite(value) && value == std::trunc(value)) {
        // Whole numbers never take an exponent: a catalogue number of 16 digits must stay the
        // same number. Up to 2^53 every whole number is exact; beyond, a double stands for a
        // range of whole numbers, and the shortest digits that read back as the same double,
        // padded with zeros, name it without inventing digits.
        char digits[32];
        // Up to 2^53 the value converts to long long exactly: 1234567890123456 keeps all its
        // digits.
        if (std::fabs(value) <= 9007199254740992.0) {
            const auto end =
                std::to_chars(digits, digits + sizeof digits, static_cast<long long>(value)).ptr;
            for (const char* p = digits; p < end; ++p) out.push_back(char16_t(*p));
            return;
        }
        // "d.ddde+X": shortest round-trip digits and the decimal exponent (at least 15 here).
        const auto end =
            std::to_chars(digits, digits + sizeof digits, value, std::chars_format::scientific).ptr;
        const char* e = std::find(digits, end, 'e');
        int exponent = 0;
        std::from_chars(e + (e[1] == '+' ? 2 : 1), end, exponent);
        int written = 0;
        for (const char* p = digits; p < e; ++p) {
            if (*p == '.') continue;
            out.push_back(char16_t(*p));
            if (*p != '-') ++written;
        }
        // 1e20 arrives as "1e+20": one digit written and exponent 20, so 20 zeros follow. A sign
        // is not counted as a digit.
        out.append(std::size_t(std::max(0, exponent + 1 - written)), u'0');
        return;
    }
    // Fractions, infinities and NaN take 15 significant digits, possibly with an exponent, and the
    // regional separator in place of the point.
    const QString text = QString::number(value, 'g', 15);
    const char16_t separator = decimalSeparator_.unicode();
    for (const QChar c : text) out.push_back(c == QLatin1Char('.') ? separator : c.unicode());
}

QString Regional::booleanText(bool value) const {
    // Fixed English words, independent of the locale.
    return value ? QStringLiteral("True") : QStringLiteral("False");
}

std::optional<double> Regional::toFloat(QStringView text) const {
    // The check runs this for every cell of a number column: the ASCII form is built on the
    // stack, not in an allocated buffer.
    constexpr qsizetype kStack = 128;
    char stack[kStack];
    std::string heap;
    // Each input character yields at most one ASCII character, so text.size() bytes suffice; the
    // stack buffer serves texts under 128 characters.
    if (text.size() >= kStack) heap.resize(std::size_t(text.size()) + 1);
    char* const ascii = text.size() < kStack ? stack : heap.data();
    qsizetype n = 0;
    qsizetype i = 0;
    const qsizetype size = text.size();
    const auto digit = [&](qsizetype at) {
        return at < size && text[at].unicode() >= u'0' && text[at].unicode() <= u'9';
    };
    // Accepted shape: an optional sign, optional digits, an optional separator followed by
    // optional digits, at least one digit in all, then an optional exponent whose digits are
    // required. With ',' as separator "-1,5e3" becomes "-1.5e3" and reads -1500.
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
    // Trailing characters, spaces included, reject the text.
    if (i != size) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(ascii, ascii + n, value);
    // Values too large for a double make from_chars report an error, and the text is rejected.
    if (error != std::errc() || end != ascii + n) return std::nullopt;
    return value;
}

std::optional<QDate> Regional::toDate(QStringView text, const QDate& today) const {
    // Order of day, month and year as the short date format gives them.
    QString order;
    for (QChar c : shortDateFormat_) {
        const QChar lower = c.toLower();
        // Only the first letter of each kind counts, in either case: "M/d/yyyy" gives "mdy".
        if ((lower == u'd' || lower == u'm' || lower == u'y') && !order.contains(lower))
            order.append(lower);
    }
    // A format lacking one of the three falls back to day, month, year.
    if (order.size() != 3) order = QStringLiteral("dmy");
    // Parts are split on the format's separator only; a date typed with another separator fails.
    const auto parts = text.split(dateSeparator());
    if (parts.size() < 2 || parts.size() > 3) return std::nullopt;
    int values[3] = {0, 0, 0};
    int lengths[3] = {0, 0, 0};
    for (qsizetype p = 0; p < parts.size(); ++p) {
        const QStringView part = parts[p];
        // Each part is 1 to 4 ASCII digits.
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
        // With order "mdy", "3/14" gives month 3, day 14 and today's year.
        day = values[dm.indexOf(QLatin1Char('d'))];
        month = values[dm.indexOf(QLatin1Char('m'))];
    } else {
        day = values[order.indexOf(QLatin1Char('d'))];
        month = values[order.indexOf(QLatin1Char('m'))];
        const int yi = int(order.indexOf(QLatin1Char('y')));
        year = values[yi];
        // One- or two-digit years pivot at 50: 24 becomes 2024 and 75 becomes 1975; three or four
        // digits are taken as written.
        if (lengths[yi] <= 2) year += year < 50 ? 2000 : 1900;
    }
    const QDate date(year, month, day);
    // QDate rejects impossible days such as 2/30.
    if (!date.isValid()) return std::nullopt;
    return date;
}

QString Regional::notAFloatMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid floating point value").arg(echoedCell(text));
}

QString Regional::notADateMessage(const QString& text) {
    return QStringLiteral("'%1' is not a valid date").arg(echoedCell(text));
}

}  // namespace korvi
