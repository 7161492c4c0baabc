/*
 * Google Test cases for the importer's main window. Each test builds a Tfrmmain from a
 * test::WindowTestEnvironment, which supplies the clock, regional settings and a prompt that
 * records every box it is asked to show. The tests look up widgets and actions by object name or
 * through parts(w), then check which controls are enabled before a load, the captions, menu layout
 * and band layout, the status panels and the exit, help and about boxes. Geometry checks first
 * show the window and pump events, because Qt lays out widgets only when those events are
 * delivered. One test checks the written-file shell on the offscreen platform.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <utility>

#include "app/AboutBox.h"
#include "app/DesktopPlatform.h"
#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "gui/WrittenFile.h"
#include "support/MainWindowParts.h"
#include "support/TestWindows.h"

using namespace korvi;
using test::parts;

namespace {

// Sends a WindowActivate event straight to the widget, so it reacts as if the window manager had
// activated it. The tests below rely on this to make the window fill in its status panels.
void activate(QWidget& w) {
    QEvent event(QEvent::WindowActivate);
    QApplication::sendEvent(&w, &event);
}

}  // namespace

// With no file loaded, only opening, exiting, help, about, the sheet name box and the hide-empty
// check box are usable.
TEST(MainWindow, StartsWithOnlyTheOpenExitHelpAndSheetNameControlsUsable) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Importer"));
    for (const char* name :
         {"btnDarwinCoreImportVascularPlant", "btnDarwinCoreImportEnto", "btnDarwinCoreImportAlgae",
          "btnDarwinCoreImportSopp", "btnDarwinCoreImportLav", "btnDarwinCoreImportMose",
          "btnCreateSQL", "edtExcelSheetCount", "ToolButtonPrior", "ToolButtonNext"}) {
        // Widgets are found by object name, so renaming one in the form breaks these lookups.
        // ASSERT_NE ends the test before a null pointer is used.
        auto* widget = w.findChild<QWidget*>(QString::fromLatin1(name));
        ASSERT_NE(widget, nullptr) << name;
        EXPECT_FALSE(widget->isEnabled()) << name;
    }
    // Nothing to save, undo or check again before a load.
    for (const char* name :
         {"mnuDCIVascularPlant", "mnuDCIEntomology", "mnuDCIAlge", "mnuDCISopp", "mnuDCILav",
          "mnuDCIMose", "mnuCreateSQL", "mnuSaveSheetAs", "mnuUndo", "mnuRedo", "mnuCheckAgain"}) {
        auto* action = w.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_NE(action, nullptr) << name;
        EXPECT_FALSE(action->isEnabled()) << name;
    }
    // The result of findChild is used here without a null check, so a missing name crashes the
    // test instead of failing it.
    for (const char* name : {"mnuOpenInputFile", "mnuExit", "mnuShowHelp", "mnuShowAbout"})
        EXPECT_TRUE(w.findChild<QAction*>(QString::fromLatin1(name))->isEnabled()) << name;
    for (const char* name :
         {"cmbExcelSheetName", "ToolButtonOpenInputFile", "ToolButtonExit", "chkbHideEmptyColumns"})
        EXPECT_TRUE(w.findChild<QWidget*>(QString::fromLatin1(name))->isEnabled()) << name;
    // The labels beside the sheet count and sheet buttons start disabled along with those
    // controls.
    for (const char* name : {"Label5", "Label2", "LabelMaxSheetCount"})
        EXPECT_FALSE(w.findChild<QLabel*>(QString::fromLatin1(name))->isEnabled()) << name;

    EXPECT_TRUE(parts(w).chkbHideEmptyColumns->isChecked());
    EXPECT_EQ(parts(w).chkbHideEmptyColumns->text(), QStringLiteral("Hide empty data columns "));
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
    EXPECT_TRUE(parts(w).edtExcelSheetCount->isReadOnly());
    EXPECT_EQ(parts(w).LabelMaxSheetCount->text(), QStringLiteral("    "));
    EXPECT_TRUE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_TRUE(parts(w).pnlPleaseWait->isHidden());
    EXPECT_EQ(parts(w).pnlPleaseWait->text(), QStringLiteral("Please wait..."));
    // QTimer intervals are in milliseconds, so 600000 is ten minutes. The timer already runs after
    // construction, without waiting for activation.
    EXPECT_EQ(parts(w).Timer1->interval(), 600000);
    EXPECT_TRUE(parts(w).Timer1->isActive());
    // Before any activation, every one of the kStatusPanels panels is empty. The clock test
    // further down shows that activation is what fills them.
    for (int i = 0; i < Tfrmmain::kStatusPanels; ++i) EXPECT_EQ(w.statusPanel(i), QString()) << i;
    for (QToolButton* b : {parts(w).ToolButtonOpenInputFile, parts(w).ToolButtonExit,
                           parts(w).ToolButtonPrior, parts(w).ToolButtonNext})
        EXPECT_FALSE(b->icon().isNull()) << b->objectName().toStdString();
}

TEST(MainWindow, ImportButtonsStandInOrderWithTheirCaptions) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    auto* bar = w.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
    ASSERT_NE(bar, nullptr);
    QStringList captions;
    // FindDirectChildrenOnly keeps to the buttons placed on the band itself. The captions are
    // collected in the band's child order, which the expected list below fixes.
    for (QPushButton* b : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
        captions << b->text();
        // The design's size, where the caption fits in it (see the test of widths below).
        EXPECT_GE(b->width(), 114);
        EXPECT_GE(b->height(), 21);
    }
    // The '&' marks the mnemonic letter of each caption, so each import command has its own Alt
    // key.
    EXPECT_EQ(captions, (QStringList{"&DCI Vascular Plant", "DCI &Entomology", "DCI &Algae",
                                     "DCI &Sopp", "DCI &Lav", "DCI &Mose"}));
    QStringList menus;
    for (QAction* a : w.menuBar()->actions()) menus << a->text();
    // Edit (Undo/Redo) stands after File, Findings (Next/Previous finding, Check again) before
    // Help.
    EXPECT_EQ(menus,
              (QStringList{"&File", "&Edit", "&Import", "&Functions", "Fi&ndings", "&Help"}));
}

// The import buttons never cut their captions: not in a larger font, where the design's 114
// pixels are too few, and not in a narrow window, where the band offers what does not fit under
// its extension button; the status panels give way instead of holding the window wide.
TEST(MainWindow, ImportButtonsKeepTheirCaptionsWholeAtEveryWidth) {
    test::WindowTestEnvironment environment;
    const QFont saved = QApplication::font();
    // A value of 0 keeps the application font. A value of 18 forces a larger pixel size, which
    // makes captions wider than the design's 114 pixels.
    for (const int pixels : {0, 18}) {
        SCOPED_TRACE(pixels);
        if (pixels > 0) {
            QFont larger = saved;
            larger.setPixelSize(pixels);
            QApplication::setFont(larger);
        }
        // A new window is built after the font change, so its widgets start out with the larger
        // font.
        Tfrmmain w(environment.environment, environment.windows);
        w.show();
        auto* bar = w.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
        ASSERT_NE(bar, nullptr);
        // At 1602 pixels all six buttons are expected to fit. At 560 pixels some must move under
        // the band's extension button.
        for (const int width : {1602, 560}) {
            SCOPED_TRACE(width);
            w.resize(width, 600);
            // Lets the resize and layout events be handled before any width or geometry is read.
            QCoreApplication::processEvents();
            // The window may be up to 20 pixels wider than requested; any more would mean some
            // child's minimum width is forcing it wider.
            EXPECT_LE(w.width(), width + 20) << "nothing holds the window wider";
            int shown = 0;
            for (QPushButton* b : bar->findChildren<QPushButton*>(Qt::FindDirectChildrenOnly)) {
                QString caption = b->text();
                // The mnemonic marker is not drawn. For "DCI &Lav" the text that is measured is
                // "DCI Lav".
                caption.remove(QLatin1Char('&'));
                // Hidden buttons are checked as well, so a button moved under the extension button
                // still keeps its whole caption.
                EXPECT_GT(b->width(), b->fontMetrics().horizontalAdvance(caption) + 4)
                    << caption.toStdString();
                EXPECT_GE(b->width(), b->sizeHint().width()) << caption.toStdString();
                // Only buttons that are visible must lie inside the band's rectangle.
                if (!b->isVisible()) continue;
                ++shown;
                EXPECT_TRUE(bar->rect().contains(b->geometry())) << caption.toStdString();
            }
            if (width >= 1602) {
                EXPECT_EQ(shown, 6);
            } else {
                EXPECT_GE(shown, 1);
                // When fewer than six are shown, the rest must be reachable through QToolBar's
                // extension button. That button has the internal object name
                // qt_toolbar_ext_button.
                if (shown < 6) {
                    auto* more =
                        bar->findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
                    ASSERT_NE(more, nullptr);
                    EXPECT_TRUE(more->isVisible()) << "the rest is offered, whole";
                }
            }
        }
    }
    QApplication::setFont(saved);
}

// Without a display no program can show a written file: the desktop shell says so, and the
// written file's shell then names the file's full path instead.
TEST(DesktopShell, FailsWithoutADisplaySoThatTheWrittenFileIsNamed) {
    // Under any other platform a program might actually start, so the test only runs offscreen.
    if (QGuiApplication::platformName() != QLatin1String("offscreen"))
        GTEST_SKIP() << "needs the offscreen platform";
    test::TestEnvironment environment;
    DesktopShell desktop;
    // The shell opens files through the desktop shell and reports a failure through the
    // environment's recording prompt.
    WrittenFileShell shell(desktop, environment.prompt);
    for (const QString& parameters :
         {QStringLiteral("ImporterErrorLog.txt"), QStringLiteral("\"Export 1.xls\"")}) {
        // The recorded boxes are cleared so that each parameter's check sees only its own box.
        environment.prompt.shown.clear();
        EXPECT_FALSE(shell.open(QStringLiteral("Notepad.exe"), parameters));
        // Quotes are removed before the file is named. For example, "\"Export 1.xls\"" becomes
        // Export 1.xls, which is resolved against the current directory and shown with native
        // separators.
        QString file = parameters;
        file.remove(QLatin1Char('"'));
        EXPECT_EQ(environment.prompt.texts(),
                  QStringList({QStringLiteral("No program could be started to show the file. It "
                                              "was written to:\n") +
                               QDir::toNativeSeparators(QDir::current().absoluteFilePath(file))}));
    }
}

TEST(MainWindow, StatusPanelsShowTheirWholeTextAsToolTips) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    w.resize(1602, 600);
    w.show();
    // Activation fills panels 0 to 4. Panel 6 is then given a long totals text.
    activate(w);
    const QString totals = QStringLiteral("Total rows(with header) = 100001 (data rows = 100000 )");
    w.setStatusPanel(6, totals);
    // Every panel's tool tip must equal its full text, including the empty ones.
    for (int i = 0; i < Tfrmmain::kStatusPanels; ++i) {
        const auto* panel = w.findChild<QLabel*>(QStringLiteral("sbStatusBarPanel%1").arg(i));
        ASSERT_NE(panel, nullptr) << i;
        EXPECT_EQ(panel->toolTip(), w.statusPanel(i)) << i;
    }
    // At 1602 pixels wide, the first two panels keep their set widths of 235 and 160.
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("sbStatusBarPanel0"))->width(), 235);
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("sbStatusBarPanel1"))->width(), 160);
    // Narrow, the panels give way; their texts are read in the tool tips.
    w.resize(560, 600);
    QCoreApplication::processEvents();
    const auto* first = w.findChild<QLabel*>(QStringLiteral("sbStatusBarPanel0"));
    // At 560 pixels the first panel is narrower than its text, so the text is cut, but the tool
    // tip still carries all of it.
    EXPECT_LT(first->width(), first->fontMetrics().horizontalAdvance(first->text()));
    EXPECT_EQ(first->toolTip(), w.statusPanel(0));
}

// The menus, bands and status bar come from the window's form; the pictures, the collections'
// captions and hints and the band controls are added to it.
TEST(MainWindow, MenusBandsAndStatusBarStandAsDesigned) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    w.resize(1602, 707);
    w.show();
    // Lists a menu's items, with separators written as "-". The menu found by name is used without
    // a null check.
    auto texts = [](const char* menuName, const QMainWindow& window) {
        QStringList items;
        for (QAction* a : window.findChild<QMenu*>(QString::fromLatin1(menuName))->actions())
            items << (a->isSeparator() ? QStringLiteral("-") : a->text());
        return items;
    };
    EXPECT_EQ(texts("File1", w), (QStringList{"&Open input file", "Save sheet &as...",
                                              "Export Darwin Core Archive", "-", "&Exit"}));
    EXPECT_EQ(texts("mnuEdit", w), (QStringList{"&Undo", "&Redo"}));
    EXPECT_EQ(texts("mnuFindings", w),
              (QStringList{"&Next finding", "&Previous finding", "Check &again"}));
    EXPECT_EQ(texts("mnuInsert", w),
              (QStringList{"&DCI Vascular Plant", "DCI &Entomology", "DCI &Algae", "DCI &Sopp",
                           "DCI &Lav", "DCI &Mose"}));
    EXPECT_EQ(texts("mnuFunctionMain", w), (QStringList{"&Create SQL"}));
    EXPECT_EQ(texts("mnuHelpMain", w), (QStringList{"&Help", "-", "&About.."}));
    // The hints are kept in a dynamic "hint" property. If a name lacks the property, property()
    // reads an empty string and the comparison fails.
    const std::pair<const char*, const char*> hints[] = {
        {"mnuDCIVascularPlant", "Darwin core import for Vascular plant application."},
        {"mnuDCIEntomology", "DCI for Entomology application."},
        {"mnuDCIAlge", "DCI Algae application"},
        {"mnuDCISopp", "Darwin core import Sopp application."},
        {"mnuDCILav", "Darwin core import Lav application."},
        {"mnuDCIMose", "Darwin core import Mose application."},
        {"mnuCreateSQL", "Create SQL"},
        {"btnDarwinCoreImportVascularPlant", "Darwin core import for Vascular plant"},
        {"btnDarwinCoreImportMose", "Darwin core import for Mose"}};
    for (const auto& [name, hint] : hints) {
        const QObject* item = w.findChild<QObject*>(QString::fromLatin1(name));
        ASSERT_NE(item, nullptr) << name;
        EXPECT_EQ(item->property("hint").toString(), QString::fromUtf8(hint)) << name;
    }
    // These four actions carry pictures, but none of them has a keyboard shortcut.
    for (QAction* a : {parts(w).mnuOpenInputFile, parts(w).mnuExit, parts(w).mnuShowHelp,
                       parts(w).mnuShowAbout}) {
        EXPECT_FALSE(a->icon().isNull()) << a->objectName().toStdString();
        EXPECT_TRUE(a->shortcut().isEmpty()) << a->objectName().toStdString();
    }

    // Three bands in the first row of the top area, the import buttons in a row of their own.
    auto* bar1 = w.findChild<QToolBar*>(QStringLiteral("ToolBar1"));
    auto* barCheck = w.findChild<QToolBar*>(QStringLiteral("ToolBarHideEmpty"));
    auto* bar3 = w.findChild<QToolBar*>(QStringLiteral("ToolBar3"));
    auto* bar2 = w.findChild<QToolBar*>(QStringLiteral("ToolBar2"));
    for (QToolBar* bar : {bar1, barCheck, bar3, bar2}) {
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(w.toolBarArea(bar), Qt::TopToolBarArea) << bar->objectName().toStdString();
    }
    // An equal y means the same row. The x comparisons fix the order as ToolBar1, then the check
    // box band, then ToolBar3.
    EXPECT_EQ(barCheck->y(), bar1->y());
    EXPECT_EQ(bar3->y(), bar1->y());
    EXPECT_LT(bar1->x(), barCheck->x());
    EXPECT_LT(barCheck->x(), bar3->x());
    // A tool bar break before ToolBar2 starts a new row, so the import buttons sit below the first
    // row's bottom edge.
    EXPECT_TRUE(w.toolBarBreak(bar2));
    EXPECT_GE(bar2->y(), bar1->geometry().bottom());
    // Each band control must be parented to its own band. Otherwise it would not move with that
    // band.
    EXPECT_EQ(parts(w).btnCreateSQL->parent(), bar3);
    EXPECT_EQ(parts(w).chkbHideEmptyColumns->parent(), barCheck);
    EXPECT_EQ(parts(w).cmbExcelSheetName->parent(), bar1);
    EXPECT_EQ(parts(w).cmbExcelSheetName->width(), 219);
    EXPECT_EQ(parts(w).edtExcelSheetCount->width(), 28);

    // The grid is the central widget even while it is hidden before a load.
    EXPECT_EQ(w.centralWidget(), parts(w).stgReadControlsFile);
    QStatusBar* status = w.statusBar();
    EXPECT_EQ(status->objectName(), QStringLiteral("sbStatusBar"));
    EXPECT_EQ(status->height(), 19 + 4);
    EXPECT_FALSE(status->isSizeGripEnabled());
    EXPECT_EQ(w.menuBar()->objectName(), QStringLiteral("MainMenu1"));
}

// For each date, activation writes the application, version, date, time and weekday into panels 0
// to 4, while panels 5 and 6 stay empty.
TEST(MainWindow, StatusRefreshWritesTheFivePanelsFromTheClock) {
    struct Case {
        QDate date;
        const char* weekday;
    };
    const Case cases[] = {{QDate(2024, 5, 26), "Day :- Sunday"},
                          {QDate(2024, 5, 25), "Day :- Saturday"},
                          {QDate(2024, 5, 22), "Day :- Wednesday"}};
    for (const Case& c : cases) {
        // Each case gets a fresh environment with a fixed clock of 09:41:07 and Norwegian regional
        // settings. Those give a zero-padded 24-hour time and a dd.MM.yyyy date.
        test::WindowTestEnvironment environment(test::norwegianRegional(),
                                                QDateTime(c.date, QTime(9, 41, 7)));
        Tfrmmain w(environment.environment, environment.windows);
        activate(w);
        EXPECT_EQ(w.statusPanel(0), QStringLiteral(" Application:- gui_main_window_test"));
        EXPECT_EQ(w.statusPanel(1), QStringLiteral("Version:- 2.1.3.10"));
        EXPECT_EQ(w.statusPanel(2),
                  QStringLiteral("Date :- ") + c.date.toString(QStringLiteral("dd.MM.yyyy")));
        EXPECT_EQ(w.statusPanel(3), QStringLiteral("Time :- 09:41:07"));
        EXPECT_EQ(w.statusPanel(4), QString::fromLatin1(c.weekday));
        EXPECT_EQ(w.statusPanel(5), QString());
        EXPECT_EQ(w.statusPanel(6), QString());
    }
}

TEST(MainWindow, TimeStaysUntilTheNextActivationOrTick) {
    // US regional settings give a 12-hour time without a leading zero, plus AM or PM.
    test::WindowTestEnvironment environment(test::usRegional(),
                                            QDateTime(QDate(2024, 5, 26), QTime(9, 41, 7)));
    Tfrmmain w(environment.environment, environment.windows);
    activate(w);
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Time :- 9:41:07 AM"));
    // Moving the clock 125 seconds, from 9:41:07 to 9:43:12, must not change the panel by itself,
    // because the panel is written only on activation or on a timer tick.
    environment.clock.at = environment.clock.at.addSecs(125);
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Time :- 9:41:07 AM"));
    activate(w);  // e.g. a window opened from the main window closed
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Time :- 9:43:12 AM"));
    // Another 600 seconds moves the clock from 9:43:12 to 9:53:12, and only the timer tick is left
    // to pick this up.
    environment.clock.at = environment.clock.at.addSecs(600);
    // The timer's own tick, made short for the test.
    parts(w).Timer1->setInterval(1);
    QElapsedTimer waited;
    waited.start();
    while (w.statusPanel(3) != QStringLiteral("Time :- 9:53:12 AM") && waited.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    EXPECT_EQ(w.statusPanel(3), QStringLiteral("Time :- 9:53:12 AM"));
    // The tick also rewrites the date, in the US M/d/yyyy form.
    EXPECT_EQ(w.statusPanel(2), QStringLiteral("Date :- 5/26/2024"));
}

// Each window is handed its own environment: two main windows alive at once read their own clock
// and regional settings and show their boxes through their own prompt.
TEST(MainWindow, TwoWindowsEachUseTheEnvironmentTheyWereGiven) {
    test::WindowTestEnvironment norwegian(test::norwegianRegional(),
                                          QDateTime(QDate(2024, 5, 26), QTime(9, 41, 7)));
    test::WindowTestEnvironment us(test::usRegional(),
                                   QDateTime(QDate(2024, 5, 25), QTime(21, 41, 7)));
    // Both windows are alive at once, so any state shared between them would show up as one
    // window's text in the other.
    Tfrmmain first(norwegian.environment, norwegian.windows);
    Tfrmmain second(us.environment, us.windows);
    activate(first);
    activate(second);
    const struct {
        Tfrmmain& window;
        const char* date;
        const char* time;
        const char* weekday;
    } cases[] = {{first, "Date :- 26.05.2024", "Time :- 09:41:07", "Day :- Sunday"},
                 {second, "Date :- 5/25/2024", "Time :- 9:41:07 PM", "Day :- Saturday"}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.window.statusPanel(2), QString::fromLatin1(c.date));
        EXPECT_EQ(c.window.statusPanel(3), QString::fromLatin1(c.time));
        EXPECT_EQ(c.window.statusPanel(4), QString::fromLatin1(c.weekday));
    }
    // Help from the second window must reach only that window's prompt, and the first prompt must
    // stay empty.
    parts(second).mnuShowHelp->trigger();
    EXPECT_TRUE(norwegian.prompt.shown.isEmpty());
    ASSERT_EQ(us.prompt.shown.size(), 1);
    EXPECT_EQ(us.prompt.shown[0].text,
              QStringLiteral("Please refer the user manual for complete help."));
}

TEST(MainWindow, ExitAnsweredNoKeepsEverything) {
    test::WindowTestEnvironment environment;
    // The recording prompt answers the next box with No.
    environment.prompt.answers = {PromptButton::No};
    Tfrmmain w(environment.environment, environment.windows);
    // A cell is set and the grid is shown so the test can tell that answering No clears and hides
    // nothing.
    w.inputTable().setCell(1, 1, u"kept");
    parts(w).stgReadControlsFile->show();
    bool quitRequested = false;
    // aboutToQuit is watched to detect whether answering No still asks the application to quit.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [&] { quitRequested = true; });
    parts(w).mnuExit->trigger();
    ASSERT_EQ(environment.prompt.shown.size(), 1);
    const PromptRequest& box = environment.prompt.shown.front();
    EXPECT_EQ(box.text, QStringLiteral("Do you want to exit from Application..?"));
    EXPECT_EQ(box.title, QStringLiteral("Information"));
    EXPECT_EQ(box.kind, PromptKind::Information);
    // The exit box offers exactly Yes and No, in that order.
    EXPECT_EQ(box.buttons, (QList<PromptButton>{PromptButton::Yes, PromptButton::No}));
    EXPECT_FALSE(quitRequested);
    EXPECT_EQ(w.inputTable().cell(1, 1), QStringLiteral("kept"));
    EXPECT_FALSE(parts(w).stgReadControlsFile->isHidden());
}

TEST(MainWindow, HelpShowsItsNotice) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    parts(w).mnuShowHelp->trigger();
    ASSERT_EQ(environment.prompt.shown.size(), 1);
    EXPECT_EQ(environment.prompt.shown.front().text,
              QStringLiteral("Please refer the user manual for complete help."));
    EXPECT_EQ(environment.prompt.shown.front().title, QStringLiteral("Information"));
    EXPECT_EQ(environment.prompt.shown.front().buttons, QList<PromptButton>{PromptButton::Ok});
}

TEST(MainWindow, AboutBoxShowsTheVersionWithABlankOnEachSideAndClosesOnAClick) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    // The about box is created with the main window and parented to it. setAboutBox then gives it
    // to the window, so the About command shows this instance.
    TfrmAboutBox about(w, &w);
    w.setAboutBox(&about);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    auto* version = about.findChild<QLabel*>(QStringLiteral("lblVersion"));
    auto* image = about.findChild<QLabel*>(QStringLiteral("Image1"));
    ASSERT_NE(version, nullptr);
    ASSERT_NE(image, nullptr);
    // The version is padded with one blank on each side.
    EXPECT_EQ(version->text(), QStringLiteral(" 2.1.3.10 "));
    EXPECT_EQ(version->pos(), QPoint(416, 272));
    EXPECT_EQ(about.size(), QSize(584, 353));
    int shown = 0;
    // A zero-delay single shot runs once the modal loop started by trigger is processing events,
    // so the box is already visible. The click on the picture is meant to close it.
    QTimer::singleShot(0, &about, [&] {
        ++shown;
        EXPECT_TRUE(about.isVisible());
        QMouseEvent press(QEvent::MouseButtonPress, QPointF(10, 10), QPointF(10, 10),
                          Qt::LeftButton, Qt::LeftButton, {});
        QMouseEvent release(QEvent::MouseButtonRelease, QPointF(10, 10), QPointF(10, 10),
                            Qt::LeftButton, Qt::NoButton, {});
        QApplication::sendEvent(image, &press);
        QApplication::sendEvent(image, &release);
    });
    // trigger does not return until the box is closed. The counter then proves that the queued
    // click ran exactly once.
    parts(w).mnuShowAbout->trigger();  // modal; the click above ends it
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(about.isVisible());
    // The same box serves again.
    QTimer::singleShot(0, &about, [&] {
        ++shown;
        about.close();
    });
    parts(w).mnuShowAbout->trigger();
    EXPECT_EQ(shown, 2);
}

TEST(MainWindow, TextTypedInTheSheetNameBoxNeverBecomesASheet) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    // An editable QComboBox normally adds typed text as an item when Return is pressed. A count of
    // 0 shows that the window prevents this.
    parts(w).cmbExcelSheetName->lineEdit()->setText(QStringLiteral("Sheet9"));
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(parts(w).cmbExcelSheetName->lineEdit(), &enter);
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 0);
}

TEST(MainWindow, LoadedCommandsEnableTheImportAndSqlCommands) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    // enableLoadedCommands turns on the import, SQL and sheet count controls, but not the sheet
    // buttons.
    w.enableLoadedCommands();
    EXPECT_TRUE(parts(w).btnCreateSQL->isEnabled());
    EXPECT_TRUE(parts(w).mnuCreateSQL->isEnabled());
    EXPECT_TRUE(parts(w).btnDarwinCoreImportMose->isEnabled());
    EXPECT_TRUE(parts(w).mnuDCIAlge->isEnabled());
    EXPECT_TRUE(parts(w).edtExcelSheetCount->isEnabled());
    EXPECT_FALSE(
        parts(w).ToolButtonNext->isEnabled());  // only a workbook read enables the sheet buttons
}

TEST(MainWindow, PleaseWaitShowsAndHides) {
    test::WindowTestEnvironment environment;
    Tfrmmain w(environment.environment, environment.windows);
    w.resize(1200, 700);
    w.show();
    // The please-wait panel is shown in a window of known size so that its position can be
    // measured.
    w.setPleaseWaitVisible(true);
    EXPECT_TRUE(w.pleaseWaitVisible());
    // Centred in the client area even before a sheet is loaded (the grid still hidden).
    const QRect panel = parts(w).pnlPleaseWait->geometry();
    // The panel's centre must be within 2 pixels of the window's horizontal middle. Vertically it
    // must lie between the bottom of the import band and the top of the status bar.
    EXPECT_NEAR(panel.center().x(), w.width() / 2, 2);
    EXPECT_GT(panel.top(), w.findChild<QToolBar*>(QStringLiteral("ToolBar2"))->geometry().bottom());
    EXPECT_LT(panel.bottom(), w.statusBar()->geometry().top());
    // Hiding the panel again must be reported by pleaseWaitVisible.
    w.setPleaseWaitVisible(false);
    EXPECT_FALSE(w.pleaseWaitVisible());
}
