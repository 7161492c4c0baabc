#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "core/Environment.h"
#include "gui/MainView.h"
#include "gui/WindowOptions.h"
#include "gui/Workspace.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace Ui {
class Tfrmmain;
}

namespace korvi::localdb {
class FlowCheckRegistry;
}

namespace korvi {

enum class SheetStep;
class GridEdits;
class StringGrid;
class TfrmAboutBox;
class TfrmDarwinCoreImport;

// The main window: menus, tool bars with the sheet controls, the input table, the seven-panel
// status bar and the "Please wait..." panel. It lives as long as the program and owns the
// workspace; every other window is opened from it, modally, and is handed the workspace and the
// window's MainView side, nothing more.
class Tfrmmain final : public QMainWindow, public MainView {
    Q_OBJECT
public:
    // `environment` (the platform's seams) and `windowOptions` (the dialogs that ask the user),
    // both built by main(), must outlive the window; the source dialog's choice of decimal mark
    // changes the environment's regional settings.
    Tfrmmain(Environment& environment, const WindowOptions& windowOptions,
             std::unique_ptr<Workspace> workspace = std::make_unique<Workspace>(),
             QWidget* parent = nullptr);
    ~Tfrmmain() override;
    Q_DISABLE_COPY_MOVE(Tfrmmain)

    // Runs what the window's creation runs (the self-update check). Separate from the
    // constructor so that tests can build the window without it.
    void FormCreate();

    Workspace& workspace() override { return *workspace_; }
    Environment& environment() override { return environment_; }
    const WindowOptions& windowOptions() const override { return windowOptions_; }
    InputTable& inputTable() { return workspace_->table; }

    // The execution flow's checks handed to each import; null for the built-in ones.
    std::shared_ptr<const localdb::FlowCheckRegistry> flowChecks;
    QString GetVersionInfo(const QString& sFileName) const;

    QString statusPanel(int index) const override;
    void setStatusPanel(int index, const QString& text) override;
    static constexpr int kStatusPanels = 7;

    void setPleaseWaitVisible(bool visible) override;
    bool pleaseWaitVisible() const;
    void setPleaseWaitProgress(int sent, int total) override;
    void resetPleaseWaitText() override;

    void readSheet(int sheetNumber) override;
    void setSheetNumber(int sheetNumber) override;
    void clearSheetNames() override;
    void showLoaded(bool sheetSteps) override;
    bool hideEmptyColumns() const override;
    void setHideEmptyColumns(bool hide) override;
    void keptLogonChanged() override;
    void showFindings(std::vector<Finding> findings) override;
    void goToFinding(int finding) override;
    // "Next finding" / "Previous finding".
    void mnuNextFindingClick();
    void mnuPreviousFindingClick();
    int applySuggestions(const std::vector<int>& findings, bool toEqualValues) override;
    // "Check again": the last import's collection once more on the grid as edited, reusing the
    // kept logon without asking about it.
    void mnuCheckAgainClick();
    // File > "Save sheet as...": the grid with its edits, as .xlsx with the findings or as CSV.
    void mnuSaveSheetAsClick();

    // After a successful load: the six import buttons and menu items, Create SQL and its menu
    // item, and the sheet-number box. Only a running import disables them again, for its run.
    void enableLoadedCommands();
    // Whether an import window is open; while it is, no other import or Create SQL starts.
    bool importRunning() const { return importWindow_ != nullptr; }

    // The status refresh of the timer and of every activation.
    void Timer1Timer();

    // Handlers. Their bodies for loading, the import and the SQL tooling live beside the windows
    // they open (MainWindowInput.cpp, MainWindowImport.cpp, MainWindowSql.cpp).
    void mnuOpenInputFileClick();
    void mnuExitClick();
    void mnuExportDarwinCoreArchiveClick();
    void btnCreateSQLClick();
    void mnuShowHelpClick();
    void mnuShowAboutClick();
    void btnDarwinCoreImportVascularPlantClick();
    void btnDarwinCoreImportEntoClick();
    void btnDarwinCoreImportAlgaeClick();
    void btnDarwinCoreImportSoppClick();
    void btnDarwinCoreImportLavClick();
    void btnDarwinCoreImportMoseClick();
    void OpenForm(int i_schema_name_id);
    void ToolButtonNextClick();
    void ToolButtonPriorClick();
    void edtExcelSheetCountKeyUp();
    void cmbExcelSheetNameChange();

    void setAboutBox(TfrmAboutBox* box) { aboutBox_ = box; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Reads the sheet a navigation command names (the handlers' shared body).
    void stepToSheet(SheetStep step);
    // The sheet controls as the sheet reader sees them.
    class SheetControls;

    // After a text file's load: no workbook, no sheet names or count, no sheet steps.
    void forgetWorkbook();
    // Every column as wide as its widest text (header included), as the sheet reader makes a
    // workbook's columns.
    void fitColumnsToContent();
    // No column narrower than its header (row 0).
    void fitColumnsToHeaders();

    void buildMenus();
    void buildToolBars();
    void buildStatusBar();
    void buildFindingCommands();
    void buildEditCommands();
    // Undo, Redo and Check again: off while an import runs, else as the stack and the last
    // import allow.
    void updateEditCommands();
    // Runs the import window for a collection; `again` reuses the kept logon without asking.
    void openImport(int collectionId, bool again);
    void showFindingCounts();
    void placePleaseWait();
    // The import and Create SQL commands, off for an import's run and back as they were after.
    void holdImportCommands();
    void releaseImportCommands();

    std::unique_ptr<Ui::Tfrmmain> ui;
    // What the form cannot place: the grid, which takes the workspace's table; the controls in
    // the tool bars; the status panels; the wait panel floating over the client area; the timer.
    StringGrid* stgReadControlsFile = nullptr;
    QCheckBox* chkbHideEmptyColumns = nullptr;
    QComboBox* cmbExcelSheetName = nullptr;
    QLineEdit* edtExcelSheetCount = nullptr;
    QToolButton* ToolButtonOpenInputFile = nullptr;
    QToolButton* ToolButtonExit = nullptr;
    QToolButton* ToolButtonPrior = nullptr;
    QToolButton* ToolButtonNext = nullptr;
    QLabel* LabelMaxSheetCount = nullptr;
    QPushButton* btnCreateSQL = nullptr;
    // The six import buttons, in the order of the collections' commands.
    std::array<QPushButton*, 6> importButtons_{};
    QLabel* pnlPleaseWait = nullptr;
    QTimer* Timer1 = nullptr;
    QAction* mnuNextFinding = nullptr;
    QAction* mnuPreviousFinding = nullptr;
    // The findings' counts, a panel of their own after the seven.
    QLabel* sbFindings = nullptr;
    // The undo stack of the grid's edits, and the commands around it.
    GridEdits* edits_ = nullptr;
    QAction* mnuUndo = nullptr;
    QAction* mnuRedo = nullptr;
    QAction* mnuCheckAgain = nullptr;
    QAction* mnuSaveSheetAs = nullptr;
    // Where the last file written from the grid went.
    QLabel* sbMessage = nullptr;

    Environment& environment_;
    const WindowOptions& windowOptions_;
    std::unique_ptr<Workspace> workspace_;
    std::unique_ptr<TfrmDarwinCoreImport> importWindow_;
    std::vector<std::pair<QObject*, bool>> heldCommands_;
    std::array<QLabel*, kStatusPanels> panels_{};
    TfrmAboutBox* aboutBox_ = nullptr;
    bool shownOnce_ = false;
};

}  // namespace korvi
