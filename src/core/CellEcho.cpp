#include "core/CellEcho.h"

#include <QLocale>

namespace korvi {

QString echoedCell(QStringView text) {
    if (text.size() <= kEchoedCellCharacters) return text.toString();
    // Never end inside a surrogate pair.
    qsizetype cut = kEchoedCellCharacters;
    if (text[cut - 1].isHighSurrogate()) --cut;
    // The length with thousands grouped, the same under every regional setting.
    QLocale english(QLocale::English, QLocale::UnitedStates);
    english.setNumberOptions(QLocale::DefaultNumberOptions);
    return text.first(cut).toString() +
           QStringLiteral("... (%1 characters)").arg(english.toString(text.size()));
}

}  // namespace korvi
