#include "import/gui/LogonDialog.h"

#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "import/KnownDatabases.h"

namespace korvi {

TfrmLogon::TfrmLogon(const LogonFields& fields, const QStringList& databases,
                     const QStringList& history, QWidget* parent)
    : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogon"));
    setWindowTitle(QStringLiteral("Logon"));
    setModal(true);

    auto* form = new QFormLayout;
    cmbHistory = new QComboBox(this);
    cmbHistory->setObjectName(QStringLiteral("cmbHistory"));
    cmbHistory->addItem(QString());
    cmbHistory->addItems(history);
    cmbHistory->setEnabled(!history.isEmpty());
    edtUsername = new QLineEdit(fields.user, this);
    edtUsername->setObjectName(QStringLiteral("edtUsername"));
    edtPassword = new QLineEdit(fields.password, this);
    edtPassword->setObjectName(QStringLiteral("edtPassword"));
    edtPassword->setEchoMode(QLineEdit::Password);
    cmbDatabase = new QComboBox(this);
    cmbDatabase->setObjectName(QStringLiteral("cmbDatabase"));
    cmbDatabase->setEditable(true);
    cmbDatabase->addItems(databases);
    cmbDatabase->setCurrentText(
        fields.database.isEmpty() && !databases.isEmpty() ? databases.front() : fields.database);
    form->addRow(QStringLiteral("&Earlier logons"), cmbHistory);
    form->addRow(QStringLiteral("&Username"), edtUsername);
    form->addRow(QStringLiteral("&Password"), edtPassword);
    form->addRow(QStringLiteral("&Database"), cmbDatabase);

    auto* buttons = new QDialogButtonBox(this);
    btnOK = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    btnOK->setObjectName(QStringLiteral("btnOK"));
    btnOK->setDefault(true);
    btnCancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmbHistory, &QComboBox::activated, this, &TfrmLogon::cmbHistoryChange);

    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(buttons);
    setMinimumWidth(360);
    (fields.user.isEmpty() ? edtUsername : edtPassword)->setFocus();
}

void TfrmLogon::cmbHistoryChange(int index) {
    if (index <= 0) return;
    const LogonFields picked = LogonHistory::split(cmbHistory->itemText(index));
    edtUsername->setText(picked.user);
    cmbDatabase->setCurrentText(picked.database);
    edtPassword->clear();
    edtPassword->setFocus();
}

LogonFields TfrmLogon::fields() const {
    return {edtUsername->text(), edtPassword->text(), cmbDatabase->currentText().trimmed()};
}

QStringList knownLogonDatabases(const QStringList& history) {
    QStringList out = KnownDatabases().list();
    if (!out.contains(QStringLiteral("local"))) out.prepend(QStringLiteral("local"));
    for (const QString& entry : history) {
        const QString database = LogonHistory::split(entry).database;
        if (!database.isEmpty() && !out.contains(database)) out.append(database);
    }
    return out;
}

bool runLogonDialog(LogonFields& fields, LogonHistory& history) {
    const QStringList entries = history.entries();
    TfrmLogon dialog(fields, knownLogonDatabases(entries), entries, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) return false;
    fields = dialog.fields();
    return true;
}

}  // namespace korvi
