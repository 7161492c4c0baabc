/*
 * Checks parseIsoDate against three tables of ISO 8601 text: forms it accepts, with the first and
 * last calendar day each covers and the precision it carries; forms it must refuse with an empty
 * optional; and forms whose durationSeconds is pinned to an exact count. Each row runs under
 * SCOPED_TRACE with its input, so a failure names the text that caused it.
 */
#include <gtest/gtest.h>

#include "localdb/bdq/IsoDate.h"

namespace {

using korvi::bdq::DatePrecision;
using korvi::bdq::parseIsoDate;

// One accepted input; first and last form the inclusive day range the text must span, so a single
// day has first equal to last.
struct Valid {
    const char* text;
    QDate first;
    QDate last;
    DatePrecision precision;
};

TEST(BdqIsoDate, ValidFormsCoverTheirWholeDays) {
    // 1963-067 is an ordinal date: day 67 of 1963 is 31 + 28 + 8, so it is 8 March, the same day
    // as 19630308. A range end such as /10 or /06-02 takes the year and month it leaves out from
    // the start.
    const Valid cases[] = {
        {"1963", QDate(1963, 1, 1), QDate(1963, 12, 31), DatePrecision::Year},
        {"1980-02", QDate(1980, 2, 1), QDate(1980, 2, 29), DatePrecision::Month},
        {"1963-03-08", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Day},
        {"19630308", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Day},
        {"1963-067", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Day},
        {"1963067", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Day},
        {"1963-03-08T14", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Hour},
        {"1963-03-08T14:07-0600", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Minute},
        {"1963-03-08T14:07:30.25Z", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Second},
        {"1963-03-08T14:07+05:30", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Minute},
        {" 1963-03-08 ", QDate(1963, 3, 8), QDate(1963, 3, 8), DatePrecision::Day},
        {"1981-12-30/1982-01-03", QDate(1981, 12, 30), QDate(1982, 1, 3), DatePrecision::Day},
        {"1880-05-08/10", QDate(1880, 5, 8), QDate(1880, 5, 10), DatePrecision::Day},
        {"1880-05-08/06-02", QDate(1880, 5, 8), QDate(1880, 6, 2), DatePrecision::Day},
        {"1981-01/1981-12", QDate(1981, 1, 1), QDate(1981, 12, 31), DatePrecision::Month},
        {"1981-01/03", QDate(1981, 1, 1), QDate(1981, 3, 31), DatePrecision::Month},
        {"1980/1981", QDate(1980, 1, 1), QDate(1981, 12, 31), DatePrecision::Year},
        {"0032-11-01", QDate(32, 11, 1), QDate(32, 11, 1), DatePrecision::Day},
    };
    for (const Valid& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = parseIsoDate(QString::fromUtf8(c.text));
        // ASSERT ends the whole test function, not just this row, so the accessors below are never
        // reached on an empty optional.
        ASSERT_TRUE(d.has_value());
        EXPECT_EQ(d->firstDay(), c.first);
        EXPECT_EQ(d->lastDay(), c.last);
        EXPECT_EQ(d->precision(), c.precision);
    }
}

TEST(BdqIsoDate, InvalidFormsAreRefused) {
    // Refused forms include fields out of range (month 13, 30 February, day 366 of the non-leap
    // 1963, minute 67, hour 24), one-digit or unpadded parts, a wrong separator, a reversed range,
    // open-ended or three-part ranges and a doubled zone.
    const char* cases[] = {
        "",
        "63",
        "0",
        "null",
        "1963-03-08T4",
        "1963-03-08T14:0",
        "1963-03-08T14:67-0600",
        "2021-06-03T24:00",
        "2021_06_03T24:00",
        "1963-13",
        "1963-02-30",
        "1963-366",
        "1963-03-08X14:07",
        "1963-03T10",
        "1982-01-03/1981-12-30",
        "1963-03-08/",
        "/1963",
        "1963/1964/1965",
        "1963-03-08T14:07+2",
        "1963-3-8",
        "1963-03-08T14:07ZZ",
    };
    for (const char* c : cases) {
        SCOPED_TRACE(c);
        EXPECT_FALSE(parseIsoDate(QString::fromUtf8(c)).has_value());
    }
}

TEST(BdqIsoDate, DurationCountsWholeDaysLeapDaysAndExactTimes) {
    struct Case {
        const char* text;
        qint64 seconds;
    };
    // 2007-03-01T13:00Z to 2008-05-11T15:30Z is 366 days to 1 March 2008 (29 February included),
    // plus 71 days to 11 May and 2.5 hours: 437 × 86400 + 9000 = 37765800. 13:00+01:00 is 12:00
    // UTC, one hour before 13:00Z.
    const Case cases[] = {
        {"1880-05-08", 86400},
        {"1880-05-08/10", 3 * 86400},
        {"2007", 365 * 86400},
        {"1980", 366 * 86400},
        {"1980-02", 29 * 86400},
        {"2007-03-01T13:00:00Z/2008-05-11T15:30:00Z", 37765800},
        {"2007-03-01T13:00:00+01:00/2007-03-01T13:00:00Z", 3600},
        {"1963-03-08T14", 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto d = parseIsoDate(QString::fromUtf8(c.text));
        ASSERT_TRUE(d.has_value());
        // Day ranges count whole days inclusively: 1880-05-08/10 spans three days, and an
        // hour-precision date lasts 3600 seconds.
        EXPECT_EQ(d->durationSeconds(), c.seconds);
    }
}

}  // namespace
