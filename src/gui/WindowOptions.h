#pragma once

#include <QString>
#include <functional>
#include <optional>

#include "import/Logon.h"

class QWidget;

namespace korvi {

class TSyntax_Converter;

// What "Export Darwin Core Archive" writes: a collection's stored specimens, to a file.
struct ArchiveChoice {
    int collectionId;
    QString file;
};

// Asks for a logon; false when the user cancels.
using LogonDialog = std::function<bool(LogonFields& fields)>;
// Runs the source dialog's file chooser and returns the chosen file's full name, or an empty text
// when the user cancels.
using SourceFileChooser = std::function<QString(TSyntax_Converter& dialog)>;
// Asks for the collection and the archive file; no value when the user cancels.
using ArchiveChooser = std::function<std::optional<ArchiveChoice>(QWidget* parent)>;
// Asks where "Save sheet as..." writes the sheet (a name ending in .xlsx or .csv, by the chosen
// filter; `suggested` is where the dialog starts); empty when the user cancels.
using SheetSaveChooser = std::function<QString(QWidget* parent, const QString& suggested)>;

// The dialogs the windows open to ask the user for a logon, a source file, an archive or where to
// save the sheet, and how
// often a long run repaints its progress. Built once by main() with the real dialogs (the
// defaults) and handed to the main window, which hands it to every window it opens; tests answer
// the dialogs by setting these members before they press the command.
struct WindowOptions {
    // The real dialogs: the logon dialog with the logon history, the source dialog's own file
    // chooser, a list of the collections and a save dialog, and a save dialog for the sheet.
    WindowOptions();

    LogonDialog logonDialog;
    SourceFileChooser sourceFileChooser;
    ArchiveChooser archiveChooser;
    SheetSaveChooser sheetSaveChooser;
    // The wait panel's count of staged rows is repainted at most this often (and after the last
    // block).
    int stagingProgressIntervalMs = 100;
};

}  // namespace korvi
