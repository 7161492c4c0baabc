#pragma once

#include <QDialog>
#include <memory>

#include "import/Logon.h"

namespace Ui {
class TfrmLogon;
}

namespace korvi {

// The logon dialog of the import: user name, password (never shown), database with the known
// databases, and the earlier logons of this user to pick from. Its components (LogonDialog.ui)
// are found by their names: cmbHistory, edtUsername, edtPassword, cmbDatabase, btnOK, btnCancel.
class TfrmLogon final : public QDialog {
    Q_OBJECT
public:
    TfrmLogon(const LogonFields& fields, const QStringList& databases, const QStringList& history,
              QWidget* parent = nullptr);
    ~TfrmLogon() override;
    Q_DISABLE_COPY_MOVE(TfrmLogon)

    LogonFields fields() const;

private:
    void cmbHistoryChange(int index);

    std::unique_ptr<Ui::TfrmLogon> ui;
};

// The databases offered in the dialog: the known databases (`local` first), then those of the
// history.
QStringList knownLogonDatabases(const QStringList& history);

// Shows TfrmLogon modally over the active window, offering the last logon's database when the
// fields name none; false when cancelled.
bool runLogonDialog(LogonFields& fields, LogonHistory& history);

}  // namespace korvi
