/*
 * Tests the Create SQL window that the main window opens, driving it while it runs modally. Each
 * test builds a main window over a small sheet with LoadedMainWindow, then calls
 * whileCreateSqlIsOpen. That helper starts the command, inspects or presses the window's controls
 * from a queued poll, and then rejects the window. What the window's buttons produce is checked by
 * reading ImporterErrorLog.txt from the current directory and comparing it with fixture files. The
 * test environment's shell and prompt record which program was asked to show the log and which
 * messages appeared.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTimer>
#include <functional>

#include "app/MainWindow.h"
#include "sqltools/gui/DatabaseConnection.h"
#include "support/MainWindowParts.h"
#include "support/TestWindows.h"

using namespace korvi;
using test::parts;

namespace {

// Fixtures live under KORVI_FIXTURES/sqltools. A failed open is recorded as a test failure naming
// the file, and the test then goes on, so the comparison that uses the result fails as well.
QByteArray golden(const char* name) {
    QFile file(QStringLiteral(KORVI_FIXTURES "/sqltools/") + QString::fromLatin1(name));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
    return file.readAll();
}

// The path is relative, so this reads the log in the current directory. A missing or unopenable
// log gives an empty array, which the tests read as "nothing was written".
QByteArray readLog() {
    QFile file(QStringLiteral("ImporterErrorLog.txt"));
    if (!file.open(QIODevice::ReadOnly)) return {};
    return file.readAll();
}

// setCell takes the column first, so row r, column c of the list lands at (c, r). The column count
// is the widest row, and at least 1. For example, {{"a","b"},{"c"}} gives 2 rows and 2 columns,
// while an empty list gives 0 rows and 1 column.
void fillTable(InputTable& table, std::initializer_list<QStringList> rows) {
    table.clearCells();
    int r = 0;
    int cols = 1;
    for (const QStringList& row : rows) {
        for (int c = 0; c < row.size(); ++c) table.setCell(c, r, row[c]);
        cols = std::max(cols, int(row.size()));
        ++r;
    }
    table.setRowCount(r);
    table.setColCount(cols);
}

// A main window with a loaded sheet and its status panels refreshed under the fixed clock
// (26.05.2024 09:41:07, Norwegian settings).
struct LoadedMainWindow {
    // Timer1Timer runs after the sheet and the commands are in place, so the status panels that
    // later tests read already show the fixed clock.
    explicit LoadedMainWindow(std::initializer_list<QStringList> rows) {
        fillTable(main.inputTable(), rows);
        main.enableLoadedCommands();
        main.Timer1Timer();
    }
    // environment is declared before main, so it is constructed first; main's initializer reads
    // environment.environment and environment.windows.
    test::WindowTestEnvironment environment;
    Tfrmmain main{environment.environment, environment.windows};
};

// Starts `command` and, once the Create SQL window is up, runs `inWindow` on it and closes it.
// Returns how many windows were seen.
int whileCreateSqlIsOpen(const std::function<void()>& command,
                         const std::function<void(TfrmDatabase_Connection&)>& inWindow) {
    // command() does not return until the modal window's own event loop ends, so the inspection
    // has to be queued before the call. The zero-delay timer fires inside that loop.
    int seen = 0;
    std::function<void(int)> poll = [&](int triesLeft) {
        // qobject_cast gives null for any other modal widget, such as a message box, so polling
        // goes on until the Create SQL window itself is active.
        auto* window = qobject_cast<TfrmDatabase_Connection*>(QApplication::activeModalWidget());
        if (!window) {
            // Each miss retries 10 ms later. With 500 tries this waits about five seconds, after
            // which seen stays 0.
            if (triesLeft > 0) QTimer::singleShot(10, [&, triesLeft] { poll(triesLeft - 1); });
            return;
        }
        ++seen;
        inWindow(*window);
        // Rejecting ends the modal run, which lets command() return. This happens even when an
        // ASSERT inside inWindow has already left the callback.
        window->reject();
    };
    QTimer::singleShot(0, [&] { poll(500); });
    command();
    return seen;
}

TEST(CreateSqlWindow, OpensModallyWithItsFieldsButtonsSplitterAndEmptyGrid) {
    LoadedMainWindow w({{"Excel_row_ID", "Name"}, {"2", "x"}});
    TfrmDatabase_Connection* opened = nullptr;
    QPointer<TfrmDatabase_Connection> tracked;
    const int seen = whileCreateSqlIsOpen(
        [&] { parts(w.main).btnCreateSQL->click(); },
        [&](TfrmDatabase_Connection& window) {
            opened = &window;
            tracked = &window;
            EXPECT_EQ(window.parent(), &w.main) << "the main window's own window";
            EXPECT_TRUE(window.isModal());
            EXPECT_EQ(window.windowTitle(), "Database Connection");
            EXPECT_EQ(window.size(), QSize(1172, 660));
            // Equal minimum and maximum sizes mean the window keeps a fixed size.
            EXPECT_EQ(window.minimumSize(), window.maximumSize());  // not resizable
            EXPECT_EQ(window.font().family(), "Tahoma");
            EXPECT_EQ(window.font().pointSize(), 8);

            EXPECT_EQ(window.findChild<QLabel*>("Label1")->text(), "Database schema name");
            EXPECT_EQ(window.findChild<QLabel*>("Label2")->text(), "Package procedure name");
            EXPECT_EQ(window.findChild<QLineEdit*>("Edit1")->text(), "KORVI_DARWIN_CORE_IMPORT");
            EXPECT_EQ(window.findChild<QLineEdit*>("Edit2")->text(), "PKG_IMPORT.INS_VALUES");
            // Each entry lists a button's object name, its caption, and whether it is enabled when
            // the window opens.
            const struct {
                const char* name;
                const char* caption;
                bool enabled;
            } buttons[] = {{"Button1", "Connect to DB", false},
                           {"Button2", "&Commit", false},
                           {"Button3", "&Rollback", false},
                           {"Button4", "Send SQL", true},
                           {"Button5", "Create Procedure", true}};
            for (const auto& b : buttons) {
                auto* button = window.findChild<QPushButton*>(b.name);
                // An ASSERT here leaves only the lambda; the poll still rejects the window
                // afterwards.
                ASSERT_NE(button, nullptr) << b.name;
                EXPECT_EQ(button->text(), b.caption);
                EXPECT_EQ(button->isEnabled(), b.enabled) << b.name;
                EXPECT_TRUE(button->isVisible()) << b.name;
            }

            auto* splitter = window.findChild<QSplitter*>("Splitter2");
            ASSERT_NE(splitter, nullptr);
            EXPECT_EQ(splitter->orientation(), Qt::Vertical);
            ASSERT_EQ(splitter->count(), 2);
            EXPECT_EQ(splitter->widget(0)->objectName(), "Panel1");
            EXPECT_EQ(splitter->widget(1)->objectName(), "DBGrid1");
            EXPECT_EQ(splitter->sizes().value(0), 153);
            auto* grid = window.findChild<QTableView*>("DBGrid1");
            ASSERT_NE(grid, nullptr);
            EXPECT_TRUE(grid->model() == nullptr || grid->model()->rowCount() == 0);
            // The panel's height follows the splitter.
            splitter->setSizes({250, 660 - 250});
            EXPECT_EQ(window.findChild<QWidget*>("Panel1")->height(), 250);

            const QByteArray shots = qgetenv("KORVI_SCREENSHOT_DIR");
            if (!shots.isEmpty()) {
                // The initial split is restored before the grab, so the screenshot shows the
                // window as it opens.
                splitter->setSizes({153, 660 - 153});
                window.grab().save(
                    QDir(QString::fromLocal8Bit(shots)).filePath("create_sql_window.png"));
            }
        });
    EXPECT_EQ(seen, 1);
    EXPECT_NE(opened, nullptr);
    // The QPointer turns null once the window object is deleted after its modal run.
    EXPECT_TRUE(tracked.isNull());     // released after its modal run
    EXPECT_TRUE(readLog().isEmpty());  // opening writes nothing
}

TEST(CreateSqlWindow, SendSqlFromTheMainWindowsButtonWritesTheCallScriptAndShowsTheLog) {
    // The sheet carries apostrophes, an empty header, a header with a leading space, a non-ASCII
    // letter, the text NULL and a cell of spaces. The golden file fixes, byte for byte, how each
    // of these ends up in the call script.
    LoadedMainWindow w({
        {"Excel_row_ID", "Name", "", " Locality name", "Remarks"},
        {"2", "O'Brien", "", QStringLiteral("\u00C5lesund"), "NULL"},
        {"3", "   ", "x", "", " it's 'quoted' "},
    });
    // These stop the test when the fixed clock is not in effect, because the log compared below
    // carries a script date line.
    ASSERT_EQ(w.main.statusPanel(2), "Date :- 26.05.2024");
    ASSERT_EQ(w.main.statusPanel(3), "Time :- 09:41:07");
    const int seen = whileCreateSqlIsOpen([&] { parts(w.main).btnCreateSQL->click(); },
                                          [](TfrmDatabase_Connection& window) {
                                              window.findChild<QPushButton*>("Button4")->click();
                                          });
    ASSERT_EQ(seen, 1);
    EXPECT_EQ(readLog(), golden("call_workbook.txt"));
    // Send SQL asks the shell exactly once to show the log, with Notepad.exe and the log's
    // relative name.
    ASSERT_EQ(w.environment.shell.calls.size(), 1);
    EXPECT_EQ(w.environment.shell.calls[0].program, "Notepad.exe");
    EXPECT_EQ(w.environment.shell.calls[0].parameters, "ImporterErrorLog.txt");
    EXPECT_TRUE(w.environment.prompt.shown.isEmpty());
}

TEST(CreateSqlWindow, FieldsAreUsedAsTypedAndStartAfreshAtEveryOpening) {
    // The last row holds an empty cell, and the golden scripts cover it.
    LoadedMainWindow w({{"Species"}, {"Picea abies"}, {""}});
    auto fromMenu = [&] { parts(w.main).mnuCreateSQL->trigger(); };
    int seen = whileCreateSqlIsOpen(fromMenu, [](TfrmDatabase_Connection& window) {
        window.findChild<QLineEdit*>("Edit1")->setText("");
        window.findChild<QLineEdit*>("Edit2")->setText("LOADER.PUT_ROW");
        window.findChild<QPushButton*>("Button4")->click();
        window.findChild<QPushButton*>("Button5")->click();
    });
    // The second opening must show the default texts again, so the first opening's edits are not
    // kept between openings.
    seen += whileCreateSqlIsOpen(fromMenu, [](TfrmDatabase_Connection& window) {
        EXPECT_EQ(window.findChild<QLineEdit*>("Edit1")->text(), "KORVI_DARWIN_CORE_IMPORT");
        EXPECT_EQ(window.findChild<QLineEdit*>("Edit2")->text(), "PKG_IMPORT.INS_VALUES");
        window.findChild<QPushButton*>("Button4")->click();
        window.findChild<QPushButton*>("Button5")->click();
    });
    EXPECT_EQ(seen, 2);
    // The expected log is the four scripts joined in the order the buttons were pressed, so each
    // press appends to the log rather than replacing it.
    EXPECT_EQ(readLog(), golden("call_one_column_changed_fields.txt") +
                             golden("package_one_column_changed_fields.txt") +
                             golden("call_one_column.txt") + golden("package_one_column.txt"));
    // Each of the four presses asks the shell once to show the log.
    EXPECT_EQ(w.environment.shell.calls.size(), 4);
}

TEST(CreateSqlWindow, EscapeLeavesTheWindowOpen) {
    LoadedMainWindow w({{"Species"}, {"Picea abies"}});
    bool stillOpen = false;
    whileCreateSqlIsOpen(
        [&] { parts(w.main).btnCreateSQL->click(); },
        [&](TfrmDatabase_Connection& window) {
            // Escape is sent both to the window and to the focused-style editor Edit1, covering a
            // key handled at either level.
            for (QWidget* at : {static_cast<QWidget*>(&window),
                                static_cast<QWidget*>(window.findChild<QLineEdit*>("Edit1"))}) {
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(at, &press);
            }
            // Processing events lets any queued close take effect before visibility is read.
            QCoreApplication::processEvents();
            stillOpen = window.isVisible();
        });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(w.environment.prompt.shown.isEmpty());
}

// Where no program can show the log (a system without a desktop), each script's press says where
// the log with the script lies.
TEST(CreateSqlWindow, AScriptThatNoProgramCanShowSaysWhereTheLogIs) {
    LoadedMainWindow w({{"Species"}, {"Picea abies"}});
    // With result false, the fake shell reports that no program could be started.
    w.environment.shell.result = false;
    whileCreateSqlIsOpen([&] { parts(w.main).btnCreateSQL->click(); },
                         [&](TfrmDatabase_Connection& window) {
                             window.findChild<QPushButton*>("Button4")->click();
                             window.findChild<QPushButton*>("Button5")->click();
                         });
    // The expected text uses the absolute path with native separators, the same as the message
    // shows.
    const QString where =
        QStringLiteral("No program could be started to show the file. It was written to:\n") +
        QDir::toNativeSeparators(QDir::current().absoluteFilePath("ImporterErrorLog.txt"));
    // Each of the two presses shows the same message once.
    EXPECT_EQ(w.environment.prompt.texts(), QStringList({where, where}));
    EXPECT_EQ(w.environment.shell.calls.size(), 2);
    // Both scripts are in it.
    EXPECT_TRUE(readLog().contains("i_Species => 'Picea abies'"));
    // Each script starts with a date header, so two headers mean both scripts were appended.
    EXPECT_EQ(readLog().count(" -- Script- Date:"), 2);
}

TEST(CreateSqlWindow, ALogThatCannotBeOpenedIsReportedAndTheWindowStaysUsable) {
    LoadedMainWindow w({{"Species"}, {"Picea abies"}});
    // A directory with the log's name makes opening the file for writing fail. The ASSERT stops
    // the test when the directory already exists.
    ASSERT_TRUE(QDir().mkdir("ImporterErrorLog.txt"));
    bool stillOpen = false;
    whileCreateSqlIsOpen([&] { parts(w.main).btnCreateSQL->click(); },
                         [&](TfrmDatabase_Connection& window) {
                             window.findChild<QPushButton*>("Button5")->click();
                             stillOpen = window.isVisible();
                         });
    EXPECT_TRUE(stillOpen);
    // No shell call is made, because the script never reached a file.
    EXPECT_TRUE(w.environment.shell.calls.isEmpty());
    const QStringList texts = w.environment.prompt.texts();
    ASSERT_FALSE(texts.isEmpty());
    // The first message is the short notice. The last is the general I/O report, checked by its
    // prefix up to the path.
    EXPECT_EQ(texts.first(), "File not opened");
    // The general error report of the press, naming the file.
    EXPECT_TRUE(texts.last().startsWith(
        "I/O error 105: cannot open the error log " +
        QDir::toNativeSeparators(QDir::current().absoluteFilePath("ImporterErrorLog.txt"))))
        << texts.last().toStdString();
}

}  // namespace
