// The logon dialog of the import: pre-filled fields, the hidden password, the known databases
// with `local` first, picking an earlier logon, and a history that never holds a password.
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTimer>

#include "import/Logon.h"
#include "import/Session.h"
#include "import/gui/LogonDialog.h"
#include "support/TestSession.h"

namespace korvi {
namespace {

using test::TestEnvironment;

TEST(LogonDialog, IsPrefilledAndHidesThePassword) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    // History entries take the form user@database; knownLogonDatabases builds the database choices
    // from them.
    const QStringList history = {QStringLiteral("bo@prod.example"), QStringLiteral("anna@local")};
    TfrmLogon dialog(
        {QStringLiteral("anna"), QStringLiteral("pw"), QStringLiteral("local:/data/x.db")},
        knownLogonDatabases(history), history);
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtUsername")->text(), QStringLiteral("anna"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtPassword")->text(), QStringLiteral("pw"));
    EXPECT_EQ(dialog.findChild<QLineEdit*>("edtPassword")->echoMode(), QLineEdit::Password);
    EXPECT_EQ(dialog.findChild<QComboBox*>("cmbDatabase")->currentText(),
              QStringLiteral("local:/data/x.db"));
    ASSERT_GE(dialog.findChild<QComboBox*>("cmbDatabase")->count(), 2);
    // local comes first in the list, and the database part of each history entry is offered as
    // well.
    EXPECT_EQ(dialog.findChild<QComboBox*>("cmbDatabase")->itemText(0), QStringLiteral("local"));
    EXPECT_NE(dialog.findChild<QComboBox*>("cmbDatabase")->findText(QStringLiteral("prod.example")),
              -1);

    if (const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR"); !dir.isEmpty()) {
        dialog.show();
        QCoreApplication::processEvents();
        dialog.grab().save(dir + QStringLiteral("/import_logon_dialog.png"));
    }

    // Picking an earlier logon fills user and database and asks for the password again.
    dialog.findChild<QComboBox*>("cmbHistory")->setCurrentIndex(1);
    emit dialog.findChild<QComboBox*>("cmbHistory")->activated(1);
    EXPECT_EQ(dialog.fields().user, QStringLiteral("bo"));
    EXPECT_EQ(dialog.fields().database, QStringLiteral("prod.example"));
    EXPECT_TRUE(dialog.fields().password.isEmpty());
}

TEST(LogonDialog, WithoutADatabaseOffersLocal) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    // With no fields and no history, local is offered and the history box is disabled.
    TfrmLogon dialog({}, knownLogonDatabases({}), {});
    EXPECT_EQ(dialog.findChild<QComboBox*>("cmbDatabase")->currentText(), QStringLiteral("local"));
    EXPECT_FALSE(dialog.findChild<QComboBox*>("cmbHistory")->isEnabled());
}

TEST(LogonDialog, AcceptingLogsOnAndKeepsUserAndDatabaseOnly) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    const QString database = QStringLiteral("local:") + t.path(QStringLiteral("logon.db"));
    const QString password = QStringLiteral("Very-Secret-42");
    t.prompt.answers = {PromptButton::Yes};  // the new file's account is created

    // The real dialog, answered by typing into it.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmLogon*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QLineEdit*>("edtUsername")->setText(QStringLiteral("anna"));
        dialog->findChild<QLineEdit*>("edtPassword")->setText(password);
        dialog->findChild<QComboBox*>("cmbDatabase")->setCurrentText(database);
        dialog->findChild<QPushButton*>("btnOK")->click();
    });
    LogonFields fields;
    {
        // history and session end with this block, before the settings file is read below.
        LogonHistory history;
        // Arguments are the fields, the dialog runner, the session factory, the history to record
        // in, and where messages go.
        auto session = logOnSession(
            fields, [&](LogonFields& f) { return runLogonDialog(f, history); },
            [&t](const QString& database) {
                return createSession(database, test::sessionOptions(t));
            },
            &history, [&t](const QString& text) { showMessage(t.prompt, text); });
        ASSERT_NE(session, nullptr);
        EXPECT_TRUE(session->connected());
        // Only user@database is recorded.
        EXPECT_EQ(history.entries(), QStringList({QStringLiteral("anna@") + database}));
    }
    // Nothing written anywhere in the user's settings holds the password.
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("KORVI"),
                       QStringLiteral("Importer"));
    // sync writes out pending changes, so the raw file read below holds everything the settings
    // have.
    settings.sync();
    QFile file(settings.fileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << settings.fileName().toStdString();
    const QByteArray stored = file.readAll();
    EXPECT_TRUE(stored.contains("anna@"));
    // The password's UTF-8 bytes appear nowhere in the raw file, while the user@ entry does.
    EXPECT_FALSE(stored.contains(password.toUtf8()));
}

TEST(LogonDialog, OffersTheDatabaseOfTheLastLogonUnlessGivenOne) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    LogonHistory history;
    history.add(QStringLiteral("bo"), QStringLiteral("test.example"));
    history.add(QStringLiteral("anna"), QStringLiteral("prod.example"));  // the last logon
    // With no database given, the dialog offers the database of the last logon added (anna's); a
    // given database wins over history.
    const struct {
        QString given;
        QString offered;
    } cases[] = {{QString(), QStringLiteral("prod.example")},
                 {QStringLiteral("local"), QStringLiteral("local")}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.given.toStdString());
        QString offered;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmLogon*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            offered = dialog->findChild<QComboBox*>("cmbDatabase")->currentText();
            dialog->findChild<QPushButton*>("btnCancel")->click();
        });
        // The fields are user, password and database, in that order.
        LogonFields fields{QString(), QString(), c.given};
        EXPECT_FALSE(runLogonDialog(fields, history));
        EXPECT_EQ(offered, c.offered);
        EXPECT_EQ(fields.database, c.given) << "a cancelled dialog changes nothing";
    }
}

TEST(LogonDialog, CancellingGivesNoSession) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    QTimer::singleShot(0, [] {
        auto* dialog = qobject_cast<TfrmLogon*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        dialog->findChild<QPushButton*>("btnCancel")->click();
    });
    LogonFields fields;
    LogonHistory history;
    // Stays false if cancelling stops before any session is created.
    bool factoryCalled = false;
    auto session = logOnSession(
        fields, [&](LogonFields& f) { return runLogonDialog(f, history); },
        [&](const QString& database) {
            factoryCalled = true;
            return createSession(database, test::sessionOptions(t));
        },
        &history, [&t](const QString& text) { showMessage(t.prompt, text); });
    EXPECT_EQ(session, nullptr);
    EXPECT_FALSE(factoryCalled);
    EXPECT_TRUE(history.entries().isEmpty());
    EXPECT_TRUE(t.prompt.shown.isEmpty());
}

TEST(LogonDialog, GivesUpAfterAFewFailedAttempts) {
    TestEnvironment t;
    test::keepSettingsIn(t.path(QStringLiteral("settings")));
    int shown = 0;
    LogonFields fields;
    // Each attempt the dialog accepts, but the factory throws DatabaseError; logOnSession reports
    // the error and asks again, up to kLogonDialogAttempts times, then returns no session. No
    // history is passed here.
    auto session = logOnSession(
        fields,
        [&](LogonFields& f) {
            ++shown;
            f = {QStringLiteral("anna"), QStringLiteral("x"), QStringLiteral("nowhere-db")};
            return true;
        },
        [](const QString&) -> std::unique_ptr<Session> {
            throw DatabaseError(
                QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier"));
        },
        nullptr, [&](const QString& text) { t.prompt.show(notice(text)); });
    EXPECT_EQ(session, nullptr);
    EXPECT_EQ(shown, kLogonDialogAttempts);
    // Exactly one message per attempt, each being the exception's text unchanged.
    EXPECT_EQ(
        t.prompt.texts(),
        QStringList(kLogonDialogAttempts,
                    QStringLiteral("ORA-12154: TNS:could not resolve the connect identifier")));
}

}  // namespace
}  // namespace korvi
