/*
 * Builds the main window in code on top of the designed form. It adds the grid over the
 * workspace's table, the sheet and import controls in the tool bars, seven status panels plus a
 * findings panel, a Findings menu and bar, and a floating wait panel. Every handler connected here
 * runs through runHandler with the environment's prompt, whether it comes from a menu, a button,
 * the timer or an event. Import commands start disabled, are enabled after a load, and are held
 * off and then restored around an import's run.
 */
#include "app/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <algorithm>
#include <tuple>

#include "app/AboutBox.h"
#include "app/AutoUpdate.h"
#include "app/Pictures.h"
#include "app/StringGrid.h"
#include "core/Collections.h"
#include "core/Environment.h"
#include "core/Guard.h"
#include "core/Version.h"
#include "import/gui/DarwinCoreImport.h"
#include "ui_MainWindow.h"

namespace korvi {

namespace {

// The main window's command of each collection: its button, its Import menu item and its
// handler. Captions and hints come from the collections' table.
struct ImportCommand {
    // The collection's id, as passed to collectionById and, through the handler, to OpenForm.
    int collectionId;
    const char* buttonName;
    // Pointer to the form's QAction field; it is read through ui.get()->* so that one table can
    // reach a different menu item on each row.
    QAction* Ui::Tfrmmain::*item;
    // Pointer to the member handler that both the button and the menu item trigger.
    void (Tfrmmain::*handler)();
};

// Row order fixes each button's slot in importButtons_. holdImportCommands relies on row i and
// importButtons_[i] naming the same collection.
const ImportCommand kImportCommands[] = {
    {2, "btnDarwinCoreImportVascularPlant", &Ui::Tfrmmain::mnuDCIVascularPlant,
     &Tfrmmain::btnDarwinCoreImportVascularPlantClick},
    {5, "btnDarwinCoreImportEnto", &Ui::Tfrmmain::mnuDCIEntomology,
     &Tfrmmain::btnDarwinCoreImportEntoClick},
    {4, "btnDarwinCoreImportAlgae", &Ui::Tfrmmain::mnuDCIAlge,
     &Tfrmmain::btnDarwinCoreImportAlgaeClick},
    {3, "btnDarwinCoreImportSopp", &Ui::Tfrmmain::mnuDCISopp,
     &Tfrmmain::btnDarwinCoreImportSoppClick},
    {6, "btnDarwinCoreImportLav", &Ui::Tfrmmain::mnuDCILav, &Tfrmmain::btnDarwinCoreImportLavClick},
    {7, "btnDarwinCoreImportMose", &Ui::Tfrmmain::mnuDCIMose,
     &Tfrmmain::btnDarwinCoreImportMoseClick},
};

const Collection& collectionOf(const ImportCommand& command) {
    // Dereferences the lookup unchecked, so every id in the table must be known to collectionById.
    return *collectionById(command.collectionId);
}

// Each tool button is parented to the bar and added to it, so the bar's widget tree owns it.
QToolButton* makeToolButton(QToolBar* bar, const char* name, int pictureIndex) {
    auto* button = new QToolButton(bar);
    button->setObjectName(QString::fromLatin1(name));
    button->setIcon(picture(pictureIndex));
    bar->addWidget(button);
    return button;
}

// Sheet labels are bold 16-pixel text and disabled, so they read as fixed captions beside the
// sheet controls.
QLabel* makeSheetLabel(QToolBar* bar, const char* name, const QString& text) {
    auto* label = new QLabel(text, bar);
    label->setObjectName(QString::fromLatin1(name));
    QFont bold = label->font();
    bold.setBold(true);
    bold.setPixelSize(16);
    label->setFont(bold);
    label->setEnabled(false);
    bar->addWidget(label);
    return label;
}

// A status bar panel of a designed width that gives way when the window is narrow.
class StatusPanel final : public QLabel {
public:
    // `width` is the designed width that the panel asks for when there is room.
    StatusPanel(int width, QWidget* parent) : QLabel(parent), width_(width) {}
    QSize sizeHint() const override { return {width_, QLabel::sizeHint().height()}; }
    QSize minimumSizeHint() const override {
        // The minimum is the designed width capped at 24 pixels: a 235-pixel panel may shrink to
        // 24, while a 20-pixel one keeps 20.
        return {std::min(width_, kNarrowest), QLabel::minimumSizeHint().height()};
    }

private:
    static constexpr int kNarrowest = 24;
    int width_;
};

// Indexed from Sunday as 0 through Saturday as 6.
const char* const kWeekdays[7] = {"Day :- Sunday",    "Day :- Monday",   "Day :- Tuesday",
                                  "Day :- Wednesday", "Day :- Thursday", "Day :- Friday",
                                  "Day :- Saturday"};

}  // namespace

Tfrmmain::Tfrmmain(Environment& environment, const WindowOptions& windowOptions,
                   std::unique_ptr<Workspace> workspace, QWidget* parent)
    : QMainWindow(parent),
      ui(std::make_unique<Ui::Tfrmmain>()),
      environment_(environment),
      windowOptions_(windowOptions),
      workspace_(std::move(workspace)) {
    ui->setupUi(this);

    // The grid must exist before buildFindingCommands, which connects to its findings model. It
    // stays hidden until showLoaded.
    stgReadControlsFile = new StringGrid(workspace_->table, this);
    stgReadControlsFile->setVisible(false);
    setCentralWidget(stgReadControlsFile);

    buildMenus();
    buildToolBars();
    buildStatusBar();
    buildFindingCommands();
    buildEditCommands();

    pnlPleaseWait = new QLabel(QStringLiteral("Please wait..."), this);
    pnlPleaseWait->setObjectName(QStringLiteral("pnlPleaseWait"));
    QFont waitFont(QStringLiteral("Arial"));
    waitFont.setPixelSize(48);
    waitFont.setBold(true);
    pnlPleaseWait->setFont(waitFont);
    pnlPleaseWait->setStyleSheet(QStringLiteral(
        "QLabel { color: blue; background: palette(window); border: 1px solid gray; }"));
    pnlPleaseWait->setAlignment(Qt::AlignCenter);
    pnlPleaseWait->resize(315, 81);
    pnlPleaseWait->hide();

    // The timer is a child of the window, so it stops and is deleted along with the window.
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    // 600000 ms is ten minutes between status refreshes; activation also refreshes the status,
    // through event().
    Timer1->setInterval(600000);
    connect(Timer1, &QTimer::timeout, this,
            [this] { runHandler(*environment_.prompt, [this] { Timer1Timer(); }); });
    Timer1->start();
}

Tfrmmain::~Tfrmmain() = default;

void Tfrmmain::FormCreate() {
    AutoUpdate(*this);
}

void Tfrmmain::buildMenus() {
    // Connects an action's triggered signal so that the member handler runs inside runHandler.
    auto handle = [this](QAction* item, void (Tfrmmain::*handler)()) {
        connect(item, &QAction::triggered, this, [this, handler] {
            runHandler(*environment_.prompt, [this, handler] { (this->*handler)(); });
        });
    };
    handle(ui->mnuOpenInputFile, &Tfrmmain::mnuOpenInputFileClick);
    ui->mnuOpenInputFile->setIcon(picture(0));
    handle(ui->mnuExportDarwinCoreArchive, &Tfrmmain::mnuExportDarwinCoreArchiveClick);
    handle(ui->mnuExit, &Tfrmmain::mnuExitClick);
    ui->mnuExit->setIcon(picture(1));
    for (const ImportCommand& command : kImportCommands) {
        const Collection& collection = collectionOf(command);
        // The table's pointer-to-member picks this row's action out of the form.
        QAction* item = ui.get()->*command.item;
        item->setText(QString::fromUtf8(collection.caption));
        // The hint is stored as a dynamic property, not as a tool tip.
        item->setProperty("hint", QString::fromUtf8(collection.menuHint));
        handle(item, command.handler);
    }
    handle(ui->mnuCreateSQL, &Tfrmmain::btnCreateSQLClick);
    handle(ui->mnuShowHelp, &Tfrmmain::mnuShowHelpClick);
    ui->mnuShowHelp->setIcon(picture(13));
    handle(ui->mnuShowAbout, &Tfrmmain::mnuShowAboutClick);
    ui->mnuShowAbout->setIcon(picture(12));
}

void Tfrmmain::buildToolBars() {
    // Returns the guarded callable instead of connecting it, because the callers connect to
    // different signals (clicked, activated).
    auto guarded = [this](void (Tfrmmain::*handler)()) {
        return [this, handler] {
            runHandler(*environment_.prompt, [this, handler] { (this->*handler)(); });
        };
    };
    // ControlBar2: the top tool-bar area, whose bands the user can drag. The form places the
    // bands; their controls are placed here.
    QToolBar* bar1 = ui->ToolBar1;
    ToolButtonOpenInputFile = makeToolButton(bar1, "ToolButtonOpenInputFile", 0);
    connect(ToolButtonOpenInputFile, &QToolButton::clicked, this,
            guarded(&Tfrmmain::mnuOpenInputFileClick));
    bar1->addSeparator();
    ToolButtonExit = makeToolButton(bar1, "ToolButtonExit", 1);
    connect(ToolButtonExit, &QToolButton::clicked, this, guarded(&Tfrmmain::mnuExitClick));
    bar1->addSeparator();
    makeSheetLabel(bar1, "Label5", QStringLiteral(" Sheet "));
    cmbExcelSheetName = new QComboBox(bar1);
    cmbExcelSheetName->setObjectName(QStringLiteral("cmbExcelSheetName"));
    cmbExcelSheetName->setEditable(true);
    // Typed text must not become a sheet of its own: the list holds exactly the workbook's sheets.
    cmbExcelSheetName->setInsertPolicy(QComboBox::NoInsert);
    cmbExcelSheetName->setFixedWidth(219);
    bar1->addWidget(cmbExcelSheetName);
    // activated fires only on the user's choice, so clearing or filling the list in code does not
    // call cmbExcelSheetNameChange.
    connect(cmbExcelSheetName, qOverload<int>(&QComboBox::activated), this,
            guarded(&Tfrmmain::cmbExcelSheetNameChange));
    // The box starts at sheet 1. It is disabled until enableLoadedCommands, and read-only, so key
    // releases reach edtExcelSheetCountKeyUp only through the event filter.
    edtExcelSheetCount = new QLineEdit(QStringLiteral("1"), bar1);
    edtExcelSheetCount->setObjectName(QStringLiteral("edtExcelSheetCount"));
    edtExcelSheetCount->setReadOnly(true);
    edtExcelSheetCount->setFixedWidth(28);
    edtExcelSheetCount->setEnabled(false);
    edtExcelSheetCount->installEventFilter(this);
    bar1->addWidget(edtExcelSheetCount);
    ToolButtonPrior = makeToolButton(bar1, "ToolButtonPrior", 6);
    ToolButtonPrior->setEnabled(false);
    connect(ToolButtonPrior, &QToolButton::clicked, this, guarded(&Tfrmmain::ToolButtonPriorClick));
    bar1->addSeparator();
    ToolButtonNext = makeToolButton(bar1, "ToolButtonNext", 7);
    ToolButtonNext->setEnabled(false);
    connect(ToolButtonNext, &QToolButton::clicked, this, guarded(&Tfrmmain::ToolButtonNextClick));
    makeSheetLabel(bar1, "Label2", QStringLiteral(" of "));
    // Four spaces hold the label's place until a workbook's sheet count is known; forgetWorkbook
    // puts the same text back.
    LabelMaxSheetCount = makeSheetLabel(bar1, "LabelMaxSheetCount", QStringLiteral("    "));

    QToolBar* barCheck = ui->ToolBarHideEmpty;
    chkbHideEmptyColumns = new QCheckBox(QStringLiteral("Hide empty data columns "), barCheck);
    chkbHideEmptyColumns->setObjectName(QStringLiteral("chkbHideEmptyColumns"));
    chkbHideEmptyColumns->setChecked(true);
    barCheck->addWidget(chkbHideEmptyColumns);

    QToolBar* bar3 = ui->ToolBar3;
    btnCreateSQL = new QPushButton(QStringLiteral("&CreateSQL"), bar3);
    btnCreateSQL->setObjectName(QStringLiteral("btnCreateSQL"));
    btnCreateSQL->setEnabled(false);
    bar3->addWidget(btnCreateSQL);
    connect(btnCreateSQL, &QPushButton::clicked, this, guarded(&Tfrmmain::btnCreateSQLClick));

    // The import buttons take a band of their own (the form breaks the tool-bar area before it),
    // so that they stay whole on narrow screens.
    QToolBar* bar2 = ui->ToolBar2;
    // Fails the build if the command table and the button array ever differ in size.
    static_assert(std::size(kImportCommands) == std::tuple_size_v<decltype(importButtons_)>);
    for (std::size_t i = 0; i < std::size(kImportCommands); ++i) {
        const ImportCommand& command = kImportCommands[i];
        const Collection& collection = collectionOf(command);
        if (i > 0) {
            auto* gap = new QWidget(bar2);
            gap->setFixedWidth(20);
            bar2->addWidget(gap);
        }
        auto* button = new QPushButton(QString::fromUtf8(collection.caption), bar2);
        button->setObjectName(QString::fromLatin1(command.buttonName));
        // The design's 114 x 21 pixels, wider or taller where the caption needs it in the
        // user's font: a caption is never cut, whatever the window's width (a band too narrow
        // for all six offers the rest under its extension button, whole).
        const QSize hint = button->sizeHint();
        // For example, a caption hint of 90 pixels gives 114, one of 130 gives 130; a font height
        // of 14 gives 18, so the height stays 21.
        button->setFixedSize(std::max(114, hint.width()),
                             std::max(21, button->fontMetrics().height() + 4));
        // Hints are kept with the controls; the window shows no tool tips.
        button->setProperty("hint", QString::fromUtf8(collection.buttonHint));
        button->setEnabled(false);
        bar2->addWidget(button);
        // A button and its menu item share the same handler.
        connect(button, &QPushButton::clicked, this, guarded(command.handler));
        importButtons_[i] = button;
    }
}

void Tfrmmain::buildStatusBar() {
    QStatusBar* bar = ui->sbStatusBar;
    // One designed width per panel, in panel order; the last one's 80 pixels is only its hint,
    // since it stretches.
    const int widths[kStatusPanels] = {235, 160, 150, 150, 150, 150, 80};
    for (int i = 0; i < kStatusPanels; ++i) {
        const bool last = i + 1 == kStatusPanels;
        auto* panel = new StatusPanel(widths[i], bar);
        panel->setObjectName(QStringLiteral("sbStatusBarPanel%1").arg(i));
        panel->setFrameShape(QFrame::Panel);
        panel->setFrameShadow(QFrame::Sunken);
        // Each panel its designed width while the window has room; narrower, not wider, when
        // it has not (the tool tip shows the whole text), so that the panels never hold the
        // window wide. The last takes the rest of the bar.
        panel->setSizePolicy(last ? QSizePolicy::Preferred : QSizePolicy::Maximum,
                             QSizePolicy::Preferred);
        // Stretch 1 on the last panel alone gives it all the spare width.
        bar->addWidget(panel, last ? 1 : 0);
        // panels_ is what statusPanel and setStatusPanel index into.
        panels_[std::size_t(i)] = panel;
    }
}

void Tfrmmain::buildFindingCommands() {
    auto* menu = new QMenu(QStringLiteral("Fi&ndings"), this);
    menu->setObjectName(QStringLiteral("mnuFindings"));
    // Inserted before the Help menu's action, so Findings sits just before Help.
    menuBar()->insertMenu(ui->mnuHelpMain->menuAction(), menu);
    mnuNextFinding = menu->addAction(QStringLiteral("&Next finding"));
    mnuNextFinding->setObjectName(QStringLiteral("mnuNextFinding"));
    mnuNextFinding->setShortcut(QKeySequence(Qt::Key_F8));
    mnuPreviousFinding = menu->addAction(QStringLiteral("&Previous finding"));
    mnuPreviousFinding->setObjectName(QStringLiteral("mnuPreviousFinding"));
    mnuPreviousFinding->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_F8));
    for (QAction* item : {mnuNextFinding, mnuPreviousFinding}) {
        // Window context lets F8 and Shift+F8 work wherever the focus is in the window. Both start
        // off until findings exist.
        item->setShortcutContext(Qt::WindowShortcut);
        item->setEnabled(false);
    }
    connect(mnuNextFinding, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { mnuNextFindingClick(); }); });
    connect(mnuPreviousFinding, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { mnuPreviousFindingClick(); }); });

    auto* bar = new QToolBar(QStringLiteral("Findings"), this);
    bar->setObjectName(QStringLiteral("ToolBarFindings"));
    addToolBar(Qt::TopToolBarArea, bar);
    for (QAction* item : {mnuPreviousFinding, mnuNextFinding}) {
        auto* button = new QToolButton(bar);
        button->setObjectName(item == mnuNextFinding ? QStringLiteral("ToolButtonNextFinding")
                                                     : QStringLiteral("ToolButtonPreviousFinding"));
        // The button takes the action as its default action, so enabling or disabling the action
        // also sets the button.
        button->setDefaultAction(item);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
    }

    sbFindings = new QLabel(ui->sbStatusBar);
    sbFindings->setObjectName(QStringLiteral("sbFindings"));
    sbFindings->setFrameShape(QFrame::Panel);
    sbFindings->setFrameShadow(QFrame::Sunken);
    sbFindings->hide();
    // A permanent widget sits at the right of the bar, after the seven panels.
    ui->sbStatusBar->addPermanentWidget(sbFindings);
    connect(&stgReadControlsFile->findings(), &FindingsModel::findingsChanged, this,
            [this] { showFindingCounts(); });
}

// Refreshed on every findingsChanged signal.
void Tfrmmain::showFindingCounts() {
    const FindingsLayout& layout = stgReadControlsFile->findings().layout();
    const QString text = findingsCountText(layout, stgReadControlsFile->findings().editedCount());
    sbFindings->setText(text);
    sbFindings->setToolTip(text);
    // An empty count text hides the panel.
    sbFindings->setVisible(!text.isEmpty());
    // The step commands are on only while the layout has findings to walk.
    const bool any = !layout.walk().empty();
    mnuNextFinding->setEnabled(any);
    mnuPreviousFinding->setEnabled(any);
}

void Tfrmmain::showFindings(std::vector<Finding> findings) {
    stgReadControlsFile->findings().setFindings(std::move(findings));
}

void Tfrmmain::goToFinding(int finding) {
    stgReadControlsFile->goToFinding(finding);
}

void Tfrmmain::mnuNextFindingClick() {
    stgReadControlsFile->nextFinding();
}

void Tfrmmain::mnuPreviousFindingClick() {
    stgReadControlsFile->previousFinding();
}

QString Tfrmmain::statusPanel(int index) const {
    // An out-of-range index reads as an empty string; setStatusPanel ignores it in the same way.
    if (index < 0 || index >= kStatusPanels) return {};
    return panels_[std::size_t(index)]->text();
}

void Tfrmmain::setStatusPanel(int index, const QString& text) {
    if (index < 0 || index >= kStatusPanels) return;
    panels_[std::size_t(index)]->setText(text);
    // A panel narrower than its text shows the whole text as its tool tip.
    panels_[std::size_t(index)]->setToolTip(text);
}

void Tfrmmain::placePleaseWait() {
    // Over the middle of the client area (between the tool bars and the status bar), whether
    // or not the grid is shown yet.
    int top = menuBar()->geometry().bottom();
    // Only visible tool bars in the top area that are direct children of the window count toward
    // the top edge.
    for (QToolBar* bar : findChildren<QToolBar*>(Qt::FindDirectChildrenOnly))
        if (toolBarArea(bar) == Qt::TopToolBarArea && bar->isVisible())
            top = std::max(top, bar->geometry().bottom());
    const int bottom = statusBar()->isVisible() ? statusBar()->geometry().top() : height();
    // For example: an 800x600 window, tool bars ending at 90 and a status bar starting at 578 give
    // client (0, 90, 800, 488), centre (399, 333). The 315x81 panel then moves to (242, 293).
    // max(0, ...) keeps the height from going negative in a very short window.
    const QRect client(0, top, width(), std::max(0, bottom - top));
    pnlPleaseWait->move(client.center() -
                        QPoint(pnlPleaseWait->width() / 2, pnlPleaseWait->height() / 2));
}

void Tfrmmain::setPleaseWaitVisible(bool visible) {
    if (visible) {
        placePleaseWait();
        // Raised so that it paints above the grid and the other sibling widgets.
        pnlPleaseWait->raise();
    }
    pnlPleaseWait->setVisible(visible);
    // Lets the panel paint before the caller's long work starts; this call also handles pending
    // user input, unlike setPleaseWaitProgress.
    QCoreApplication::processEvents();
}

bool Tfrmmain::pleaseWaitVisible() const {
    return pnlPleaseWait->isVisible();
}

void Tfrmmain::setPleaseWaitProgress(int sent, int total) {
    // Keeps the current centre, so the panel grows around it rather than downward.
    const QPoint centre = pnlPleaseWait->geometry().center();
    const QLocale& locale = environment_.regional.locale();
    pnlPleaseWait->setText(
        QStringLiteral("Please wait...<br><span style=\"font-size:18px\">%1 of %2 rows</span>")
            .arg(locale.toString(sent), locale.toString(total)));
    pnlPleaseWait->resize(315, 110);
    // With the centre at (399, 333), the 315x110 panel moves to (242, 278).
    pnlPleaseWait->move(centre - QPoint(pnlPleaseWait->width() / 2, pnlPleaseWait->height() / 2));
    // Paint the progress, but hold back the user's input: no second command may start now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void Tfrmmain::resetPleaseWaitText() {
    // When the text is already the plain one, the size is left as it is.
    if (pnlPleaseWait->text() == QLatin1String("Please wait...")) return;
    pnlPleaseWait->setText(QStringLiteral("Please wait..."));
    pnlPleaseWait->resize(315, 81);
}

void Tfrmmain::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    // Keeps the panel centred even while it is hidden, so it appears in the right place.
    placePleaseWait();
}

// The sheet step buttons are not enabled here; showLoaded enables them only for workbooks.
void Tfrmmain::enableLoadedCommands() {
    for (QPushButton* button : importButtons_) button->setEnabled(true);
    btnCreateSQL->setEnabled(true);
    edtExcelSheetCount->setEnabled(true);
    ui->mnuCreateSQL->setEnabled(true);
    for (const ImportCommand& command : kImportCommands)
        (ui.get()->*command.item)->setEnabled(true);
}

void Tfrmmain::holdImportCommands() {
    heldCommands_.clear();
    // Records each command with its state at the moment of holding.
    auto hold = [this](QObject* command, bool enabled) {
        heldCommands_.emplace_back(command, enabled);
    };
    for (std::size_t i = 0; i < std::size(kImportCommands); ++i) {
        QAction* item = ui.get()->*kImportCommands[i].item;
        hold(importButtons_[i], importButtons_[i]->isEnabled());
        hold(item, item->isEnabled());
    }
    hold(btnCreateSQL, btnCreateSQL->isEnabled());
    hold(ui->mnuCreateSQL, ui->mnuCreateSQL->isEnabled());
    // The "enabled" property works for both the buttons and the actions, so one loop can switch
    // off either kind.
    for (const auto& [command, enabled] : heldCommands_) command->setProperty("enabled", false);
}

void Tfrmmain::releaseImportCommands() {
    // Restores the recorded states instead of enabling everything, so a command that was off
    // before the import stays off.
    for (const auto& [command, enabled] : heldCommands_) command->setProperty("enabled", enabled);
    heldCommands_.clear();
}

void Tfrmmain::setSheetNumber(int sheetNumber) {
    // Keeps the workspace's sheet number and the box's text in step.
    workspace_->sheetNumber = sheetNumber;
    edtExcelSheetCount->setText(QString::number(sheetNumber));
}

void Tfrmmain::clearSheetNames() {
    if (cmbExcelSheetName->count() > 0) cmbExcelSheetName->clear();
}

void Tfrmmain::showLoaded(bool sheetSteps) {
    // A workbook keeps its sheet controls and columns; only a text file's load resets them.
    if (!sheetSteps) {
        // A text file has no sheets: nothing of an earlier workbook stays offered, so that no
        // sheet step reads that workbook over the text file's rows.
        forgetWorkbook();
        fitColumnsToContent();
    }
    stgReadControlsFile->setVisible(true);
    enableLoadedCommands();
    updateEditCommands();
    if (sheetSteps) {
        // Sheet steps are enabled only here; forgetWorkbook is what disables them.
        ToolButtonPrior->setEnabled(true);
        ToolButtonNext->setEnabled(true);
    }
}

void Tfrmmain::forgetWorkbook() {
    workspace_->fileName.clear();
    // A forgotten workbook counts zero sheets and shows sheet 1.
    workspace_->sheetCount = 0;
    setSheetNumber(1);
    cmbExcelSheetName->clear();
    LabelMaxSheetCount->setText(QStringLiteral("    "));
    ToolButtonPrior->setEnabled(false);
    ToolButtonNext->setEnabled(false);
}

bool Tfrmmain::hideEmptyColumns() const {
    return chkbHideEmptyColumns->isChecked();
}

void Tfrmmain::setHideEmptyColumns(bool hide) {
    chkbHideEmptyColumns->setChecked(hide);
}

void Tfrmmain::keptLogonChanged() {
    const KeptLogon& kept = workspace_->keptLogon;
    // Panel 5 shows user@database. It stays empty only when both parts are empty; a user "u" with
    // no database shows "u@".
    setStatusPanel(5, kept.LogonUsername.isEmpty() && kept.LogonDatabase.isEmpty()
                          ? QString()
                          : kept.LogonUsername + QLatin1Char('@') + kept.LogonDatabase);
}

QString Tfrmmain::GetVersionInfo(const QString& sFileName) const {
    return korvi::GetVersionInfo(sFileName);
}

void Tfrmmain::Timer1Timer() {
    const Environment& e = environment_;
    const Regional& regional = e.regional;
    setStatusPanel(3, QStringLiteral("Time :- ") + regional.longTime(e.clock->now().time()));
    setStatusPanel(2, QStringLiteral("Date :- ") + regional.shortDate(e.clock->now().date()));
    // The timer fills panels 0 to 4; panel 5 belongs to the kept logon.
    setStatusPanel(1, QStringLiteral("Version:- ") + GetVersionInfo(programFilePath()));
    setStatusPanel(0, QStringLiteral(" Application:- ") + QFileInfo(programFilePath()).fileName());
    // Qt counts Monday as 1 and Sunday as 7; the table counts from Sunday.
    const int weekday = e.clock->now().date().dayOfWeek() % 7;
    setStatusPanel(4, QString::fromLatin1(kWeekdays[weekday]));
}

bool Tfrmmain::event(QEvent* event) {
    // Activation refreshes the status; the first showing counts as one even where no window
    // manager activates the window.
    const bool firstShow = event->type() == QEvent::Show && !shownOnce_;
    if (event->type() == QEvent::Show) shownOnce_ = true;
    if (event->type() == QEvent::WindowActivate || firstShow)
        runHandler(*environment_.prompt, [this] { Timer1Timer(); });
    return QMainWindow::event(event);
}

bool Tfrmmain::eventFilter(QObject* watched, QEvent* event) {
    // The key release is not consumed: the base filter still sees the event after the handler
    // runs.
    if (watched == edtExcelSheetCount && event->type() == QEvent::KeyRelease)
        runHandler(*environment_.prompt, [this] { edtExcelSheetCountKeyUp(); });
    return QMainWindow::eventFilter(watched, event);
}

void Tfrmmain::mnuExitClick() {
    // The program quits only on Yes; No or closing the box leaves it running.
    if (showInformation(*environment_.prompt,
                        QStringLiteral("Do you want to exit from Application..?"),
                        {PromptButton::Yes, PromptButton::No}) == PromptButton::Yes)
        QCoreApplication::quit();
}

void Tfrmmain::mnuShowHelpClick() {
    showInformation(*environment_.prompt,
                    QStringLiteral("Please refer the user manual for complete help."),
                    {PromptButton::Ok});
}

void Tfrmmain::mnuShowAboutClick() {
    // Nothing happens until setAboutBox has supplied a box.
    if (aboutBox_) aboutBox_->exec();
}

// Each handler passes the same id as its row in kImportCommands.
void Tfrmmain::btnDarwinCoreImportVascularPlantClick() {
    OpenForm(2);
}
void Tfrmmain::btnDarwinCoreImportSoppClick() {
    OpenForm(3);
}
void Tfrmmain::btnDarwinCoreImportAlgaeClick() {
    OpenForm(4);
}
void Tfrmmain::btnDarwinCoreImportEntoClick() {
    OpenForm(5);
}
void Tfrmmain::btnDarwinCoreImportLavClick() {
    OpenForm(6);
}
void Tfrmmain::btnDarwinCoreImportMoseClick() {
    OpenForm(7);
}

}  // namespace korvi
