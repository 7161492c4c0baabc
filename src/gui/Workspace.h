#pragma once

#include <QString>
#include <memory>

#include "core/InputTable.h"
#include "gui/KeptLogon.h"
#include "import/Session.h"

namespace korvi {

// What the program holds between commands: the loaded sheet and where it came from, the kept
// logon and the session of the running import. The main window owns it and hands it to every
// window it opens; nothing else keeps a copy.
struct Workspace {
    // The loaded sheet, as the input table shows it.
    InputTable table;
    // The workbook the sheet reader opens; the sheet read last (from 1) and the workbook's count
    // of sheets (0 until a workbook has been read).
    QString fileName;
    int sheetNumber = 1;
    int sheetCount = 0;
    // The logon the user chose to keep (never connected).
    KeptLogon keptLogon;
    // The session of the running import; none between imports. The import window logs it on and
    // ends it when it closes.
    std::unique_ptr<Session> session;
    // The collection the loaded sheet was last imported into (0 when it has not been since it was
    // loaded): what "Check again" runs for.
    int checkedCollection = 0;
};

}  // namespace korvi
