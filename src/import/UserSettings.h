#pragma once

#include <QSettings>
#include <memory>

#include "core/Regional.h"

namespace korvi {

// The user's own settings store, whose keys are full paths: the registry below HKEY_CURRENT_USER
// on Windows ("Software/KORVI/DARWIN_CORE_IMPORT_ENT/..." lands in
// HKCU\Software\KORVI\DARWIN_CORE_IMPORT_ENT\...), an ini file in the user's configuration
// folder elsewhere.
std::unique_ptr<QSettings> userSettings();

// How numbers in text cells are written, as the source dialog last chose it (regional settings
// until chosen otherwise).
DecimalMark savedDecimalMark(QSettings& settings);
void saveDecimalMark(QSettings& settings, DecimalMark mark);

}  // namespace korvi
