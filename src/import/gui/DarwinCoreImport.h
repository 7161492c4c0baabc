#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>

#include "import/Logon.h"
#include "import/Session.h"

namespace korvi::localdb {
class FlowCheckRegistry;
}

class QCheckBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;

namespace korvi {

class ResultModel;

// The import window's session with the logon it was given.
struct ImportSession {
    QString LogonUsername;
    QString LogonPassword;
    QString LogonDatabase;
    std::unique_ptr<Session> session;

    bool Connected() const { return session && session->connected(); }
};

// The window of one import into one collection: FormShow logs on, checks and stages the loaded
// sheet, runs the execution flow and shows the three result views; the user then commits or
// rolls back. Created by OpenForm for one import and released after it.
class TfrmDarwinCoreImport final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDarwinCoreImport(QWidget* parent = nullptr);
    ~TfrmDarwinCoreImport() override;
    Q_DISABLE_COPY_MOVE(TfrmDarwinCoreImport)

    // Runs the whole import; returns when the user has closed the window, or earlier when the
    // import ends without showing it (logon cancelled). Errors leave it.
    void FormShow(const QString& i_str_schema_name, int i_str_schema_name_main_id);

    void KeepLogin();
    void chkbKeepLoginClick();
    void btnCommitClick();
    void btnRollbackClick();
    void CheckInputFile();
    void ExportToExcel(const QString& FileName, QTableView* GridName);
    void Button1Click();
    void Button2Click();
    void Button3Click();

    // The dialog that asks for a logon. Replaceable, so that tests can answer or cancel it.
    static std::function<bool(LogonFields&)>& logonDialog();

    ImportSession OracleSession1;
    // The execution flow's checks for an embedded database; null for the built-in ones.
    std::shared_ptr<const localdb::FlowCheckRegistry> flowChecks;
    QPushButton* btnCommit = nullptr;
    QPushButton* btnRollback = nullptr;
    QCheckBox* chkbKeepLogin = nullptr;
    QTabWidget* PageControl1 = nullptr;
    QWidget* TabSheetValidatedData = nullptr;
    QWidget* TabSheetPartialError = nullptr;
    QWidget* TabSheetCompleteError = nullptr;
    QTableView* gdDarwinCore = nullptr;
    QTableView* gdPartialError = nullptr;
    QTableView* gdCompleteError = nullptr;
    QPushButton* Button1 = nullptr;
    QPushButton* Button2 = nullptr;
    QPushButton* Button3 = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusBar1Panel0 = nullptr;

    // The datasets' SQL, set by FormShow.
    QString dstDarwinCore;
    QString dstMetaData;
    QString dstCompleteError;
    QString dstPartialErrorViewSecond;

    ResultModel* dsoDarwinCore = nullptr;
    ResultModel* dsoPartialErrorViewSecond = nullptr;
    ResultModel* dsoCompleteError = nullptr;

    // The wait panel's count of staged rows is repainted at most this often (and after the
    // last block).
    static int& stagingProgressIntervalMs();

private:
    QWidget* makeTab(const QString& caption, const char* name, QTableView*& grid,
                     const char* gridName, ResultModel* model, QPushButton*& button,
                     const char* buttonName);
    void openViewsAndShow();
    void showStagingProgress(int sent, int total);
    Session& session();

    QString schemaName_;
    QElapsedTimer sinceProgress_;
};

// The window of the running import (null between imports).
extern TfrmDarwinCoreImport* frmDarwinCoreImport;

// The text of the out-of-memory notice of the result views.
QString resultViewsTooLargeMessage();

}  // namespace korvi
