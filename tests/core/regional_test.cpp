#include <gtest/gtest.h>

#include "core/Regional.h"
#include "core/Trim.h"
#include "support/TestEnvironment.h"

using namespace korvi;

TEST(Trim, RemovesEveryCharacterUpToBlankFromBothEnds) {
    EXPECT_EQ(trimmed(u"\t\r\n  a b \x01\x1f "), QStringLiteral("a b"));
    EXPECT_EQ(trimmed(u" \t "), QString());
    // U+00A0 is above U+0020 and stays.
    EXPECT_EQ(trimmed(u"\u00a0x\u00a0"), QStringLiteral("\u00a0x\u00a0"));
}

TEST(Trim, NormalizedUpperCasesOnlyAToZ) {
    EXPECT_EQ(normalized(u"  catalogNumber "), QStringLiteral("CATALOGNUMBER"));
    EXPECT_EQ(normalized(u"ø_é"), QStringLiteral("ø_é"));
}

TEST(Regional, FloatFollowsTheRegionalDecimalSeparator) {
    const Regional comma = test::norwegianRegional();
    const Regional point = test::usRegional();
    struct Case {
        const char16_t* text;
        std::optional<double> comma, point;
    };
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
    EXPECT_EQ(dmy.toDate(u"24.05.2023", today), QDate(2023, 5, 24));
    EXPECT_EQ(dmy.toDate(u"5/24/2023", today), std::nullopt);
    EXPECT_EQ(mdy.toDate(u"5/24/2023", today), QDate(2023, 5, 24));
    EXPECT_EQ(mdy.toDate(u"24.05.2023", today), std::nullopt);
    EXPECT_EQ(dmy.toDate(u"31.02.2023", today), std::nullopt);
    EXPECT_EQ(dmy.toDate(u"3.4", today), QDate(2024, 4, 3));
    EXPECT_EQ(dmy.toDate(u"3.4.24", today), QDate(2024, 4, 3));
    EXPECT_EQ(dmy.toDate(u"3.4.87", today), QDate(1987, 4, 3));
    EXPECT_EQ(dmy.toDate(u"x", today), std::nullopt);
}

TEST(Regional, TextsOfNumbersDatesAndTimes) {
    const Regional no = test::norwegianRegional();
    EXPECT_EQ(no.numberText(42), QStringLiteral("42"));
    EXPECT_EQ(no.numberText(-7), QStringLiteral("-7"));
    EXPECT_EQ(no.numberText(0.1 + 0.2), QStringLiteral("0,3"));
    EXPECT_EQ(no.numberText(59.9138), QStringLiteral("59,9138"));
    EXPECT_EQ(test::usRegional().numberText(2.5), QStringLiteral("2.5"));
    const QDateTime moment(QDate(2023, 5, 24), QTime(9, 41, 7));
    EXPECT_EQ(no.dateTime(moment), QStringLiteral("24.05.2023 09:41:07"));
    EXPECT_EQ(test::usRegional().dateTime(moment), QStringLiteral("5/24/2023 9:41:07 AM"));
    EXPECT_EQ(Regional::notAFloatMessage(QStringLiteral("x")), QStringLiteral("'x' is not a valid floating point value"));
    EXPECT_EQ(Regional::notADateMessage(QStringLiteral("x")), QStringLiteral("'x' is not a valid date"));
}
