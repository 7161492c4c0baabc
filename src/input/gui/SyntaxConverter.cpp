/*
 * Lets the user pick a source file and loads it into the main window's workspace, either as a
 * spreadsheet sheet through the main view or as delimited text with the chosen separator and
 * encoding. The constructor styles the controls, fills the encoding list, and wires every button
 * through runHandler with the environment's prompt. The first show then opens the file chooser.
 * Choosing or typing a path enables both open buttons and resets the sheet number to 1, and a
 * successful load accepts the dialog. Exit, Escape and the close box all ask for confirmation,
 * while the decimal-mark and empty-column controls write straight back to the main window and the
 * user settings.
 */
#include "input/gui/SyntaxConverter.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>

#include "core/Environment.h"
#include "core/Guard.h"
#include "core/Prompt.h"
#include "core/Trim.h"
#include "gui/MainView.h"
#include "gui/WindowOptions.h"
#include "gui/Workspace.h"
#include "import/UserSettings.h"
#include "input/DelimitedReader.h"
#include "input/SheetReader.h"
#include "ui_SyntaxConverter.h"

namespace korvi {

namespace {
// Where the file chooser last confirmed a file.
const char* const kSourceFolderKey = "Software/KORVI/DARWIN_CORE_IMPORT_ENT/Source/LastFolder";
}  // namespace

TSyntax_Converter::TSyntax_Converter(MainView& main, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TSyntax_Converter>()), main_(main) {
    // Builds the form's widgets; every ui member used below exists only after this call.
    ui->setupUi(this);
    // A fixed-size dialog whose title bar carries only a close button.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    // What a form cannot state: fonts in pixels, the separators' bold maroon, the choices' data.
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(16);
    ui->pnlTitle->setFont(titleFont);
    for (QRadioButton* r :
         {ui->RadioButton2, ui->RadioButton3, ui->RadioButton4, ui->RadioButton5, ui->RadioButton6,
          ui->RadioButton7, ui->RadioButton8, ui->RadioButton1, ui->RadioButton9}) {
        QFont bold = r->font();
        bold.setBold(true);
        r->setFont(bold);
        QPalette palette = r->palette();
        palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));  // maroon
        palette.setColor(QPalette::ButtonText, QColor(0x80, 0x00, 0x00));
        r->setPalette(palette);
    }
    // Texts of blanks only, which a form does not keep.
    ui->RadioButton9->setText(QStringLiteral(" "));
    ui->edtSourceFile->setText(QStringLiteral(" "));
    // The ';' option, so chosenSeparator starts out giving a semicolon.
    ui->RadioButton2->setChecked(true);
    // Lets eventFilter see the check box's key releases, which go to chkbHideEmptyColumnsKeyUp.
    ui->chkbHideEmptyColumns->installEventFilter(this);
    // Each entry keeps its TextEncoding as int data, which chosenEncoding reads back; Automatic is
    // added first, so the combo box starts on it.
    for (const TextEncoding e : {TextEncoding::Automatic, TextEncoding::Utf8, TextEncoding::Utf16,
                                 TextEncoding::Windows1252})
        ui->cmbEncoding->addItem(encodingName(e), int(e));
    (main_.environment().regional.decimalMark() == DecimalMark::Point ? ui->rbtNumbersPoint
                                                                      : ui->rbtNumbersRegional)
        ->setChecked(true);
    // Both open buttons stay disabled until BrowseSourceFile or a typed path enables them.
    for (QPushButton* b : {ui->bbtnOpenXLSFiles, ui->bbtnOpenOtherFiles}) {
        b->setEnabled(false);
        // Hints are kept with the controls; the dialog shows no tool tips.
        b->setProperty("hint", QStringLiteral("Active Error"));
    }

    // A hidden overlay label that setPleaseWaitVisible raises over the controls during a load.
    pnlPleaseWait = new QLabel(QStringLiteral("Please Wait..."), this);
    pnlPleaseWait->setObjectName(QStringLiteral("pnlPleaseWait"));
    QFont waitFont(QStringLiteral("Arial"));
    waitFont.setPixelSize(48);
    waitFont.setBold(true);
    pnlPleaseWait->setFont(waitFont);
    pnlPleaseWait->setStyleSheet(QStringLiteral(
        "QLabel { color: blue; background: palette(window); border: 1px solid gray; }"));
    pnlPleaseWait->setAlignment(Qt::AlignCenter);
    // The label's text size plus 40 by 20 pixels of margin, centred on the dialog's size as the
    // form set it.
    pnlPleaseWait->resize(pnlPleaseWait->sizeHint() + QSize(40, 20));
    pnlPleaseWait->move((width() - pnlPleaseWait->width()) / 2,
                        (height() - pnlPleaseWait->height()) / 2);
    pnlPleaseWait->hide();

    // One chooser serves for the dialog's whole life, so its directory and filter persist between
    // runs of runFileChooser.
    opdOpenFile = new QFileDialog(this);
    opdOpenFile->setObjectName(QStringLiteral("opdOpenFile"));
    opdOpenFile->setFileMode(QFileDialog::ExistingFile);
    opdOpenFile->setAcceptMode(QFileDialog::AcceptOpen);
    // The Excel entry also offers the newer workbook formats that the reader opens.
    const QStringList filters = {QStringLiteral("All files (*.*)"),
                                 QStringLiteral("Excel files (*.xls *.xlsx *.xlsm *.ods)"),
                                 QStringLiteral("CSV files (*.csv)"),
                                 QStringLiteral("Text files (*.txt)")};
    opdOpenFile->setNameFilters(filters);
    opdOpenFile->selectNameFilter(filters.first());
    // The chooser opens where the user last chose a file.
    const QString folder = userSettings()->value(QLatin1String(kSourceFolderKey)).toString();
    // A stored folder that no longer exists is ignored, and the chooser keeps its default
    // directory.
    if (!folder.isEmpty() && QFileInfo(folder).isDir()) opdOpenFile->setDirectory(folder);

    // Turns a member handler into a slot that runs it inside runHandler with the environment's
    // prompt; showEvent, eventFilter and keyPressEvent call runHandler in the same way.
    auto guarded = [this](void (TSyntax_Converter::*handler)()) {
        return [this, handler] {
            runHandler(*main_.environment().prompt, [this, handler] { (this->*handler)(); });
        };
    };
    connect(ui->bbtnBrowse, &QPushButton::clicked, this,
            guarded(&TSyntax_Converter::bbtnBrowseClick));
    connect(ui->bbtnOpenOtherFiles, &QPushButton::clicked, this,
            guarded(&TSyntax_Converter::bbtnOpenOtherFilesClick));
    connect(ui->bbtnOpenXLSFiles, &QPushButton::clicked, this,
            guarded(&TSyntax_Converter::bbtnOpenXLSFilesClick));
    connect(ui->bbtnExit, &QPushButton::clicked, this, guarded(&TSyntax_Converter::bbtnExitClick));
    // textEdited fires only on the user's edits, not on setText, so BrowseSourceFile filling the
    // box does not run this handler. Unlike the buttons, this connection is not wrapped by
    // runHandler.
    connect(ui->edtSourceFile, &QLineEdit::textEdited, this, [this] { edtSourceFileChange(); });
    connect(ui->chkbHideEmptyColumns, &QCheckBox::clicked, this,
            guarded(&TSyntax_Converter::chkbHideEmptyColumnsClick));
    // Both decimal-mark options share one handler, which reads which of them is checked.
    for (QRadioButton* r : {ui->rbtNumbersRegional, ui->rbtNumbersPoint})
        connect(r, &QRadioButton::clicked, this, guarded(&TSyntax_Converter::numbersInTextClick));

    // Centres the dialog on the primary screen's free area; with no primary screen, the dialog
    // stays where it is.
    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TSyntax_Converter::~TSyntax_Converter() = default;

QString TSyntax_Converter::runFileChooser() {
    // Cancelling gives an empty text; value(0) also gives one if nothing is selected.
    if (opdOpenFile->exec() != QDialog::Accepted) return QString();
    return opdOpenFile->selectedFiles().value(0);
}

void TSyntax_Converter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The activation when the dialog is first shown; the file chooser opens once the dialog is
    // on the screen. Returning from the dialog's own chooser or message boxes is no activation.
    if (!activated_) {
        activated_ = true;
        // A zero-delay timer runs FormActivate from the event loop after the dialog is on screen,
        // rather than opening a modal chooser from inside the show event.
        QTimer::singleShot(0, this, [this] {
            runHandler(*main_.environment().prompt, [this] { FormActivate(); });
        });
    }
}

bool TSyntax_Converter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == ui->chkbHideEmptyColumns && event->type() == QEvent::KeyRelease)
        runHandler(*main_.environment().prompt, [this] { chkbHideEmptyColumnsKeyUp(); });
    // Key events are never consumed here, so the check box still handles them itself.
    return QDialog::eventFilter(watched, event);
}

void TSyntax_Converter::FormActivate() {
    // Cleared first, so a cancelled chooser leaves no file selected.
    fileSelected_ = false;
    BrowseSourceFile();
    // After the chooser returns, the check box takes the main window's current setting.
    HideEmptyColumnsFromMain();
}

void TSyntax_Converter::BrowseSourceFile() {
    const QString chosen = main_.windowOptions().sourceFileChooser(*this);
    // An empty result means the chooser was cancelled; the box, the buttons and the settings stay
    // unchanged.
    if (chosen.isEmpty()) return;
    ui->edtSourceFile->setText(trimmed(chosen));
    ui->bbtnOpenOtherFiles->setEnabled(true);
    ui->bbtnOpenXLSFiles->setEnabled(true);
    fileSelected_ = true;
    // A newly chosen file starts on its first sheet.
    main_.setSheetNumber(1);
    // The chosen file's folder is stored under kSourceFolderKey, which the next dialog's
    // constructor uses to point the chooser there.
    userSettings()->setValue(QLatin1String(kSourceFolderKey),
                             QFileInfo(trimmed(chosen)).absolutePath());
}

void TSyntax_Converter::edtSourceFileChange() {
    // A path typed or pasted into the box counts as a chosen file; a blank box as none.
    const bool any = !trimmed(ui->edtSourceFile->text()).isEmpty();
    ui->bbtnOpenOtherFiles->setEnabled(any);
    ui->bbtnOpenXLSFiles->setEnabled(any);
    fileSelected_ = any;
    if (any) main_.setSheetNumber(1);
}

void TSyntax_Converter::bbtnBrowseClick() {
    BrowseSourceFile();
}

std::optional<QChar> TSyntax_Converter::chosenSeparator() const {
    // The fallback used when no option is checked.
    QChar separator = u';';
    const std::pair<QRadioButton*, QChar> fixed[] = {
        {ui->RadioButton2, u';'}, {ui->RadioButton3, u','}, {ui->RadioButton4, u':'},
        {ui->RadioButton5, u'|'}, {ui->RadioButton6, u'.'}, {ui->RadioButton7, u'-'},
        {ui->RadioButton8, u'_'}};
    // Later matches win: the custom option and then tab are tested after the fixed options and
    // override them.
    for (const auto& [button, symbol] : fixed)
        if (button->isChecked()) separator = symbol;
    if (ui->RadioButton9->isChecked()) {
        if (ui->edtSymbolInput->text().isEmpty()) return std::nullopt;
        // Only the first character counts; for example, a box holding "#;" gives '#'.
        separator = ui->edtSymbolInput->text().at(0);
    }
    if (ui->RadioButton1->isChecked()) separator = u'\t';
    return separator;
}

TextEncoding TSyntax_Converter::chosenEncoding() const {
    // Casts the int stored with each entry in the constructor back to the enum.
    return TextEncoding(ui->cmbEncoding->currentData().toInt());
}

void TSyntax_Converter::setPleaseWaitVisible(bool visible) {
    if (visible) pnlPleaseWait->raise();
    pnlPleaseWait->setVisible(visible);
    // Lets the label appear or vanish before the blocking read or the next dialog runs.
    QCoreApplication::processEvents();
}

void TSyntax_Converter::bbtnOpenOtherFilesClick() {
    // Checked before the separator, so a missing file is reported first.
    if (!fileSelected_) {
        showInformation(
            *main_.environment().prompt,
            QStringLiteral("First File is not selected. You have to select first file to proceed."),
            {PromptButton::Ok});
        ui->bbtnBrowse->setFocus();
        return;
    }
    const std::optional<QChar> separator = chosenSeparator();
    if (!separator) {
        showInformation(
            *main_.environment().prompt,
            QStringLiteral("Type the separator symbol in the box beside the last option first."),
            {PromptButton::Ok});
        ui->edtSymbolInput->setFocus();
        return;
    }
    setPleaseWaitVisible(true);
    try {
        // The source box is read as it stands, blanks included.
        DecodedAs decoded;
        // ReadDelimitedFile fills the workspace table and records in decoded how the text was
        // read. Any result other than Loaded shows the not-opened message box.
        if (ReadDelimitedFile(main_.workspace().table, ui->edtSourceFile->text(), *separator,
                              chosenEncoding(), &decoded) == DelimitedResult::Loaded) {
            main_.showLoaded(false);
            // Panel 6 counts the rows, as after a sheet, and says what the text was read as
            // (Automatic's choice most of all).
            main_.setStatusPanel(6, rowTotalsText(main_.workspace().table.rowCount()) +
                                        QStringLiteral("; ") + decodedNote(decoded));
        } else {
            main_.environment().prompt->show(fileNotOpenedBox());
        }
        // Also when the file could not be opened: the dialog closes.
        accept();
    } catch (...) {
        setPleaseWaitVisible(false);
        throw;
    }
    // Reached after accept(): the dialog is hidden but still exists, so the panel can still be
    // hidden.
    setPleaseWaitVisible(false);
}

void TSyntax_Converter::bbtnOpenXLSFilesClick() {
    Workspace& workspace = main_.workspace();
    // Unlike the delimited path, the workbook path stores the box's text, with blanks trimmed,
    // into workspace.fileName before reading.
    workspace.fileName = trimmed(ui->edtSourceFile->text());
    setPleaseWaitVisible(true);
    // Sheet names from an earlier read are cleared before the file is read again.
    main_.clearSheetNames();
    try {
        main_.readSheet(workspace.sheetNumber);
    } catch (...) {
        // The dialog stays open for another try; the wait panel does not stay over it.
        setPleaseWaitVisible(false);
        throw;
    }
    // Only a read that returns normally shows the loaded data and closes the dialog.
    main_.showLoaded(true);
    accept();
}

bool TSyntax_Converter::confirmExit() {
    return showInformation(*main_.environment().prompt, QStringLiteral("You Want to Exit..?"),
                           {PromptButton::Yes, PromptButton::No}) == PromptButton::Yes;
}

void TSyntax_Converter::bbtnExitClick() {
    if (confirmExit()) reject();
}

void TSyntax_Converter::keyPressEvent(QKeyEvent* event) {
    // Accepting the event keeps QDialog's own Escape handling from rejecting the dialog without
    // asking first.
    if (event->matches(QKeySequence::Cancel)) {
        event->accept();
        runHandler(*main_.environment().prompt, [this] { bbtnExitClick(); });
        return;
    }
    QDialog::keyPressEvent(event);
}

void TSyntax_Converter::closeEvent(QCloseEvent* event) {
    // Ignoring the event keeps the dialog open when the answer is not Yes.
    if (!confirmExit()) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TSyntax_Converter::chkbHideEmptyColumnsClick() {
    HideEmptyColumns();
}
void TSyntax_Converter::chkbHideEmptyColumnsKeyUp() {
    HideEmptyColumns();
}

void TSyntax_Converter::numbersInTextClick() {
    // There are only two options, so anything but Point means Regional.
    const DecimalMark mark =
        ui->rbtNumbersPoint->isChecked() ? DecimalMark::Point : DecimalMark::Regional;
    Regional& regional = main_.environment().regional;
    // The environment's regional settings are replaced by a copy carrying the new mark, and the
    // mark is then saved to the user settings.
    regional = regional.withDecimalMark(mark);
    saveDecimalMark(*userSettings(), mark);
}

void TSyntax_Converter::HideEmptyColumns() {
    // Pushes the check box's state to the main window; HideEmptyColumnsFromMain copies it the
    // other way when the dialog activates.
    main_.setHideEmptyColumns(ui->chkbHideEmptyColumns->isChecked());
}

void TSyntax_Converter::HideEmptyColumnsFromMain() {
    ui->chkbHideEmptyColumns->setChecked(main_.hideEmptyColumns());
}

}  // namespace korvi
