#pragma once

#include <QDialog>
#include <functional>
#include <optional>

#include "input/DelimitedReader.h"

class QCheckBox;
class QComboBox;
class QFileDialog;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace korvi {

class TSyntax_Converter;

// Runs the source dialog's file chooser and returns the chosen file's full name, or an empty text
// when the user cancels. The desktop build runs the dialog's opdOpenFile; tests replace it.
using SourceFileChooser = std::function<QString(TSyntax_Converter& dialog)>;
SourceFileChooser& sourceFileChooser();

// The source dialog: picks the input file and reads it as a workbook ("&Open xls file") or as
// delimited text with the chosen separator ("&Open Other file"). A fresh one for every use,
// shown modally by the main window.
class TSyntax_Converter final : public QDialog {
    Q_OBJECT
public:
    explicit TSyntax_Converter(QWidget* parent = nullptr);
    ~TSyntax_Converter() override;
    Q_DISABLE_COPY_MOVE(TSyntax_Converter)

    // Runs once, when the dialog is first shown: forgets the file chosen, opens the file chooser
    // and takes the main window's "Hide empty data columns " state.
    void FormActivate();
    void BrowseSourceFile();
    void bbtnBrowseClick();
    void bbtnOpenOtherFilesClick();
    void bbtnOpenXLSFilesClick();
    void bbtnExitClick();
    void chkbHideEmptyColumnsClick();
    void chkbHideEmptyColumnsKeyUp();
    // Copies the dialog's check box to the main window's, and back.
    void HideEmptyColumns();
    void HideEmptyColumnsFromMain();

    // The separator the radio buttons choose; no value when the custom option is chosen and its
    // box is empty.
    std::optional<QChar> chosenSeparator() const;

    // The encoding chosen for delimited text files (Automatic at start).
    TextEncoding chosenEncoding() const;

    bool FileSelected() const { return fileSelected_; }

    QLabel* pnlTitle = nullptr;
    QWidget* Panel1 = nullptr;
    QRadioButton* RadioButton1 = nullptr;  // Tab
    QRadioButton* RadioButton2 = nullptr;  // ;
    QRadioButton* RadioButton3 = nullptr;  // ,
    QRadioButton* RadioButton4 = nullptr;  // :
    QRadioButton* RadioButton5 = nullptr;  // |
    QRadioButton* RadioButton6 = nullptr;  // .
    QRadioButton* RadioButton7 = nullptr;  // -
    QRadioButton* RadioButton8 = nullptr;  // _
    QRadioButton* RadioButton9 = nullptr;  // the custom symbol
    QLineEdit* edtSymbolInput = nullptr;
    QCheckBox* chkbHideEmptyColumns = nullptr;
    // "Numbers in text cells use:" regional settings / a decimal point (kept in the user's
    // settings; the check, the staging and the flow read numbers in text that way).
    QRadioButton* rbtNumbersRegional = nullptr;
    QRadioButton* rbtNumbersPoint = nullptr;
    QComboBox* cmbEncoding = nullptr;
    QLineEdit* edtSourceFile = nullptr;
    QPushButton* bbtnBrowse = nullptr;
    QPushButton* bbtnOpenXLSFiles = nullptr;
    QPushButton* bbtnOpenOtherFiles = nullptr;
    QPushButton* bbtnExit = nullptr;
    QLabel* pnlPleaseWait = nullptr;
    QFileDialog* opdOpenFile = nullptr;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void setPleaseWaitVisible(bool visible);
    void numbersInTextClick();

    bool fileSelected_ = false;
    bool activated_ = false;
};

// The dialog while it is shown; null otherwise.
extern TSyntax_Converter* Syntax_Converter;

}  // namespace korvi
