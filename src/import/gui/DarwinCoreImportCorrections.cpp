// The import window's corrections: the suggested values of the "Partial error" grid applied to
// the input grid, and "Check again" on the same session.
#include <QAction>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QPushButton>
#include <QSet>
#include <QStatusBar>
#include <QTableView>
#include <algorithm>

#include "core/Environment.h"
#include "core/Guard.h"
#include "gui/MainView.h"
#include "import/gui/DarwinCoreImport.h"
#include "import/gui/ResultModel.h"
#include "ui_DarwinCoreImport.h"

namespace korvi {
namespace {

// The object name lets the button be found by name, like the form's own components.
QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    return button;
}

}  // namespace

void TfrmDarwinCoreImport::buildCorrectionControls() {
    btnCheckAgain = makeButton(this, "btnCheckAgain", QStringLiteral("Check a&gain"));
    btnCheckAgain->setToolTip(
        QStringLiteral("Roll back this import and check the input grid, as edited, once more"));
    // Beside Commit and Rollback.
    ui->top->insertWidget(ui->top->indexOf(ui->btnRollback) + 1, btnCheckAgain);
    connect(btnCheckAgain, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { btnCheckAgainClick(); }); });

    // The two apply buttons go at the front of the partial-error tab's own bar.
    btnApply = makeButton(ui->TabSheetPartialError, "btnApply", QStringLiteral("&Apply"));
    btnApply->setToolTip(QStringLiteral(
        "Write the selected rows' suggested values into their cells of the input grid"));
    btnApplyToAll = makeButton(ui->TabSheetPartialError, "btnApplyToAll",
                               QStringLiteral("Apply to all &equal values"));
    btnApplyToAll->setToolTip(
        QStringLiteral("Write each selected row's suggested value into every cell of its column "
                       "that holds the same value"));
    ui->TabSheetPartialErrorBar->insertWidget(0, btnApply);
    ui->TabSheetPartialErrorBar->insertWidget(1, btnApplyToAll);
    connect(btnApply, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { btnApplyClick(); }); });
    connect(btnApplyToAll, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { btnApplyToAllClick(); }); });

    // The same two as the grid's context menu.
    QTableView* grid = ui->gdPartialError;
    grid->setContextMenuPolicy(Qt::ActionsContextMenu);
    for (QPushButton* button : {btnApply, btnApplyToAll}) {
        // Each menu item clicks its button, so the item runs the same guarded handler.
        // updateApplyButtons enables and disables items and buttons together.
        auto* item = new QAction(button->text(), grid);
        item->setObjectName(button->objectName() + QStringLiteral("Item"));
        connect(item, &QAction::triggered, button, &QPushButton::click);
        grid->addAction(item);
    }
    // The enabled state follows both the selection and each reset of the partial model, as when
    // openViews sets new data.
    connect(grid->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            [this] { updateApplyButtons(); });
    connect(dsoPartialErrorViewSecond, &QAbstractItemModel::modelReset, this,
            [this] { updateApplyButtons(); });
    updateApplyButtons();
}

std::vector<int> TfrmDarwinCoreImport::selectedSuggestionRows() const {
    std::vector<int> rows;
    // Without handed findings, no row can be mapped to an input cell.
    if (partialFindings_ < 0) return rows;
    const std::vector<ResultColumn>& layout = dsoPartialErrorViewSecond->layout();
    const auto suggestion = std::find_if(layout.begin(), layout.end(), [](const ResultColumn& c) {
        return c.field == QLatin1String("SUGGESTED_VALUE");
    });
    // A layout without a SUGGESTED_VALUE column gives no rows.
    if (suggestion == layout.end()) return rows;
    const int column = int(suggestion - layout.begin());
    QSet<int> seen;
    // selectedIndexes gives one index per selected cell, so seen keeps each row once. Selecting
    // cells in rows 4, 2 and 4 gives [2, 4] after the sort.
    for (const QModelIndex& at : ui->gdPartialError->selectionModel()->selectedIndexes()) {
        const int row = at.row();
        // Rows at or past partialFindings_ have no finding in the main window and are skipped.
        if (row >= partialFindings_ || seen.contains(row)) continue;
        seen.insert(row);
        const QVariant value = dsoPartialErrorViewSecond->value(row, column);
        // A null or empty suggestion is not applied.
        if (!value.isNull() && !value.toString().isEmpty()) rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    return rows;
}

void TfrmDarwinCoreImport::updateApplyButtons() {
    const bool any = !selectedSuggestionRows().empty();
    btnApply->setEnabled(any);
    btnApplyToAll->setEnabled(any);
    for (QAction* item : ui->gdPartialError->actions()) item->setEnabled(any);
}

void TfrmDarwinCoreImport::btnApplyClick() {
    // false applies each suggestion to its own cell only. btnApplyToAllClick passes true for every
    // equal value in the column.
    const int changed = main_.applySuggestions(selectedSuggestionRows(), false);
    // The count the main window returns is shown for 8 seconds.
    StatusBar1->showMessage(QStringLiteral("%1 cells of the input grid changed").arg(changed),
                            8000);
}

void TfrmDarwinCoreImport::btnApplyToAllClick() {
    const int changed = main_.applySuggestions(selectedSuggestionRows(), true);
    StatusBar1->showMessage(QStringLiteral("%1 cells of the input grid changed").arg(changed),
                            8000);
}

void TfrmDarwinCoreImport::btnCheckAgainClick() {
    // collectionId_ is still 0 until FormShow has logged on, so nothing is checked before a first
    // run.
    if (!Connected() || collectionId_ == 0) return;
    // Nothing else of this window may start while the run lets pending input through.
    setEnabled(false);
    struct After {
        TfrmDarwinCoreImport* w;
        // The destructor hides the wait panel and enables the window again, also when the run
        // throws.
        ~After() {
            w->main_.setPleaseWaitVisible(false);
            w->setEnabled(true);
        }
    } after{this};
    // An open import is rolled back first; the run starts its own transaction.
    if (ui->btnRollback->isEnabled()) btnRollbackClick();
    ui->btnCommit->setEnabled(false);
    ui->btnRollback->setEnabled(false);
    main_.setPleaseWaitVisible(true);
    // Commit and rollback are enabled again only when the flow succeeded.
    if (runChecks()) {
        ui->btnCommit->setEnabled(true);
        ui->btnRollback->setEnabled(true);
    }
    // The views are opened again either way, with the findings of this run.
    openViews();
}

}  // namespace korvi
