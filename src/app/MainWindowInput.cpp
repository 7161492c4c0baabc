// The main window's loading commands: the source dialog and the sheet navigation.
#include "app/MainWindow.h"

namespace korvi {

void Tfrmmain::mnuOpenInputFileClick() {}
void Tfrmmain::ToolButtonNextClick() {}
void Tfrmmain::ToolButtonPriorClick() {}
void Tfrmmain::edtExcelSheetCountKeyUp() {}
void Tfrmmain::cmbExcelSheetNameChange() {}

}  // namespace korvi
