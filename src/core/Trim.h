#pragma once

#include <QString>
#include <QStringView>

namespace korvi {

// The program's one trimming rule: every character up to U+0020 (blanks, tabs, line breaks and
// other control characters) is removed from both ends. Inline: it runs for every cell.
inline QStringView trimmedView(QStringView text) noexcept {
    const char16_t* p = text.utf16();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && p[begin] <= 0x20) ++begin;
    while (end > begin && p[end - 1] <= 0x20) --end;
    return QStringView(p + begin, end - begin);
}
QString trimmed(QStringView text);

// Trimmed, then a to z turned into A to Z; no other letter changes case. Used wherever names
// are compared.
QString normalized(QStringView text);

}  // namespace korvi
