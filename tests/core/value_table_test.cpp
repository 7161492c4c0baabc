// The compact rows of a select: every kind of value comes back as the QVariant it went in as.
#include <gtest/gtest.h>

#include <QDateTime>
#include <stdexcept>

#include "core/ValueTable.h"

namespace korvi {
namespace {

TEST(ValueTable, ValuesComeBackWithTheirKinds) {
    ValueTable t;
    const QByteArray nonAscii = QStringLiteral("Ærøskøbing \U0001F41D").toUtf8();
    t.addNull();
    // -9007199254740993 is -(2^53 + 1), which no double can hold, so it comes back exact only if
    // it is kept as an integer.
    t.addInteger(-9007199254740993);
    t.addDouble(0.1);
    t.addText(QStringView());  // an empty text is not NULL
    t.addUtf8(nonAscii.constData(), size_t(nonAscii.size()));
    t.addUtf8("plain", 5);
    t.addDate(QDate(1899, 12, 30));
    t.endRow();
    // push_back adds a whole row of QVariants and ends it itself, so the endRow that follows makes
    // a third, empty row.
    t.push_back({QVariant(QDateTime(QDate(2024, 5, 26), QTime(9, 41))), QVariant(int(7)),
                 QVariant(QString()), QVariant(QStringLiteral("x"))});
    t.endRow();  // a row with no values

    ASSERT_EQ(t.size(), 3u);
    const auto first = t[0];
    ASSERT_EQ(first.size(), 7u);
    // A value added with addNull comes back as an invalid QVariant.
    EXPECT_FALSE(first[0].isValid());
    EXPECT_EQ(first[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(first[1].toLongLong(), -9007199254740993);
    EXPECT_EQ(first[2].typeId(), QMetaType::Double);
    EXPECT_EQ(first[2].toDouble(), 0.1);
    EXPECT_EQ(first[3].typeId(), QMetaType::QString);
    // The empty text stays a non-null QString, while the null QString given to push_back comes
    // back null.
    EXPECT_FALSE(first[3].toString().isNull());
    EXPECT_TRUE(first[3].toString().isEmpty());
    EXPECT_EQ(first[4].toString(), QStringLiteral("Ærøskøbing \U0001F41D"));
    EXPECT_EQ(first[5].toString(), QStringLiteral("plain"));
    EXPECT_EQ(first[6].typeId(), QMetaType::QDate);
    EXPECT_EQ(first[6].toDate(), QDate(1899, 12, 30));

    const auto second = t.at(1);
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[0].toDateTime(), QDateTime(QDate(2024, 5, 26), QTime(9, 41)));
    // An int given as a QVariant keeps its type and is not widened to LongLong.
    EXPECT_EQ(second[1].typeId(), QMetaType::Int);
    EXPECT_TRUE(second[2].toString().isNull());
    EXPECT_EQ(second[3].toString(), QStringLiteral("x"));
    EXPECT_TRUE(t.back().empty());

    QStringList seen;
    for (const auto& row : t)
        for (const QVariant& v : row) seen << v.toString();
    // The three rows hold 7, 4 and 0 values.
    EXPECT_EQ(seen.size(), 11);
    EXPECT_EQ(seen[5], QStringLiteral("plain"));

    // at checks bounds on both the table and a row: the table has three rows and the second row
    // has four values.
    EXPECT_THROW(t.at(3), std::out_of_range);
    EXPECT_THROW(second.at(4), std::out_of_range);
}

TEST(ValueTable, LongTextsAndManyRowsKeepTheirPlaces) {
    ValueTable t;
    const QString longText(70000, QLatin1Char('y'));  // longer than 16 bits can count
    for (int r = 0; r < 1000; ++r) {
        t.addInteger(r);
        if (r == 500)
            t.addText(longText);
        else
            t.addText(QString::number(r * 3));
        t.endRow();
    }
    ASSERT_EQ(t.size(), 1000u);
    // The 70000-character text comes back whole, and the rows around it keep their own values.
    EXPECT_EQ(t[500][1].toString(), longText);
    for (int r : {0, 499, 501, 999}) {
        EXPECT_EQ(t[size_t(r)][0].toLongLong(), r);
        EXPECT_EQ(t[size_t(r)][1].toString(), QString::number(r * 3));
    }
}

}  // namespace
}  // namespace korvi
