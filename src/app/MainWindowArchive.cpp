// The main window's export of the stored specimens as a Darwin Core Archive.
#include <QDir>

#include "app/MainWindow.h"
#include "core/Environment.h"
#include "import/DarwinCoreArchive.h"
#include "import/EmbeddedSession.h"
#include "import/Logon.h"
#include "import/Session.h"

namespace korvi {

void Tfrmmain::mnuExportDarwinCoreArchiveClick() {
    const std::optional<ArchiveChoice> choice = windowOptions_.archiveChooser(this);
    // A cancelled chooser ends the command before any logon is asked for.
    if (!choice) return;
    // The kept logon, else the logon dialog; the stored specimens are read, nothing is changed.
    LogonFields fields{workspace_->keptLogon.LogonUsername, workspace_->keptLogon.LogonPassword,
                       workspace_->keptLogon.LogonDatabase};
    // The history lives only for this call, so nothing tried here outlasts the export.
    LogonHistory history;
    const std::unique_ptr<Session> session = logOnSession(
        fields, windowOptions_.logonDialog,
        [this](const QString& database) {
            return createSession(database, sessionOptions(environment_));
        },
        &history, [this](const QString& text) { environment_.prompt->show(notice(text)); });
    // A failed or abandoned logon ends the command with no summary shown.
    if (!session) return;
    ArchiveSummary summary;
    {
        setPleaseWaitVisible(true);
        // The destructor hides the wait panel when the block is left, also when writing or
        // disconnecting throws, so the panel never stays up after an error.
        struct Hide {
            Tfrmmain* main;
            ~Hide() { main->setPleaseWaitVisible(false); }
        } hide{this};
        summary = writeDarwinCoreArchive(*session, choice->collectionId, choice->file,
                                         environment_.clock->now());
        // Inside the block, so the session is ended before the panel goes and the summary is
        // shown.
        session->disconnect();
    }
    // The count and the collection name come from the writer's summary; the path uses the
    // platform's separators.
    showInformation(*environment_.prompt,
                    QStringLiteral("Exported %1 stored specimens of %2 to %3")
                        .arg(summary.specimens)
                        .arg(summary.collectionName, QDir::toNativeSeparators(choice->file)));
}

}  // namespace korvi
