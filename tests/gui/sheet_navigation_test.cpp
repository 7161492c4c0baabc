#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QToolButton>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/InputTable.h"
#include "input/gui/SyntaxConverter.h"
#include "support/MainWindowParts.h"
#include "support/TestWindows.h"

using namespace korvi;
using test::parts;

namespace {

// A main window with a workbook of four sheets (Types, Offset, One, Header) opened through the
// source dialog, as a user opens one.
class SheetNavigation : public ::testing::Test {
protected:
    void SetUp() override {
        book = e.path(QStringLiteral("book.xlsx"));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KORVI_FIXTURES "/workbooks/libreoffice_types.xlsx"), book));
        w.show();
        QApplication::setActiveWindow(&w);
        openWith(book, [](TSyntax_Converter& d) {
            d.findChild<QPushButton*>("bbtnOpenXLSFiles")->click();
        });
        ASSERT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
        ASSERT_EQ(w.inputTable().cell(1, 0), QStringLiteral("Name"));
        e.prompt.shown.clear();
        QApplication::setActiveWindow(&w);
        parts(w).edtExcelSheetCount->setFocus();
        ASSERT_FALSE(parts(w).stgReadControlsFile->hasFocus());
    }
    void openWith(const QString& file, std::function<void(TSyntax_Converter&)> then) {
        e.windows.sourceFileChooser = [file, then](TSyntax_Converter& d) {
            QTimer::singleShot(0, &d, [&d, then] { then(d); });
            return file;
        };
        parts(w).mnuOpenInputFile->trigger();
    }

    // Marks the table so that a read shows as the mark's disappearance.
    void mark() { w.inputTable().setCell(0, 0, u"untouched"); }
    bool read() { return w.inputTable().cell(0, 0) != QStringLiteral("untouched"); }

    void keyUpInSheetBox() {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(parts(w).edtExcelSheetCount, &release);
    }
    void pick(int index) {
        parts(w).cmbExcelSheetName->setCurrentIndex(index);
        emit parts(w).cmbExcelSheetName->activated(index);
    }

    test::WindowTestEnvironment e;
    Tfrmmain w{e.environment, e.windows};
    QString book;
};

}  // namespace

TEST_F(SheetNavigation, NextAndPriorStepThroughTheSheets) {
    parts(w).ToolButtonNext->click();
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("2"));
    EXPECT_EQ(parts(w).cmbExcelSheetName->currentText(), QStringLiteral("Offset"));
    EXPECT_EQ(w.inputTable().cell(1, 2), QStringLiteral("left"));
    EXPECT_EQ(w.inputTable().cell(0, 4), QStringLiteral("5"));
    EXPECT_EQ(w.statusPanel(6), QStringLiteral("Total rows(with header) = 5 (data rows = 4 )"));
    EXPECT_TRUE(parts(w).pnlPleaseWait->isHidden());
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 4)
        << "the name list is filled once per workbook";

    parts(w).ToolButtonNext->click();
    parts(w).ToolButtonNext->click();
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("4"));
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("H3"));
    mark();
    parts(w).ToolButtonNext->click();  // the last sheet: nothing happens
    EXPECT_FALSE(read());
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("4"));

    parts(w).ToolButtonPrior->click();
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("3"));
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("only"));
    parts(w).ToolButtonPrior->click();
    parts(w).ToolButtonPrior->click();
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
    EXPECT_EQ(parts(w).cmbExcelSheetName->currentText(), QStringLiteral("Types"));
    mark();
    parts(w).ToolButtonPrior->click();  // the first sheet: nothing happens
    EXPECT_FALSE(read());
    EXPECT_TRUE(e.prompt.texts().filter(QStringLiteral("Exception message")).size() == 3)
        << "the Types sheet's three error values were met again when it was read again";
}

TEST_F(SheetNavigation, AKeyInTheSheetBoxRereadsAMiddleSheetOnly) {
    mark();
    keyUpInSheetBox();  // sheet 1 of 4
    EXPECT_FALSE(read());
    parts(w).ToolButtonNext->click();
    mark();
    keyUpInSheetBox();  // sheet 2 of 4
    EXPECT_TRUE(read());
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("2"));
    EXPECT_EQ(w.inputTable().cell(2, 2), QStringLiteral("right"));
}

TEST_F(SheetNavigation, PickingANameReadsThatSheet) {
    pick(2);
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("3"));
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("only"));
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
    pick(0);
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
    EXPECT_EQ(w.inputTable().cell(1, 0), QStringLiteral("Name"));
}

TEST_F(SheetNavigation, TheCheckBoxCountsFromTheNextRead) {
    parts(w).chkbHideEmptyColumns->setChecked(false);
    EXPECT_EQ(w.inputTable().colCount(), 9) << "nothing changes until the next read";
    parts(w).ToolButtonNext->click();
    parts(w).ToolButtonPrior->click();
    EXPECT_EQ(w.inputTable().colCount(), 10);
    EXPECT_EQ(w.inputTable().cell(7, 0), QStringLiteral("Empty"));
}

TEST_F(SheetNavigation, AFailedReadHidesTheWaitPanelAndFocusesTheTable) {
    ASSERT_TRUE(QFile::remove(book));
    parts(w).ToolButtonNext->click();
    ASSERT_EQ(e.prompt.shown.size(), 1);
    EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::ErrorReport);
    EXPECT_TRUE(e.prompt.shown[0].text.contains(QStringLiteral("book.xlsx")))
        << e.prompt.shown[0].text.toStdString();
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("2"))
        << "the box already shows the new number";
    EXPECT_TRUE(parts(w).pnlPleaseWait->isHidden());
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
}

TEST_F(SheetNavigation, ATextFileLoadLeavesTheSheetControlsToTheWorkbook) {
    const QString csv = e.path(QStringLiteral("plain.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("a;b\n1;2\n");
    f.close();
    openWith(csv, [](TSyntax_Converter& d) {
        d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
    });
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 4);
    EXPECT_EQ(parts(w).LabelMaxSheetCount->text(), QStringLiteral("4"));
    EXPECT_TRUE(parts(w).ToolButtonNext->isEnabled());
    // Stepping on reads the next sheet of the earlier workbook.
    parts(w).ToolButtonNext->click();
    EXPECT_EQ(parts(w).cmbExcelSheetName->currentText(), QStringLiteral("Offset"));
    EXPECT_EQ(w.inputTable().cell(1, 2), QStringLiteral("left"));
}
