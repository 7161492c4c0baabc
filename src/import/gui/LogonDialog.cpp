/*
 * Implements the logon dialog and its helpers. knownLogonDatabases builds the database list from
 * the remembered databases, "local" and the databases in the history. runLogonDialog fills the
 * dialog with the given fields and copies the edited fields back only on OK. A history entry that
 * the user picks sets the username and database, and clears the password for new input.
 */
#include "import/gui/LogonDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include "import/KnownDatabases.h"
#include "ui_LogonDialog.h"

namespace korvi {

TfrmLogon::TfrmLogon(const LogonFields& fields, const QStringList& databases,
                     const QStringList& history, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmLogon>()) {
    ui->setupUi(this);
    // A leading empty item means no pick, so index 0 does nothing in cmbHistoryChange.
    ui->cmbHistory->addItem(QString());
    ui->cmbHistory->addItems(history);
    ui->cmbHistory->setEnabled(!history.isEmpty());
    ui->edtUsername->setText(fields.user);
    ui->edtPassword->setText(fields.password);
    ui->cmbDatabase->addItems(databases);
    // An empty database falls back to the first known database, when the list has one.
    ui->cmbDatabase->setCurrentText(
        fields.database.isEmpty() && !databases.isEmpty() ? databases.front() : fields.database);

    QPushButton* ok = ui->buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("btnOK"));
    ok->setDefault(true);
    QPushButton* cancel =
        ui->buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("btnCancel"));
    connect(ui->buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(ui->buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(ui->cmbHistory, &QComboBox::activated, this, &TfrmLogon::cmbHistoryChange);
    (fields.user.isEmpty() ? ui->edtUsername : ui->edtPassword)->setFocus();
}

TfrmLogon::~TfrmLogon() = default;

void TfrmLogon::cmbHistoryChange(int index) {
    // A negative index, or the empty first item, leaves the fields unchanged.
    if (index <= 0) return;
    const LogonFields picked = LogonHistory::split(ui->cmbHistory->itemText(index));
    ui->edtUsername->setText(picked.user);
    ui->cmbDatabase->setCurrentText(picked.database);
    ui->edtPassword->clear();
    ui->edtPassword->setFocus();
}

LogonFields TfrmLogon::fields() const {
    return {ui->edtUsername->text(), ui->edtPassword->text(),
            ui->cmbDatabase->currentText().trimmed()};
}

QStringList knownLogonDatabases(const QStringList& history) {
    QStringList out = KnownDatabases().list();
    // "local" is put first only when the known list lacks it.
    if (!out.contains(QStringLiteral("local"))) out.prepend(QStringLiteral("local"));
    for (const QString& entry : history) {
        const QString database = LogonHistory::split(entry).database;
        // History databases come after the known ones, each once, and empty ones are skipped.
        if (!database.isEmpty() && !out.contains(database)) out.append(database);
    }
    return out;
}

bool runLogonDialog(LogonFields& fields, LogonHistory& history) {
    const QStringList entries = history.entries();
    LogonFields offered = fields;
    // Without a database of its own the dialog offers the database of the last logon.
    if (offered.database.isEmpty() && !entries.isEmpty())
        offered.database = LogonHistory::split(entries.front()).database;
    TfrmLogon dialog(offered, knownLogonDatabases(entries), entries, QApplication::activeWindow());
    // On cancel, fields is left as it was.
    if (dialog.exec() != QDialog::Accepted) return false;
    fields = dialog.fields();
    return true;
}

}  // namespace korvi
