// The main window's editing commands: undo and redo of the grid's edits, "Check again" and
// "Save sheet as...".
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/Error.h"
#include "core/Guard.h"
#include "core/Prompt.h"
#include "gui/FindingsModel.h"
#include "gui/GridEdits.h"
#include "import/AnnotatedSheet.h"
#include "ui_MainWindow.h"

namespace korvi {
namespace {

// The separator of a saved CSV file: the delimited reader's and the command line's default.
constexpr QChar kCsvSeparator = u';';

}  // namespace

// Must run after the workspace and the grid exist: the grid is handed the same undo stack, so its
// row drags can be undone like cell edits.
void Tfrmmain::buildEditCommands() {
    edits_ = new GridEdits(workspace_->table, stgReadControlsFile->findings(), this);
    stgReadControlsFile->setEdits(edits_);

    auto* menu = new QMenu(QStringLiteral("&Edit"), this);
    menu->setObjectName(QStringLiteral("mnuEdit"));
    // The Edit menu goes in just before the Insert menu.
    menuBar()->insertMenu(ui->mnuInsert->menuAction(), menu);
    mnuUndo = menu->addAction(QStringLiteral("&Undo"));
    mnuUndo->setObjectName(QStringLiteral("mnuUndo"));
    mnuUndo->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Z));
    mnuRedo = menu->addAction(QStringLiteral("&Redo"));
    mnuRedo->setObjectName(QStringLiteral("mnuRedo"));
    mnuRedo->setShortcuts(
        {QKeySequence(Qt::CTRL | Qt::Key_Y), QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z)});
    connect(mnuUndo, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { edits_->stack().undo(); }); });
    connect(mnuRedo, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { edits_->stack().redo(); }); });
    // Each step of the undo stack refreshes Undo and Redo, and each edit refreshes the finding
    // counts.
    connect(&edits_->stack(), &QUndoStack::indexChanged, this, [this] { updateEditCommands(); });
    connect(&stgReadControlsFile->findings(), &FindingsModel::editsChanged, this,
            [this] { showFindingCounts(); });

    // "Check again" beside the walk through the findings.
    auto* findingsMenu = findChild<QMenu*>(QStringLiteral("mnuFindings"));
    mnuCheckAgain = findingsMenu->addAction(QStringLiteral("Check &again"));
    mnuCheckAgain->setObjectName(QStringLiteral("mnuCheckAgain"));
    mnuCheckAgain->setShortcut(QKeySequence(Qt::Key_F5));
    connect(mnuCheckAgain, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { mnuCheckAgainClick(); }); });
    // Without this toolbar, Check again is reachable only from the menu and F5.
    if (auto* bar = findChild<QToolBar*>(QStringLiteral("ToolBarFindings"))) {
        auto* button = new QToolButton(bar);
        button->setObjectName(QStringLiteral("ToolButtonCheckAgain"));
        button->setDefaultAction(mnuCheckAgain);
        button->setToolButtonStyle(Qt::ToolButtonTextOnly);
        bar->addWidget(button);
    }
    // Window-wide, so the keys work wherever the focus is in the main window.
    for (QAction* item : {mnuUndo, mnuRedo, mnuCheckAgain})
        item->setShortcutContext(Qt::WindowShortcut);

    mnuSaveSheetAs = new QAction(QStringLiteral("Save sheet &as..."), this);
    mnuSaveSheetAs->setObjectName(QStringLiteral("mnuSaveSheetAs"));
    // Stays off until updateEditCommands finds the grid shown.
    mnuSaveSheetAs->setEnabled(false);
    // Placed just before the Darwin Core Archive export in the File menu.
    ui->File1->insertAction(ui->mnuExportDarwinCoreArchive, mnuSaveSheetAs);
    connect(mnuSaveSheetAs, &QAction::triggered, this,
            [this] { runHandler(*environment_.prompt, [this] { mnuSaveSheetAsClick(); }); });

    // Hidden until the first successful save sets its text.
    sbMessage = new QLabel(ui->sbStatusBar);
    sbMessage->setObjectName(QStringLiteral("sbMessage"));
    sbMessage->setFrameShape(QFrame::Panel);
    sbMessage->setFrameShadow(QFrame::Sunken);
    sbMessage->hide();
    ui->sbStatusBar->addPermanentWidget(sbMessage);

    // A load starts afresh: nothing to check again until the new sheet has been imported.
    connect(&workspace_->table, &QAbstractItemModel::modelReset, this, [this] {
        // Resets during a load are skipped; the one after it clears the checked collection, which
        // turns Check again off until an import sets it anew.
        if (workspace_->table.loading()) return;
        workspace_->checkedCollection = 0;
        updateEditCommands();
    });
    updateEditCommands();
}

void Tfrmmain::updateEditCommands() {
    // While an import runs, Undo, Redo and Check again are all off, so the table is not changed
    // under the import.
    const bool idle = !importRunning();
    mnuUndo->setEnabled(idle && edits_->stack().canUndo());
    mnuRedo->setEnabled(idle && edits_->stack().canRedo());
    mnuCheckAgain->setEnabled(idle && workspace_->checkedCollection > 0);
    // Saving needs a loaded sheet; the grid is shown from the first load on.
    mnuSaveSheetAs->setEnabled(!stgReadControlsFile->isHidden());
}

// Needs buildEditCommands to have run first, since edits_ is created there.
int Tfrmmain::applySuggestions(const std::vector<int>& findings, bool toEqualValues) {
    return edits_->applySuggestions(findings, toEqualValues);
}

void Tfrmmain::mnuCheckAgainClick() {
    // The enabled state is not relied on alone; the same conditions are checked before anything
    // starts.
    if (importRunning() || workspace_->checkedCollection <= 0) return;
    // A cell still being typed in counts.
    stgReadControlsFile->commitOpenEdit();
    // `true` makes openImport reuse the kept logon instead of asking again.
    openImport(workspace_->checkedCollection, true);
}

void Tfrmmain::mnuSaveSheetAsClick() {
    stgReadControlsFile->commitOpenEdit();
    // With a source of /data/birds.v2.csv the suggestion is /data/birds.v2_checked.xlsx, since
    // completeBaseName drops only the last suffix; with no source it is plain sheet.xlsx.
    QString suggested = QStringLiteral("sheet.xlsx");
    if (!workspace_->fileName.isEmpty()) {
        const QFileInfo source(workspace_->fileName);
        suggested =
            source.dir().filePath(source.completeBaseName() + QStringLiteral("_checked.xlsx"));
    }
    const QString file = windowOptions_.sheetSaveChooser(this, suggested);
    // An empty name means the chooser was cancelled.
    if (file.isEmpty()) return;
    // The findings go with the cells they were made on; an edited cell's findings judged a value
    // it no longer holds, so they are left out.
    const FindingsModel& overlay = stgReadControlsFile->findings();
    const FindingsLayout& layout = overlay.layout();
    std::vector<Finding> standing;
    // Index i is the finding's number in the layout, the one cellOf takes; a finding with no cell
    // is kept.
    for (std::size_t i = 0; i < layout.findings().size(); ++i) {
        const std::optional<GridCell> cell = layout.cellOf(int(i));
        if (cell && overlay.edited(*cell)) continue;
        standing.push_back(layout.findings()[i]);
    }
    const InputTable& table = workspace_->table;
    try {
        // The standing findings are laid out afresh over the same table, so the copy carries only
        // those.
        writeAnnotatedCopy(file, table, FindingsLayout(std::move(standing), table), kCsvSeparator);
    } catch (const Error& e) {
        // On failure the status panel keeps its earlier text.
        showMessage(*environment_.prompt, QStringLiteral("The sheet could not be saved to %1: %2")
                                              .arg(QDir::toNativeSeparators(file), e.text()));
        return;
    }
    const QString where = QDir::toNativeSeparators(QFileInfo(file).absoluteFilePath());
    sbMessage->setText(QStringLiteral("Sheet saved to ") + where);
    // The tooltip repeats the full path.
    sbMessage->setToolTip(where);
    sbMessage->show();
}

}  // namespace korvi
