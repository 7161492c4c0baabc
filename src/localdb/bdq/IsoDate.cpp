/*
 * Parses ISO 8601 dates, date-times and intervals into calendar days and second ranges.
 * parseIsoDate trims the text, splits it on a single slash and calls parsePoint for each end.
 * parsePoint splits a point at 'T'. It reads the date with parseFullDate, or for an interval end
 * with parseAbbreviatedDate using the start's fields, and reads the time with parseTime. makePoint
 * then checks the raw numbers against the calendar and turns them into seconds counted from Julian
 * day 0, with the zone offset subtracted.
 */
#include "localdb/bdq/IsoDate.h"

#include <algorithm>

#include "core/Trim.h"

namespace korvi::bdq {
namespace {

constexpr qint64 kDay = 86400;

bool allDigits(QStringView s) {
    return !s.isEmpty() &&
           std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Has no digit or overflow checks. Every caller passes at most four characters that allDigits has
// already accepted.
int number(QStringView s) {
    int v = 0;
    for (QChar c : s) v = v * 10 + (c.unicode() - u'0');
    return v;
}

// Raw numbers only: ranges and calendar validity are checked later, in makePoint.
struct Fields {
    int year = 0;
    int month = 0;    // 0: not written
    int day = 0;      // 0: not written
    int ordinal = 0;  // day of year, 0: not written
};

// The date part of a full point: YYYY, YYYY-MM, YYYY-MM-DD, YYYYMMDD, YYYY-DDD, YYYYDDD.
std::optional<Fields> parseFullDate(QStringView s) {
    Fields f;
    if (s.size() < 4 || !allDigits(s.left(4))) return std::nullopt;
    f.year = number(s.left(4));
    QStringView rest = s.mid(4);
    if (rest.isEmpty()) return f;
    // "-MM" and "-DDD" differ only in length: 2020-123 is ordinal day 123, which is 2 May in the
    // leap year 2020.
    if (rest.size() == 3 && rest[0] == u'-' && allDigits(rest.mid(1))) {  // YYYY-MM
        f.month = number(rest.mid(1));
        return f;
    }
    if (rest.size() == 4 && rest[0] == u'-' && allDigits(rest.mid(1))) {  // YYYY-DDD
        f.ordinal = number(rest.mid(1));
        return f;
    }
    if (rest.size() == 6 && rest[0] == u'-' && rest[3] == u'-' && allDigits(rest.mid(1, 2)) &&
        allDigits(rest.mid(4))) {  // YYYY-MM-DD
        f.month = number(rest.mid(1, 2));
        f.day = number(rest.mid(4));
        return f;
    }
    // The basic form: "20200315" leaves rest "0315", giving month 3 and day 15.
    if (rest.size() == 4 && allDigits(rest)) {  // YYYYMMDD
        f.month = number(rest.left(2));
        f.day = number(rest.mid(2));
        return f;
    }
    if (rest.size() == 3 && allDigits(rest)) {  // YYYYDDD
        f.ordinal = number(rest);
        return f;
    }
    return std::nullopt;
}

// The date part of an abbreviated interval end, completed from the start's fields:
// DD or MM-DD after a day, MM after a month.
std::optional<Fields> parseAbbreviatedDate(QStringView s, const Fields& start) {
    // Starts from the start's fields, so omitted leading parts are inherited: after 1880-05-08,
    // "10" gives 1880-05-10 and "06-02" gives 1880-06-02.
    Fields f = start;
    if (start.day != 0 && s.size() == 2 && allDigits(s)) {
        f.day = number(s);
        return f;
    }
    if (start.day != 0 && s.size() == 5 && s[2] == u'-' && allDigits(s.left(2)) &&
        allDigits(s.mid(3))) {
        f.month = number(s.left(2));
        f.day = number(s.mid(3));
        return f;
    }
    // After a month-precision start, two digits replace the month: 1880-05/07 ends in July. Starts
    // of year or ordinal precision accept no abbreviation.
    if (start.month != 0 && start.day == 0 && s.size() == 2 && allDigits(s)) {
        f.month = number(s);
        return f;
    }
    return std::nullopt;
}

struct TimeFields {
    bool present = false;
    // A minute or second of -1 means that part was not written, and it sets the precision.
    int hour = 0, minute = -1, second = -1;
    int offsetSeconds = 0;
};

// hh[[:]mm[[:]ss[(.|,)f+]]][Z|(+|-)hh[[:]mm]]
std::optional<TimeFields> parseTime(QStringView s) {
    TimeFields t;
    t.present = true;
    qsizetype i = 0;
    auto twoDigits = [&](qsizetype at) { return at + 2 <= s.size() && allDigits(s.mid(at, 2)); };
    if (!twoDigits(0)) return std::nullopt;
    t.hour = number(s.mid(0, 2));
    i = 2;
    // Each later part may be preceded by a colon, so "1230" and "12:30" both parse.
    auto part = [&](int& out) {
        qsizetype at = i;
        if (at < s.size() && s[at] == u':') ++at;
        if (!twoDigits(at)) return false;
        out = number(s.mid(at, 2));
        i = at + 2;
        return true;
    };
    // A fraction is allowed only after seconds. Its digits are skipped, not stored, so 10:20:30.5
    // has second precision.
    if (part(t.minute) && part(t.second)) {
        if (i < s.size() && (s[i] == u'.' || s[i] == u',')) {
            qsizetype at = i + 1;
            while (at < s.size() && s[at].isDigit()) ++at;
            if (at == i + 1) return std::nullopt;
            i = at;
        }
    }
    if (i < s.size()) {
        if (s[i] == u'Z' && i + 1 == s.size()) {
            i = s.size();
        } else if (s[i] == u'+' || s[i] == u'-') {
            const int sign = s[i] == u'-' ? -1 : 1;
            QStringView zone = s.mid(i + 1);
            int zh = 0, zm = 0;
            if (zone.size() == 2 && allDigits(zone)) {
                zh = number(zone);
            } else if (zone.size() == 4 && allDigits(zone)) {
                zh = number(zone.left(2));
                zm = number(zone.mid(2));
            } else if (zone.size() == 5 && zone[2] == u':' && allDigits(zone.left(2)) &&
                       allDigits(zone.mid(3))) {
                zh = number(zone.left(2));
                zm = number(zone.mid(3));
            } else {
                return std::nullopt;
            }
            // Offsets are limited to 14 hours. +05:30 gives 19800 seconds.
            if (zh > 14 || zm > 59) return std::nullopt;
            t.offsetSeconds = sign * (zh * 3600 + zm * 60);
            i = s.size();
        } else {
            return std::nullopt;
        }
    }
    // Hour 24 and minute or second 60 are refused here, after any zone is read.
    if (t.hour > 23 || t.minute > 59 || t.second > 59) return std::nullopt;
    return t;
}

std::optional<DatePoint> makePoint(const Fields& f, const TimeFields& t) {
    DatePoint p;
    if (f.ordinal != 0) {
        const QDate jan1(f.year, 1, 1);
        // Ordinal 366 is valid only in leap years, so 2020-366 is accepted and 2019-366 is
        // refused.
        if (!jan1.isValid() || f.ordinal < 1 || f.ordinal > jan1.daysInYear()) return std::nullopt;
        p.firstDay = jan1.addDays(f.ordinal - 1);
        p.lastDay = p.firstDay;
        p.precision = DatePrecision::Day;
    } else if (f.day != 0) {
        p.firstDay = QDate(f.year, f.month, f.day);
        if (!p.firstDay.isValid()) return std::nullopt;
        p.lastDay = p.firstDay;
        p.precision = DatePrecision::Day;
    } else if (f.month != 0) {
        if (f.month < 1 || f.month > 12) return std::nullopt;
        p.firstDay = QDate(f.year, f.month, 1);
        if (!p.firstDay.isValid()) return std::nullopt;
        p.lastDay = QDate(f.year, f.month, p.firstDay.daysInMonth());
        p.precision = DatePrecision::Month;
    } else {
        p.firstDay = QDate(f.year, 1, 1);
        if (!p.firstDay.isValid()) return std::nullopt;
        p.lastDay = QDate(f.year, 12, 31);
        p.precision = DatePrecision::Year;
    }
    // Seconds run from Julian day 0, each day 86400 long. endSecond is the first second after
    // lastDay.
    p.firstSecond = p.firstDay.toJulianDay() * kDay;
    p.endSecond = (p.lastDay.toJulianDay() + 1) * kDay;
    if (t.present) {
        if (p.precision != DatePrecision::Day) return std::nullopt;  // a time needs a whole day
        qint64 span = 3600;
        qint64 sod = qint64(t.hour) * 3600;
        p.precision = DatePrecision::Hour;
        if (t.minute >= 0) {
            sod += t.minute * 60;
            span = 60;
            p.precision = DatePrecision::Minute;
        }
        if (t.second >= 0) {
            sod += t.second;
            span = 1;
            p.precision = DatePrecision::Second;
        }
        // Subtracting the offset puts every zone on one scale: T10:00+02 starts 28800 seconds into
        // the day. firstDay still names the written local date.
        p.firstSecond += sod - t.offsetSeconds;
        p.endSecond = p.firstSecond + span;
    }
    return p;
}

std::optional<DatePoint> parsePoint(QStringView s, const Fields* abbreviateFrom,
                                    Fields* fieldsOut) {
    const qsizetype tpos = s.indexOf(u'T');
    QStringView datePart = tpos < 0 ? s : s.left(tpos);
    std::optional<Fields> f;
    // A full date needs four leading digits and a length of 4 or at least 7, so short ends such as
    // "10" or "06-02" go to abbreviation. Abbreviation is tried only when a start is given.
    if (datePart.size() >= 4 && allDigits(datePart.left(4)) &&
        (datePart.size() == 4 || datePart.size() >= 7)) {
        f = parseFullDate(datePart);
    } else if (abbreviateFrom) {
        f = parseAbbreviatedDate(datePart, *abbreviateFrom);
    }
    if (!f) return std::nullopt;
    TimeFields t;
    if (tpos >= 0) {
        auto parsed = parseTime(s.mid(tpos + 1));
        if (!parsed) return std::nullopt;
        t = *parsed;
    }
    if (fieldsOut) *fieldsOut = *f;
    return makePoint(*f, t);
}

}  // namespace

DatePrecision DateInterval::precision() const {
    // The enum runs from Year to Second, so the minimum is the coarser end.
    return std::min(start.precision, end.precision);
}

qint64 DateInterval::durationSeconds() const {
    const bool endsAtInstant = isInterval && end.precision > DatePrecision::Day;
    // 1880-05-08/10 runs from the start of the 8th to the end of the 10th: 259200 seconds. A
    // single point with seconds lasts 1 second.
    return (endsAtInstant ? end.firstSecond : end.endSecond) - start.firstSecond;
}

std::optional<DateInterval> parseIsoDate(QStringView text) {
    const QStringView s = trimmedView(text);
    if (s.isEmpty()) return std::nullopt;
    const qsizetype slash = s.indexOf(u'/');
    DateInterval result;
    Fields startFields;
    if (slash < 0) {
        auto p = parsePoint(s, nullptr, &startFields);
        if (!p) return std::nullopt;
        result.start = *p;
        result.end = *p;
        return result;
    }
    // A second slash makes the text invalid.
    if (s.indexOf(u'/', slash + 1) >= 0) return std::nullopt;
    auto a = parsePoint(s.left(slash), nullptr, &startFields);
    if (!a) return std::nullopt;
    auto b = parsePoint(s.mid(slash + 1), &startFields, nullptr);
    if (!b) return std::nullopt;
    // An end finishing no later than the start begins is refused. For example, 2020-05-10/09 ends
    // exactly where the 10th starts. An end on the start's own day is allowed.
    if (b->endSecond <= a->firstSecond || b->lastDay < a->firstDay) return std::nullopt;
    result.start = *a;
    result.end = *b;
    result.isInterval = true;
    return result;
}

}  // namespace korvi::bdq
