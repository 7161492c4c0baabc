// The main window's Create SQL command.
#include "app/MainWindow.h"

namespace korvi {

void Tfrmmain::btnCreateSQLClick() {}

}  // namespace korvi
