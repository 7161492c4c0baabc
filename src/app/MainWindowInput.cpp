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
namespace {

// Reads the sheet a navigation command names, with the wait panel shown; the table has the
// focus afterwards, also after a failure.
void stepToSheet(Tfrmmain& w, SheetStep step) {
    const std::optional<int> sheet =
        sheetToRead(step, w.edtExcelSheetCount->text(), w.LabelMaxSheetCount->text(),
                    w.cmbExcelSheetName->currentIndex());
    if (!sheet) return;
    auto after = [&w] {
        w.setPleaseWaitVisible(false);
        w.stgReadControlsFile->setFocus();
    };
    w.setPleaseWaitVisible(true);
    try {
        w.setSheetNumber(*sheet);
        w.readSheet(*sheet);
        w.stgReadControlsFile->setFocus();
    } catch (...) {
        after();
        throw;
    }
    after();
}

}  // namespace

void Tfrmmain::mnuOpenInputFileClick() {
    // A fresh dialog for every use, destroyed when it closes, also when an error ends its run.
    auto dialog = std::make_unique<TSyntax_Converter>(*this, this);
    dialog->exec();
}

void Tfrmmain::ToolButtonNextClick() {
    stepToSheet(*this, SheetStep::Next);
}
void Tfrmmain::ToolButtonPriorClick() {
    stepToSheet(*this, SheetStep::Prior);
}
void Tfrmmain::edtExcelSheetCountKeyUp() {
    stepToSheet(*this, SheetStep::Reread);
}
void Tfrmmain::cmbExcelSheetNameChange() {
    stepToSheet(*this, SheetStep::Pick);
}

}  // namespace korvi
