/*
 * Tests how a cell is quoted in messages. Up to 200 code units are quoted whole, and a longer cell
 * is quoted as its start plus its full length, grouped by thousands; the float error message uses
 * that same quote.
 */
#include <gtest/gtest.h>

#include "core/CellEcho.h"
#include "core/Regional.h"

using namespace korvi;

TEST(CellEcho, QuotesShortCellsWholeAndLongOnesByTheirStartAndLength) {
    const QString exact(200, u'a');
    EXPECT_EQ(echoedCell(exact), exact);
    EXPECT_EQ(echoedCell(u""), QString());
    const QString huge = QString(1 << 20, u'x');
    EXPECT_EQ(echoedCell(huge), QString(200, u'x') + QStringLiteral("... (1,048,576 characters)"));
    // A surrogate pair is never cut in half: the start then has 199 code units.
    const QString pairs = QString(199, u'b') + QString::fromUcs4(U"\U0001D11E").repeated(10);
    // Each of the ten symbols takes two code units, so the length reported is 199 + 20 = 219.
    EXPECT_EQ(echoedCell(pairs), QString(199, u'b') + QStringLiteral("... (219 characters)"));
    EXPECT_EQ(
        Regional::notAFloatMessage(huge),
        QStringLiteral("'") + QString(200, u'x') +
            QStringLiteral("... (1,048,576 characters)' is not a valid floating point value"));
}
