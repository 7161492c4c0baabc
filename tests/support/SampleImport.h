// A main window on a fresh embedded database, logged on as a test user, for GUI tests that run
// real imports of the sample workbook (or of a sheet of their own) and look at the windows.
#pragma once

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMouseEvent>
#include <QSettings>
#include <QTabWidget>
#include <QTableView>
#include <QTimer>
#include <functional>
#include <memory>
#include <vector>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/InputTable.h"
#include "import/Logon.h"
#include "import/Session.h"
#include "import/gui/DarwinCoreImport.h"
#include "support/MainWindowParts.h"
#include "support/TestSession.h"
#include "support/TestWindows.h"

namespace korvi::test {

inline const QString kSampleUser = QStringLiteral("anna");
inline const QString kSamplePassword = QStringLiteral("s3cret-pass");
inline const QString kSampleWorkbook =
    QStringLiteral(KORVI_FIXTURES "/../../samples/entomology_sample.xlsx");

// One row of an error grid: Excel row, field (empty in "Complete error"), message, suggestion.
struct ErrorRow {
    int excelRow;
    QString field, message, suggestion;
    bool operator==(const ErrorRow&) const = default;
};

class SampleImport : public ::testing::Test {
protected:
    SampleImport() : t(norwegianRegional()) {}

    void SetUp() override {
        keepSettingsIn(t.path(QStringLiteral("settings")));
        database = QStringLiteral("local:") + t.path(QStringLiteral("import.db"));
        t.windows.logonDialog = [this](LogonFields& fields) {
            ++logonDialogs;
            fields = {kSampleUser, kSamplePassword, database};
            return true;
        };
        t.prompt.answers = {PromptButton::Yes};
        createSession(database, sessionOptions(t))->logOn(kSampleUser, kSamplePassword, database);
        t.prompt.shown.clear();
        t.prompt.answers.clear();
        main = std::make_unique<Tfrmmain>(t.environment, t.windows);
        main->resize(1200, 700);
        main->show();
    }
    void TearDown() override { main.reset(); }

    void loadSample() {
        main->workspace().fileName = kSampleWorkbook;
        main->readSheet(1);
        main->showLoaded(true);
    }

    // A sheet of the test's own, loaded as a reader loads one.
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

    // The error grids of a shown import window, into `partial` and `complete`.
    void readErrorGrids(TfrmDarwinCoreImport& w) {
        partial = rowsOf(w.findChild<QTableView*>("gdPartialError"), true);
        complete = rowsOf(w.findChild<QTableView*>("gdCompleteError"), false);
    }

    static void front(TfrmDarwinCoreImport& w, QTableView* grid) {
        auto* tabs = w.findChild<QTabWidget*>("PageControl1");
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->widget(i)->isAncestorOf(grid)) tabs->setCurrentIndex(i);
        QCoreApplication::processEvents();
    }

    // A real double-click on a row of a result grid.
    static void doubleClick(QTableView* grid, int row) {
        const QModelIndex at = grid->model()->index(row, 0);
        grid->scrollTo(at);
        const QPoint p = grid->visualRect(at).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease,
                                  QEvent::MouseButtonDblClick, QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, p, grid->viewport()->mapToGlobal(p), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                          Qt::NoModifier);
            QCoreApplication::sendEvent(grid->viewport(), &e);
        }
    }

    // Runs an import (by default the entomology command); the error grids are read when the
    // window shows, then `whileShown` runs in it before it is closed. False when no window
    // showed.
    bool runImport(const std::function<void(TfrmDarwinCoreImport&)>& whileShown = {},
                   const std::function<void()>& start = {}) {
        bool shown = false;
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            TfrmDarwinCoreImport* w = main->findChild<TfrmDarwinCoreImport*>();
            if (!w || !w->isVisible() || shown) return;
            shown = true;
            readErrorGrids(*w);
            if (whileShown) whileShown(*w);
            w->reject();
        });
        poll.start();
        if (start)
            start();
        else
            parts(*main).btnDarwinCoreImportEnto->click();
        poll.stop();
        return shown;
    }

    // The input table's cell of an Excel row and a header (the row's number cell for an empty
    // header).
    QModelIndex cellOf(int excelRow, const QString& column) const {
        const QAbstractItemModel* m = grid()->model();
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

    static void waitMs(int ms) {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }

    // Saves a picture of a window where KORVI_SCREENSHOT_DIR names a folder.
    static void saveScreen(QWidget& w, const QString& name) {
        const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
        if (dir.isEmpty()) return;
        QCoreApplication::processEvents();
        w.grab().save(QDir(dir).filePath(name));
    }

    WindowTestEnvironment t;
    QString database;
    std::unique_ptr<Tfrmmain> main;
    int logonDialogs = 0;
    std::vector<ErrorRow> partial, complete;
};

}  // namespace korvi::test
