#pragma once

#include <string_view>

namespace korvi::wb {

// Whether a built-in number format id shows a date or time (14-22, 27-36, 45-47, 50-58).
bool isBuiltInDateFormat(int id);
// Whether a format code shows a date or time: it holds d, m, y, h or s (any case) outside
// quoted text, [brackets], escaped characters and the fill/skip operands of '*' and '_'.
// Only the first section (positive numbers) counts.
bool isDateFormatCode(std::string_view code);

}  // namespace korvi::wb
