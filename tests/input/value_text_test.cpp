/*
 * Checks parseNumber and parseIsoDateTime with table-driven cases. Each text is paired with the
 * value it should give, or with nullopt where it must be rejected, and the value is compared only
 * when both sides hold one.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "input/workbook/ValueText.h"

using korvi::wb::parseIsoDateTime;
using korvi::wb::parseNumber;

// The number texts of .xlsx <v> and .ods office:value, one parser for both.
TEST(ValueText, Numbers) {
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"12", 12},
        {" -7\n", -7},
        {"+1E-3", 0.001},
        {"0.25", 0.25},
        {"1234567890123456789", 1234567890123456789.0},
        {"-0", 0},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"-", std::nullopt},
        {"12a", std::nullopt},
        {"1 2", std::nullopt},
        {"1e400", std::nullopt},
    };
    for (const auto& c : cases) {
        // v starts at -1. It is compared only when the parse succeeds and a value is expected, so
        // whatever a rejected text leaves in v goes unchecked.
        double v = -1;
        const bool ok = parseNumber(c.text, v);
        EXPECT_EQ(ok, c.expected.has_value()) << c.text;
        if (ok && c.expected) {
            EXPECT_DOUBLE_EQ(v, *c.expected) << c.text;
        }
    }
}

// The ISO 8601 texts of .xlsx t="d" cells and .ods office:date-value, one parser for both, as
// serial day numbers (2024-03-01 is day 45352).
TEST(ValueText, IsoDates) {
    // Times are fractions of a day added to the day's serial: 10:30 is 10.5 / 24 = 0.4375, and
    // 08:15 is 8.25 / 24 = 0.34375.
    const struct {
        const char* text;
        std::optional<double> expected;
    } cases[] = {
        {"2024-03-01", 45352},
        {"2024-03-01T10:30:00", 45352.4375},
        {" 2024-03-01 10:30 ", 45352.4375},
        {"2024-03-01T10:30:00.5", 45352.4375 + 0.5 / 86400},
        {"2024-03-01Z", 45352},
        {"10:30:00", 0.4375},
        {"2024-02-29T08:15:00", 45351.34375},
        {"2024-02-30", std::nullopt},
        {"2024-03-01X", std::nullopt},
        {"2024-03-01T25:00", std::nullopt},
        {"2024-3-1", std::nullopt},
        {"2024-03x01", std::nullopt},
        {"", std::nullopt},
        {"yesterday", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = parseIsoDateTime(c.text);
        EXPECT_EQ(v.has_value(), c.expected.has_value()) << c.text;
        if (v && c.expected) {
            // A tolerance of 1e-9 day, under a tenth of a millisecond, absorbs rounding in sums
            // such as 45352.4375 + 0.5 / 86400.
            EXPECT_NEAR(*v, *c.expected, 1e-9) << c.text;
        }
    }
}
