// The main window's import commands.
#include <QCoreApplication>

#include "app/MainWindow.h"
#include "import/ImportSql.h"
#include "import/gui/DarwinCoreImport.h"

namespace korvi {

void Tfrmmain::OpenForm(int i_schema_name_id) {
    frmDarwinCoreImport = new TfrmDarwinCoreImport(this);
    frmDarwinCoreImport->flowChecks = flowChecks;
    // Afterwards in every case: the wait panel hidden and the window released; an error then
    // goes on to the general error report.
    struct Release {
        Tfrmmain* main;
        ~Release() {
            main->setPleaseWaitVisible(false);
            delete frmDarwinCoreImport;
            frmDarwinCoreImport = nullptr;
        }
    } release{this};
    frmDarwinCoreImport->FormShow(QString::fromUtf16(kImportSchemaName), i_schema_name_id);
}

}  // namespace korvi
