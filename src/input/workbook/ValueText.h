#pragma once

#include <optional>
#include <string_view>

namespace korvi::wb {

// The value texts the XML formats (.xlsx, .ods) write into their parts, parsed the same way for
// both. Each ignores white space around the value.

// XML white space (space, tab, line feed, carriage return) trimmed from both ends.
std::string_view trimmedXml(std::string_view s);

// A whole number with nothing after it.
bool parseInteger(std::string_view s, long long& out);

// An xsd:double as the formats write it ("12", "-0.5", "+1E-3"), with nothing after it.
bool parseNumber(std::string_view s, double& out);

// An xsd date, date-time or time ("2024-03-01", "2024-03-01T10:30:00.5", "2024-03-01 10:30",
// "10:30:00") as a serial day number; nullopt when it is none of them or no real date.
std::optional<double> parseIsoDateTime(std::string_view s);

}  // namespace korvi::wb
