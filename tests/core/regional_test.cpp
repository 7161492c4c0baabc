/*
 * Checks the trimming helpers and Regional, which reads and writes floats, dates and date-times by
 * a decimal separator and a short date format. Parsing must follow the region's separator and
 * day-month order and reject anything else. The appending writers fill a std::u16string, and they
 * are tested against the QString-returning shortDate and numberText across many formats, dates and
 * values. withDecimalMark gives a copy that reads and writes numbers with a point while dates keep
 * the region's format.
 */
#include "core/Regional.h"

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <random>
#include <string>

#include "core/Trim.h"
#include "support/TestEnvironment.h"

using namespace korvi;

TEST(Trim, RemovesEveryCharacterUpToBlankFromBothEnds) {
    // Control characters \x01 and \x1f lie below U+0020, so they are trimmed along with tabs and
    // line ends; the inner space stays.
    EXPECT_EQ(trimmed(u"\t\r\n  a b \x01\x1f "), QStringLiteral("a b"));
    // Text made only of blanks trims to nothing.
    EXPECT_EQ(trimmed(u" \t "), QString());
    // U+00A0 is above U+0020 and stays.
    EXPECT_EQ(trimmed(u"\u00a0x\u00a0"), QStringLiteral("\u00a0x\u00a0"));
}

TEST(Trim, NormalizedUpperCasesOnlyAToZ) {
    // Trimming happens before upper-casing, as the surrounding spaces show.
    EXPECT_EQ(normalized(u"  catalogNumber "), QStringLiteral("CATALOGNUMBER"));
    // Letters outside A to Z, such as ø and é, keep their case.
    EXPECT_EQ(normalized(u"ø_é"), QStringLiteral("ø_é"));
}

TEST(Regional, FloatFollowsTheRegionalDecimalSeparator) {
    const Regional comma = test::norwegianRegional();
    const Regional point = test::usRegional();
    struct Case {
        const char16_t* text;
        std::optional<double> comma, point;
    };
    // Each text is tried with both regions, and nullopt means that region must reject it. The
    // cases show that a leading sign and an exponent are accepted. They also show that grouping
    // spaces, a lone mantissa or exponent and an overflowing 1e400 are rejected, and that a
    // separator with no digits before it reads as a fraction.
    const Case cases[] = {
        {u"1,5", 1.5, std::nullopt},
        {u"1.5", std::nullopt, 1.5},
        {u"-12", -12.0, -12.0},
        {u"+3e2", 300.0, 300.0},
        {u"1,5e-1", 0.15, std::nullopt},
        {u"", std::nullopt, std::nullopt},
        {u"abc", std::nullopt, std::nullopt},
        {u"1 000", std::nullopt, std::nullopt},
        {u"e5", std::nullopt, std::nullopt},
        {u"5e", std::nullopt, std::nullopt},
        {u",5", 0.5, std::nullopt},
        {u"1e400", std::nullopt, std::nullopt},
        {u"-0", -0.0, -0.0},
    };
    // Long digit runs are numbers too.
    const QString longNumber = QString(150, QLatin1Char('1')) + QStringLiteral(",5");
    ASSERT_TRUE(comma.toFloat(longNumber).has_value());
    // 150 ones before the comma make 1.11…e149; the ,5 lies far below the precision a double
    // keeps.
    EXPECT_DOUBLE_EQ(*comma.toFloat(longNumber), 1.1111111111111111e149);
    for (const Case& c : cases) {
        EXPECT_EQ(comma.toFloat(c.text), c.comma) << QString::fromUtf16(c.text).toStdString();
        EXPECT_EQ(point.toFloat(c.text), c.point) << QString::fromUtf16(c.text).toStdString();
    }
}

TEST(Regional, DateFollowsTheShortDateOrder) {
    const QDate today(2024, 5, 26);
    const Regional dmy = test::norwegianRegional();
    const Regional mdy = test::usRegional();
    // The Norwegian region reads day first with points and the US region reads month first with
    // slashes; each rejects the other's text rather than reading it another way.
    EXPECT_EQ(dmy.toDate(u"24.05.2023", today), QDate(2023, 5, 24));
    EXPECT_EQ(dmy.toDate(u"5/24/2023", today), std::nullopt);
    EXPECT_EQ(mdy.toDate(u"5/24/2023", today), QDate(2023, 5, 24));
    EXPECT_EQ(mdy.toDate(u"24.05.2023", today), std::nullopt);
    // 31 February does not exist, so the text is rejected rather than rolled into March.
    EXPECT_EQ(dmy.toDate(u"31.02.2023", today), std::nullopt);
    // With no year given, the year of today (2024) is used.
    EXPECT_EQ(dmy.toDate(u"3.4", today), QDate(2024, 4, 3));
    EXPECT_EQ(dmy.toDate(u"3.4.24", today), QDate(2024, 4, 3));
    // Two-digit years are judged against today in 2024: 24 becomes 2024 and 87 becomes 1987.
    EXPECT_EQ(dmy.toDate(u"3.4.87", today), QDate(1987, 4, 3));
    EXPECT_EQ(dmy.toDate(u"x", today), std::nullopt);
}

TEST(Regional, TextsOfNumbersDatesAndTimes) {
    const Regional no = test::norwegianRegional();
    EXPECT_EQ(no.numberText(42), QStringLiteral("42"));
    EXPECT_EQ(no.numberText(-7), QStringLiteral("-7"));
    // As a double, 0.1 + 0.2 is 0.30000000000000004, yet it is written as 0,3: the text keeps
    // fewer digits than a full round trip would need.
    EXPECT_EQ(no.numberText(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(no.numberText(59.9138), QStringLiteral("59,9138"));
    EXPECT_EQ(test::usRegional().numberText(2.5), QStringLiteral("2.5"));
    const QDateTime moment(QDate(2023, 5, 24), QTime(9, 41, 7));
    EXPECT_EQ(no.dateTime(moment), QStringLiteral("24.05.2023 09:41:07"));
    // The US region writes the month without a leading zero and uses a 12-hour clock with AM.
    EXPECT_EQ(test::usRegional().dateTime(moment), QStringLiteral("5/24/2023 9:41:07 AM"));
    // The messages are static and put the rejected text in quotes.
    EXPECT_EQ(Regional::notAFloatMessage(QStringLiteral("x")),
              QStringLiteral("'x' is not a valid floating point value"));
    EXPECT_EQ(Regional::notADateMessage(QStringLiteral("x")),
              QStringLiteral("'x' is not a valid date"));
}

// appendShortDate writes common formats itself: it must give shortDate's text byte for byte,
// for every format a system may hand out, and fall back for the formats it does not write.
TEST(Regional, AppendedShortDateIsTheShortDateText) {
    QStringList formats = {
        QStringLiteral("dd.MM.yyyy"),         QStringLiteral("M/d/yyyy"),
        QStringLiteral("d MMM yyyy"),         QStringLiteral("yyyy-MM-dd"),
        QStringLiteral("dd/MM/yy"),           QStringLiteral("d. MMMM yyyy"),
        QStringLiteral("MMM d, yyyy"),        QStringLiteral("dddd d MMMM yyyy"),
        QStringLiteral("yyyy'年'M'月'd'日'"), QStringLiteral("d/M/y"),
        QStringLiteral("yyyyy.MMMMM.ddd"),    QStringLiteral("yyyy年M月d日"),
        QStringLiteral("d.M.yyyy 'r.'"),      QString(),
    };
    // Each locale's own short format is added, so the formats QLocale hands out are checked too.
    for (const QLocale::Language language :
         {QLocale::C, QLocale::NorwegianBokmal, QLocale::English, QLocale::German, QLocale::French,
          QLocale::Japanese, QLocale::Chinese, QLocale::Swedish, QLocale::Finnish, QLocale::Russian,
          QLocale::Arabic, QLocale::Hungarian})
        formats.append(QLocale(language).dateFormat(QLocale::ShortFormat));
    // Every day around today's dates, a stride through all four-digit years, and the edges
    // where QDate's own writing of years takes over.
    std::vector<QDate> dates;
    // Every day from 1850 through 2100.
    for (QDate d(1850, 1, 1); d < QDate(2101, 1, 1); d = d.addDays(1)) dates.push_back(d);
    // A stride of 997 days lands on varied days and months across the years 1000 to 9999.
    for (QDate d(1000, 1, 1); d < QDate(9999, 12, 31); d = d.addDays(997)) dates.push_back(d);
    // Year 999, year 1, a negative year, year 10000, the century leap rules of 1900 and 2000, and
    // an invalid QDate.
    for (const QDate d : {QDate(999, 12, 31), QDate(1000, 1, 1), QDate(1, 1, 1), QDate(-5, 3, 1),
                          QDate(9999, 12, 31), QDate(10000, 1, 1), QDate(1900, 2, 28),
                          QDate(1900, 3, 1), QDate(2000, 2, 29), QDate()})
        dates.push_back(d);
    for (const QString& format : formats) {
        // Only the short date format varies here; the time format and the separator stay fixed.
        const Regional regional(format, QStringLiteral("HH:mm:ss"), QLatin1Char(','));
        // The text starts with a marker and is cut back to it before each date, so appendShortDate
        // must append after existing text and not overwrite it.
        std::u16string text = u"<";
        int wrong = 0;
        for (const QDate& date : dates) {
            text.resize(1);
            regional.appendShortDate(date, text);
            const QString expected = QLatin1Char('<') + regional.shortDate(date);
            // Every mismatch is counted, but only the first three of each format are reported.
            if (QStringView(text.data(), qsizetype(text.size())) != expected && ++wrong <= 3)
                ADD_FAILURE() << format.toStdString() << " "
                              << date.toString(Qt::ISODate).toStdString() << ": "
                              << QString::fromStdU16String(text).toStdString() << " instead of "
                              << expected.toStdString();
        }
        EXPECT_EQ(wrong, 0) << format.toStdString();
    }
}

TEST(Regional, AppendedNumberTextIsTheNumberText) {
    struct Case {
        double value;
        std::u16string comma;
    };
    // Whole values are written as all their digits even past 2^53, so 1e20 gives 21 digits, and
    // -0.0 loses its sign. 1.2345678901234567e22 keeps its shortest round-trip digits and is
    // padded with zeros. Values with a fraction keep 15 significant digits: 1/3 gives fifteen
    // threes and 1e15 + 0.5 rounds to 1e+15. Small values such as 1e-5 switch to a two-digit
    // exponent.
    const Case cases[] = {
        {0.0, u"0"},
        {-0.0, u"0"},
        {1.0, u"1"},
        {-1.0, u"-1"},
        {999999999999999.0, u"999999999999999"},
        {1e15, u"1000000000000000"},
        {-1e15, u"-1000000000000000"},
        {1234567890123456.0, u"1234567890123456"},
        {1234567890123405.0, u"1234567890123405"},
        {1234567890123410.0, u"1234567890123410"},
        {9007199254740992.0, u"9007199254740992"},
        {-9007199254740992.0, u"-9007199254740992"},
        // 9007199254740993 has no double of its own: it reads as 2^53.
        {9007199254740993.0, u"9007199254740992"},
        {9007199254740994.0, u"9007199254740994"},
        {1e20, u"100000000000000000000"},
        {-1e20, u"-100000000000000000000"},
        {1.2345678901234567e22, u"12345678901234568000000"},
        {1e100, u"1" + std::u16string(100, u'0')},
        {100000000000000.0, u"100000000000000"},
        {1.0 / 3.0, u"0,333333333333333"},
        {2.5e-7, u"2,5e-07"},
        {1e15 + 0.5, u"1e+15"},
        {0.5, u"0,5"},
        {-59.9138, u"-59,9138"},
        {1e-5, u"1e-05"},
        {123456.789, u"123456,789"},
        {0.1 + 0.2, u"0,3"},
        {2.5e20, u"250000000000000000000"},
    };
    const Regional comma = test::norwegianRegional();
    for (const Case& c : cases) {
        // The text starts with x, so the check also shows that the number is appended after it.
        std::u16string text = u"x";
        comma.appendNumberText(c.value, text);
        EXPECT_EQ(text, u"x" + c.comma) << c.value;
        EXPECT_EQ(comma.numberText(c.value), QString::fromStdU16String(c.comma)) << c.value;
    }
    // Whole numbers above 2^53 read back as the same double, with no more digits than that
    // needs (two different doubles never share a text).
    std::mt19937_64 random(7);
    for (int k = 0; k < 20000; ++k) {
        // random() >> 11 leaves a whole number below 2^53, and scaling it by 2^53 to 2^252 keeps
        // every value whole.
        const double v = std::ldexp(double(random() >> 11), 53 + int(random() % 200));
        std::u16string text;
        comma.appendNumberText(v, text);
        // A whole value must be written as digits alone, with no separator or exponent.
        ASSERT_EQ(text.find_first_not_of(u"0123456789"), std::u16string::npos) << v;
        ASSERT_EQ(QString::fromStdU16String(text).toDouble(), v);
        // significant counts the digits before the trailing zeros; for 12345678901234568000000
        // that is 17.
        const std::size_t significant = text.find_last_not_of(u'0') + 1;
        std::string shortest(32, '\0');
        shortest.resize(
            std::size_t(std::to_chars(shortest.data(), shortest.data() + shortest.size(), v,
                                      std::chars_format::scientific)
                            .ptr -
                        shortest.data()));
        // In the shortest scientific form 1.2345678901234568e+22, e sits at position 18, and one
        // less for the point gives 17 mantissa digits.
        const std::size_t mantissa =
            shortest.find('e') - (shortest.find('.') == std::string::npos ? 0 : 1);
        ASSERT_LE(significant, mantissa) << v;
    }
    // Whole numbers are their digits, as QString writes a long long.
    for (long long v = -100000; v <= 100000; v += 7) {
        std::u16string text;
        comma.appendNumberText(double(v), text);
        ASSERT_EQ(QStringView(text.data(), qsizetype(text.size())), QString::number(v));
    }
}

TEST(Regional, DecimalMarkChoosesThePointForNumbersOnly) {
    // Under decimal-comma locales a sheet written elsewhere (a GBIF download) holds 1.440694:
    // with the point chosen it reads, and a comma is then what fails. Dates keep the region.
    const QDate today(2024, 5, 26);
    struct Case {
        const char* locale;
        QChar regional;
        const char16_t* date;  // today in the locale's short date
    };
    const Case cases[] = {
        {"nb_NO", u',', u"26.05.2024"}, {"de_DE", u',', u"26.05.24"}, {"C", u'.', nullptr}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.locale);
        // fromLocale takes both the decimal separator and the short date format from the QLocale.
        const Regional region = Regional::fromLocale(QLocale(QString::fromLatin1(c.locale)));
        EXPECT_EQ(region.decimalSeparator(), c.regional);
        // Each region built from a locale starts out with its own separator.
        EXPECT_EQ(region.decimalMark(), DecimalMark::Regional);
        // withDecimalMark returns a new Regional, and region keeps its regional mark, which the
        // checks below rely on.
        const Regional point = region.withDecimalMark(DecimalMark::Point);
        EXPECT_EQ(point.decimalMark(), DecimalMark::Point);
        EXPECT_EQ(point.toFloat(u"1.440694"), 1.440694);
        EXPECT_EQ(point.toFloat(u"-59.9138e1"), -599.138);
        // Once the point is chosen, a comma no longer reads, even in a comma locale.
        EXPECT_EQ(point.toFloat(u"1,5"), std::nullopt);
        EXPECT_EQ(point.numberText(-59.9138), QStringLiteral("-59.9138"));
        // Only the comma locales differ from their point copy; under C both use a point.
        if (c.regional == u',') {
            EXPECT_EQ(region.toFloat(u"1.440694"), std::nullopt);
            EXPECT_EQ(region.toFloat(u"1,5"), 1.5);
            EXPECT_EQ(region.numberText(-59.9138), QStringLiteral("-59,9138"));
        }
        // Back to the region's own separator, and dates untouched by the choice.
        EXPECT_EQ(point.withDecimalMark(DecimalMark::Regional).decimalSeparator(), c.regional);
        EXPECT_EQ(point.shortDateFormat(), region.shortDateFormat());
        // The C case has no date text and skips these checks.
        if (c.date) {
            EXPECT_EQ(point.shortDate(today), QString::fromUtf16(c.date));
            EXPECT_EQ(point.toDate(c.date, today), today);
        }
    }
}
