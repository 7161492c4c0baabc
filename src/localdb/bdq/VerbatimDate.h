#pragma once

#include <QString>
#include <QStringView>

namespace korvi::bdq {

// The ISO 8601 date a date written in a common non-standard form stands for, at the precision
// it was written with ("Aug. 1987" -> 1987-08), or a null string when the text is no date or
// could be more than one ("03/04/2020"). Understands day, month and a year of four digits in
// any order that leaves no doubt, month names and abbreviations in English and the
// Scandinavian, German, French, Spanish and Portuguese languages, Roman month numerals
// ("18/V/1981", "xi.1996"), ordinal suffixes and weekday names ("Friday 29th Oct. 2021"),
// an unknown day written XX ("XX DEC 1932"), year-month-day with "/" or "." ("2021/10/28"),
// year-day-month when the day is over 12 ("2021-28-10"), Chinese and Japanese dates
// ("1932年3月5日"), decades ("1980s") and ranges of two such dates whose first leaves out what
// it shares with the second ("9.ii-10.iii.2000", "1.-15.VII.1932").
QString interpretVerbatimDate(QStringView text);

}  // namespace korvi::bdq
