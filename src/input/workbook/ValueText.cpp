/*
 * Parses the value texts of the XML workbook formats after trimming XML white space. Integers and
 * doubles go through std::from_chars, with a check that the whole text was consumed. ISO dates,
 * date-times and times become serial numbers through serialFromDateTime. Each parser reports
 * failure through false or nullopt instead of a partial value.
 */
#include "input/workbook/ValueText.h"

#include <QDate>
#include <charconv>

#include "input/workbook/ReaderLimits.h"

namespace korvi::wb {
namespace {

bool isXmlSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

}  // namespace

std::string_view trimmedXml(std::string_view s) {
    while (!s.empty() && isXmlSpace(s.front())) s.remove_prefix(1);
    while (!s.empty() && isXmlSpace(s.back())) s.remove_suffix(1);
    return s;
}

bool parseInteger(std::string_view s, long long& out) {
    s = trimmedXml(s);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    // Every character must have been used, so a text like "12px" fails.
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

bool parseNumber(std::string_view s, double& out) {
    s = trimmedXml(s);
    // Whole numbers of up to 15 digits, most values of a sheet, are exact as doubles: no need for
    // the general conversion.
    if (!s.empty() && s.size() <= 15) {
        const bool negative = s.front() == '-';
        std::size_t i = negative ? 1 : 0;
        long long v = 0;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') v = v * 10 + (s[i++] - '0');
        if (i == s.size() && i > (negative ? 1u : 0u)) {
            out = negative ? -double(v) : double(v);
            return true;
        }
    }
    // from_chars refuses a leading plus sign, so "+1E-3" is parsed as "1E-3".
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    const auto r = std::from_chars(s.data(), s.data() + s.size(), out);
    return r.ec == std::errc() && r.ptr == s.data() + s.size() && !s.empty();
}

std::optional<double> parseIsoDateTime(std::string_view s) {
    s = trimmedXml(s);
    // These defaults stand for a time given alone: the date 1899-12-30 and zero for every time
    // field.
    int y = 1899, mo = 12, d = 30, h = 0, mi = 0;
    double sec = 0;
    auto num = [&](std::size_t at, std::size_t len, int& v) {
        if (at + len > s.size()) return false;
        const auto r = std::from_chars(s.data() + at, s.data() + at + len, v);
        return r.ec == std::errc() && r.ptr == s.data() + at + len;
    };
    // A date comes first when there is one: its year may have more than four digits or a sign.
    const std::size_t yearLen = s.empty() ? std::string_view::npos : s.find('-', 1);
    const bool hasDate = yearLen != std::string_view::npos && yearLen < s.find(':');
    std::size_t timeAt = 0;
    if (hasDate) {
        if (!num(0, yearLen, y) || !num(yearLen + 1, 2, mo) || s.size() < yearLen + 6 ||
            s[yearLen + 3] != '-' || !num(yearLen + 4, 2, d))
            return std::nullopt;
        const std::size_t t = yearLen + 6;
        // After a date the time is optional. timeAt stays npos unless a 'T' or a space follows. A
        // 'Z' is also accepted there, and any other character refuses the text.
        timeAt = std::string_view::npos;
        if (s.size() > t && (s[t] == 'T' || s[t] == ' '))
            timeAt = t + 1;
        else if (s.size() > t && s[t] != 'Z')
            return std::nullopt;
    }
    if (timeAt != std::string_view::npos) {
        if (!num(timeAt, 2, h) || s.size() < timeAt + 5 || s[timeAt + 2] != ':' ||
            !num(timeAt + 3, 2, mi))
            return std::nullopt;
        std::size_t e = timeAt + 5;
        if (e < s.size() && s[e] == ':') {
            // Seconds are the run of digits and dots after the second colon, so "00.5" gives 0.5.
            // Without that colon they stay 0.
            std::size_t f = e + 1;
            while (f < s.size() && ((s[f] >= '0' && s[f] <= '9') || s[f] == '.')) ++f;
            const auto r = std::from_chars(s.data() + e + 1, s.data() + f, sec);
            if (r.ec != std::errc()) return std::nullopt;
        }
    }
    // Ranges are checked only after parsing. QDate refuses dates like February 30. An hour of 24
    // passes, and seconds pass while below 61.
    if (!QDate::isValid(y, mo, d) || h > 24 || mi > 59 || sec >= 61) return std::nullopt;
    return serialFromDateTime(y, mo, d, h, mi, sec);
}

}  // namespace korvi::wb
