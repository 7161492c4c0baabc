// The main window's import commands.
#include "app/MainWindow.h"
#include "import/ImportSql.h"
#include "import/gui/DarwinCoreImport.h"

namespace korvi {

void Tfrmmain::OpenForm(int i_schema_name_id) {
    openImport(i_schema_name_id, false);
}

void Tfrmmain::openImport(int collectionId, bool again) {
    // One import at a time. A message box or the wait panel of a running import lets queued input
    // through; a request that arrives so is refused, and the commands are off for the run anyway.
    if (importWindow_) return;
    holdImportCommands();
    importWindow_ = std::make_unique<TfrmDarwinCoreImport>(*this, this);
    importWindow_->flowChecks = flowChecks;
    importWindow_->reuseKeptLogon = again;
    updateEditCommands();
    // Afterwards in every case: the wait panel hidden (with the commands still off, so that input
    // let through now finds nothing to start), the window released and its session ended, the
    // commands back; an error then goes on to the general error report.
    struct Release {
        Tfrmmain* main;
        ~Release() {
            main->setPleaseWaitVisible(false);
            main->importWindow_.reset();
            main->releaseImportCommands();
            main->updateEditCommands();
        }
    } release{this};
    importWindow_->FormShow(QString::fromUtf16(kImportSchemaName), collectionId);
}

}  // namespace korvi
