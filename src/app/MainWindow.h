#pragma once

#include <QMainWindow>
#include <QPointer>
#include <array>
#include <functional>
#include <optional>

#include "app/KeptLogon.h"
#include "core/InputTable.h"

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;
class QToolBar;
class QToolButton;

namespace korvi::localdb {
class FlowCheckRegistry;
}

namespace korvi {

class StringGrid;
class TfrmAboutBox;

// What "Export Darwin Core Archive" writes: a collection's stored specimens, to a file.
struct ArchiveChoice {
    int collectionId;
    QString file;
};
// Asks for the collection and the archive file; no value when the user cancels. The desktop build
// asks with a list and a save dialog; tests replace it.
using ArchiveChooser = std::function<std::optional<ArchiveChoice>(QWidget* parent)>;
ArchiveChooser& archiveChooser();

// The main window: menus, tool bars with the sheet controls, the input table, the seven-panel
// status bar and the "Please wait..." panel. It lives as long as the program; every other window
// is opened from it, modally, and reaches its components through frmmain.
class Tfrmmain final : public QMainWindow {
    Q_OBJECT
public:
    explicit Tfrmmain(QWidget* parent = nullptr);
    ~Tfrmmain() override;
    Q_DISABLE_COPY_MOVE(Tfrmmain)

    // Runs what the window's creation runs (the self-update check). Separate from the
    // constructor so that tests can build the window without it.
    void FormCreate();

    InputTable& inputTable() { return table_; }
    QString GetVersionInfo(const QString& sFileName) const;

    QString statusPanel(int index) const;
    void setStatusPanel(int index, const QString& text);
    static constexpr int kStatusPanels = 7;

    // Shows or hides "Please wait..." and lets pending messages run so that it paints.
    void setPleaseWaitVisible(bool visible);
    bool pleaseWaitVisible() const;

    // After a successful load: the six import buttons and menu items, Create SQL and its menu
    // item, and the sheet-number box. Nothing disables them again.
    void enableLoadedCommands();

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

    // Components other windows reach.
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
    QPushButton* btnDarwinCoreImportVascularPlant = nullptr;
    QPushButton* btnDarwinCoreImportEnto = nullptr;
    QPushButton* btnDarwinCoreImportAlgae = nullptr;
    QPushButton* btnDarwinCoreImportSopp = nullptr;
    QPushButton* btnDarwinCoreImportLav = nullptr;
    QPushButton* btnDarwinCoreImportMose = nullptr;
    QAction* mnuOpenInputFile = nullptr;
    QAction* mnuExit = nullptr;
    QAction* mnuExportDarwinCoreArchive = nullptr;
    QAction* mnuDCIVascularPlant = nullptr;
    QAction* mnuDCIEntomology = nullptr;
    QAction* mnuDCIAlge = nullptr;
    QAction* mnuDCISopp = nullptr;
    QAction* mnuDCILav = nullptr;
    QAction* mnuDCIMose = nullptr;
    QAction* mnuCreateSQL = nullptr;
    QAction* mnuShowHelp = nullptr;
    QAction* mnuShowAbout = nullptr;
    QLabel* pnlPleaseWait = nullptr;
    QTimer* Timer1 = nullptr;

    // The kept logon (never connected).
    KeptLogon OracleSession1;
    // The execution flow's checks handed to each import; null for the built-in ones.
    std::shared_ptr<const localdb::FlowCheckRegistry> flowChecks;
    // The workbook that the sheet reader opens.
    QString ExcelFileName;

    void setAboutBox(TfrmAboutBox* box) { aboutBox_ = box; }

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void buildMenus();
    void buildToolBars();
    void buildStatusBar();
    void placePleaseWait();

    InputTable table_;
    std::array<QLabel*, kStatusPanels> panels_{};
    TfrmAboutBox* aboutBox_ = nullptr;
    bool shownOnce_ = false;
};

// The program-wide instance.
extern Tfrmmain* frmmain;

}  // namespace korvi
