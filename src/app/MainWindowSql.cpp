// The main window's Create SQL command.
#include "app/MainWindow.h"
#include "sqltools/gui/DatabaseConnection.h"

namespace korvi {

void Tfrmmain::btnCreateSQLClick() {
    // Not while an import runs (its questions let queued input through).
    if (importRunning()) return;
    // A fresh window for every use, released when its modal run ends.
    TfrmDatabase_Connection window(*this, this);
    window.exec();
}

}  // namespace korvi
