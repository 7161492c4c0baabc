// The main window's loading commands: the source dialog and the sheet navigation.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <memory>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "input/SheetReader.h"
#include "input/gui/SyntaxConverter.h"

namespace korvi {

// Reads the sheet a navigation command names, with the wait panel shown; the table has the
// focus afterwards, also after a failure.
void Tfrmmain::stepToSheet(SheetStep step) {
    const std::optional<int> sheet =
        sheetToRead(step, edtExcelSheetCount->text(), LabelMaxSheetCount->text(),
                    cmbExcelSheetName->currentIndex());
    if (!sheet) return;
    auto after = [this] {
        setPleaseWaitVisible(false);
        stgReadControlsFile->setFocus();
    };
    setPleaseWaitVisible(true);
    try {
        setSheetNumber(*sheet);
        readSheet(*sheet);
        stgReadControlsFile->setFocus();
    } catch (...) {
        after();
        throw;
    }
    after();
}

void Tfrmmain::mnuOpenInputFileClick() {
    // A fresh dialog for every use, destroyed when it closes, also when an error ends its run.
    auto dialog = std::make_unique<TSyntax_Converter>(*this, this);
    dialog->exec();
}

void Tfrmmain::ToolButtonNextClick() {
    stepToSheet(SheetStep::Next);
}
void Tfrmmain::ToolButtonPriorClick() {
    stepToSheet(SheetStep::Prior);
}
void Tfrmmain::edtExcelSheetCountKeyUp() {
    stepToSheet(SheetStep::Reread);
}
void Tfrmmain::cmbExcelSheetNameChange() {
    stepToSheet(SheetStep::Pick);
}

}  // namespace korvi
