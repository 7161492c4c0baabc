// The findings of an import on the input grid: tints and tooltips on the cells the error grids
// name, the walk with F8 / Shift+F8, and a double-click in an error grid selecting its cell.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHelpEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <deque>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/InputTable.h"
#include "gui/FindingsModel.h"
#include "import/Logon.h"
#include "import/Session.h"
#include "import/gui/DarwinCoreImport.h"
#include "support/MainWindowParts.h"
#include "support/TestSession.h"
#include "support/TestWindows.h"

namespace korvi {
namespace {

using test::parts;
using test::WindowTestEnvironment;

const QString kUser = QStringLiteral("anna");
const QString kPassword = QStringLiteral("s3cret-pass");
// KORVI_FIXTURES is pasted in as a string literal, so the sample's path is fixed when the test is
// built and resolved from the fixtures directory two levels up.
const QString kSample = QStringLiteral(KORVI_FIXTURES "/../../samples/entomology_sample.xlsx");

// One row of an error grid: Excel row, field (empty in "Complete error"), message, suggestion.
struct ErrorRow {
    // Matched by cellOf against the number the input grid shows in its column 0, not against a
    // grid row index.
    int excelRow;
    QString field, message, suggestion;
};

class GridFindings : public ::testing::Test {
protected:
    // t is built before SetUp runs, and SetUp relies on t.path for the settings folder and the
    // database file.
    GridFindings() : t(test::norwegianRegional()) {}

    // Both INI and native user settings are pointed into the test's own folder, so the logon
    // history and other settings never touch the real user settings.
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope,
                           t.path(QStringLiteral("settings")));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                           t.path(QStringLiteral("settings")));
        database = QStringLiteral("local:") + t.path(QStringLiteral("import.db"));
        // The hook captures this so it hands back the database set just above; whenever the window
        // asks for a logon it gets the same user, password and database with acceptance reported.
        t.windows.logonDialog = [this](LogonFields& fields) {
            fields = {kUser, kPassword, database};
            return true;
        };
        // One Yes is queued for the prompt logOn may raise on a fresh database file; shown and
        // answers are then cleared so each test starts with no leftover prompts or answers.
        t.prompt.answers = {PromptButton::Yes};
        createSession(database, test::sessionOptions(t))->logOn(kUser, kPassword, database);
        t.prompt.shown.clear();
        t.prompt.answers.clear();
        // The window is created only after the session has logged on, then sized and shown so its
        // views have real geometry for visualRect, tooltips and grabs.
        main = std::make_unique<Tfrmmain>(t.environment, t.windows);
        main->resize(1200, 700);
        main->show();
    }
    void TearDown() override { main.reset(); }

    // A second call reloads the same file, which the first test uses to check that a new load
    // drops earlier findings.
    void loadSample() {
        main->workspace().fileName = kSample;
        main->readSheet(1);
        main->showLoaded(true);
    }

    // rows[0] is the header row and sets the column count, so rows must not be empty; a shorter
    // row leaves its remaining cells as clearCells left them. Note setCell takes column first,
    // then row.
    void setSheet(const std::vector<QStringList>& rows) {
        InputTable& table = main->inputTable();
        table.beginLoad();
        table.clearCells();
        table.setRowCount(int(rows.size()));
        table.setColCount(int(rows.front().size()));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < rows[std::size_t(r)].size(); ++c)
                table.setCell(c, r, rows[std::size_t(r)][c]);
        table.endLoad();
        main->showLoaded(false);
    }

    // The partial grid holds Excel row, field, message and suggestion in columns 0, 1, 3 and 4
    // (column 2 is not read); the complete grid holds row and message in columns 0 and 1. A row
    // text that is not a number becomes 0 through toInt.
    static std::vector<ErrorRow> rowsOf(QTableView* grid, bool fieldLevel) {
        std::vector<ErrorRow> out;
        const QAbstractItemModel* m = grid->model();
        for (int r = 0; r < m->rowCount(); ++r) {
            auto at = [&](int c) { return m->index(r, c).data().toString(); };
            if (fieldLevel)
                out.push_back({at(0).toInt(), at(1), at(3), at(4)});
            else
                out.push_back({at(0).toInt(), QString(), at(1), QString()});
        }
        return out;
    }

    // Switches PageControl1 to the tab that contains the grid, so the grid is on screen before
    // doubleClick reads its visualRect; processEvents lets the switch take effect.
    static void front(TfrmDarwinCoreImport& w, QTableView* grid) {
        auto* tabs = w.findChild<QTabWidget*>("PageControl1");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(grid)) tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }

    // A real double-click on a row of a result grid.
    static void doubleClick(QTableView* grid, int row) {
        // scrollTo comes first because visualRect of a row scrolled out of view would not be its
        // place in the viewport.
        const QModelIndex at = grid->model()->index(row, 0);
        grid->scrollTo(at);
        const QPoint p = grid->visualRect(at).center();
        // Press, release, double-click, release is the order a real double-click arrives in; on
        // the release events the buttons state is NoButton, since no button is still held.
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(grid->viewport(), &e);
        }
    }

    // Runs the entomology import; `whileShown` runs in the shown window before it is closed.
    bool runImport(const std::function<void(TfrmDarwinCoreImport&)>& whileShown = {}) {
        // The click on the import button only returns once the import window is closed, so a 5 ms
        // timer firing inside that window's event loop is how the test reaches it. The shown flag
        // makes the timer act once; both error grids are read before whileShown runs and before
        // reject closes the window. Returns false if the window never became visible.
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmDarwinCoreImport* w = main->findChild<TfrmDarwinCoreImport*>();
            if (!w || !w->isVisible() || shown) return;
            shown = true;
            partial = rowsOf(w->findChild<QTableView*>("gdPartialError"), true);
            complete = rowsOf(w->findChild<QTableView*>("gdCompleteError"), false);
            if (whileShown) whileShown(*w);
            w->reject();
        });
        poll.start();
        parts(*main).btnDarwinCoreImportEnto->click();
        poll.stop();
        return shown;
    }

    // The input table's cell of an Excel row and a header.
    QModelIndex cellOf(int excelRow, const QString& column) const {
        const QAbstractItemModel* m = grid()->model();
        // An empty column name means a row-level finding, which lands on column 0. Row 0 is the
        // header, so rows are searched from 1, and the last row showing excelRow wins. Headers are
        // compared trimmed and case-insensitively. Example: on the sheet of the F8 test, cellOf(3,
        // "locality") is row 2, column 3. Returns an invalid index if either is not found.
        int row = -1, col = column.isEmpty() ? 0 : -1;
        for (int r = 1; r < m->rowCount(); ++r)
            if (m->index(r, 0).data().toString().toInt() == excelRow) row = r;
        for (int c = 0; c < m->columnCount() && col < 0; ++c)
            if (m->index(0, c).data().toString().trimmed().compare(column, Qt::CaseInsensitive) ==
                0)
                col = c;
        return row < 0 || col < 0 ? QModelIndex() : m->index(row, col);
    }

    StringGrid* grid() const { return parts(*main).stgReadControlsFile; }
    QString findingsStatus() const { return main->findChild<QLabel*>("sbFindings")->text(); }
    // Gives the current cell as row and column so it can be compared with the expected GridCell
    // values.
    GridCell current() const {
        return {grid()->currentIndex().row(), grid()->currentIndex().column()};
    }

    // Spins the event loop rather than sleeping, so the tooltip window can appear and paint during
    // the wait.
    static void waitMs(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Saves a picture only when KORVI_SCREENSHOT_DIR is set; otherwise it does nothing.
    static void saveScreen(QWidget& w, const QString& name) {
        const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QCoreApplication::processEvents();
        w.grab().save(QDir(dir).filePath(name));
    }

    WindowTestEnvironment t;
    QString database;
    std::unique_ptr<Tfrmmain> main;
    // Filled by runImport from the two error grids while the import window is shown, and read by
    // the tests after it closes.
    std::vector<ErrorRow> partial, complete;
};

TEST_F(GridFindings, AnImportOfTheSampleTintsAndExplainsTheCellsTheErrorGridsName) {
    loadSample();
    // One Yes for each prompt the import may raise while the window runs.
    t.prompt.answers = {PromptButton::Yes, PromptButton::Yes, PromptButton::Yes};
    ASSERT_TRUE(runImport());
    ASSERT_FALSE(partial.empty()) << "the sample has deliberate mistakes";

    // Grid coordinates of every cell an error row names, so the sweep below can check that all
    // other cells are left untouched.
    QSet<QPair<int, int>> marked;
    for (const ErrorRow& e : partial) {
        const QModelIndex at = cellOf(e.excelRow, e.field);
        if (!at.isValid()) continue;  // a field the sheet does not hold as a column
        marked.insert({at.row(), at.column()});
        EXPECT_TRUE(at.data(Qt::ToolTipRole).toString().contains(e.message))
            << e.excelRow << " " << e.field.toStdString();
        // A finding with a suggestion tints its cell in the suggestion colour, and the suggestion
        // text also appears in the tooltip.
        if (!e.suggestion.isEmpty()) {
            EXPECT_EQ(at.data(Qt::BackgroundRole).value<QColor>(),
                      FindingsModel::suggestionColour());
            EXPECT_TRUE(at.data(Qt::ToolTipRole).toString().contains(e.suggestion));
        }
    }
    for (const ErrorRow& e : complete) {
        const QModelIndex at = cellOf(e.excelRow, QString());
        // A row-level error must always find its row, because it is placed on column 0 and needs
        // no column header.
        ASSERT_TRUE(at.isValid()) << e.excelRow;
        marked.insert({at.row(), at.column()});
        EXPECT_EQ(at.data(Qt::BackgroundRole).value<QColor>(), FindingsModel::rowMarkColour());
        EXPECT_TRUE(at.data(Qt::ToolTipRole).toString().contains(e.message));
    }
    ASSERT_FALSE(marked.isEmpty());
    // Every other cell is as the table has it: no tint, no tooltip; a plain error cell is red.
    const QAbstractItemModel* m = grid()->model();
    // Counts marked cells in the plain error colour; at least one is required, so the sample must
    // hold an error without a suggestion.
    int errorCells = 0;
    for (int r = 0; r < m->rowCount(); ++r)
        for (int c = 0; c < m->columnCount(); ++c) {
            const QModelIndex at = m->index(r, c);
            if (marked.contains({r, c})) {
                errorCells +=
                    at.data(Qt::BackgroundRole).value<QColor>() == FindingsModel::errorColour();
                continue;
            }
            EXPECT_FALSE(at.data(Qt::BackgroundRole).isValid()) << r << "," << c;
            EXPECT_TRUE(at.data(Qt::ToolTipRole).toString().isEmpty()) << r << "," << c;
        }
    EXPECT_GT(errorCells, 0);
    const FindingsLayout& layout = grid()->findings().layout();
    // There is one finding per error-grid row, including those whose field is not a column and so
    // were skipped above.
    EXPECT_EQ(layout.findings().size(), partial.size() + complete.size());
    EXPECT_TRUE(findingsStatus().contains(QString::number(layout.fieldCount()) + " cells"))
        << findingsStatus().toStdString();
    EXPECT_TRUE(main->findChild<QLabel*>("sbFindings")->isVisible());
    saveScreen(*main, QStringLiteral("grid_findings.png"));

    // Hovering a marked cell shows its findings.
    const QModelIndex hovered = cellOf(partial.front().excelRow, partial.front().field);
    grid()->scrollTo(hovered);
    QCoreApplication::processEvents();
    const QPoint p = grid()->visualRect(hovered).center();
    QHelpEvent help(QEvent::ToolTip, p, grid()->viewport()->mapToGlobal(p));
    QCoreApplication::sendEvent(grid()->viewport(), &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), hovered.data(Qt::ToolTipRole).toString());
    // The whole primary screen is grabbed, since the tooltip is a separate window that grabbing
    // the main window would not include; the wait lets it paint first.
    if (!qEnvironmentVariable("KORVI_SCREENSHOT_DIR").isEmpty()) {
        waitMs(300);
        QGuiApplication::primaryScreen()->grabWindow(0).save(
            QDir(qEnvironmentVariable("KORVI_SCREENSHOT_DIR"))
                .filePath(QStringLiteral("grid_findings_tooltip.png")));
    }
    QToolTip::hideText();

    // The tints follow a moved row.
    const QModelIndex first = cellOf(partial.front().excelRow, partial.front().field);
    ASSERT_TRUE(first.isValid());
    const QVariant tint = first.data(Qt::BackgroundRole);
    // The target is always a different row: row 1 moves to the last row, and any other row moves
    // to row 1. For example, a finding in row 5 moves to row 1.
    const int to = first.row() == 1 ? m->rowCount() - 1 : 1;
    main->inputTable().setFixedCols(1);  // rows move by their fixed cell
    ASSERT_TRUE(main->inputTable().moveRowTo(first.row(), to));
    // The tint travels with the moved row, and cellOf finds the Excel row at its new position.
    EXPECT_EQ(m->index(to, first.column()).data(Qt::BackgroundRole), tint);
    EXPECT_EQ(cellOf(partial.front().excelRow, partial.front().field).row(), to);

    // A new load drops them.
    loadSample();
    EXPECT_FALSE(
        cellOf(partial.front().excelRow, partial.front().field).data(Qt::BackgroundRole).isValid());
    // After the reload the status label is empty and F8 is disabled, because no findings are left.
    EXPECT_TRUE(findingsStatus().isEmpty());
    EXPECT_FALSE(main->findChild<QAction*>("mnuNextFinding")->isEnabled());
}

TEST_F(GridFindings, F8WalksFindingsInSheetOrderTwoOnOneCellBeingTwoSteps) {
    // Excel row 2's basisOfRecord has two findings; row 3 has one in a cell and one for the row.
    // They are listed out of sheet order, as the error grids may list them.
    setSheet({{"Excel_row_ID", "catalogNumber", "basisOfRecord", "locality"},
              {"2", "A-1", "x", "Oslo"},
              {"3", "A-2", "y", "Bergen"}});
    // Each Finding here gives Excel row, column name, the cell's text, message and suggestion; its
    // index in this vector is what currentFinding reports below.
    std::vector<Finding> findings = {
        {3, QStringLiteral("locality"), QStringLiteral("Bergen"), QStringLiteral("third"), {}},
        {2, QStringLiteral("basisOfRecord"), QStringLiteral("x"), QStringLiteral("first"), {}},
        {2, QStringLiteral("basisOfRecord"), QStringLiteral("x"), QStringLiteral("second"),
         QStringLiteral("PreservedSpecimen")},
        {3, QString(), QString(), QStringLiteral("row three"), {}}};
    main->showFindings(findings);
    // Two findings on one cell are joined with a newline in listed order, and a suggestion follows
    // its message in parentheses; one suggestion is enough to give the whole cell the suggestion
    // tint.
    EXPECT_TRUE(grid()->model()->index(1, 2).data(Qt::ToolTipRole).toString() ==
                QStringLiteral("first\nsecond (suggested: PreservedSpecimen)"));
    EXPECT_EQ(grid()->model()->index(1, 2).data(Qt::BackgroundRole).value<QColor>(),
              FindingsModel::suggestionColour());

    QAction* next = main->findChild<QAction*>("mnuNextFinding");
    QAction* previous = main->findChild<QAction*>("mnuPreviousFinding");
    ASSERT_TRUE(next->isEnabled());
    EXPECT_EQ(next->shortcut(), QKeySequence(Qt::Key_F8));
    EXPECT_EQ(previous->shortcut(), QKeySequence(Qt::SHIFT | Qt::Key_F8));
    ASSERT_NE(main->findChild<QToolButton*>("ToolButtonNextFinding"), nullptr);
    ASSERT_NE(main->findChild<QToolButton*>("ToolButtonPreviousFinding"), nullptr);

    grid()->setCurrentIndex(grid()->model()->index(0, 0));
    // Trace from (0,0): F8 reaches row 1, column 2 with finding 1, stays there for finding 2, then
    // goes to row 2, column 0 (row-level finding 3) before row 2, column 3 (finding 0), then wraps
    // to finding 1. Order follows the sheet, not the vector.
    const std::vector<std::pair<GridCell, int>> forward = {
        {{1, 2}, 1}, {{1, 2}, 2}, {{2, 0}, 3}, {{2, 3}, 0}, {{1, 2}, 1}};
    for (const auto& [cell, finding] : forward) {
        next->trigger();
        EXPECT_EQ(current(), cell) << finding;
        EXPECT_EQ(grid()->currentFinding(), finding);
        EXPECT_TRUE(grid()->selectionModel()->isSelected(grid()->currentIndex()));
    }
    // Back again: before the first comes the last (wrapping).
    const std::vector<std::pair<GridCell, int>> backward = {
        {{2, 3}, 0}, {{2, 0}, 3}, {{1, 2}, 2}, {{1, 2}, 1}};
    for (const auto& [cell, finding] : backward) {
        previous->trigger();
        EXPECT_EQ(current(), cell) << finding;
        EXPECT_EQ(grid()->currentFinding(), finding);
    }
    // From a cell the user clicked, the walk goes on from there.
    grid()->setCurrentIndex(grid()->model()->index(2, 1));
    next->trigger();
    EXPECT_EQ(current(), (GridCell{2, 3}));
    grid()->setCurrentIndex(grid()->model()->index(2, 1));
    previous->trigger();
    EXPECT_EQ(current(), (GridCell{2, 0}));
}

TEST_F(GridFindings, DoubleClickingAnErrorRowSelectsItsCellInTheInputGrid) {
    loadSample();
    t.prompt.answers = {PromptButton::Yes, PromptButton::Yes, PromptButton::Yes};
    // Each pair is the cell the input grid showed after the double-click and the cell cellOf says
    // the error row names.
    std::vector<std::pair<GridCell, GridCell>> seen;  // selected, expected
    ASSERT_TRUE(runImport([&](TfrmDarwinCoreImport& w) {
        auto* partialGrid = w.findChild<QTableView*>("gdPartialError");
        auto* completeGrid = w.findChild<QTableView*>("gdCompleteError");
        for (int r = 0; r < partialGrid->model()->rowCount(); ++r) {
            const QModelIndex want =
                cellOf(partial[std::size_t(r)].excelRow, partial[std::size_t(r)].field);
            // Partial errors whose field is not a sheet column have no cell to select, so they are
            // skipped.
            if (!want.isValid()) continue;
            front(w, partialGrid);
            // The current cell is reset to (0,0) before each double-click, so a double-click that
            // did nothing shows up as (0,0) and not as the previous row's cell.
            grid()->setCurrentIndex(grid()->model()->index(0, 0));
            doubleClick(partialGrid, r);
            seen.push_back({current(), {want.row(), want.column()}});
        }
        for (int r = 0; r < completeGrid->model()->rowCount(); ++r) {
            const QModelIndex want = cellOf(complete[std::size_t(r)].excelRow, QString());
            front(w, completeGrid);
            grid()->setCurrentIndex(grid()->model()->index(0, 0));
            doubleClick(completeGrid, r);
            seen.push_back({current(), {want.row(), want.column()}});
        }
    }));
    ASSERT_FALSE(seen.empty());
    for (const auto& [selected, expected] : seen) {
        EXPECT_EQ(selected, expected) << expected.row << "," << expected.col;
        // Row 0 is the header, so no error may point there.
        EXPECT_NE(expected.row, 0);
    }
}

}  // namespace
}  // namespace korvi
