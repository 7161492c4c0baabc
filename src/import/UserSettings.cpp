/*
 * Opens the user's own settings store, and reads and writes there how numbers in text cells are
 * written. On Windows the store is the registry opened at HKEY_CURRENT_USER, so the key path below
 * is a full path under it. Elsewhere it is a user-scope ini file.
 */
#include "import/UserSettings.h"

namespace korvi {

namespace {
const char* const kDecimalMarkKey = "Software/KORVI/DARWIN_CORE_IMPORT_ENT/Source/NumbersInText";
}  // namespace

std::unique_ptr<QSettings> userSettings() {
#ifdef Q_OS_WIN
    return std::make_unique<QSettings>(QStringLiteral("HKEY_CURRENT_USER"),
                                       QSettings::NativeFormat);
#else
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("KORVI"), QStringLiteral("Importer"));
#endif
}

DecimalMark savedDecimalMark(QSettings& settings) {
    // Only the exact text "point" reads as Point. A missing key, "regional" or any other value
    // reads as Regional.
    return settings.value(QString::fromLatin1(kDecimalMarkKey)).toString() == QLatin1String("point")
               ? DecimalMark::Point
               : DecimalMark::Regional;
}

void saveDecimalMark(QSettings& settings, DecimalMark mark) {
    // Regional is written as "regional" rather than by removing the key. Both read back as
    // Regional.
    settings.setValue(QString::fromLatin1(kDecimalMarkKey), mark == DecimalMark::Point
                                                                ? QStringLiteral("point")
                                                                : QStringLiteral("regional"));
}

}  // namespace korvi
