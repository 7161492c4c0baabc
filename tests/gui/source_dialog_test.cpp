/*
 * Drives the source dialog, which asks for an input file, a separator, an encoding and a number
 * format, and then loads a delimited text file or a workbook into the main window's table. Most
 * tests open it as a user would from the File menu through SourceDialog::open: the injected file
 * chooser names a file, or an empty string for a cancelled choice, and a script then runs inside
 * the dialog's modal loop and clicks its buttons. After the dialog closes, the tests check the
 * table contents, the prompts that were shown, the status panel and which of the main window's
 * commands were enabled. Other tests build the dialog directly to check its initial widgets, the
 * separator choice and the number-format setting, which persists in user settings.
 */
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStyle>
#include <QTimer>
#include <QToolButton>
#include <functional>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/InputTable.h"
#include "import/UserSettings.h"
#include "input/gui/SyntaxConverter.h"
#include "support/MainWindowParts.h"
#include "support/TestWindows.h"

using namespace korvi;
using test::parts;

namespace {

// ASSERT_TRUE may only be used in a void function; on failure it returns early, and QFile's
// destructor closes the file in either case.
void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// The grid is read row by row, while cell() takes the column first, so the result reads like the
// file's lines.
std::vector<QStringList> contents(const InputTable& t) {
    std::vector<QStringList> rows;
    for (int r = 0; r < t.rowCount(); ++r) {
        QStringList row;
        for (int c = 0; c < t.colCount(); ++c) row.append(t.cell(c, r));
        rows.push_back(row);
    }
    return rows;
}

// Returns false as soon as any listed button, box or menu action is disabled, so false means at
// least one is off, not that all are.
bool loadedCommandsEnabled(Tfrmmain& w) {
    for (QWidget* b : std::initializer_list<QWidget*>{
             parts(w).btnDarwinCoreImportVascularPlant, parts(w).btnDarwinCoreImportEnto,
             parts(w).btnDarwinCoreImportAlgae, parts(w).btnDarwinCoreImportSopp,
             parts(w).btnDarwinCoreImportLav, parts(w).btnDarwinCoreImportMose,
             parts(w).btnCreateSQL, parts(w).edtExcelSheetCount})
        if (!b->isEnabled()) return false;
    for (QAction* a :
         {parts(w).mnuCreateSQL, parts(w).mnuDCIVascularPlant, parts(w).mnuDCIEntomology,
          parts(w).mnuDCIAlge, parts(w).mnuDCISopp, parts(w).mnuDCILav, parts(w).mnuDCIMose})
        if (!a->isEnabled()) return false;
    return true;
}

// Opens the source dialog from the File menu as a user does; the file chooser "chooses" `file`
// (empty: cancelled) and then `then` runs inside the dialog's modal run. A watchdog closes a
// dialog that the script left open.
class SourceDialog : public ::testing::Test {
protected:
    // When expectOpenAfter is true, the script is expected to leave the dialog open; the watchdog
    // then fires after 300 ms and records that.
    void open(test::WindowTestEnvironment& e, Tfrmmain& w, const QString& file,
              std::function<void(TSyntax_Converter&)> then, bool expectOpenAfter = false) {
        // Each chooser run is counted and returns `file`, and `then` is queued on a zero-delay
        // timer owned by the dialog, so it runs inside the dialog's modal loop.
        e.windows.sourceFileChooser = [this, file, then](TSyntax_Converter& d) {
            ++chooserRuns;
            QTimer::singleShot(0, &d, [&d, then] { then(d); });
            return file;
        };
        bool leftOpen = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        // The watchdog's timeout runs inside the dialog's modal loop; rejecting the dialog ends
        // that loop, so trigger() below can return.
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            if (auto* open = w.findChild<TSyntax_Converter*>()) {
                leftOpen = true;
                open->reject();
            }
        });
        // A dialog left open on purpose is closed after 300 ms; otherwise the 10 s limit only
        // stops a dialog that failed to close from hanging the test.
        watchdog.start(expectOpenAfter ? 300 : 10000);
        // trigger() blocks until the modal dialog has closed, so the checks below see its final
        // effects.
        parts(w).mnuOpenInputFile->trigger();
        EXPECT_EQ(leftOpen, expectOpenAfter);
        EXPECT_EQ(w.findChild<TSyntax_Converter*>(), nullptr)
            << "the dialog is destroyed after use";
    }

    // Counts chooser calls across every open() in one test.
    int chooserRuns = 0;
};

}  // namespace

TEST_F(SourceDialog, StartsAsDesigned) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // Built directly, without the menu or its chooser, so the widgets are seen exactly as the
    // constructor left them.
    TSyntax_Converter d(w, &w);
    EXPECT_EQ(d.windowTitle(), QStringLiteral("Importer"));
    EXPECT_EQ(d.size(), QSize(534, 313));
    const std::pair<const char*, const char*> radios[] = {
        {"RadioButton2", ";"}, {"RadioButton3", ","},   {"RadioButton4", ":"},
        {"RadioButton5", "|"}, {"RadioButton6", "."},   {"RadioButton7", "-"},
        {"RadioButton8", "_"}, {"RadioButton1", "Tab"}, {"RadioButton9", " "}};
    QList<QRadioButton*> inPanel = d.findChild<QFrame*>("Panel1")->findChildren<QRadioButton*>();
    ASSERT_EQ(inPanel.size(), 9);
    // findChildren returns the panel's buttons in child order, which must match the table's order;
    // only the first, ";", starts checked.
    for (int k = 0; k < 9; ++k) {
        auto* r = d.findChild<QRadioButton*>(QString::fromLatin1(radios[k].first));
        ASSERT_NE(r, nullptr) << radios[k].first;
        EXPECT_EQ(r, inPanel[k]) << "left to right";
        EXPECT_EQ(r->text(), QString::fromLatin1(radios[k].second));
        EXPECT_TRUE(r->font().bold());
        EXPECT_EQ(r->palette().color(QPalette::WindowText), QColor(0x80, 0, 0));
        EXPECT_EQ(r->isChecked(), k == 0);
    }
    EXPECT_EQ(d.findChild<QLineEdit*>("edtSymbolInput")->maxLength(), 1);
    EXPECT_EQ(d.findChild<QCheckBox*>("chkbHideEmptyColumns")->text(),
              QStringLiteral("Hide empty data columns"));
    EXPECT_TRUE(d.findChild<QCheckBox*>("chkbHideEmptyColumns")->isChecked());
    // The box starts with a single blank, not empty, and the two open buttons stay disabled until
    // a file is chosen.
    EXPECT_EQ(d.findChild<QLineEdit*>("edtSourceFile")->text(), QStringLiteral(" "));
    EXPECT_EQ(d.findChild<QPushButton*>("bbtnBrowse")->text(), QStringLiteral("&Browse"));
    EXPECT_EQ(d.findChild<QPushButton*>("bbtnOpenXLSFiles")->text(),
              QStringLiteral("&Open xls file"));
    EXPECT_EQ(d.findChild<QPushButton*>("bbtnOpenOtherFiles")->text(),
              QStringLiteral("&Open Other file"));
    EXPECT_EQ(d.findChild<QPushButton*>("bbtnExit")->text(), QStringLiteral("E&xit"));
    EXPECT_FALSE(d.findChild<QPushButton*>("bbtnOpenXLSFiles")->isEnabled());
    EXPECT_FALSE(d.findChild<QPushButton*>("bbtnOpenOtherFiles")->isEnabled());
    EXPECT_EQ(d.findChild<QPushButton*>("bbtnOpenXLSFiles")->property("hint").toString(),
              QStringLiteral("Active Error"));
    EXPECT_EQ(d.findChild<QLabel*>("pnlPleaseWait")->text(), QStringLiteral("Please Wait..."));
    EXPECT_TRUE(d.findChild<QLabel*>("pnlPleaseWait")->isHidden());
    EXPECT_EQ(d.findChild<QFileDialog*>("opdOpenFile")->nameFilters(),
              (QStringList{"All files (*.*)", "Excel files (*.xls *.xlsx *.xlsm *.ods)",
                           "CSV files (*.csv)", "Text files (*.txt)"}));
    EXPECT_EQ(d.findChild<QFileDialog*>("opdOpenFile")->selectedNameFilter(),
              QStringLiteral("All files (*.*)"));
}

TEST_F(SourceDialog, LoadsADelimitedFileFromTheMenu) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // Setting the sheet number to 3 beforehand lets the script show that choosing a file resets it
    // to 1.
    parts(w).edtExcelSheetCount->setText(QStringLiteral("3"));
    const QString path = e.path(QStringLiteral("records.csv"));
    writeFile(
        path,
        "catalogNumber, scientificName ,eventDate\nO-1,Picea abies,2024-05-26\n\nO-2,Pinus,\n");
    QString boxText;
    // The chooser's answer is padded with blanks to show they are trimmed off before the box shows
    // the name.
    open(e, w, QStringLiteral("  ") + path + QStringLiteral(" "), [&](TSyntax_Converter& d) {
        boxText = d.findChild<QLineEdit*>("edtSourceFile")->text();
        EXPECT_TRUE(d.findChild<QPushButton*>("bbtnOpenOtherFiles")->isEnabled());
        EXPECT_TRUE(d.findChild<QPushButton*>("bbtnOpenXLSFiles")->isEnabled());
        EXPECT_TRUE(d.FileSelected());
        EXPECT_EQ(parts(w).edtExcelSheetCount->text(), QStringLiteral("1"));
        // With "," chosen, the header's padded " scientificName " comes out trimmed, the blank
        // line is dropped and the trailing empty field of the last row is kept as "".
        d.findChild<QRadioButton*>("RadioButton3")->click();
        d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
    });
    EXPECT_EQ(chooserRuns, 1);
    EXPECT_EQ(boxText, path) << "the chosen name is trimmed";
    EXPECT_EQ(contents(w.inputTable()),
              (std::vector<QStringList>{{"catalogNumber", "scientificName", "eventDate"},
                                        {"O-1", "Picea abies", "2024-05-26"},
                                        {"O-2", "Pinus", ""}}));
    EXPECT_FALSE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_TRUE(loadedCommandsEnabled(w));
    // The sheet controls are left as they were.
    EXPECT_FALSE(parts(w).ToolButtonPrior->isEnabled());
    EXPECT_FALSE(parts(w).ToolButtonNext->isEnabled());
    EXPECT_TRUE(e.prompt.shown.isEmpty()) << e.prompt.texts().join(u'\n').toStdString();
}

TEST_F(SourceDialog, EachRadioButtonChoosesItsSeparator) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    TSyntax_Converter d(w, &w);
    const std::pair<QRadioButton*, QChar> cases[] = {
        {d.findChild<QRadioButton*>("RadioButton2"), u';'},
        {d.findChild<QRadioButton*>("RadioButton3"), u','},
        {d.findChild<QRadioButton*>("RadioButton4"), u':'},
        {d.findChild<QRadioButton*>("RadioButton5"), u'|'},
        {d.findChild<QRadioButton*>("RadioButton6"), u'.'},
        {d.findChild<QRadioButton*>("RadioButton7"), u'-'},
        {d.findChild<QRadioButton*>("RadioButton8"), u'_'},
        {d.findChild<QRadioButton*>("RadioButton1"), u'\t'}};
    // Every listed button gives its fixed separator; the blank ninth option has none of its own
    // and takes the character typed in edtSymbolInput.
    for (const auto& [button, symbol] : cases) {
        button->click();
        EXPECT_EQ(d.chosenSeparator(), std::optional<QChar>(symbol))
            << button->objectName().toStdString();
    }
    d.findChild<QRadioButton*>("RadioButton9")->click();
    // With the symbol box still empty, the custom option chooses nothing.
    EXPECT_EQ(d.chosenSeparator(), std::nullopt);
    d.findChild<QLineEdit*>("edtSymbolInput")->setText(QStringLiteral("#"));
    EXPECT_EQ(d.chosenSeparator(), std::optional<QChar>(u'#'));
}

TEST_F(SourceDialog, ACustomSymbolIsUsedAndAnEmptyOneLoadsNothing) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const QString path = e.path(QStringLiteral("hash.txt"));
    writeFile(path, "a#b\n1#2\n");
    int step = 0;
    // The first click, with the custom option and no symbol, only prompts; the script then types
    // "#" and clicks again in the same dialog, which loads the file.
    open(e, w, path, [&](TSyntax_Converter& d) {
        d.findChild<QRadioButton*>("RadioButton9")->click();
        d.findChild<QPushButton*>("bbtnOpenOtherFiles")
            ->click();  // the box is empty: a message, nothing loaded
        // Reaching this step shows the script ran past the first click with the dialog still its
        // own, as the next assertion checks.
        step = 1;
        EXPECT_EQ(w.findChild<TSyntax_Converter*>(), &d) << "the dialog stays open";
        // The main window's sheet box stays disabled, so nothing was loaded.
        EXPECT_FALSE(parts(w).edtExcelSheetCount->isEnabled());
        d.findChild<QLineEdit*>("edtSymbolInput")->setText(QStringLiteral("#"));
        d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
    });
    EXPECT_EQ(step, 1);
    EXPECT_EQ(e.prompt.texts(),
              QStringList{"Type the separator symbol in the box beside the last option first."});
    EXPECT_EQ(contents(w.inputTable()), (std::vector<QStringList>{{"a", "b"}, {"1", "2"}}));
}

TEST_F(SourceDialog, CancellingTheChooserLeavesTheOpenButtonsOff) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // The empty name stands for a cancelled choice, so the dialog opens with no file.
    open(e, w, QString(), [&](TSyntax_Converter& d) {
        EXPECT_FALSE(d.findChild<QPushButton*>("bbtnOpenOtherFiles")->isEnabled());
        EXPECT_FALSE(d.FileSelected());
        EXPECT_EQ(d.findChild<QLineEdit*>("edtSourceFile")->text(), QStringLiteral(" "));
        // The disabled button would ignore a click, so the handler is called directly to show it
        // refuses without a file.
        d.bbtnOpenOtherFilesClick();  // the handler itself checks the choice
        ASSERT_EQ(e.prompt.shown.size(), 1);
        EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::Information);
        EXPECT_EQ(e.prompt.shown[0].text,
                  QStringLiteral(
                      "First File is not selected. You have to select first file to proceed."));
        // Queued answers are used in order: the first Exit is answered No and the dialog stays,
        // the second Yes and it closes.
        e.prompt.answers = {PromptButton::No, PromptButton::Yes};
        d.findChild<QPushButton*>("bbtnExit")->click();  // No: stays
        EXPECT_EQ(w.findChild<TSyntax_Converter*>(), &d);
        d.findChild<QPushButton*>("bbtnExit")->click();  // Yes: closes
    });
    // Three prompts in all: the missing-file notice, then one exit question per Exit click.
    EXPECT_EQ(e.prompt.texts(),
              (QStringList{"First File is not selected. You have to select first file to proceed.",
                           "You Want to Exit..?", "You Want to Exit..?"}));
    EXPECT_EQ(e.prompt.shown[1].kind, PromptKind::Information);
    EXPECT_EQ(e.prompt.shown[1].buttons,
              (QList<PromptButton>{PromptButton::Yes, PromptButton::No}));
    EXPECT_FALSE(loadedCommandsEnabled(w));
}

TEST_F(SourceDialog, AFileThatCannotBeOpenedClosesTheDialogAndChangesNothing) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // The file does not exist; the prompt is a system error and the dialog closes on its own, so
    // the watchdog is not needed.
    open(e, w, e.path(QStringLiteral("gone.csv")),
         [](TSyntax_Converter& d) { d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click(); });
    ASSERT_EQ(e.prompt.shown.size(), 1);
    EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::SystemError);
    EXPECT_EQ(e.prompt.shown[0].title, QStringLiteral("Error"));
    EXPECT_EQ(e.prompt.shown[0].text, QStringLiteral("File not opened"));
    EXPECT_TRUE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_FALSE(loadedCommandsEnabled(w));
}

TEST_F(SourceDialog, AFileThatIsNotUtf8IsRefusedUnderUtf8AndTheDialogStaysOpen) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const QString path = e.path(QStringLiteral("latin1.csv"));
    writeFile(path, "sted;land\nTroms\xF8;Norge\n");
    bool waitHidden = false;
    open(
        e, w, path,
        [&](TSyntax_Converter& d) {
            d.findChild<QComboBox*>("cmbEncoding")->setCurrentText(QStringLiteral("UTF-8"));
            d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
            // The wait panel must already be hidden when the click returns, even though the read
            // failed.
            waitHidden = d.findChild<QLabel*>("pnlPleaseWait")->isHidden();
        },
        /*expectOpenAfter=*/true);
    EXPECT_TRUE(waitHidden);
    ASSERT_EQ(e.prompt.shown.size(), 1);
    EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::ErrorReport);
    EXPECT_TRUE(e.prompt.shown[0].text.contains(QStringLiteral("line 2")))
        << e.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_FALSE(loadedCommandsEnabled(w));
}

TEST_F(SourceDialog, TheEncodingChoiceReadsWindows1252AndPanel6SaysWhatWasChosen) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const QString path = e.path(QStringLiteral("ansi.csv"));
    // The same bytes as the test above; here they must load both when the encoding is chosen
    // automatically and when Windows-1252 is named.
    writeFile(path, "sted;land\nTroms\xF8;Norge\n");
    QStringList offered;
    for (const QString& choice : {QStringLiteral("Automatic"), QStringLiteral("Windows-1252")}) {
        SCOPED_TRACE(choice.toStdString());
        open(e, w, path, [&](TSyntax_Converter& d) {
            // The list is refilled by each dialog, so after the loop it holds what the last dialog
            // offered.
            offered.clear();
            for (int k = 0; k < d.findChild<QComboBox*>("cmbEncoding")->count(); ++k)
                offered.append(d.findChild<QComboBox*>("cmbEncoding")->itemText(k));
            // Each new dialog starts at Automatic, even after the previous one chose Windows-1252.
            EXPECT_EQ(d.findChild<QComboBox*>("cmbEncoding")->currentText(),
                      QStringLiteral("Automatic"));
            d.findChild<QComboBox*>("cmbEncoding")->setCurrentText(choice);
            d.findChild<QPushButton*>("bbtnOpenOtherFiles")->click();
        });
        EXPECT_EQ(contents(w.inputTable()),
                  (std::vector<QStringList>{{"sted", "land"}, {"Troms\u00f8", "Norge"}}));
        // Panel 6 appends the encoding after the row counts; an automatic choice also states why
        // Windows-1252 was picked.
        EXPECT_EQ(w.statusPanel(6),
                  QStringLiteral("Total rows(with header) = 2 (data rows = 1 ); ") +
                      (choice == QLatin1String("Automatic")
                           ? QStringLiteral("Read as Windows-1252 (chosen automatically: "
                                            "the file is not valid UTF-8 and has no "
                                            "byte-order mark)")
                           : QStringLiteral("Read as Windows-1252")));
    }
    EXPECT_EQ(offered, (QStringList{"Automatic", "UTF-8", "UTF-16", "Windows-1252"}));
    EXPECT_TRUE(e.prompt.shown.isEmpty()) << e.prompt.texts().join(u'\n').toStdString();
}

TEST_F(SourceDialog, TheCheckBoxMirrorsTheMainWindows) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // The main window's box is unchecked first, so the dialog's initial state shows whether it
    // copied it.
    parts(w).chkbHideEmptyColumns->setChecked(false);
    bool takenFromMain = true;
    open(e, w, QString(), [&](TSyntax_Converter& d) {
        takenFromMain = d.findChild<QCheckBox*>("chkbHideEmptyColumns")->isChecked();
        d.findChild<QCheckBox*>("chkbHideEmptyColumns")->click();
        EXPECT_TRUE(parts(w).chkbHideEmptyColumns->isChecked())
            << "a click copies to the main window";
        // A key released on the box copies its state too (the space bar toggles on release).
        d.findChild<QCheckBox*>("chkbHideEmptyColumns")->setChecked(false);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
        QCoreApplication::sendEvent(d.findChild<QCheckBox*>("chkbHideEmptyColumns"), &release);
        EXPECT_FALSE(parts(w).chkbHideEmptyColumns->isChecked());
        // No file was chosen, so the script must close the dialog itself.
        d.reject();
    });
    EXPECT_FALSE(takenFromMain);
}

TEST_F(SourceDialog, LoadsTheFirstSheetOfAWorkbookFromTheMenu) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const QString book = QStringLiteral(KORVI_FIXTURES "/workbooks/libreoffice_types.xlsx");
    // The trailing blanks are trimmed before the name is stored, so the workspace holds the bare
    // path.
    open(e, w, book + QStringLiteral("  "),
         [](TSyntax_Converter& d) { d.findChild<QPushButton*>("bbtnOpenXLSFiles")->click(); });
    EXPECT_EQ(w.workspace().fileName, book);
    InputTable& t = w.inputTable();
    ASSERT_EQ(t.rowCount(), 5);
    ASSERT_EQ(t.colCount(), 9);
    EXPECT_EQ(t.cell(0, 0), QStringLiteral("Excel_row_ID"));
    EXPECT_EQ(t.cell(1, 2), QStringLiteral("Beta \u00f8\u20ac"));
    EXPECT_EQ(t.cell(4, 1), QStringLiteral("01.03.2024"));
    EXPECT_EQ(parts(w).cmbExcelSheetName->count(), 4);
    EXPECT_EQ(parts(w).cmbExcelSheetName->currentText(), QStringLiteral("Types"));
    EXPECT_EQ(parts(w).LabelMaxSheetCount->text(), QStringLiteral("4"));
    EXPECT_EQ(w.statusPanel(6), QStringLiteral("Total rows(with header) = 5 (data rows = 4 )"));
    EXPECT_FALSE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_TRUE(loadedCommandsEnabled(w));
    EXPECT_TRUE(parts(w).ToolButtonPrior->isEnabled());
    EXPECT_TRUE(parts(w).ToolButtonNext->isEnabled());
    // The three error values of row 5, two messages each.
    EXPECT_EQ(e.prompt.texts().filter(QStringLiteral("Formula error in Cloumn number")).size(), 3);
    // Each column shows its widest text whole: as wide as that text, the view's margins on both
    // sides of it and its grid line, and a few pixels to spare.
    const QTableView& grid = *parts(w).stgReadControlsFile;
    // Room beside the text is the focus-frame margin plus one pixel on each side, and one more
    // pixel for the grid line; with a margin of 2 that is 2 * (2 + 1) + 1 = 7.
    const int room =
        2 * (grid.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1) + 1;
    for (int c = 0; c < t.colCount(); ++c) {
        int widest = 0;
        for (int r = 0; r < t.rowCount(); ++r)
            widest = std::max(widest, parts(w).stgReadControlsFile->textWidth(t.cellView(c, r)));
        // The width may fall one pixel short of text plus room, or exceed it by up to 5; with a
        // room of 7 that is from widest + 6 to widest + 12.
        EXPECT_GE(t.colWidth(c), widest + room - 1) << c;
        EXPECT_LE(t.colWidth(c), widest + room + 5) << c;
    }
}

TEST_F(SourceDialog, AWorkbookThatCannotBeReadKeepsTheDialogOpen) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    // The truncated workbook cannot be read; the error report names the file, the wait panel is
    // hidden again, and the dialog stays open for the watchdog to close.
    const QString book = QStringLiteral(KORVI_FIXTURES "/workbooks/damaged_truncated.xlsx");
    bool waitHidden = false;
    open(
        e, w, book,
        [&](TSyntax_Converter& d) {
            d.findChild<QPushButton*>("bbtnOpenXLSFiles")->click();
            waitHidden = d.findChild<QLabel*>("pnlPleaseWait")->isHidden();
        },
        /*expectOpenAfter=*/true);
    EXPECT_TRUE(waitHidden);
    ASSERT_EQ(e.prompt.shown.size(), 1);
    EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::ErrorReport);
    EXPECT_TRUE(e.prompt.shown[0].text.contains(QStringLiteral("damaged_truncated.xlsx")))
        << e.prompt.shown[0].text.toStdString();
    EXPECT_TRUE(parts(w).stgReadControlsFile->isHidden());
    EXPECT_FALSE(loadedCommandsEnabled(w));
}

TEST_F(SourceDialog, EscapeAndTheCloseBoxAskWhatExitAsks) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const struct {
        bool escape;
        PromptButton answer;
    } cases[] = {{true, PromptButton::No},
                 {true, PromptButton::Yes},
                 {false, PromptButton::No},
                 {false, PromptButton::Yes}};
    // Each case answers the single exit question once: Escape or the close box with No must leave
    // the dialog open, and with Yes must close it.
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.escape << " " << int(c.answer));
        e.prompt.shown.clear();
        e.prompt.answers = {c.answer};
        bool closed = false;
        open(e, w, QString(), [&](TSyntax_Converter& d) {
            if (c.escape) {
                // Escape where the user types, which the box passes on to the dialog.
                QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                // The line edit does not handle Escape, so the key event travels up to the dialog,
                // which asks the exit question.
                QApplication::sendEvent(d.findChild<QLineEdit*>("edtSourceFile"), &press);
            } else {
                d.close();
            }
            // Pending events are processed so the close or the Escape has finished before
            // visibility is read.
            QCoreApplication::processEvents();
            closed = !d.isVisible();
            // reject() ends the modal run without a further question, as the one-prompt check
            // below confirms.
            if (!closed) d.reject();
        });
        EXPECT_EQ(e.prompt.texts(), QStringList({QStringLiteral("You Want to Exit..?")}));
        ASSERT_EQ(e.prompt.shown.size(), 1);
        EXPECT_EQ(e.prompt.shown[0].kind, PromptKind::Information);
        EXPECT_EQ(closed, c.answer == PromptButton::Yes);
    }
}

TEST_F(SourceDialog, APathTypedIntoTheSourceBoxOpensLikeAChosenOne) {
    test::WindowTestEnvironment e;
    Tfrmmain w(e.environment, e.windows);
    const QString path = e.path(QStringLiteral("typed.csv"));
    writeFile(path, "a;b\n1;2\n");
    bool offBefore = false, onTyped = false, offBlank = false;
    // The chooser is cancelled, so the open buttons start off; only the typed text can turn them
    // on.
    open(e, w, QString(), [&](TSyntax_Converter& d) {  // the chooser is cancelled
        auto* box = d.findChild<QLineEdit*>("edtSourceFile");
        auto* other = d.findChild<QPushButton*>("bbtnOpenOtherFiles");
        auto* xls = d.findChild<QPushButton*>("bbtnOpenXLSFiles");
        offBefore = !other->isEnabled() && !xls->isEnabled();
        // A key press that carries text inserts it into the box, replacing the selection that
        // selectAll made, as typing would.
        auto type = [box](const QString& text, Qt::Key key = Qt::Key_unknown) {
            box->setFocus();
            QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
            QApplication::sendEvent(box, &press);
        };
        box->selectAll();
        // A name of blanks only is treated as no name, so the buttons stay off.
        type(QStringLiteral("   "));
        offBlank = !other->isEnabled() && !xls->isEnabled();
        box->selectAll();
        type(path);
        onTyped = other->isEnabled() && xls->isEnabled();
        // The default ";" separator splits the typed file's lines into two cells each.
        other->click();
    });
    EXPECT_TRUE(offBefore);
    EXPECT_TRUE(offBlank) << "blanks name no file";
    EXPECT_TRUE(onTyped);
    EXPECT_EQ(contents(w.inputTable()), (std::vector<QStringList>{{"a", "b"}, {"1", "2"}}));
    EXPECT_TRUE(e.prompt.shown.isEmpty()) << e.prompt.texts().join(u'\n').toStdString();
}

TEST_F(SourceDialog, TheChooserOpensInTheFolderOfTheFileChosenLast) {
    test::WindowTestEnvironment e;
    // Settings are kept in the test's own directory, so the remembered folder starts unset and
    // does not leak into other runs.
    test::keepSettingsIn(e.path(QStringLiteral("cfg")));
    ASSERT_TRUE(QDir().mkpath(e.path(QStringLiteral("sheets"))));
    const QString file = e.path(QStringLiteral("sheets/a.csv"));
    writeFile(file, "a\n");
    Tfrmmain w(e.environment, e.windows);
    QString first, second;
    // Canonical paths resolve links such as a symlinked temporary directory, so equal folders
    // compare equal.
    auto folderOf = [](TSyntax_Converter& d) {
        return QFileInfo(d.findChild<QFileDialog*>("opdOpenFile")->directory().absolutePath())
            .canonicalFilePath();
    };
    open(e, w, file, [&](TSyntax_Converter& d) {
        first = folderOf(d);
        d.reject();
    });
    // A later dialog, also one whose chooser is cancelled, starts there.
    open(e, w, QString(), [&](TSyntax_Converter& d) {
        second = folderOf(d);
        d.reject();
    });
    // The first dialog was set up before the file was chosen, so its chooser is not yet in the
    // file's folder; only the next dialog starts there.
    EXPECT_NE(first, QFileInfo(e.path(QStringLiteral("sheets"))).canonicalFilePath());
    EXPECT_EQ(second, QFileInfo(e.path(QStringLiteral("sheets"))).canonicalFilePath());
}

TEST_F(SourceDialog, TheNumbersInTextChoiceIsKeptAndRulesTheRegionalSettings) {
    test::WindowTestEnvironment e;  // decimal comma
    // User-scope INI settings are redirected into the test directory, so the saved decimal mark
    // starts unset and stays local to this test.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, e.dir.path());
    Tfrmmain w(e.environment, e.windows);
    {
        TSyntax_Converter d(w, &w);
        EXPECT_EQ(d.findChild<QRadioButton*>("rbtNumbersRegional")->text(),
                  QStringLiteral("regional settings"));
        EXPECT_EQ(d.findChild<QRadioButton*>("rbtNumbersPoint")->text(),
                  QStringLiteral("a decimal point"));
        auto* label = d.findChild<QLabel*>(QStringLiteral("lblNumbersInText"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QStringLiteral("Numbers in text cells use:"));
        EXPECT_TRUE(d.findChild<QRadioButton*>("rbtNumbersRegional")->isChecked());
        // The dialog's size is fixed, so its layout's minimum height must fit within it.
        EXPECT_LE(d.layout()->minimumSize().height(), d.height())
            << "the row fits the fixed dialog";
        EXPECT_EQ(savedDecimalMark(*userSettings()), DecimalMark::Regional);

        // Choosing "a decimal point" changes the environment at once: "1.440694" parses and "1,5"
        // no longer does, while the date format stays regional.
        d.findChild<QRadioButton*>("rbtNumbersPoint")->click();
        EXPECT_EQ(e.environment.regional.decimalMark(), DecimalMark::Point);
        EXPECT_EQ(e.environment.regional.toFloat(u"1.440694"), 1.440694);
        EXPECT_EQ(e.environment.regional.toFloat(u"1,5"), std::nullopt);
        EXPECT_EQ(e.environment.regional.shortDateFormat(), QStringLiteral("dd.MM.yyyy"));
        EXPECT_EQ(savedDecimalMark(*userSettings()), DecimalMark::Point);
    }
    {
        // A dialog built after the first one was destroyed reads the saved choice back.
        TSyntax_Converter again(w, &w);
        EXPECT_TRUE(again.findChild<QRadioButton*>("rbtNumbersPoint")->isChecked())
            << "the next dialog shows the choice";
        // Returning to regional settings restores the environment's decimal comma and saves
        // Regional again.
        again.findChild<QRadioButton*>("rbtNumbersRegional")->click();
        EXPECT_EQ(e.environment.regional.decimalSeparator(), QChar(u','));
        EXPECT_EQ(savedDecimalMark(*userSettings()), DecimalMark::Regional);
    }
}
