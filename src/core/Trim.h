#pragma once

#include <QString>
#include <QStringView>

namespace korvi {

// The program's one trimming rule: every character up to U+0020 (blanks, tabs, line breaks and
// other control characters) is removed from both ends.
QStringView trimmedView(QStringView text) noexcept;
QString trimmed(QStringView text);

// Trimmed, then a to z turned into A to Z; no other letter changes case. Used wherever names
// are compared.
QString normalized(QStringView text);

}  // namespace korvi
