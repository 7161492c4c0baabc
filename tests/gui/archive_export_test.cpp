// File > "Export Darwin Core Archive": the window asks for the collection and the file, logs on
// with the kept logon (or the logon dialog), writes the archive and shows the result.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QSettings>

#include "app/MainWindow.h"
#include "import/EmbeddedSession.h"
#include "import/Logon.h"
#include "import/gui/DarwinCoreImport.h"
#include "support/DwcaReader.h"
#include "support/MainWindowParts.h"
#include "support/TestWindows.h"

using namespace korvi;
using test::parts;

namespace {

class ArchiveExport : public ::testing::Test {
protected:
    // SetUp points QSettings at the test folder, then puts one committed specimen in the database
    // through a session of its own. Each test then starts with data to export and an empty prompt
    // log.
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, t.dir.path());
        // One committed specimen of the entomology collection.
        t.prompt.answers = {PromptButton::Yes};  // create the account
        EmbeddedSession s(SessionOptions{&t.prompt, {}});
        s.logOn(u"anna"_qs, u"pw"_qs, database);
        s.execute(
            u"begin pkg_import.ins_values(i_catalogNumber => '1234567890123456', i_institutionCode => 'NHMO', i_collectionCode => 'ENT', i_scientificName => 'Carabus nemoralis', i_scientificNameAuthorship => 'O.F.Müller, 1764', i_SCHEMA_NAME_ID => 5); end;"_qs);
        // Runs the execution steps for 5, the same number the tests pass to ArchiveChoice, and
        // then commit_all, before the session commits and disconnects.
        s.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;"_qs);
        s.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_import.commit_all; end;"_qs);
        s.commit();
        s.disconnect();
        // The account prompt shown during setup is cleared, so each test counts only its own
        // prompts.
        t.prompt.shown.clear();
    }
    test::WindowTestEnvironment t;
    // The database is a local file in the test folder, used by both the setup and the window.
    QString database = QStringLiteral("local:") + t.path(u"korvi.db"_qs);
    QString zip = t.path(u"out.zip"_qs);
};

}  // namespace

TEST_F(ArchiveExport, TheFileMenuWritesTheArchiveWithTheKeptLogon) {
    Tfrmmain w(t.environment, t.windows);
    ASSERT_NE(parts(w).mnuExportDarwinCoreArchive, nullptr);
    EXPECT_EQ(parts(w).mnuExportDarwinCoreArchive->text(),
              QStringLiteral("Export Darwin Core Archive"));
    auto* file = w.menuBar()->findChild<QMenu*>(QStringLiteral("File1"));
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(file->actions().contains(parts(w).mnuExportDarwinCoreArchive));
    EXPECT_TRUE(parts(w).mnuExportDarwinCoreArchive->isEnabled());

    // With a kept logon the command logs on without asking; the dialog below fails the test if it
    // is shown.
    w.workspace().keptLogon = KeptLogon{u"anna"_qs, u"pw"_qs, database};
    t.windows.archiveChooser = [&](QWidget*) {
        return std::optional<ArchiveChoice>(ArchiveChoice{5, zip});
    };
    t.windows.logonDialog = [](LogonFields&) -> bool {
        ADD_FAILURE() << "the kept logon needs no dialog";
        return false;
    };
    parts(w).mnuExportDarwinCoreArchive->trigger();
    // Exactly one message is shown, naming the count, the collection and the file.
    ASSERT_EQ(
        t.prompt.texts(),
        QStringList{QStringLiteral("Exported 1 stored specimens of Entomology to %1").arg(zip)});
    // The please-wait display is hidden again once the command ends.
    EXPECT_FALSE(w.pleaseWaitVisible());
    const test::ReadArchive a = test::readArchive(zip);
    ASSERT_TRUE(a.error.isEmpty()) << a.error.toStdString();
    ASSERT_EQ(a.rows.size(), 1u);
    // The catalog number comes back with all sixteen digits, and the authorship with its ü.
    EXPECT_EQ(a.rows[0].value(int(a.header.indexOf(u"catalogNumber"_qs))), u"1234567890123456"_qs);
    EXPECT_EQ(a.rows[0].value(int(a.header.indexOf(u"scientificNameAuthorship"_qs))),
              u"O.F.Müller, 1764"_qs);
}

TEST_F(ArchiveExport, CancellingTheChoiceOrTheLogonWritesNothing) {
    Tfrmmain w(t.environment, t.windows);
    int logons = 0;
    t.windows.logonDialog = [&](LogonFields&) {
        ++logons;
        return false;
    };
    // Cancelling the chooser ends the command before any logon is tried.
    t.windows.archiveChooser = [](QWidget*) { return std::optional<ArchiveChoice>(); };
    parts(w).mnuExportDarwinCoreArchive->trigger();
    EXPECT_EQ(logons, 0);

    // Without a kept logon the logon dialog is offered; cancelling it ends the command.
    t.windows.archiveChooser = [&](QWidget*) {
        return std::optional<ArchiveChoice>(ArchiveChoice{5, zip});
    };
    // No kept logon is set, so the dialog is shown once and its false answer ends the command with
    // no message and no file.
    parts(w).mnuExportDarwinCoreArchive->trigger();
    EXPECT_EQ(logons, 1);
    EXPECT_TRUE(t.prompt.shown.isEmpty());
    EXPECT_FALSE(QFile::exists(zip));
}

TEST_F(ArchiveExport, AFileThatCannotBeWrittenIsReportedWithItsName) {
    Tfrmmain w(t.environment, t.windows);
    w.workspace().keptLogon = KeptLogon{u"anna"_qs, u"pw"_qs, database};
    // The folder does not exist, so the archive cannot be created there.
    const QString bad = t.path(u"no such folder/out.zip"_qs);
    t.windows.archiveChooser = [&](QWidget*) {
        return std::optional<ArchiveChoice>(ArchiveChoice{5, bad});
    };
    parts(w).mnuExportDarwinCoreArchive->trigger();
    ASSERT_EQ(t.prompt.shown.size(), 1);
    // Only the start of the message is checked; the text after the colon is not compared.
    EXPECT_TRUE(t.prompt.shown[0].text.startsWith(
        QStringLiteral("The Darwin Core Archive %1 cannot be written: ").arg(bad)))
        << t.prompt.shown[0].text.toStdString();
    // The please-wait display is hidden even when writing fails.
    EXPECT_FALSE(w.pleaseWaitVisible());
}
