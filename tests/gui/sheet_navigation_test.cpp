/*
 * Drives sheet stepping in the main window over a four-sheet workbook, through the Next and Prior
 * buttons, a key released in the sheet-number box and a pick from the sheet-name list. Each test
 * starts from the fixture's SetUp, which opens a copy of the workbook on its first sheet through
 * the source dialog and leaves focus on the sheet-number box, so a later move of focus to the grid
 * can be seen. The helpers mark() and read() detect whether a command reread the table by
 * overwriting cell (0, 0) and checking whether that mark survived. The tests also cover a failed
 * read, the hide-empty-columns box and a text-file load that clears the workbook's sheet controls.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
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
        // The workbook is copied into the environment's directory, so a test can delete it to
        // force a failed read without touching the shared fixture.
        book = e.path(QStringLiteral("book.xlsx"));
        ASSERT_TRUE(
            QFile::copy(QStringLiteral(KORVI_FIXTURES "/workbooks/libreoffice_types.xlsx"), book));
        w.show();
        QApplication::setActiveWindow(&w);
        // The menu command runs the source dialog modally, so openWith returns only after the
        // "Open xls file" click has loaded sheet 1 and closed the dialog.
        openWith(book, [](TSyntax_Converter& d) {
            d.findChild<QPushButton*>("bbtnOpenXLSFiles")->click();
        });
        ASSERT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
        ASSERT_EQ(w.inputTable().cell(1, 0), QStringLiteral("Name"));
        // Reading the Types sheet raises prompts for its error values; clearing them lets each
        // test count only the prompts its own steps cause.
        e.prompt.shown.clear();
        QApplication::setActiveWindow(&w);
        // Focus is parked on the sheet-number box so that the tests can show a read moving it to
        // the grid, as the assertion below confirms.
        parts(w).edtExcelSheetCount->setFocus();
        ASSERT_FALSE(parts(w).stgReadControlsFile->hasFocus());
    }
    // The chooser returns `file` at once, and `then` is queued on a zero-delay timer owned by the
    // dialog, so it runs only once the dialog's modal event loop is turning.
    void openWith(const QString& file, std::function<void(TSyntax_Converter&)> then) {
        e.windows.sourceFileChooser = [file, then](TSyntax_Converter& d) {
            QTimer::singleShot(0, &d, [&d, then] { then(d); });
            return file;
        };
        parts(w).mnuOpenInputFile->trigger();
    }

    // Marks the table so that a read shows as the mark's disappearance.
    void mark() { w.inputTable().setCell(0, 0, u"untouched"); }
    // The cell's first index is the column and the second the row, as in cell(1, 0) == "Name"
    // above.
    bool read() { return w.inputTable().cell(0, 0) != QStringLiteral("untouched"); }

    // A key release, not a press, is what the sheet box reacts to; the AKeyInTheSheetBox test
    // shows it rereads only a sheet that is neither first nor last.
    void keyUpInSheetBox() {
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Right, Qt::NoModifier);
        QApplication::sendEvent(parts(w).edtExcelSheetCount, &release);
    }
    // setCurrentIndex alone does not emit QComboBox::activated, which Qt sends only for user
    // picks, so the signal is emitted by hand to act as a user's choice.
    void pick(int index) {
        parts(w).cmbExcelSheetName->setCurrentIndex(index);
        emit parts(w).cmbExcelSheetName->activated(index);
    }

    // The environment must be declared before the window, because members are built in declaration
    // order and the window is built from e.environment and e.windows.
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
    // Sheet 2 holds five rows, one of them the header, so panel 6 reports 5 in all and 4 data
    // rows.
    EXPECT_EQ(w.statusPanel(6), QStringLiteral("Total rows(with header) = 5 (data rows = 4 )"));
    EXPECT_TRUE(parts(w).pnlPleaseWait->isHidden());
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 4)
        << "the name list is filled once per workbook";

    parts(w).ToolButtonNext->click();
    parts(w).ToolButtonNext->click();
    // Starting from sheet 2, the two further clicks reach sheet 4, the last of the four.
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
    // SetUp cleared the first read's prompts, so these three come only from rereading Types after
    // the return to sheet 1.
    EXPECT_TRUE(e.prompt.texts().filter(QStringLiteral("Exception message")).size() == 3)
        << "the Types sheet's three error values were met again when it was read again";
}

TEST_F(SheetNavigation, AKeyInTheSheetBoxRereadsAMiddleSheetOnly) {
    mark();
    // On sheet 1 the key does nothing, so the mark survives; on sheet 2 below the same key rereads
    // the sheet.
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
    // The list index is zero-based and the sheet box one-based, so index 2 shows "3" and index 0
    // shows "1".
    pick(2);
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("3"));
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("only"));
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
    pick(0);
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
    EXPECT_EQ(w.inputTable().cell(1, 0), QStringLiteral("Name"));
}

TEST_F(SheetNavigation, TheCheckBoxCountsFromTheNextRead) {
    // Unchecking the box only changes what later reads do, so the current table keeps its 9
    // columns until Next and Prior reread sheet 1, which then yields 10 columns with the empty
    // column 7 kept.
    parts(w).chkbHideEmptyColumns->setChecked(false);
    EXPECT_EQ(w.inputTable().colCount(), 9) << "nothing changes until the next read";
    parts(w).ToolButtonNext->click();
    parts(w).ToolButtonPrior->click();
    EXPECT_EQ(w.inputTable().colCount(), 10);
    EXPECT_EQ(w.inputTable().cell(7, 0), QStringLiteral("Empty"));
}

TEST_F(SheetNavigation, AFailedReadHidesTheWaitPanelAndFocusesTheTable) {
    // Deleting the copied workbook makes the next sheet read fail while the window still believes
    // the workbook is open.
    ASSERT_TRUE(QFile::remove(book));
    parts(w).ToolButtonNext->click();
    ASSERT_EQ(e.prompt.shown.size(), 1);
    EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::ErrorReport);
    EXPECT_TRUE(e.prompt.shown[0].text.contains(QStringLiteral("book.xlsx")))
        << e.prompt.shown[0].text.toStdString();
    // The number is advanced before the read is tried, so after the failure the box shows 2 while
    // the table still holds sheet 1.
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("2"))
        << "the box already shows the new number";
    EXPECT_TRUE(parts(w).pnlPleaseWait->isHidden());
    EXPECT_TRUE(parts(w).stgReadControlsFile->hasFocus());
}

TEST_F(SheetNavigation, ATextFileLoadResetsWhatBelongedToTheWorkbook) {
    // The workbook's widths: the sheet's wide "DateTime" column is column 5.
    const int workbookWidth = w.inputTable().colWidth(5);
    ASSERT_GT(workbookWidth, 100);
    const QString csv = e.path(QStringLiteral("plain.csv"));
    QFile f(csv);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // With the default ";" separator this gives three rows of six columns; column 5 holds the one
    // long text, which sets its width.
    f.write("a;b;c;d;e;f\n1;2;3;4;5;a rather longer text than any header\n7;8;9;10;11;x\n");
    f.close();
    openWith(csv, [](TSyntax_Converter& d) {
        d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
    });
    ASSERT_EQ(w.inputTable().cell(0, 0), QStringLiteral("a"));

    // Nothing of the workbook stays offered: no sheet names, no sheet count, no sheet steps.
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 0);
    EXPECT_EQ(parts(w).LabelMaxSheetCount->text().trimmed(), QString());
    EXPECT_FALSE(parts(w).ToolButtonNext->isEnabled());
    EXPECT_FALSE(parts(w).ToolButtonPrior->isEnabled());
    EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
    EXPECT_TRUE(w.workspace().fileName.isEmpty());
    // Stepping, by any of the four commands, reads nothing over the text file's rows.
    w.ToolButtonNextClick();
    w.ToolButtonPriorClick();
    keyUpInSheetBox();
    w.cmbExcelSheetNameChange();
    EXPECT_EQ(w.inputTable().cell(0, 0), QStringLiteral("a"));
    EXPECT_EQ(w.inputTable().cell(5, 1), QStringLiteral("a rather longer text than any header"));
    EXPECT_TRUE(e.prompt.shown.isEmpty()) << e.prompt.texts().join(u'\n').toStdString();

    // Panel 6 counts the text file's rows.
    EXPECT_TRUE(
        w.statusPanel(6).startsWith(QStringLiteral("Total rows(with header) = 3 (data rows = 2 )")))
        << w.statusPanel(6).toStdString();

    // Each column fits its widest text, as a workbook's do, whatever the workbook left.
    const StringGrid& grid = *parts(w).stgReadControlsFile;
    // For every column, the width is compared with the pixel width of the widest cell text,
    // headers included: it must lie from 5 to 15 pixels above it.
    for (int c = 0; c < w.inputTable().colCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < w.inputTable().rowCount(); ++r)
            widest = std::max(widest, grid.textWidth(w.inputTable().cellView(c, r)));
        EXPECT_GE(w.inputTable().colWidth(c), widest + 5) << c;
        EXPECT_LE(w.inputTable().colWidth(c), widest + 15) << c;
        // The grid cannot draw a section narrower than its header's minimum section size, so it
        // shows the larger of the stored width and that minimum.
        EXPECT_EQ(grid.columnWidth(c), std::max(w.inputTable().colWidth(c),
                                                grid.horizontalHeader()->minimumSectionSize()))
            << c;
    }
    // Column 4 holds only short texts, so it falls below the width the workbook's DateTime column
    // had, showing the old widths were dropped.
    EXPECT_LT(w.inputTable().colWidth(4), workbookWidth);
    EXPECT_GT(w.inputTable().colWidth(5), w.inputTable().colWidth(4) * 3);

    // A workbook opened after it is offered whole again.
    openWith(book,
             [](TSyntax_Converter& d) { d.findChild<QPushButton*>("bbtnOpenXLSFiles")->click(); });
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 4);
    EXPECT_TRUE(parts(w).ToolButtonNext->isEnabled());
    parts(w).ToolButtonNext->click();
    EXPECT_EQ(parts(w).cmbExcelSheetName->currentText(), QStringLiteral("Offset"));
}

TEST_F(SheetNavigation, NoColumnIsNarrowerThanItsHeader) {
    // Sheet 3 holds one cell, which the reader reads without measuring it.
    pick(2);
    ASSERT_EQ(w.inputTable().cell(0, 0), QStringLiteral("only"));
    const StringGrid& grid = *parts(w).stgReadControlsFile;
    for (int c = 0; c < w.inputTable().colCount(); ++c)
        EXPECT_GE(grid.columnWidth(c), grid.textWidth(w.inputTable().cellView(c, 0)) + 5) << c;
    // Besides fitting its one-word header, column 0 must be wider than 20 pixels.
    EXPECT_GT(grid.columnWidth(0), 20);
    if (const QString dir = qEnvironmentVariable("KORVI_SCREENSHOT_DIR"); !dir.isEmpty()) {
        // Pending layout and paint events are handled first, so the grabbed image shows the grid
        // as sized.
        QCoreApplication::processEvents();
        w.grab().save(dir + QStringLiteral("/main_window_single_cell_sheet.png"));
    }
}
