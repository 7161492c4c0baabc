/*
 * Tells date and time formats from plain number formats, using id ranges for built-in formats and
 * a left-to-right scan of custom codes that stops at the first date or time letter.
 */
#include "input/workbook/NumberFormats.h"

namespace korvi::wb {

bool isBuiltInDateFormat(int id) {
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) ||
           (id >= 50 && id <= 58);
}

// For example, "[h]:mm" is true at its bracket; "[Red]0.00" is false because its bracket holds
// other letters and the rest holds none; "0;d" is false because ';' ends the first section.
bool isDateFormatCode(std::string_view code) {
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        switch (c) {
            case '"': {
                const auto close = code.find('"', i + 1);
                // An unclosed quote gives false.
                if (close == std::string_view::npos) return false;
                i = close;
                break;
            }
            case '[': {
                const auto close = code.find(']', i + 1);
                if (close == std::string_view::npos) return false;
                // Elapsed time ([h], [mm], [ss]) is a time format; colours and locales are not.
                const std::string_view inner = code.substr(i + 1, close - i - 1);
                if (!inner.empty() && inner.find_first_not_of("hHmMsS") == std::string_view::npos)
                    return true;
                i = close;
                break;
            }
            case '\\':
            case '_':
            case '*':
                // Skips the following character, so in "\d" the d is literal and does not count.
                ++i;
                break;
            case ';':
                return false;
            case 'd':
            case 'D':
            case 'm':
            case 'M':
            case 'y':
            case 'Y':
            case 'h':
            case 'H':
            case 's':
            case 'S':
                return true;
            default:
                break;
        }
    }
    return false;
}

}  // namespace korvi::wb
