// The main window's Create SQL command.
#include "app/MainWindow.h"
#include "sqltools/gui/DatabaseConnection.h"

namespace korvi {

void Tfrmmain::btnCreateSQLClick() {
    // A fresh window for every use, released when its modal run ends.
    TfrmDatabase_Connection window(*this, this);
    frmDatabase_Connection = &window;
    window.exec();
}

}  // namespace korvi
