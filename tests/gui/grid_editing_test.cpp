// Correcting the sheet where the findings are: cells edited in place with undo and redo, the
// suggested values of the "Partial error" grid applied, "Check again" on the edited grid and
// "Save sheet as..." written and read back.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTableView>
#include <QToolButton>
#include <QToolTip>

#include "gui/FindingsModel.h"
#include "input/DelimitedReader.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"
#include "support/ReadBackView.h"
#include "support/SampleImport.h"
#include "support/TableContents.h"

namespace korvi {
namespace {

using test::contents;
using test::ErrorRow;
using test::parts;
using test::Rows;

// Helpers over test::SampleImport, whose main window, grid, sample loading, import runs and
// error-grid rows (partial, complete) the tests below use.
class GridEditing : public test::SampleImport {
protected:
    QAction* action(const char* name) const { return test::partOf<QAction>(*main, name); }
    // An unset background gives an invalid QColor, so comparing with QColor() means "no tint".
    QColor tint(const QModelIndex& at) const { return at.data(Qt::BackgroundRole).value<QColor>(); }
    // The tests read italic as "edited since the last check".
    bool italic(const QModelIndex& at) const {
        return at.data(Qt::FontRole).value<QFont>().italic();
    }

    // Types a text into a cell through the grid's own cell editor.
    void typeInto(const QModelIndex& at, const QString& text) {
        grid()->setCurrentIndex(at);  // the grid opens its editor on the current cell
        // Returns the first visible line edit in the grid's viewport, or null when no editor is
        // open.
        auto openEditor = [this] {
            for (QLineEdit* e : grid()->viewport()->findChildren<QLineEdit*>())
                if (e->isVisible()) return e;
            return static_cast<QLineEdit*>(nullptr);
        };
        QLineEdit* editor = openEditor();
        if (!editor) {
            // When setting the current cell opened no editor, the edit is started explicitly and
            // the search is repeated.
            grid()->edit(at);
            editor = openEditor();
        }
        // An ASSERT in this void helper returns only from typeInto, and the calling test
        // continues.
        ASSERT_NE(editor, nullptr) << "no cell editor opened at " << at.row() << "," << at.column();
        editor->setText(text);
        // Committing puts the text through the model, so the undo stack and the tints follow it
        // the same way as a typed edit.
        grid()->commitOpenEdit();
    }

    // The findings of the last run, as the error grids listed them (partial, then complete).
    std::vector<ErrorRow> allRows() const {
        // Tests compare whole vectors, so the order (partial rows first, then complete) is part of
        // what they check.
        std::vector<ErrorRow> out = partial;
        out.insert(out.end(), complete.begin(), complete.end());
        return out;
    }

    // Selects every whole row of gdPartialError whose Excel row and field match, clearing the
    // selection first. With no match, nothing is selected. Row r of the view is taken to be
    // partial[r].
    void selectPartialRow(TfrmDarwinCoreImport& w, int excelRow, const QString& field) {
        auto* view = w.findChild<QTableView*>("gdPartialError");
        front(w, view);
        view->clearSelection();
        for (int r = 0; r < int(partial.size()); ++r)
            if (partial[std::size_t(r)].excelRow == excelRow &&
                partial[std::size_t(r)].field == field)
                view->selectionModel()->select(
                    view->model()->index(r, 0),
                    QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }

    void importSample() {
        loadSample();
        ASSERT_TRUE(runImport());
        // The checks that follow need at least one partial finding to work on.
        ASSERT_FALSE(partial.empty()) << "the sample has deliberate mistakes";
    }
};

// Excel row 11 holds latitude 96.5; Excel row 19 basisOfRecord "Specimen" (suggested:
// PreservedSpecimen).
const QString kLatitude = QStringLiteral("decimalLatitude");
const QString kBasis = QStringLiteral("basisOfRecord");

// Walks one bad cell and one clean cell of the latitude column through edits, undo and redo. After
// each step it checks the text, tint, italic mark, tooltip, Undo/Redo state and status bar for
// both cells.
TEST_F(GridEditing, AnEditDropsTheTintAndUndoAndRedoBringValueAndTintBackAndForth) {
    importSample();
    const QModelIndex bad = cellOf(11, kLatitude);
    const QModelIndex plain = cellOf(12, kLatitude);
    ASSERT_TRUE(bad.isValid() && plain.isValid());
    ASSERT_EQ(tint(bad), FindingsModel::errorColour());
    const QString badValue = bad.data().toString();
    const QString plainValue = plain.data().toString();
    QAction* undo = action("mnuUndo");
    QAction* redo = action("mnuRedo");
    EXPECT_EQ(undo->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Z));
    EXPECT_TRUE(redo->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Y)));
    EXPECT_FALSE(undo->isEnabled());

    struct Step {
        const char* what;
        std::function<void()> act;
        QString badText, plainText;
        QColor badTint;  // invalid: no background
        bool badEdited, plainEdited, canUndo, canRedo;
    };
    const QColor edited = FindingsModel::editedColour();
    const QColor error = FindingsModel::errorColour();
    // The final step types the checked value back. This clears the edited mark and brings the
    // error tint back, yet it counts as a new edit: Undo stays on and the redo history is dropped.
    const std::vector<Step> steps = {
        {"type a fix", [&] { typeInto(bad, QStringLiteral("59.9")); }, "59.9", plainValue, edited,
         true, false, true, false},
        {"edit a cell without findings", [&] { typeInto(plain, QStringLiteral("60.1")); }, "59.9",
         "60.1", edited, true, true, true, false},
        {"undo the second edit", [&] { undo->trigger(); }, "59.9", plainValue, edited, true, false,
         true, true},
        {"undo the fix", [&] { undo->trigger(); }, badValue, plainValue, error, false, false, false,
         true},
        {"redo the fix", [&] { redo->trigger(); }, "59.9", plainValue, edited, true, false, true,
         true},
        {"type the checked value back", [&] { typeInto(bad, badValue); }, badValue, plainValue,
         error, false, false, true, false},
    };
    for (const Step& s : steps) {
        s.act();
        SCOPED_TRACE(s.what);
        EXPECT_EQ(bad.data().toString(), s.badText);
        EXPECT_EQ(plain.data().toString(), s.plainText);
        EXPECT_EQ(tint(bad), s.badTint);
        EXPECT_EQ(italic(bad), s.badEdited);
        EXPECT_EQ(italic(plain), s.plainEdited);
        // The clean cell has no background unless it was edited.
        EXPECT_EQ(tint(plain), s.plainEdited ? edited : QColor());
        EXPECT_EQ(bad.data(Qt::ToolTipRole).toString().startsWith("Edited"), s.badEdited);
        // The finding's message stays in reach on the edited cell.
        EXPECT_TRUE(bad.data(Qt::ToolTipRole).toString().contains("\"96.5\" is not between"));
        EXPECT_EQ(undo->isEnabled(), s.canUndo);
        EXPECT_EQ(redo->isEnabled(), s.canRedo);
        // The status bar counts the edited cells beside the findings.
        const QString status = main->findChild<QLabel*>("sbFindings")->text();
        // For example, after the second step both cells are edited, so the status must contain ";
        // 2 cells edited since".
        const int editedCells = int(s.badEdited) + int(s.plainEdited);
        EXPECT_EQ(status.contains(QStringLiteral("; %1 cells edited since").arg(editedCells)),
                  editedCells > 0)
            << status.toStdString();
        EXPECT_TRUE(status.startsWith("Findings: ")) << status.toStdString();
    }
    // The table itself holds what the grid shows: the import reads it.
    EXPECT_EQ(main->inputTable().cell(bad.column(), bad.row()), badValue);

    // Hovering an edited cell says so.
    typeInto(bad, QStringLiteral("1"));
    // The editor stays open on the current cell, so the current cell is moved off the edited one
    // before it is hovered.
    grid()->setCurrentIndex(plain);
    grid()->scrollTo(bad);
    // Events are processed after scrolling so that visualRect gives the cell's laid-out position.
    QCoreApplication::processEvents();
    const QPoint p = grid()->visualRect(bad).center();
    // The event carries the cell centre in viewport coordinates, plus the same point mapped to
    // global coordinates.
    QHelpEvent help(QEvent::ToolTip, p, grid()->viewport()->mapToGlobal(p));
    QCoreApplication::sendEvent(grid()->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_TRUE(QToolTip::text().startsWith("Edited since the last check (it held \"" + badValue))
        << QToolTip::text().toStdString();
    if (!qEnvironmentVariable("KORVI_SCREENSHOT_DIR").isEmpty()) {
        // The wait gives the tooltip time to appear before the screen is grabbed.
        waitMs(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(qEnvironmentVariable("KORVI_SCREENSHOT_DIR"))
                .filePath(QStringLiteral("grid_edited_tooltip.png")));
    }
    QToolTip::hideText();

    // A new load empties the stack.
    loadSample();
    // Loading again empties the undo stack and drops the edited marks.
    EXPECT_FALSE(undo->isEnabled());
    EXPECT_FALSE(italic(cellOf(11, kLatitude)));
}

// The cell editor stays open on the current cell; it keeps Ctrl+Z / Ctrl+Y only for typing of
// its own, so that otherwise the keys reach the grid's Undo and Redo.
TEST_F(GridEditing, TheOpenCellEditorLeavesUndoKeysToTheGridUnlessItHasTypingToUndo) {
    loadSample();
    const QModelIndex at = cellOf(5, QStringLiteral("locality"));
    grid()->setCurrentIndex(at);
    QLineEdit* editor = nullptr;
    // The last visible line edit is the editor open on the current cell.
    for (QLineEdit* e : grid()->viewport()->findChildren<QLineEdit*>())
        if (e->isVisible()) editor = e;
    ASSERT_NE(editor, nullptr);
    // A ShortcutOverride starts out ignored. The editor accepting it means it keeps the key, so
    // the window's Undo or Redo shortcut does not fire.
    auto editorKeeps = [&](QKeyCombination keys) {
        QKeyEvent e(QEvent::ShortcutOverride, keys.key(), keys.keyboardModifiers());
        e.ignore();  // as the shortcut map sends it
        QCoreApplication::sendEvent(editor, &e);
        return e.isAccepted();
    };
    const QKeyCombination undo(Qt::CTRL, Qt::Key_Z), redo(Qt::CTRL, Qt::Key_Y),
        redo2(Qt::CTRL | Qt::SHIFT, Qt::Key_Z);
    struct Step {
        const char* what;
        std::function<void()> act;
        bool keepsUndo, keepsRedo;
    };
    // Typing gives the editor something to undo. Undoing it there leaves a redo instead, so the
    // two keys swap owners.
    const std::vector<Step> steps = {
        {"nothing typed", [] {}, false, false},
        {"typed", [&] { editor->insert(QStringLiteral("x")); }, true, false},
        {"typing undone", [&] { editor->undo(); }, false, true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.act();
        EXPECT_EQ(editorKeeps(undo), s.keepsUndo);
        EXPECT_EQ(editorKeeps(redo), s.keepsRedo);
        EXPECT_EQ(editorKeeps(redo2), s.keepsRedo);
    }
    // Other keys are the editor's as ever.
    EXPECT_TRUE(editorKeeps(QKeyCombination(Qt::CTRL, Qt::Key_A)));
}

TEST_F(GridEditing, OnlyTheRowNumberColumnIsFixedAfterEitherKindOfLoad) {
    // t.path places the file in the test's own directory.
    const QString csv = t.path(QStringLiteral("sheet.csv"));
    {
        QFile f(csv);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Two semicolon-separated columns with a header line.
        f.write("catalogNumber;locality\nA-1;Oslo\nA-2;Bergen\n");
    }
    auto loadCsv = [&] {
        ASSERT_EQ(ReadDelimitedFile(main->inputTable(), csv, u';'), DelimitedResult::Loaded);
        main->showLoaded(false);
    };
    struct Load {
        const char* what;
        std::function<void()> load;
        bool firstColumnEditable;
    };
    // A workbook load fixes the first column and a later delimited load frees it again, so each
    // load has to reset the column's flags.
    const std::vector<Load> loads = {
        {"a delimited file", loadCsv, true},
        {"a workbook after it", [&] { loadSample(); }, false},
        {"a delimited file after a workbook", loadCsv, true},
    };
    for (const Load& l : loads) {
        SCOPED_TRACE(l.what);
        l.load();
        QAbstractItemModel* m = grid()->model();
        const QModelIndex first = m->index(1, 0);
        const QModelIndex second = m->index(1, 1);
        EXPECT_EQ(bool(m->flags(first) & Qt::ItemIsEditable), l.firstColumnEditable);
        EXPECT_TRUE(m->flags(second) & Qt::ItemIsEditable);
        const QString before = first.data().toString();
        // setData goes straight to the model, bypassing the editor. On a fixed column the value
        // must stay as it was.
        m->setData(first, QStringLiteral("changed"));
        EXPECT_EQ(first.data().toString(), l.firstColumnEditable ? "changed" : before);
        typeInto(second, QStringLiteral("typed"));
        EXPECT_EQ(second.data().toString(), "typed");
    }
}

TEST_F(GridEditing, DraggingARowByItsNumberIsAnUndoableStep) {
    loadSample();
    // Model column 0 holds the row number, which is dragged from row 1 to row 3.
    const QModelIndex from = grid()->model()->index(1, 0);
    const QString number = from.data().toString();
    auto mouse = [&](QEvent::Type type, int row) {
        const QModelIndex at = grid()->model()->index(row, 0);
        const QPoint p = grid()->visualRect(at).center();
        QMouseEvent e(type, p, grid()->viewport()->mapToGlobal(p), Qt::LeftButton,
                      type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                      Qt::NoModifier);
        QCoreApplication::sendEvent(grid()->viewport(), &e);
    };
    mouse(QEvent::MouseButtonPress, 1);
    mouse(QEvent::MouseMove, 3);
    mouse(QEvent::MouseButtonRelease, 3);
    EXPECT_EQ(grid()->model()->index(3, 0).data().toString(), number);
    action("mnuUndo")->trigger();
    // A single Undo puts the row number back at row 1.
    EXPECT_EQ(grid()->model()->index(1, 0).data().toString(), number);
}

TEST_F(GridEditing, ApplyAndApplyToAllWriteSuggestionsAsOneUndoStep) {
    loadSample();
    // Two more rows with the same non-standard basis of record.
    const QModelIndex first = cellOf(19, kBasis);
    ASSERT_EQ(first.data().toString(), "Specimen");
    // These cells are set in the table before the import, so the import finds the same value on
    // three rows.
    for (int excelRow : {20, 25}) {
        const QModelIndex at = cellOf(excelRow, kBasis);
        main->inputTable().setCell(at.column(), at.row(), QStringLiteral("Specimen"));
    }
    const QString fixed = QStringLiteral("PreservedSpecimen");
    auto basisOf = [&](int excelRow) { return cellOf(excelRow, kBasis).data().toString(); };

    struct Case {
        const char* button;
        std::vector<int> changedRows, keptRows;
    };
    // Apply changes only the selected row, while Apply to all also changes the rows with the same
    // value. The rows left unchanged keep their suggestion tint.
    const std::vector<Case> cases = {{"btnApply", {19}, {20, 25}},
                                     {"btnApplyToAll", {19, 20, 25}, {}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        // enabledBefore is ORed over two selections: no selection, and the latitude finding, which
        // has no suggestion. It must end false.
        bool enabledBefore = true, enabledAfter = false;
        // The lambda runs while the import window is open, and clicking the button applies the
        // suggestion to the sheet.
        ASSERT_TRUE(runImport([&](TfrmDarwinCoreImport& w) {
            auto* button = w.findChild<QPushButton*>(c.button);
            ASSERT_NE(button, nullptr);
            // Nothing selected, or a row without a suggestion: nothing to apply.
            w.findChild<QTableView*>("gdPartialError")->clearSelection();
            enabledBefore = button->isEnabled();
            selectPartialRow(w, 11, kLatitude);
            enabledBefore = enabledBefore || button->isEnabled();
            selectPartialRow(w, 19, kBasis);
            enabledAfter = button->isEnabled();
            saveScreen(w, QStringLiteral("error_grid_apply.png"));
            button->click();
        }));
        EXPECT_FALSE(enabledBefore);
        EXPECT_TRUE(enabledAfter);
        for (int r : c.changedRows) {
            EXPECT_EQ(basisOf(r), fixed) << r;
            EXPECT_EQ(tint(cellOf(r, kBasis)), FindingsModel::editedColour()) << r;
        }
        for (int r : c.keptRows) {
            EXPECT_EQ(basisOf(r), "Specimen") << r;
            EXPECT_EQ(tint(cellOf(r, kBasis)), FindingsModel::suggestionColour()) << r;
        }
        // One step takes it all back, tints included.
        action("mnuUndo")->trigger();
        for (int r : {19, 20, 25}) {
            EXPECT_EQ(basisOf(r), "Specimen") << r;
            EXPECT_EQ(tint(cellOf(r, kBasis)), FindingsModel::suggestionColour()) << r;
        }
        // Undo is off after one step. This shows that the apply was a single step and that the
        // direct setCell calls above put nothing on the stack.
        EXPECT_FALSE(action("mnuUndo")->isEnabled());
    }
}

TEST_F(GridEditing, CheckAgainAfterFixingOneValueClearsExactlyThatFinding) {
    QAction* again = action("mnuCheckAgain");
    EXPECT_FALSE(again->isEnabled()) << "nothing has been imported yet";
    EXPECT_EQ(again->shortcut(), QKeySequence(Qt::Key_F5));
    ASSERT_NE(main->findChild<QToolButton*>("ToolButtonCheckAgain"), nullptr);
    loadSample();
    // The first import keeps its logon; checking again asks nothing about it.
    typeInto(cellOf(2, QStringLiteral("locality")), QStringLiteral("Huk"));  // something to undo
    // There is now something to undo, so Undo being off during the run below comes from the run
    // itself.
    ASSERT_TRUE(action("mnuUndo")->isEnabled());
    bool offWhileRunning = false;
    ASSERT_TRUE(runImport([&](TfrmDarwinCoreImport& w) {
        // Keeping the logon lets Check again reuse it; the dialog count and prompts taken below
        // prove no new logon was asked for.
        w.findChild<QCheckBox*>("chkbKeepLogin")->setChecked(true);
        // One import at a time: the main window's commands are off while one runs.
        offWhileRunning = !again->isEnabled() && !action("mnuUndo")->isEnabled() &&
                          !parts(*main).btnDarwinCoreImportEnto->isEnabled();
    }));
    EXPECT_TRUE(offWhileRunning);
    const std::vector<ErrorRow> before = allRows();
    const int dialogs = logonDialogs;
    const QStringList asked = t.prompt.texts();
    EXPECT_TRUE(again->isEnabled());

    // A latitude in range, written as the sheet writes its numbers (regional decimal sign).
    typeInto(cellOf(11, kLatitude), cellOf(11, kLatitude).data().toString().replace("96", "59"));
    // No callback runs inside the import window; the second run is started from the Check again
    // action.
    ASSERT_TRUE(runImport({}, [&] { again->trigger(); }));
    // The expected result is the first run's findings less the single one on Excel row 11's
    // latitude, and the ASSERT makes sure exactly one was dropped.
    std::vector<ErrorRow> expected;
    for (const ErrorRow& e : before)
        if (!(e.excelRow == 11 && e.field == kLatitude)) expected.push_back(e);
    ASSERT_EQ(expected.size() + 1, before.size());
    EXPECT_EQ(allRows(), expected);
    EXPECT_EQ(logonDialogs, dialogs);
    EXPECT_EQ(t.prompt.texts(), asked);
    // The grid shows the new check: the fixed cell neither tinted nor marked edited.
    const QModelIndex fixedCell = cellOf(11, kLatitude);
    EXPECT_FALSE(fixedCell.data(Qt::BackgroundRole).isValid());
    EXPECT_FALSE(italic(fixedCell));
    // The grid's finding count equals the new run's rows.
    EXPECT_EQ(grid()->findings().layout().findings().size(), expected.size());

    // A new sheet has not been checked.
    loadSample();
    EXPECT_FALSE(again->isEnabled());
}

TEST_F(GridEditing, CheckAgainInTheImportWindowRollsBackAndRefreshesTheGrids) {
    loadSample();
    std::vector<ErrorRow> first, second;
    bool commitAfter = false;
    ASSERT_TRUE(runImport([&](TfrmDarwinCoreImport& w) {
        first = allRows();
        selectPartialRow(w, 19, kBasis);
        w.findChild<QPushButton*>("btnApply")->click();
        // Check again in the import window reruns the check. readErrorGrids then reloads partial
        // and complete from the refreshed grids.
        w.findChild<QPushButton*>("btnCheckAgain")->click();
        readErrorGrids(w);
        second = allRows();
        commitAfter = w.findChild<QPushButton*>("btnCommit")->isEnabled() &&
                      w.findChild<QPushButton*>("btnRollback")->isEnabled();
    }));
    std::vector<ErrorRow> expected;
    for (const ErrorRow& e : first)
        if (!(e.excelRow == 19 && e.field == kBasis)) expected.push_back(e);
    ASSERT_EQ(expected.size() + 1, first.size());
    EXPECT_EQ(second, expected);
    EXPECT_TRUE(commitAfter) << "the new run's transaction is open";
    // Both runs share a single logon.
    EXPECT_EQ(logonDialogs, 1);
    EXPECT_EQ(cellOf(19, kBasis).data().toString(), "PreservedSpecimen");
    // The applied value stays in the sheet. Its tint is gone because the new check no longer
    // reports it.
    EXPECT_FALSE(cellOf(19, kBasis).data(Qt::BackgroundRole).isValid());
}

TEST_F(GridEditing, SaveSheetAsWritesTheEditedGridThatReadsBackUnchanged) {
    importSample();
    typeInto(cellOf(11, kLatitude), QStringLiteral("59.9"));
    typeInto(cellOf(3, QStringLiteral("locality")), QStringLiteral("Kolsås, sørsiden"));
    saveScreen(*main, QStringLiteral("grid_edited.png"));
    // Snapshot of the edited table that both saved files must read back as.
    const Rows edited = contents(main->inputTable());
    const std::size_t findings = grid()->findings().layout().findings().size();

    struct Case {
        const char* name;
        std::function<Rows(const QString&)> readBack;
    };
    auto readXlsx = [this](const QString& file) {
        test::ReadBackView view(false);
        // ReadExcelSheet reads sheet 1 of the saved workbook. An empty result is taken as success.
        EXPECT_TRUE(ReadExcelSheet(view, file, 1, &openWorkbook, t.environment.regional).empty());
        return contents(view.table_);
    };
    auto readCsv = [](const QString& file) {
        InputTable table;
        EXPECT_EQ(ReadDelimitedFile(table, file, u';'), DelimitedResult::Loaded);
        return contents(table);
    };
    const std::vector<Case> cases = {{"saved.xlsx", readXlsx}, {"saved.csv", readCsv}};
    QAction* save = action("mnuSaveSheetAs");
    ASSERT_TRUE(save->isEnabled());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = t.path(QString::fromLatin1(c.name));
        // The chooser returns the case's path, so no file dialog opens. file outlives the trigger
        // call that uses it.
        t.windows.sheetSaveChooser = [&](QWidget*, const QString&) { return file; };
        save->trigger();
        ASSERT_TRUE(QFile::exists(file));
        EXPECT_EQ(c.readBack(file), edited);
        // The status message names the saved file with native separators.
        EXPECT_TRUE(
            main->findChild<QLabel*>("sbMessage")->text().contains(QDir::toNativeSeparators(file)));
    }
    // The workbook's "Findings" sheet keeps every finding but the one on the edited cell.
    test::ReadBackView view(false);
    // Sheet 2 of the saved workbook is the "Findings" sheet.
    ReadExcelSheet(view, t.path(QStringLiteral("saved.xlsx")), 2, &openWorkbook,
                   t.environment.regional);
    const Rows listed = contents(view.table_);
    EXPECT_EQ(listed.size(), findings);  // a header row, less one finding
    // The edited latitude's finding held 96.5; no listed row may mention it.
    for (const QStringList& row : listed)
        EXPECT_FALSE(row.join('|').contains("96.5")) << row.join('|').toStdString();
}

}  // namespace
}  // namespace korvi
