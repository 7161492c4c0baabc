#pragma once

#include <QDialog>
#include <functional>
#include <memory>
#include <optional>

#include "input/DelimitedReader.h"

class QFileDialog;
class QLabel;

namespace Ui {
class TSyntax_Converter;
}

namespace korvi {

class MainView;
class TSyntax_Converter;

// The source dialog: picks the input file and reads it as a workbook ("&Open xls file") or as
// delimited text with the chosen separator ("&Open Other file") into the main window's workspace.
// A fresh one for every use, shown modally by the main window. Its components
// (SyntaxConverter.ui) are found by their names.
class TSyntax_Converter final : public QDialog {
    Q_OBJECT
public:
    explicit TSyntax_Converter(MainView& main, QWidget* parent = nullptr);
    ~TSyntax_Converter() override;
    Q_DISABLE_COPY_MOVE(TSyntax_Converter)

    // Runs once, when the dialog is first shown: forgets the file chosen, opens the file chooser
    // and takes the main window's "Hide empty data columns " state.
    void FormActivate();
    void BrowseSourceFile();
    void bbtnBrowseClick();
    // The source box edited by the user.
    void edtSourceFileChange();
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

    // The dialog's own file chooser, run modally; the chosen file, or an empty text.
    QString runFileChooser();

protected:
    void showEvent(QShowEvent* event) override;
    // Escape and the close box ask what "E&xit" asks; only Yes closes the dialog.
    void keyPressEvent(QKeyEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // "You Want to Exit..?"; true on Yes.
    bool confirmExit();
    void setPleaseWaitVisible(bool visible);
    void numbersInTextClick();

    std::unique_ptr<Ui::TSyntax_Converter> ui;
    MainView& main_;
    QLabel* pnlPleaseWait = nullptr;
    QFileDialog* opdOpenFile = nullptr;
    bool fileSelected_ = false;
    bool activated_ = false;
};

}  // namespace korvi
