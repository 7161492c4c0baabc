// Every window as the user first sees it: the main window with a loaded workbook, the source
// dialog and the About box keep their sizes and show their controls. With KORVI_SCREENSHOT_DIR
// set, each is saved there as a picture, for comparing a window's look across changes.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/AboutBox.h"
#include "app/MainWindow.h"
#include "core/InputTable.h"
#include "input/gui/SyntaxConverter.h"
#include "support/TestWindows.h"

using namespace korvi;

namespace {

void save(QWidget& window, const char* name) {
    const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QCoreApplication::processEvents();
    window.grab().save(QDir(dir).filePath(QString::fromLatin1(name)));
}

}  // namespace

TEST(WindowScreens, MainWindowWithAWorkbookTheSourceDialogAndTheAboutBox) {
    test::WindowTestEnvironment e;
    const QString book = e.path(QStringLiteral("book.xlsx"));
    ASSERT_TRUE(
        QFile::copy(QStringLiteral(KORVI_FIXTURES "/workbooks/libreoffice_types.xlsx"), book));
    Tfrmmain w(e.environment, e.windows);
    w.resize(1602, 707);
    w.show();
    save(w, "main_window_empty.png");

    QSize dialogSize;
    e.windows.sourceFileChooser = [&](TSyntax_Converter& d) {
        QTimer::singleShot(0, &d, [&] {
            dialogSize = d.size();
            EXPECT_EQ(d.findChild<QLineEdit*>(QStringLiteral("edtSourceFile"))->text(), book);
            save(d, "source_dialog.png");
            d.findChild<QPushButton*>(QStringLiteral("bbtnOpenXLSFiles"))->click();
        });
        return book;
    };
    w.findChild<QAction*>(QStringLiteral("mnuOpenInputFile"))->trigger();
    EXPECT_EQ(dialogSize, QSize(534, 313));
    ASSERT_EQ(w.inputTable().cell(1, 0), QStringLiteral("Name"));
    EXPECT_TRUE(w.findChild<QPushButton*>(QStringLiteral("btnDarwinCoreImportEnto"))->isEnabled());
    save(w, "main_window_loaded.png");

    // Narrow: the bands wrap, the import buttons keep their captions whole.
    w.resize(640, 480);
    save(w, "main_window_narrow.png");
    w.resize(1602, 707);

    TfrmAboutBox about(w, &w);
    about.show();
    EXPECT_EQ(about.size(), QSize(584, 353));
    save(about, "about_box.png");
    about.close();
}
