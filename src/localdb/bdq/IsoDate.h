#pragma once

#include <QDate>
#include <QString>
#include <QStringView>
#include <optional>

namespace korvi::bdq {

// How fine a written date or time is.
enum class DatePrecision { Year, Month, Day, Hour, Minute, Second };

// One end of a written date: the calendar day it starts on, the first second it covers and the
// first second after it (seconds counted from an arbitrary fixed origin, zone offsets applied).
struct DatePoint {
    QDate firstDay;
    QDate lastDay;
    qint64 firstSecond = 0;
    qint64 endSecond = 0;  // exclusive
    DatePrecision precision = DatePrecision::Year;
};

// A date as Darwin Core's eventDate and dateIdentified hold it: one ISO 8601 date or date-time,
// or an interval "start/end" whose end may leave out the leading parts it shares with the start
// ("1880-05-08/10"). The interval runs from the start of `start` to the end of `end`.
struct DateInterval {
    DatePoint start;
    DatePoint end;
    bool isInterval = false;

    QDate firstDay() const { return start.firstDay; }
    QDate lastDay() const { return end.lastDay; }
    // Coarsest precision of the two ends.
    DatePrecision precision() const;
    // Duration in seconds, every day 86,400 seconds, leap days counted. Dates count whole
    // (1880-05-08/10 is three days); an interval ending in a time of day ends at that instant.
    qint64 durationSeconds() const;
};

// Parses an ISO 8601 date, date-time or interval as written in dwc:eventDate; leading and
// trailing blanks are ignored. Accepts years of four digits; months; days; ordinal days
// (YYYY-DDD); the basic forms YYYYMMDD and YYYYDDD; times hh, hh:mm, hh:mm:ss with an optional
// decimal fraction and zone (Z, +hh, +hhmm, +hh:mm). Refuses hour 24, out-of-range fields,
// impossible days and intervals that end before they start. Returns nothing when not valid.
std::optional<DateInterval> parseIsoDate(QStringView text);

}  // namespace korvi::bdq
