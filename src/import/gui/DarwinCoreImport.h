#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "import/Logon.h"
#include "import/Session.h"

namespace korvi::localdb {
class FlowCheckRegistry;
}

class QCheckBox;
class QLocale;
class QKeyEvent;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTableView;

namespace Ui {
class TfrmDarwinCoreImport;
}

namespace korvi {

class MainView;
class ResultModel;

// The logon the import window was given; its session is the workspace's.
struct ImportSession {
    QString LogonUsername;
    QString LogonPassword;
    QString LogonDatabase;
};

// The window of one import into one collection: FormShow logs on, checks and stages the loaded
// sheet, runs the execution flow and shows the three result views; the user then commits or
// rolls back. Created by OpenForm for one import and released after it, and with it the
// workspace's session. Its components (DarwinCoreImport.ui) are found by their names.
class TfrmDarwinCoreImport final : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDarwinCoreImport(MainView& main, QWidget* parent = nullptr);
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
    // Rolls back an open import and runs the check and the flow again on the same session, on
    // the grid as it now stands; the views and the grid's findings are refreshed.
    void btnCheckAgainClick();
    // The selected "Partial error" rows' suggested values into the input grid: each onto its own
    // cell, or onto every cell of its column holding the same value. One undoable edit each.
    void btnApplyClick();
    void btnApplyToAllClick();

    // Set by "Check again" of the main window: the kept logon is used without the question.
    bool reuseKeptLogon = false;

    ImportSession OracleSession1;
    // The execution flow's checks for an embedded database; null for the built-in ones.
    std::shared_ptr<const localdb::FlowCheckRegistry> flowChecks;

    // The datasets' SQL, set by FormShow.
    QString dstDarwinCore;
    QString dstMetaData;
    QString dstCompleteError;
    QString dstPartialErrorViewSecond;

protected:
    // The window closes by its close box or its buttons only: Escape would end an open import
    // (rolling it back) without a word.
    void keyPressEvent(QKeyEvent* event) override;

private:
    void openViewsAndShow();
    void openViews();
    // From the progress reset to the execution flow, with the window's hooks; false when the
    // flow failed (its message has been shown).
    bool runChecks();
    void buildCorrectionControls();
    void updateApplyButtons();
    // The selected "Partial error" rows that carry a suggested value.
    std::vector<int> selectedSuggestionRows() const;
    // Each result grid's columns fitted to their texts, within bounds.
    void fitResultColumns();
    void showStagingProgress(int sent, int total);
    Session& session();
    bool Connected() const;

    std::unique_ptr<Ui::TfrmDarwinCoreImport> ui;
    ResultModel* dsoDarwinCore = nullptr;
    ResultModel* dsoPartialErrorViewSecond = nullptr;
    ResultModel* dsoCompleteError = nullptr;
    QStatusBar* StatusBar1 = nullptr;
    QLabel* StatusBar1Panel0 = nullptr;
    MainView& main_;
    QString schemaName_;
    int collectionId_ = 0;
    QPushButton* btnCheckAgain = nullptr;
    QPushButton* btnApply = nullptr;
    QPushButton* btnApplyToAll = nullptr;
    QElapsedTimer sinceProgress_;
    // The number of "Partial error" rows of the findings handed to the main window (-1 when
    // none were handed).
    int partialFindings_ = -1;
};

// The text of the out-of-memory notice of the result views.
QString resultViewsTooLargeMessage();

// The notice after a commit: how many specimens it stored, where that is known.
QString committedMessage(std::optional<qint64> stored, const QLocale& locale);

}  // namespace korvi
