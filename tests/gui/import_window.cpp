// The import window end to end: the main window's import button, the logon, the input check,
// the staging load and the execution flow on the embedded engine, the result views, Commit,
// Rollback, the kept logon and the export. Only the prompts, the shell, the clock and the
// regional settings are doubles; the logon dialog is played by a script.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <algorithm>
#include <deque>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/InputTable.h"
#include "import/Logon.h"
#include "import/Session.h"
#include "import/gui/DarwinCoreImport.h"
#include "import/gui/LogonDialog.h"
#include "import/gui/ResultModel.h"
#include "input/workbook/Workbook.h"
#include "localdb/Flow.h"
#include "support/MainWindowParts.h"
#include "support/TestSession.h"
#include "support/TestWindows.h"

namespace korvi {
namespace {

using test::parts;
using test::WindowTestEnvironment;

// The one account of every test: SetUp creates it, answerLogon types it into the scripted dialog,
// and count and progressSteps log on with it to read the database file.
const QString kUser = QStringLiteral("anna");
const QString kPassword = QStringLiteral("s3cret-pass");
// The error report that ends an import stopped by the input check; the column, value, log-writing
// and not-processed tests expect it as the only ErrorReport prompt.
const QString kStop =
    QStringLiteral("Error in input file. Please check the notepad for error details.");

// What the shown window looked like, read while it was shown.
struct Shown {
    // Set only by the poll in runImport, so false means the import window never appeared before
    // the press returned; every other field then keeps its default.
    bool shown = false;
    QString frontTab;
    // Row counts of the three result grids; -1 stays only when the window was never shown.
    int validated = -1, partial = -1, complete = -1;
    bool commitEnabled = false, rollbackEnabled = false, keepLoginChecked = false;
    // Defaults to true, so a test can only see false when the poll actually read the wait panel as
    // hidden while the window was up.
    bool pleaseWaitVisible = true;
    QString status;
};

// Each test gets a fresh settings folder, database file and main window; t carries the doubles for
// prompts, shell, clock and regional settings, which tests steer through answers and result and
// read back through shown and calls.
class ImportWindow : public ::testing::Test {
protected:
    // The regional settings decide how sheet numbers and dates are parsed and how the log's
    // timestamp is written; ImportWindowUs passes the US settings, every other fixture test runs
    // with the Norwegian default.
    explicit ImportWindow(Regional regional = test::norwegianRegional()) : t(std::move(regional)) {}

    void SetUp() override {
        // Settings go to a folder under the test's path, so kept logons and the logon history
        // start empty for each test.
        test::keepSettingsIn(t.path(QStringLiteral("settings")));
        // The file path behind a "local:" prefix; this same string is what the logon answers carry
        // and what the status text and logon history show after the "@".
        database = QStringLiteral("local:") + t.path(QStringLiteral("import.db"));
        // The scripted logon dialog: each showing is recorded with the fields it was opened with,
        // then the front queued answer replaces them; with nothing queued it returns false, which
        // the window treats as a cancelled logon.
        t.windows.logonDialog = [this](LogonFields& fields) {
            dialogShown.push_back(fields);
            if (dialogAnswers.empty()) return false;
            fields = dialogAnswers.front();
            dialogAnswers.pop_front();
            return true;
        };
        // The account exists before the imports (its creation asks once).
        t.prompt.answers = {PromptButton::Yes};
        // The session lives only for this statement; its logon is what creates the account in the
        // database file.
        createSession(database, test::sessionOptions(t))->logOn(kUser, kPassword, database);
        // Both are cleared so each test sees only its own prompts and starts with no queued
        // answers.
        t.prompt.shown.clear();
        t.prompt.answers.clear();
        main = std::make_unique<Tfrmmain>(t.environment, t.windows);
        main->enableLoadedCommands();
        // The controls-file grid is shown by hand because no file was actually loaded.
        parts(*main).stgReadControlsFile->setVisible(true);  // as after a load
        main->show();
    }
    // Drops the main window at the end of each test, before the fixture's members are destroyed.
    void TearDown() override { main.reset(); }

    // Queues one correct answer; each showing of the logon dialog takes one, so tests with several
    // logons queue one per logon.
    void answerLogon() { dialogAnswers.push_back({kUser, kPassword, database}); }

    // Row 0 of rows is the caption row; the column count comes from it, so rows must not be empty
    // and later rows should not be longer.
    void setSheet(const std::vector<QStringList>& rows) {
        InputTable& table = main->inputTable();
        table.clearCells();
        table.setRowCount(int(rows.size()));
        // Later rows shorter than the first leave their remaining cells as cleared.
        table.setColCount(int(rows.front().size()));
        for (int r = 0; r < int(rows.size()); ++r)
            for (int c = 0; c < rows[std::size_t(r)].size(); ++c)
                table.setCell(c, r, rows[std::size_t(r)][c]);
    }

    // A sheet that passes the check and the execution flow: catalog numbers C-1..C-n.
    void setCleanSheet(int rows) {
        // Ten captions the check accepts without asking; the missing-columns test shows that a
        // sheet lacking collectionCode is refused.
        std::vector<QStringList> sheet = {
            {"Excel_row_ID", "catalogNumber", "institutionCode", "collectionCode", "basisOfRecord",
             "scientificName", "eventDate", "decimalLatitude", "registrationDate", "locality"}};
        // Row r carries Excel row id r + 1, since the caption row is Excel row 1, and catalog
        // number C-r; for r = 7 the eventDate ends in day digit 1 and decimalLatitude is "59,97",
        // written with the Norwegian decimal comma.
        for (int r = 1; r <= rows; ++r)
            sheet.push_back({QString::number(r + 1), "C-" + QString::number(r), "O", "ENT",
                             "PreservedSpecimen", "Carabus nemoralis",
                             "2024-05-2" + QString::number(r % 6), "59,9" + QString::number(r % 10),
                             "26.05.2024", "Bl\u00e5s " + QString::number(r)});
        setSheet(sheet);
    }

    // Presses the import button; `whileShown` runs inside the shown window, which is then closed.
    Shown runImport(QPushButton* button,
                    const std::function<void(TfrmDarwinCoreImport&)>& whileShown = {}) {
        // A click returns only once the import is over, window included, because the window runs
        // modally inside it.
        return runImport([button] { button->click(); }, whileShown);
    }
    Shown runImport(QAction* item,
                    const std::function<void(TfrmDarwinCoreImport&)>& whileShown = {}) {
        // The menu path of the same command, run through the action's trigger.
        return runImport([item] { item->trigger(); }, whileShown);
    }
    // The window runs its own event loop inside press, so the 5 ms poll fires there: it reads the
    // window once, runs whileShown and rejects, which lets press return; if the import stops
    // before any window, press returns and seen stays empty.
    Shown runImport(const std::function<void()>& press,
                    const std::function<void(TfrmDarwinCoreImport&)>& whileShown) {
        Shown seen;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmDarwinCoreImport* w = main->findChild<TfrmDarwinCoreImport*>();
            // Once read, later ticks do nothing, so whileShown runs only once even if the window
            // stays up a little longer.
            if (!w || !w->isVisible() || seen.shown) return;
            seen.shown = true;
            // The caption of the tab in front when the window first appears, which tells what kind
            // of findings the import brought forward.
            seen.frontTab =
                w->findChild<QTabWidget*>("PageControl1")
                    ->tabText(w->findChild<QTabWidget*>("PageControl1")->currentIndex());
            seen.validated = w->findChild<QTableView*>("gdDarwinCore")->model()->rowCount();
            seen.partial = w->findChild<QTableView*>("gdPartialError")->model()->rowCount();
            seen.complete = w->findChild<QTableView*>("gdCompleteError")->model()->rowCount();
            seen.commitEnabled = w->findChild<QPushButton*>("btnCommit")->isEnabled();
            seen.rollbackEnabled = w->findChild<QPushButton*>("btnRollback")->isEnabled();
            seen.keepLoginChecked = w->findChild<QCheckBox*>("chkbKeepLogin")->isChecked();
            // Read from the main window, whose wait panel covers the load and must be hidden by
            // the time results show.
            seen.pleaseWaitVisible = main->pleaseWaitVisible();
            seen.status = w->findChild<QLabel*>("StatusBar1Panel0")->text();
            // Runs before whileShown, so pictures show the window as it was first presented.
            saveScreens(*w);
            if (whileShown) whileShown(*w);
            // Closing the window this way is the same as leaving without Commit;
            // ClosingWithoutCommitStoresNothing relies on it.
            w->reject();
        });
        poll.start();
        press();
        poll.stop();
        // Checked after every run, shown or not: the window, its session and the wait panel must
        // all be gone once press returns.
        EXPECT_EQ(main->findChild<TfrmDarwinCoreImport*>(), nullptr) << "the window is released";
        EXPECT_EQ(main->workspace().session, nullptr) << "and its session with it";
        EXPECT_FALSE(main->pleaseWaitVisible());
        return seen;
    }

    // With KORVI_SCREENSHOT_DIR set, each tab of the shown window is saved there as a picture.
    static void saveScreens(TfrmDarwinCoreImport& w) {
        // With the variable unset nothing is grabbed, so normal runs take no pictures.
        const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        const QString test =
            QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // The front tab is remembered because each grab brings its own tab to the front.
        const int front = w.findChild<QTabWidget*>("PageControl1")->currentIndex();
        for (int i = 0; i < w.findChild<QTabWidget*>("PageControl1")->count(); ++i) {
            w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(i);
            // Lets the newly current tab paint before it is grabbed.
            QCoreApplication::processEvents();
            // For a test named T and tab 0 in front the file is import_T_tab0_front.png; other
            // tabs lack the suffix.
            w.grab().save(QStringLiteral("%1/import_%2_tab%3%4.png")
                              .arg(dir, test)
                              .arg(i)
                              .arg(i == front ? "_front" : ""));
        }
        // Restores the front tab so whileShown works on the window as the user would find it.
        w.findChild<QTabWidget*>("PageControl1")->setCurrentIndex(front);
    }

    // A second session on the same file, for looking at what was stored.
    qint64 count(const QString& from) {
        // A new session and logon on every call, separate from the window's session, so only what
        // that session committed is counted.
        auto session = createSession(database, test::sessionOptions(t));
        session->logOn(kUser, kPassword, database);
        // from may carry a where clause after the table name, as
        // EachImportCommandStagesForItsCollection passes one.
        const Dataset d = session->select(
            QStringLiteral("select count(*) from KORVI_DARWIN_CORE_IMPORT.") + from);
        // A count query returns one row with one column.
        return d.rows.at(0).at(0).toLongLong();
    }

    // The progress steps the import recorded, in order.
    QStringList progressSteps() {
        // Steps come back in STEP_ID order, which is the order the import wrote them.
        auto session = createSession(database, test::sessionOptions(t));
        session->logOn(kUser, kPassword, database);
        const Dataset d = session->select(QStringLiteral(
            "select STEP_NAME from KORVI_IMPORT_PROGRESS.import_progress order by STEP_ID"));
        QStringList out;
        for (const auto& row : d.rows) out.append(row.at(0).toString());
        return out;
    }

    QString readLog() {
        // The log lies in the current directory under this fixed name; an empty string means it
        // could not be opened, as when no log was written.
        QFile file(QStringLiteral("ImporterErrorLog.txt"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Keeps only prompts of one kind, in the order they were shown.
    QStringList promptTexts(PromptKind kind) const {
        QStringList out;
        for (const auto& r : t.prompt.shown)
            if (r.kind == kind) out.append(r.text);
        return out;
    }

    WindowTestEnvironment t;
    QString database;
    std::unique_ptr<Tfrmmain> main;
    // Consumed front first by the scripted dialog; answers left over after a test are simply
    // dropped with the fixture.
    std::deque<LogonFields> dialogAnswers;
    // What the dialog was opened with each time, including prefilled values; its size is how many
    // times the dialog came up.
    std::vector<LogonFields> dialogShown;
};

TEST_F(ImportWindow, ACleanSheetIsValidatedCommittedAndSeenByTheNextImport) {
    // Three clean rows, so all three should be validated and stored on Commit.
    setCleanSheet(3);
    answerLogon();
    bool committed = false;
    // Commit runs while the window is up; both buttons must then be off, so a committed import
    // cannot be committed or rolled back again.
    const Shown first =
        runImport(parts(*main).btnDarwinCoreImportEnto, [&](TfrmDarwinCoreImport& w) {
            w.findChild<QPushButton*>("btnCommit")->click();
            committed = !w.findChild<QPushButton*>("btnCommit")->isEnabled() &&
                        !w.findChild<QPushButton*>("btnRollback")->isEnabled();
        });
    // On failure the message lists every prompt shown, which tells why the window did not appear.
    ASSERT_TRUE(first.shown) << t.prompt.texts().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(first.frontTab, QStringLiteral("Validated data"));
    EXPECT_EQ(first.validated, 3);
    EXPECT_EQ(first.partial, 0);
    EXPECT_EQ(first.complete, 0);
    EXPECT_TRUE(first.commitEnabled);
    EXPECT_TRUE(first.rollbackEnabled);
    EXPECT_FALSE(first.pleaseWaitVisible);
    // The status panel shows the logon as user@database padded with seven spaces; its tool tip,
    // checked elsewhere, carries the same text without them.
    EXPECT_EQ(first.status, kUser + QLatin1Char('@') + database + QStringLiteral("       "));
    EXPECT_TRUE(committed);
    // The only notice: what the commit stored.
    EXPECT_EQ(t.prompt.texts(),
              QStringList({QStringLiteral("The import is committed. 3 specimens were stored.")}));
    // One logon dialog: the Commit itself asks for no second logon.
    ASSERT_EQ(dialogShown.size(), 1u);
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 3);
    EXPECT_EQ(count(QStringLiteral("specimen")), 3);  // Commit stored the validated rows
    // A successful logon is added to the logon history kept in the test's settings.
    EXPECT_EQ(LogonHistory().entries(), QStringList({kUser + QLatin1Char('@') + database}));
    // The full step list of an import that reaches the window without findings; later tests
    // compare their shorter or longer lists with it.
    EXPECT_EQ(
        progressSteps(),
        QStringList({"Start of import.", "Check column names and data type of input file.",
                     "Delete temp_import_values values.",
                     "Start inserting values from Excel sheet to temp_import_values table.",
                     "Start PKG_EXECUTION_FLOW.EXECUTION_STEPS.", "Open CompleteError dataset.",
                     "Open PartialError dataset.", "Open DarwinCore dataset.",
                     "Order of tabs to show data.", "End of import."}));

    // The same rows again: the schema sees them stored, the execution flow fails, and the
    // window shows the complete errors with both buttons disabled.
    t.prompt.shown.clear();
    // A fresh answer is needed because every import logs on anew.
    answerLogon();
    // No whileShown here, so the window is closed without Commit or Rollback.
    const Shown second = runImport(parts(*main).btnDarwinCoreImportEnto);
    ASSERT_TRUE(second.shown);
    EXPECT_EQ(second.frontTab, QStringLiteral("Complete error"));
    // All three rows are complete errors because they were already stored by the first import.
    EXPECT_EQ(second.complete, 3);
    EXPECT_FALSE(second.commitEnabled);
    EXPECT_FALSE(second.rollbackEnabled);
    // The only Plain prompt; the commit notice of the first import was cleared before this run.
    EXPECT_EQ(promptTexts(PromptKind::Plain),
              QStringList(
                  {QStringLiteral("Please resolve errors from \u201CComplete error\u201D view and "
                                  "re-import data.")}));
    // The staged rows stay committed; the flow's work is rolled back.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 3);
    const QStringList steps = progressSteps();
    // One step more than the clean run; the rollback step comes straight after the flow's start,
    // and the import still ends with its own step.
    ASSERT_EQ(steps.size(), 11);
    EXPECT_EQ(steps[4], QStringLiteral("Start PKG_EXECUTION_FLOW.EXECUTION_STEPS."));
    EXPECT_EQ(steps[5], QStringLiteral("Rollbck for main error and end of import."));
    EXPECT_EQ(steps[10], QStringLiteral("End of import."));
}

TEST_F(ImportWindow, EscapeLeavesTheShownWindowAndItsOpenImportAlone) {
    // Two clean rows, so Commit is enabled when Escape is sent.
    setCleanSheet(2);
    answerLogon();
    bool stillShown = false, stillOpen = false;
    runImport(parts(*main).btnDarwinCoreImportEnto, [&](TfrmDarwinCoreImport& w) {
        // Escape goes both to the window and to its validated grid, so neither the window's nor
        // the grid's key handling may close it.
        for (QWidget* at : {static_cast<QWidget*>(&w),
                            static_cast<QWidget*>(w.findChild<QTableView*>("gdDarwinCore"))}) {
            QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
            QApplication::sendEvent(at, &press);
            // Lets any queued close or reject run before the window is inspected.
            QCoreApplication::processEvents();
        }
        stillShown = w.isVisible();
        // Commit still enabled means the import stayed open: Escape neither closed nor rolled it
        // back.
        stillOpen = w.findChild<QPushButton*>("btnCommit")->isEnabled();
    });
    EXPECT_TRUE(stillShown);
    EXPECT_TRUE(stillOpen);
    // Escape must not raise a question either.
    EXPECT_TRUE(t.prompt.shown.isEmpty()) << t.prompt.texts().join(QLatin1Char('\n')).toStdString();
}

// Long finding texts: the result grids fit their columns, within bounds, and show every text
// whole as a tool tip; the window lies over the main window at its size.
TEST_F(ImportWindow, ResultGridsFitTheirColumnsAndShowWholeTextsAsToolTips) {
    // 240 characters of "x" between a prefix and an end marker, so the text is far wider than the
    // column bound checked below.
    const QString longMessage =
        QStringLiteral("The locality is not known to the gazetteer of the collection; ") +
        QString(12, QLatin1Char('x')).repeated(20) + QStringLiteral(" (end of message)");
    // A flow check that reports a field error with the long text on the locality of every row.
    struct LongCheck final : localdb::FlowCheck {
        explicit LongCheck(QString text) : text(std::move(text)) {}
        void checkRow(const localdb::FlowContext&, const localdb::FlowRow& row,
                      localdb::FlowFindings& findings) override {
            // The column index is looked up by name from the flow's row layout.
            const int locality = localdb::FlowRow::columnIndex(u"locality");
            findings.fieldError(locality, row.value(locality).toString(), text);
        }
        QString text;
    };
    // The registry replaces the flow's checks for this main window; each entry makes a fresh check
    // object through its factory.
    auto checks = std::make_shared<localdb::FlowCheckRegistry>();
    checks->add(QStringLiteral("test-long"),
                [longMessage] { return std::make_unique<LongCheck>(longMessage); });
    main->flowChecks = checks;
    setCleanSheet(3);
    answerLogon();
    // A fixed main window size, so the window's size can be compared with it below.
    main->resize(1300, 700);
    QCoreApplication::processEvents();
    // mainSize is taken before the import, so the window must take the size the main window had
    // when it was pressed.
    QSize windowSize, mainSize = main->size();
    bool messageFound = false;
    QString statusTip;
    runImport(parts(*main).btnDarwinCoreImportSopp, [&](TfrmDarwinCoreImport& w) {
        windowSize = w.size();
        statusTip = w.findChild<QLabel*>("StatusBar1Panel0")->toolTip();
        // All three grids are checked, even when empty, since column sizing and header tool tips
        // apply without rows.
        for (const char* name : {"gdDarwinCore", "gdPartialError", "gdCompleteError"}) {
            SCOPED_TRACE(name);
            const QTableView* grid = w.findChild<QTableView*>(name);
            const QHeaderView* header = grid->horizontalHeader();
            const QAbstractItemModel* model = grid->model();
            for (int c = 0; c < model->columnCount(); ++c) {
                SCOPED_TRACE(c);
                // Interactive means the user can still drag each column wider than the fitted
                // width.
                EXPECT_EQ(header->sectionResizeMode(c), QHeaderView::Interactive);
                // Never wider than a third of the window (the last may stretch), never narrower
                // than its caption unless cut to that bound.
                const QString caption = model->headerData(c, Qt::Horizontal).toString();
                const int captionWidth = header->fontMetrics().horizontalAdvance(caption);
                // For a window 1300 wide the bound is 1300 / 3 = 433; below 720 pixels of width
                // the 240 floor applies instead.
                const int bound = std::max(240, w.width() / 3);
                // The last column is exempt only when the header stretches it to fill the rest of
                // the grid.
                if (c + 1 < model->columnCount() || !header->stretchLastSection()) {
                    EXPECT_LE(grid->columnWidth(c), bound);
                }
                // A caption wider than the bound may be cut to the bound, hence the smaller of the
                // two.
                EXPECT_GE(grid->columnWidth(c), std::min(bound, captionWidth));
                EXPECT_EQ(model->headerData(c, Qt::Horizontal, Qt::ToolTipRole).toString(),
                          caption);
                for (int r = 0; r < model->rowCount(); ++r) {
                    const QModelIndex at = model->index(r, c);
                    // Every cell shows its whole text as a tool tip, so cut texts can still be
                    // read.
                    EXPECT_EQ(model->data(at, Qt::ToolTipRole), model->data(at, Qt::DisplayRole));
                    if (model->data(at).toString() == longMessage) {
                        messageFound = true;
                        // The cell holding the long message is narrower than the message, so its
                        // full text is visible only through the tool tip.
                        EXPECT_LT(grid->columnWidth(c),
                                  grid->fontMetrics().horizontalAdvance(longMessage));
                    }
                }
            }
        }
    });
    EXPECT_TRUE(messageFound) << "the long message is in a grid, cut, whole in its tool tip";
    // The window lies over the main window at exactly its size.
    EXPECT_EQ(windowSize, mainSize);
    // The status tool tip holds the logon without the padding the panel text carries.
    EXPECT_EQ(statusTip, kUser + QLatin1Char('@') + database);
}

TEST_F(ImportWindow, ACheckLogThatNoProgramCanShowSaysWhereItIs) {
    // Fylke is an extra column and many expected ones are missing, so the input check stops and
    // writes a log.
    setSheet({{"Excel_row_ID", "catalogNumber", "Fylke"}, {"2", "X-1", "Oslo"}});
    answerLogon();
    // Makes the shell double report that no program started for the file it was asked to open.
    t.shell.result = false;
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportVascularPlant);
    // The check stops the import before any window.
    EXPECT_FALSE(seen.shown);
    // Exactly one attempt to open the log, which the double refused.
    ASSERT_EQ(t.shell.calls.size(), 1);
    // Where the log lies, then the stop.
    EXPECT_EQ(
        promptTexts(PromptKind::Plain),
        QStringList({QStringLiteral("No program could be started to show the file. It was "
                                    "written to:\n") +
                     QDir::toNativeSeparators(
                         QFileInfo(QStringLiteral("ImporterErrorLog.txt")).absoluteFilePath())}));
    EXPECT_EQ(promptTexts(PromptKind::ErrorReport), QStringList({kStop}));
    // Two prompts in all: where the log lies, then the stop report.
    ASSERT_EQ(t.prompt.shown.size(), 2);
    // The log's location is told before the stop report.
    EXPECT_EQ(t.prompt.shown[0].kind, PromptKind::Plain);
}

TEST(CommittedMessage, CountsTheStoredSpecimens) {
    // A locale with digit grouping, so a large count shows its group separator.
    const QLocale norwegian(QLocale::NorwegianBokmal, QLocale::Norway);
    const struct {
        std::optional<qint64> stored;
        QString text;
    } cases[] = {
        {std::nullopt, QStringLiteral("The import is committed.")},
        {0, QStringLiteral("The import is committed. 0 specimens were stored.")},
        {1, QStringLiteral("The import is committed. 1 specimen was stored.")},
        {12345, QStringLiteral("The import is committed. 12\u00a0345 specimens were stored.")},
    };
    // committedMessage is called directly, without any window or database.
    for (const auto& c : cases) EXPECT_EQ(committedMessage(c.stored, norwegian), c.text);
}

TEST_F(ImportWindow, MissingAndExtraColumnsStopBeforeAnythingIsStaged) {
    // A committed load from before stays untouched by the stopped import.
    setCleanSheet(2);
    answerLogon();
    runImport(parts(*main).btnDarwinCoreImportVascularPlant);
    // Asserted here so a failing first load is not mistaken for the stop below.
    ASSERT_EQ(count(QStringLiteral("temp_import_values")), 2);

    // This sheet lacks collectionCode and has Fylke; the log names only those two, so the other
    // captions of a clean sheet are not required.
    setSheet({{"Excel_row_ID", "catalogNumber", "institutionCode", "scientificName", "Fylke"},
              {"2", "X-1", "O", "Picea abies", "Oslo"}});
    answerLogon();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportVascularPlant);
    EXPECT_FALSE(seen.shown);
    EXPECT_EQ(promptTexts(PromptKind::ErrorReport), QStringList({kStop}));
    // Each log line ends with "\n\r\r\n"; headings are padded with dots, for example 53 dots, the
    // 19-character heading and 38 more make 110.
    const QString dots90(90, QLatin1Char('.'));
    EXPECT_EQ(readLog(),
              dots90 + QStringLiteral("\n\r\r\n") + QString(53, QLatin1Char('.')) +
                  QStringLiteral("Error in Excel file") + QString(38, QLatin1Char('.')) +
                  QStringLiteral("\n\r\r\n") +
                  QStringLiteral("File creation data and time = 26.05.2024 09:41:07") +
                  QString(30, QLatin1Char('.')) + QStringLiteral("\n\r\r\n\n\r\r\n") +
                  QStringLiteral("This column is missing in Excle file for Darwin core import = "
                                 "collectionCode\n\r\r\n") +
                  QStringLiteral("\n\r\r\n") + QString(35, QLatin1Char('.')) +
                  QStringLiteral("Extra columns in Excle file") + QString(30, QLatin1Char('.')) +
                  QStringLiteral("\n\r\r\n\n\r\r\n") +
                  QStringLiteral(
                      "This column is extra in Excle file for Darwin core import = Fylke\n\r\r\n"));
    // The check opens the written log once through the shell, passing its name in quotes.
    ASSERT_EQ(t.shell.calls.size(), 1);
    EXPECT_EQ(t.shell.calls[0].program, QStringLiteral("Notepad.exe"));
    EXPECT_EQ(t.shell.calls[0].parameters, QStringLiteral("\"ImporterErrorLog.txt\""));
    // Nothing was staged: the staging table keeps the earlier load's two rows.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
    // Only the first two steps are recorded, so the import ended inside the column check.
    EXPECT_EQ(progressSteps(),
              QStringList({"Start of import.", "Check column names and data type of input file."}));
}

class ImportWindowUs : public ImportWindow {
protected:
    // Same fixture, with US regional settings for number and date parsing and for the timestamp.
    ImportWindowUs() : ImportWindow(test::usRegional()) {}
};

// A value too long, a bad number and a bad date: the findings follow the regional settings.
// The log on a disk that takes no byte (/dev/full in its place): the clean import stops at the
// check with the log's I/O error, naming the file, and stages and stores nothing.
TEST_F(ImportWindow, ALogThatCannotBeWrittenStopsTheImportBeforeAnythingIsStaged) {
    // Without /dev/full there is no file that refuses writes, so the test is skipped.
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    // A link of the log's name to /dev/full, so opening the log works but every write fails for
    // lack of space.
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), QStringLiteral("ImporterErrorLog.txt")));
    // A clean sheet: the log is written even when the check finds nothing, and it is that write
    // that fails here.
    setCleanSheet(3);
    answerLogon();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_FALSE(seen.shown);
    const QStringList boxes = promptTexts(PromptKind::SystemError);
    ASSERT_FALSE(boxes.isEmpty());
    // A system error box comes first, before the report.
    EXPECT_EQ(boxes.first(), QStringLiteral("File not written"));
    const QStringList reports = promptTexts(PromptKind::ErrorReport);
    ASSERT_EQ(reports.size(), 1);
    // The report names the log by its absolute path, with native separators.
    EXPECT_EQ(reports[0], QStringLiteral("I/O error 101: cannot write the error log %1 (No space "
                                         "left on device)")
                              .arg(QDir::toNativeSeparators(
                                  QDir::current().absoluteFilePath("ImporterErrorLog.txt"))));
    // No log was finished, so none is opened.
    EXPECT_TRUE(t.shell.calls.isEmpty());
    // The failure stops the import at the check: nothing staged, nothing stored.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 0);
    EXPECT_EQ(count(QStringLiteral("specimen")), 0);
}

TEST_F(ImportWindow, ValueFindingsUnderNorwegianSettings) {
    // Row 2 writes numbers and dates the Norwegian way, row 3 the US way; row 2's countryCode has
    // three letters.
    setSheet({{"Excel_row_ID", "catalogNumber", "institutionCode", "collectionCode",
               "scientificName", "decimalLatitude", "registrationDate", "countryCode"},
              {"2", "V-1", "O", "ENT", "Carabus", "59,5", "26.05.2024", "NOR"},
              {"3", "V-2", "O", "ENT", "Carabus", "59.5", "5/26/2024", "NO"}});
    answerLogon();
    // Any finding in the check stops the import before the window.
    EXPECT_FALSE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);
    EXPECT_EQ(promptTexts(PromptKind::ErrorReport), QStringList({kStop}));
    const QString log = readLog();
    // Under Norwegian settings row 3's number and date fail to parse, and row 2's country code is
    // longer than 2; the tail shows value errors listed before the length error.
    EXPECT_TRUE(log.endsWith(QStringLiteral(
        "Cell of Excle row number = 3. Error in value of DECIMALLATITUDE column. Error message: "
        "'59.5' is not a valid floating point value\n\r\r\n"
        "Cell of Excle row number = 3. Error in value of REGISTRATIONDATE column. Error message: "
        "'5/26/2024' is not a valid date\n\r\r\n"
        "Cell of Excle row number = 2 column name COUNTRYCODE has bigger length then 2. Value = "
        "NOR\n\r\r\n")))
        << log.toStdString();
    // A stopped check stages nothing.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 0);
}

TEST_F(ImportWindowUs, ValueFindingsUnderUsSettings) {
    // The same sheet as under Norwegian settings, so only the regional settings differ.
    setSheet({{"Excel_row_ID", "catalogNumber", "institutionCode", "collectionCode",
               "scientificName", "decimalLatitude", "registrationDate", "countryCode"},
              {"2", "V-1", "O", "ENT", "Carabus", "59,5", "26.05.2024", "NOR"},
              {"3", "V-2", "O", "ENT", "Carabus", "59.5", "5/26/2024", "NO"}});
    answerLogon();
    EXPECT_FALSE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);
    const QString log = readLog();
    // The log's timestamp follows the US date and 12-hour time format.
    EXPECT_TRUE(log.contains(QStringLiteral("File creation data and time = 5/26/2024 9:41:07 AM")));
    // Now row 2's number and date are the ones refused; the length finding on row 2 is the same
    // under both settings.
    EXPECT_TRUE(log.endsWith(QStringLiteral(
        "Cell of Excle row number = 2. Error in value of DECIMALLATITUDE column. Error message: "
        "'59,5' is not a valid floating point value\n\r\r\n"
        "Cell of Excle row number = 2. Error in value of REGISTRATIONDATE column. Error message: "
        "'26.05.2024' is not a valid date\n\r\r\n"
        "Cell of Excle row number = 2 column name COUNTRYCODE has bigger length then 2. Value = "
        "NOR\n\r\r\n")))
        << log.toStdString();
}

TEST_F(ImportWindow, NotProcessedColumnsAskAndNoStops) {
    // A clean sheet with an extra column the import does not process, which asks rather than
    // stops.
    setCleanSheet(2);
    InputTable& table = main->inputTable();
    // The new column's index equals the old column count, so it lands after the last caption.
    const int habitat = table.columnCount();
    table.setColCount(habitat + 1);
    // Caption in row 0, a value only in row 1; row 2 is left without one.
    table.setCell(habitat, 0, QStringLiteral("habitat"));
    table.setCell(habitat, 1, QStringLiteral("forest"));
    const QString warning = QStringLiteral(
        "Warning: Please check notpad file for not processed data columns. "
        "Would you still like to import?");

    answerLogon();
    // No to the question stops the import with the usual stop report, after the warning.
    t.prompt.answers = {PromptButton::No};
    EXPECT_FALSE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);
    EXPECT_EQ(t.prompt.texts(), QStringList({warning, kStop}));
    // The log names each not-processed column.
    EXPECT_TRUE(readLog().endsWith(QStringLiteral(
        "This column data is not processed in main import script = habitat\n\r\r\n")));
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 0);

    // Clears the first run's prompts, so the second run's list is checked alone.
    t.prompt.shown.clear();
    answerLogon();
    // Yes lets the import go on with the two clean rows; the warning is the only prompt.
    t.prompt.answers = {PromptButton::Yes};
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_TRUE(seen.shown);
    EXPECT_EQ(seen.validated, 2);
    EXPECT_EQ(t.prompt.texts(), QStringList({warning}));
}

TEST_F(ImportWindow, RollbackLeavesNothingOfTheFlow) {
    // Four clean rows, all validated before Rollback is pressed.
    setCleanSheet(4);
    answerLogon();
    bool disabled = false;
    const Shown seen =
        runImport(parts(*main).btnDarwinCoreImportAlgae, [&](TfrmDarwinCoreImport& w) {
            // Rollback turns both buttons off, like Commit does.
            w.findChild<QPushButton*>("btnRollback")->click();
            disabled = !w.findChild<QPushButton*>("btnCommit")->isEnabled() &&
                       !w.findChild<QPushButton*>("btnRollback")->isEnabled();
        });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.validated, 4);
    EXPECT_TRUE(disabled);
    // Nothing of the flow or of the stored specimens remains after Rollback.
    EXPECT_EQ(count(QStringLiteral("V_ECHO_DARWINCORE")), 0);
    EXPECT_EQ(count(QStringLiteral("specimen")), 0);
    // A second import of the same rows is not refused: nothing was stored.
    answerLogon();
    // Validated data in front again, whereas a re-import after Commit brought Complete error
    // forward.
    EXPECT_EQ(runImport(parts(*main).btnDarwinCoreImportAlgae).frontTab,
              QStringLiteral("Validated data"));
}

TEST_F(ImportWindow, FieldErrorsBringPartialErrorToTheFront) {
    // A check of the schema's flow that finds the locality of Excel row 3 wrong.
    struct LocalityCheck final : localdb::FlowCheck {
        // Flags only Excel row 3, which setCleanSheet gives to its second data row.
        void checkRow(const localdb::FlowContext&, const localdb::FlowRow& row,
                      localdb::FlowFindings& findings) override {
            const int locality = localdb::FlowRow::columnIndex(u"locality");
            // excelRow is the sheet's own row number, so here it matches the Excel_row_ID value
            // "3".
            if (row.excelRow() == 3)
                findings.fieldError(locality, row.value(locality).toString(),
                                    QStringLiteral("unknown place"));
        }
    };
    auto checks = std::make_shared<localdb::FlowCheckRegistry>();
    checks->add(QStringLiteral("test-locality"), [] { return std::make_unique<LocalityCheck>(); });
    main->flowChecks = checks;
    setCleanSheet(3);
    answerLogon();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportSopp);
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.frontTab, QStringLiteral("Partial error"));
    // One partial finding; the row still counts as validated.
    EXPECT_EQ(seen.partial, 1);
    EXPECT_EQ(seen.validated, 3);
    EXPECT_EQ(seen.complete, 0);
    // Partial errors do not block Commit, unlike the complete errors of the re-import.
    EXPECT_TRUE(seen.commitEnabled);
}

// A museum's sheet whose Belem row lost its latitude's sign: the coordinates are found outside
// Brazil and the transposed latitude is suggested in the "Partial error" grid; the staged
// sheet keeps what the user wrote.
TEST_F(ImportWindow, TheTransposedLatitudeOfABelemRowIsSuggestedInThePartialErrorGrid) {
    // Row 2 has a positive latitude with a Brazil country code; row 3 has the negative one and a
    // basisOfRecord spelled in a non-standard way.
    setSheet({{"Excel_row_ID", "catalogNumber", "institutionCode", "collectionCode",
               "basisOfRecord", "scientificName", "eventDate", "country", "countryCode", "locality",
               "decimalLatitude", "decimalLongitude"},
              {"2", "A-1", "MPEG", "ANN", "PreservedSpecimen", "Nereis sp.", "1985-03-02", "Brazil",
               "BR", "Belem", "1,44", "-48,5"},
              {"3", "A-2", "MPEG", "ANN", "PRESERVED_SPECIMEN", "Nereis sp.", "1985-03-02",
               "Brazil", "BR", "Belem", "-1,44", "-48,5"}});
    answerLogon();
    QStringList captions;
    std::vector<QStringList> grid;
    const Shown seen =
        runImport(parts(*main).btnDarwinCoreImportEnto, [&](TfrmDarwinCoreImport& w) {
            // Captions and every cell are copied out while the window is up, since the grid is
            // gone after it closes.
            const QAbstractItemModel* m = w.findChild<QTableView*>("gdPartialError")->model();
            for (int c = 0; c < m->columnCount(); ++c)
                captions << m->headerData(c, Qt::Horizontal).toString();
            for (int r = 0; r < m->rowCount(); ++r) {
                QStringList row;
                for (int c = 0; c < m->columnCount(); ++c) row << m->index(r, c).data().toString();
                grid.push_back(row);
            }
        });
    ASSERT_TRUE(seen.shown);
    EXPECT_EQ(seen.frontTab, QStringLiteral("Partial error"));
    // Five columns; find below reads them as Excel row, field, value, message ending with the
    // check's name in brackets, and suggested value.
    ASSERT_EQ(captions.size(), 5);
    EXPECT_EQ(captions[4], QStringLiteral("Suggested value"));
    // Returns the first grid row for that Excel row and field whose message ends with the
    // bracketed label, or an empty list.
    auto find = [&](const char* excelRow, const char* field, const char* label) {
        for (const QStringList& row : grid)
            if (row[0] == QLatin1String(excelRow) && row[1] == QLatin1String(field) &&
                row[3].endsWith(QStringLiteral("(%1)").arg(QLatin1String(label))))
                return row;
        return QStringList();
    };
    const QStringList latitude =
        find("2", "decimalLatitude", "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT");
    ASSERT_FALSE(latitude.isEmpty());
    // The value column shows what the sheet held; the suggestion is the latitude with its sign
    // turned.
    EXPECT_EQ(latitude[2], QStringLiteral("1,44"));
    EXPECT_EQ(latitude[4], QStringLiteral("-1,44"));
    const QStringList basis = find("3", "basisOfRecord", "VALIDATION_BASISOFRECORD_STANDARD");
    ASSERT_FALSE(basis.isEmpty());
    // The basis of record of row 3 is suggested in its standard spelling.
    EXPECT_EQ(basis[4], QStringLiteral("PreservedSpecimen"));
    // The right row has no coordinate findings.
    EXPECT_TRUE(
        find("3", "decimalLatitude", "VALIDATION_COORDINATES_COUNTRYCODE_CONSISTENT").isEmpty());
    // Column 10 of data row 1 is decimalLatitude of Excel row 2: the suggestion is not written
    // back into the input table.
    EXPECT_EQ(main->inputTable().cell(10, 1), QStringLiteral("1,44"));
}

TEST_F(ImportWindow, TheWaitPanelTellsHowFarTheLoadIs) {
    // Enough rows for the load to be sent in several blocks.
    setCleanSheet(1500);
    answerLogon();
    // Zero lets the panel be updated after every block rather than at a set interval.
    t.windows.stagingProgressIntervalMs = 0;  // every block
    QStringList texts;
    QTimer watch;
    // Interval 0 fires at every pass of the event loop, which keeps running while the load is
    // under way.
    watch.setInterval(0);
    QObject::connect(&watch, &QTimer::timeout, [&] {
        const QString text = parts(*main).pnlPleaseWait->text();
        // A text is kept only when it differs from the last kept one, so the list holds each
        // change once.
        if (parts(*main).pnlPleaseWait->isVisible() && (texts.isEmpty() || texts.last() != text)) {
            texts.append(text);
            const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
            // The third distinct text is the first that can show a partial count after the plain
            // panel and a first count.
            if (!dir.isEmpty() && texts.size() == 3)
                main->grab().save(dir + QStringLiteral("/import_wait_panel_progress.png"));
        }
    });
    watch.start();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportEnto);
    watch.stop();
    ASSERT_TRUE(seen.shown);
    // The plain panel first, then a growing count of rows sent, ending with all of them.
    ASSERT_GE(texts.size(), 4) << texts.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(texts.first(), QStringLiteral("Please wait..."));
    QList<int> counts;
    for (const QString& text : texts) {
        // Texts without the phrase, such as the plain panel, are skipped.
        const qsizetype at = text.indexOf(QStringLiteral(" of 1500 rows"));
        if (at < 0) continue;
        // The number sits between the last ">" before the phrase and the phrase, since the text
        // carries markup.
        const qsizetype from = text.lastIndexOf(QLatin1Char('>'), at) + 1;
        counts.append(
            text.mid(from, at - from).remove(QChar(0xA0)).remove(QLatin1Char(' ')).toInt());
    }
    ASSERT_GE(counts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    // Counts only grow, start above zero and end at all 1500 rows.
    EXPECT_TRUE(std::is_sorted(counts.begin(), counts.end()));
    EXPECT_GT(counts.first(), 0);
    EXPECT_EQ(counts.last(), 1500);
    // After the import the panel is back to its plain text.
    EXPECT_EQ(parts(*main).pnlPleaseWait->text(), QStringLiteral("Please wait..."));
}

TEST_F(ImportWindow, EachImportCommandStagesForItsCollection) {
    struct Command {
        QPushButton* button;
        QAction* item;
        int collection;
    };
    // Each command's button and menu item, with the collection id it must stage under.
    const Command commands[] = {
        {parts(*main).btnDarwinCoreImportVascularPlant, parts(*main).mnuDCIVascularPlant, 2},
        {parts(*main).btnDarwinCoreImportSopp, parts(*main).mnuDCISopp, 3},
        {parts(*main).btnDarwinCoreImportAlgae, parts(*main).mnuDCIAlge, 4},
        {parts(*main).btnDarwinCoreImportEnto, parts(*main).mnuDCIEntomology, 5},
        {parts(*main).btnDarwinCoreImportLav, parts(*main).mnuDCILav, 6},
        {parts(*main).btnDarwinCoreImportMose, parts(*main).mnuDCIMose, 7},
    };
    setCleanSheet(2);
    for (const Command& c : commands) {
        for (bool viaMenu : {false, true}) {
            // Trace value is collection times ten plus 1 for the menu, so 51 is the entomology
            // menu item.
            SCOPED_TRACE(c.collection * 10 + int(viaMenu));
            answerLogon();
            // Both the button and the menu item of each command are run, twelve imports in all.
            const Shown seen = viaMenu ? runImport(c.item) : runImport(c.button);
            EXPECT_TRUE(seen.shown);
            // The two rows are staged under that command's collection id.
            EXPECT_EQ(count(QStringLiteral("temp_import_values where SCHEMA_NAME_ID = %1")
                                .arg(c.collection)),
                      2);
            // Also two in total, so each load replaces the staged rows whatever collection was
            // loaded before.
            EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
        }
    }
    // Twelve imports with no prompt at all: the dialog answers every logon.
    EXPECT_TRUE(t.prompt.shown.isEmpty()) << t.prompt.texts().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ImportWindow, AColumnNameThatIsNotAPlainNameNeverReachesAStatement) {
    // A schema whose metadata names a column that is not a plain identifier.
    {
        // A separate plain SQLite connection named "raw" to the same file, used only to change the
        // schema's metadata.
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
        db.setDatabaseName(t.path(QStringLiteral("import.db")));
        ASSERT_TRUE(db.open());
        QSqlQuery q(db);
        // A copy of an existing row under the new name, whatever further columns the table has.
        for (const char* sql :
             {"create temp table m as select * from metadata where upper(COLUMN_NAME) = 'LOCALITY'",
              "update temp.m set COLUMN_NAME = 'x => NULL); delete "
              "KORVI_DARWIN_CORE_IMPORT.specimen; --'"})
            ASSERT_TRUE(q.exec(QString::fromLatin1(sql))) << q.lastError().text().toStdString();
        // COLUMN_ID is given a new value only when the table has that column, so the test works
        // with either layout.
        ASSERT_TRUE(q.exec(QStringLiteral("select count(*) from pragma_table_info('metadata') "
                                          "where name = 'COLUMN_ID'")) &&
                    q.next());
        if (q.value(0).toInt() > 0) {
            // max + 1 keeps the copied row's id distinct from every existing one.
            ASSERT_TRUE(q.exec(
                QStringLiteral("update temp.m set COLUMN_ID = (select max(COLUMN_ID) + 1 from "
                               "metadata)")));
        }
        ASSERT_TRUE(q.exec(QStringLiteral("insert into metadata select * from temp.m")))
            << q.lastError().text().toStdString();
        // Finishing the query and closing the connection, and ending the scope that holds db, come
        // before removeDatabase, so no handle to "raw" is still in use.
        q.finish();
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    setCleanSheet(2);
    answerLogon();
    // A clean load first, so the staging table holds rows the refused import must not touch.
    ASSERT_TRUE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);  // a load from before
    InputTable& table = main->inputTable();
    const int bad = table.columnCount();
    table.setColCount(bad + 1);
    // The sheet column carries the same name the metadata now lists, so the check accepts it and
    // the name reaches the staging step.
    table.setCell(bad, 0,
                  QStringLiteral("x => NULL); delete KORVI_DARWIN_CORE_IMPORT.specimen; --"));
    table.setCell(bad, 1, QStringLiteral("v"));
    answerLogon();
    EXPECT_FALSE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);
    const QStringList reports = promptTexts(PromptKind::ErrorReport);
    ASSERT_EQ(reports.size(), 1);
    // The import refuses to send that name and reports it in quotes.
    EXPECT_TRUE(reports[0].startsWith(
        QStringLiteral("The column name \"x => NULL); delete KORVI_DARWIN_CORE_IMPORT.specimen; "
                       "--\" cannot be sent")))
        << reports[0].toStdString();
    // The staging table was not even emptied.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
}

TEST_F(ImportWindow, AFailedCommitOrRollbackKeepsBothButtons) {
    // One clean row; the loop runs a commit and then a rollback, each in its own import.
    setCleanSheet(1);
    for (bool commit : {true, false}) {
        answerLogon();
        bool enabled = false;
        runImport(parts(*main).btnDarwinCoreImportEnto, [&](TfrmDarwinCoreImport& w) {
            // The session is cut while the window is up, so the button's work fails.
            main->workspace().session->disconnect();  // the connection is lost
            (commit ? w.findChild<QPushButton*>("btnCommit")
                    : w.findChild<QPushButton*>("btnRollback"))
                ->click();
            // After a failed Commit or Rollback both buttons stay on, so the user can try again.
            enabled = w.findChild<QPushButton*>("btnCommit")->isEnabled() &&
                      w.findChild<QPushButton*>("btnRollback")->isEnabled();
        });
        EXPECT_TRUE(enabled);
        const QStringList reports = promptTexts(PromptKind::ErrorReport);
        ASSERT_EQ(reports.size(), 1);
        // The report carries the database's error code for the lost connection.
        EXPECT_TRUE(reports[0].contains(QStringLiteral("ORA-03114"))) << reports[0].toStdString();
        // Cleared so the next round's single report is counted alone.
        t.prompt.shown.clear();
    }
    // Neither failed Commit stored anything.
    EXPECT_EQ(count(QStringLiteral("specimen")), 0);
}

TEST_F(ImportWindow, ClosingWithoutCommitStoresNothing) {
    setCleanSheet(2);
    answerLogon();
    // The window is closed by runImport's reject, with no button pressed.
    ASSERT_TRUE(runImport(parts(*main).btnDarwinCoreImportLav).shown);
    EXPECT_EQ(count(QStringLiteral("specimen")), 0);
    // The load itself stays staged after the window closes without Commit.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
}

TEST_F(ImportWindow, ACancelledLogonSendsNothing) {
    setCleanSheet(2);
    // No answer is queued, so the scripted dialog returns false.
    const Shown seen =
        runImport(parts(*main).btnDarwinCoreImportMose);  // no answer: the dialog is cancelled
    EXPECT_FALSE(seen.shown);
    // The dialog is shown once and not offered again after a cancel.
    EXPECT_EQ(dialogShown.size(), 1u);
    EXPECT_TRUE(t.prompt.shown.isEmpty());
    // A cancelled logon comes before the check, so no log file, no progress step and nothing
    // staged.
    EXPECT_FALSE(QFile::exists(QStringLiteral("ImporterErrorLog.txt")));
    EXPECT_TRUE(progressSteps().isEmpty());
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 0);
}

TEST_F(ImportWindow, AFailedLogonShowsTheDatabaseTextAndOffersTheDialogAgain) {
    setCleanSheet(1);
    // A wrong password first, then the right answer, so the dialog must come back once.
    dialogAnswers.push_back({kUser, QStringLiteral("wrong"), database});
    answerLogon();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_TRUE(seen.shown);
    ASSERT_EQ(dialogShown.size(), 2u);
    // The second showing is prefilled with what was typed the first time.
    EXPECT_EQ(dialogShown[1].password, QStringLiteral("wrong"))
        << "the dialog comes back with what was typed";
    const QStringList plain = promptTexts(PromptKind::Plain);
    ASSERT_EQ(plain.size(), 1);
    // The single Plain prompt carries the database's error text with its code.
    EXPECT_TRUE(plain[0].contains(QStringLiteral("ORA-01017"))) << plain[0].toStdString();
}

TEST_F(ImportWindow, KeptLogonIsOfferedAcceptedAndRefused) {
    setCleanSheet(1);
    // First import: tick "Keep login" in the shown window.
    answerLogon();
    runImport(parts(*main).btnDarwinCoreImportEnto, [](TfrmDarwinCoreImport& w) {
        // Ticking the box while the window is up is what keeps the logon once the window closes.
        w.findChild<QCheckBox*>("chkbKeepLogin")->setChecked(true);
    });
    // Status panel 5 shows the kept logon after the window is gone.
    EXPECT_EQ(main->statusPanel(5), kUser + QLatin1Char('@') + database);
    EXPECT_EQ(main->workspace().keptLogon.LogonPassword, kPassword);
    EXPECT_TRUE(t.prompt.shown.isEmpty());

    // Offered and accepted: no dialog, the box is ticked, the logon stays kept.
    const QString question = QStringLiteral("Would you like to use ") + kUser + QLatin1Char('@') +
                             database + QStringLiteral(" login?");
    dialogShown.clear();
    // Yes uses the kept logon, so no dialog answer is queued.
    t.prompt.answers = {PromptButton::Yes};
    const Shown accepted = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_TRUE(accepted.shown);
    // Accepting the kept logon shows the window with the box already ticked.
    EXPECT_TRUE(accepted.keepLoginChecked);
    EXPECT_TRUE(dialogShown.empty());
    ASSERT_EQ(t.prompt.shown.size(), 1);
    EXPECT_EQ(t.prompt.shown[0].text, question);
    // A Custom prompt with Yes and No buttons, in that order.
    EXPECT_EQ(t.prompt.shown[0].kind, PromptKind::Custom);
    EXPECT_EQ(t.prompt.shown[0].buttons,
              QList<PromptButton>({PromptButton::Yes, PromptButton::No}));
    EXPECT_EQ(main->statusPanel(5), kUser + QLatin1Char('@') + database);

    // Refused: the kept logon is cleared, the dialog is shown, and the next import asks nothing.
    t.prompt.shown.clear();
    // No drops the kept logon; the queued answer then serves the dialog that follows.
    t.prompt.answers = {PromptButton::No};
    answerLogon();
    const Shown refused = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_TRUE(refused.shown);
    EXPECT_FALSE(refused.keepLoginChecked);
    EXPECT_EQ(dialogShown.size(), 1u);
    // The dialog opened after a refusal is not prefilled with the kept password.
    EXPECT_TRUE(dialogShown[0].password.isEmpty());
    // Panel 5 is emptied together with the kept logon.
    EXPECT_EQ(main->statusPanel(5), QString());
    EXPECT_FALSE(main->workspace().keptLogon.exists());
    t.prompt.shown.clear();
    answerLogon();
    runImport(parts(*main).btnDarwinCoreImportEnto);
    // With no kept logon, the next import asks no question and goes straight to the dialog.
    EXPECT_TRUE(t.prompt.shown.isEmpty());
}

// The double press: while the kept-logon question of one import is up, queued input presses
// another import button, picks another import menu item and calls an import command directly.
// Only the first import runs; its window and session are released, and the next import starts
// at once without waiting for the database's write lock.
TEST_F(ImportWindow, ASecondImportRequestedWhileOneRunsIsRefused) {
    setCleanSheet(2);
    // A kept logon set directly; keptLogonChanged lets the main window take it up before the
    // import.
    main->workspace().keptLogon = {kUser, kPassword, database};
    main->keptLogonChanged();
    int asked = 0;
    int windowsWhileAsked = -1;
    bool commandsOffWhileAsked = false;
    // Runs inside the prompt double when the kept-logon question is shown; asked makes it act only
    // for the first such question.
    t.prompt.onShow = [&](const PromptRequest& request) {
        if (!request.text.startsWith(QStringLiteral("Would you like to use ")) || asked++ > 0)
            return;
        // As a user presses quickly: the input waits in the queue and runs while the question
        // is shown (a message box runs the event loop).
        QPushButton* other = parts(*main).btnDarwinCoreImportAlgae;
        // A press and release at the button's centre, as a real click would be delivered.
        const QPointF centre = QRectF(other->rect()).center();
        QCoreApplication::postEvent(
            other, new QMouseEvent(QEvent::MouseButtonPress, centre, other->mapToGlobal(centre),
                                   Qt::LeftButton, Qt::LeftButton, {}));
        QCoreApplication::postEvent(
            other, new QMouseEvent(QEvent::MouseButtonRelease, centre, other->mapToGlobal(centre),
                                   Qt::LeftButton, Qt::NoButton, {}));
        // A menu trigger and two direct command calls, all queued, so they run during the
        // question's event loop.
        QMetaObject::invokeMethod(parts(*main).mnuDCIMose, &QAction::trigger, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            main.get(), [this] { main->btnDarwinCoreImportSoppClick(); }, Qt::QueuedConnection);
        QMetaObject::invokeMethod(
            main.get(), [this] { main->btnCreateSQLClick(); }, Qt::QueuedConnection);
        // Runs the queued input while the question is still up.
        QCoreApplication::processEvents();
        // Counts dialogs under the main window at that moment; only the first import's window may
        // exist.
        windowsWhileAsked = int(main->findChildren<QDialog*>().size());
        // While an import runs, every import command and the SQL command are disabled and
        // importRunning reports it.
        commandsOffWhileAsked = !parts(*main).btnDarwinCoreImportAlgae->isEnabled() &&
                                !parts(*main).mnuDCIMose->isEnabled() &&
                                !parts(*main).btnCreateSQL->isEnabled() &&
                                !parts(*main).mnuCreateSQL->isEnabled() && main->importRunning();
    };
    t.prompt.answers = {PromptButton::Yes};
    // The first import uses the kept logon and answers Yes to its question.
    const Shown first = runImport(parts(*main).btnDarwinCoreImportEnto);
    EXPECT_TRUE(first.shown);
    EXPECT_EQ(asked, 1) << "one question, for one import";
    EXPECT_EQ(windowsWhileAsked, 1) << "one import window only";
    EXPECT_TRUE(commandsOffWhileAsked);
    // The queued imports never reached a logon dialog.
    EXPECT_TRUE(dialogShown.empty());
    EXPECT_FALSE(main->importRunning());
    // All commands are enabled again once the first import is over.
    EXPECT_TRUE(parts(*main).btnDarwinCoreImportAlgae->isEnabled()) << "the commands are back";
    EXPECT_TRUE(parts(*main).mnuDCIMose->isEnabled());
    EXPECT_TRUE(parts(*main).btnCreateSQL->isEnabled());
    EXPECT_TRUE(parts(*main).mnuCreateSQL->isEnabled());

    // At once again: the first session's lock is gone, so nothing waits or fails.
    t.prompt.onShow = nullptr;
    t.prompt.shown.clear();
    t.prompt.answers = {PromptButton::Yes};
    QElapsedTimer took;
    took.start();
    // Starts at once after the first import; its session's lock must already be gone.
    const Shown second = runImport(parts(*main).btnDarwinCoreImportAlgae);
    EXPECT_TRUE(second.shown) << t.prompt.texts().join(QLatin1Char('\n')).toStdString();
    // A wait for the database's write lock would push the import past this bound.
    EXPECT_LT(took.elapsed(), 8000);
    for (const QString& text : t.prompt.texts())
        EXPECT_FALSE(text.contains(QStringLiteral("ORA-00054"))) << text.toStdString();
    // The only prompt is the kept-logon question.
    ASSERT_EQ(t.prompt.shown.size(), 1);
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
}

TEST_F(ImportWindow, AKeptLogonThatFailsShowsTheErrorThenTheDialogPrefilled) {
    setCleanSheet(1);
    // A kept logon whose password is not the account's.
    main->workspace().keptLogon = {kUser, QStringLiteral("changed"), database};
    main->keptLogonChanged();
    // Yes to the question tries the kept logon; the queued answer serves the dialog after it
    // fails.
    t.prompt.answers = {PromptButton::Yes};
    answerLogon();
    EXPECT_TRUE(runImport(parts(*main).btnDarwinCoreImportEnto).shown);
    ASSERT_EQ(dialogShown.size(), 1u);
    EXPECT_EQ(dialogShown[0].user, kUser);
    // The dialog is prefilled with the kept logon's values, wrong password included.
    EXPECT_EQ(dialogShown[0].password, QStringLiteral("changed"));
    EXPECT_EQ(dialogShown[0].database, database);
    // The question first, then the error text with its code.
    ASSERT_EQ(t.prompt.shown.size(), 2);
    EXPECT_TRUE(t.prompt.shown[1].text.contains(QStringLiteral("ORA-01017")));
    // The kept logon still holds the earlier one until the box is toggled.
    EXPECT_EQ(main->workspace().keptLogon.LogonPassword, QStringLiteral("changed"));
}

TEST_F(ImportWindow, TheExecutionFlowFailingRollsBackAndStillShowsTheViews) {
    setCleanSheet(2);
    struct Failing final : localdb::FlowCheck {
        void checkRow(const localdb::FlowContext&, const localdb::FlowRow&,
                      localdb::FlowFindings&) override {
            // Throwing from a check makes the whole execution flow fail.
            throw Error(QStringLiteral("flow broke"));
        }
    };
    auto checks = std::make_shared<localdb::FlowCheckRegistry>();
    checks->add(QStringLiteral("test-failing"), [] { return std::make_unique<Failing>(); });
    main->flowChecks = checks;
    answerLogon();
    const Shown seen = runImport(parts(*main).btnDarwinCoreImportEnto);
    ASSERT_TRUE(seen.shown);
    // A failed flow still shows the window, with both buttons off and no validated rows.
    EXPECT_FALSE(seen.commitEnabled);
    EXPECT_FALSE(seen.rollbackEnabled);
    EXPECT_EQ(seen.validated, 0);
    EXPECT_EQ(
        t.prompt.texts(),
        QStringList({QStringLiteral(
            "Please resolve errors from \u201CComplete error\u201D view and re-import data.")}));
    // The staged rows stay even though the flow's work is rolled back.
    EXPECT_EQ(count(QStringLiteral("temp_import_values")), 2);
}

TEST_F(ImportWindow, ExportWritesALegacyWorkbookAndOpensIt) {
    setCleanSheet(3);
    answerLogon();
    runImport(parts(*main).btnDarwinCoreImportEnto,
              [](TfrmDarwinCoreImport& w) { w.findChild<QPushButton*>("Button1")->click(); });
    const QString name = QStringLiteral("DarwinCore_26.05.2024 09.41.07.xls");
    ASSERT_TRUE(QFile::exists(name)) << QDir().entryList().join(QLatin1Char(' ')).toStdString();
    ASSERT_EQ(t.shell.calls.size(), 1);
    // The written file is handed to the shell with its name in quotes.
    EXPECT_EQ(t.shell.calls[0].program, QStringLiteral("Excel.exe"));
    EXPECT_EQ(t.shell.calls[0].parameters, QLatin1Char('"') + name + QLatin1Char('"'));
    EXPECT_TRUE(t.prompt.shown.isEmpty()) << t.prompt.texts().join(QLatin1Char('\n')).toStdString();

    // Read back with the project's reader: captions, then one row per record.
    auto book = openWorkbook(name);
    // One sheet: a caption row and one row per validated record, 49 columns wide.
    ASSERT_EQ(book->sheetCount(), 1);
    const UsedRange range = book->usedRange(1);
    EXPECT_EQ(range.rowCount(), 4);
    EXPECT_EQ(range.colCount(), 49);
    const SheetBlock block = book->readBlock(1, 4, 49);
    EXPECT_EQ(block.text(1, 1).toString(), QStringLiteral("Excel row no."));
    EXPECT_EQ(block.text(1, 2).toString(), QStringLiteral("INSTITUTIONCODE"));
    // The Excel row number is written as a number, not as text.
    EXPECT_EQ(block.kind(2, 1), SheetBlock::Kind::Number);
    EXPECT_EQ(block.number(2, 1), 2.0);  // the Excel row number of the first record
    EXPECT_EQ(block.text(2, 2).toString(), QStringLiteral("O"));

    // And with xlrd.
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import sys, xlrd\n"
                                 "b = xlrd.open_workbook(sys.argv[1])\n"
                                 "s = b.sheet_by_index(0)\n"
                                 "print(s.nrows, s.ncols, s.cell_value(0, 0), s.cell_type(1, 0), "
                                 "s.cell_value(1, 0))\n"),
                  name});
    // Fails the test if the reader does not finish within 30 seconds.
    ASSERT_TRUE(python.waitForFinished(30000));
    // Rows, columns, the first caption, the type of the first record's first cell and its value;
    // the type is xlrd's number type.
    EXPECT_EQ(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
              QStringLiteral("4 49 Excel row no. 2 2.0"))
        << python.readAllStandardError().toStdString();
}

TEST_F(ImportWindow, AnExportThatCannotBeWrittenShowsTheExportMessage) {
    setCleanSheet(1);
    answerLogon();
    // A folder of the export's name makes the file impossible to write.
    QDir().mkdir(QStringLiteral("CompleteError_26.05.2024 09.41.07.xls"));
    runImport(parts(*main).btnDarwinCoreImportEnto,
              [](TfrmDarwinCoreImport& w) { w.findChild<QPushButton*>("Button3")->click(); });
    const QStringList plain = promptTexts(PromptKind::Plain);
    ASSERT_EQ(plain.size(), 1);
    // The failure is reported with the export message and the error text behind it.
    EXPECT_TRUE(plain[0].startsWith(
        QStringLiteral("These is error in export so please try again. Error = ")));
    // Nothing is opened when nothing was written.
    EXPECT_TRUE(t.shell.calls.isEmpty());
}

TEST_F(ImportWindow, AnExportWhoseSpreadsheetProgramDoesNotStartSaysWhereTheFileIs) {
    setCleanSheet(1);
    answerLogon();
    // The shell double refuses to start a program for the export.
    t.shell.result = false;
    runImport(parts(*main).btnDarwinCoreImportEnto,
              [](TfrmDarwinCoreImport& w) { w.findChild<QPushButton*>("Button2")->click(); });
    const QString name = QStringLiteral("PartialError_26.05.2024 09.41.07.xls");
    ASSERT_TRUE(QFile::exists(name));
    // The file is written, so no export error: the notice names the file's full path.
    EXPECT_EQ(promptTexts(PromptKind::Plain),
              QStringList({QStringLiteral("No program could be started to show the file. It was "
                                          "written to:\n") +
                           QDir::toNativeSeparators(QFileInfo(name).absoluteFilePath())}));
    ASSERT_EQ(t.shell.calls.size(), 1);
    // The export was handed to the shell once before the notice was shown.
    EXPECT_EQ(t.shell.calls[0].program, QStringLiteral("Excel.exe"));
}

}  // namespace
}  // namespace korvi
