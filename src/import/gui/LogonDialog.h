#pragma once

#include <QDialog>

#include "import/Logon.h"

class QComboBox;
class QLineEdit;
class QPushButton;

namespace korvi {

// The logon dialog of the import: user name, password (never shown), database with the known
// databases, and the earlier logons of this user to pick from.
class TfrmLogon final : public QDialog {
    Q_OBJECT
public:
    TfrmLogon(const LogonFields& fields, const QStringList& databases, const QStringList& history,
              QWidget* parent = nullptr);
    Q_DISABLE_COPY_MOVE(TfrmLogon)

    LogonFields fields() const;

    QComboBox* cmbHistory = nullptr;
    QLineEdit* edtUsername = nullptr;
    QLineEdit* edtPassword = nullptr;
    QComboBox* cmbDatabase = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

private:
    void cmbHistoryChange(int index);
};

// The databases offered in the dialog: the known databases (`local` first), then those of the
// history.
QStringList knownLogonDatabases(const QStringList& history);

// Shows TfrmLogon modally over the active window; false when cancelled.
bool runLogonDialog(LogonFields& fields, LogonHistory& history);

}  // namespace korvi
