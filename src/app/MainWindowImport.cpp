// The main window's import commands.
#include "app/MainWindow.h"

namespace korvi {

void Tfrmmain::OpenForm(int) {}

}  // namespace korvi
