#include "input/gui/SyntaxConverter.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/MainWindow.h"
#include "app/StringGrid.h"
#include "core/Environment.h"
#include "core/Guard.h"
#include "core/Prompt.h"
#include "core/Trim.h"
#include "import/UserSettings.h"
#include "input/DelimitedReader.h"
#include "input/gui/ExcelSheet.h"

namespace korvi {

TSyntax_Converter* Syntax_Converter = nullptr;

SourceFileChooser& sourceFileChooser() {
    static SourceFileChooser chooser = [](TSyntax_Converter& dialog) {
        if (dialog.opdOpenFile->exec() != QDialog::Accepted) return QString();
        return dialog.opdOpenFile->selectedFiles().value(0);
    };
    return chooser;
}

namespace {

QRadioButton* makeRadio(QWidget* parent, QButtonGroup* group, const char* name,
                        const QString& caption) {
    auto* button = new QRadioButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    group->addButton(button);
    return button;
}

QPushButton* makeButton(QWidget* parent, const char* name, const QString& caption) {
    auto* button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumSize(120, 27);
    return button;
}

}  // namespace

TSyntax_Converter::TSyntax_Converter(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("Syntax_Converter"));
    setWindowTitle(QStringLiteral("Importer"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setModal(true);
    QFont base(QStringLiteral("Tahoma"));
    base.setPointSize(8);
    setFont(base);
    setFixedSize(534, 313);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(8);

    pnlTitle = new QLabel(QStringLiteral("Importer"), this);
    pnlTitle->setObjectName(QStringLiteral("pnlTitle"));
    QFont titleFont(QStringLiteral("Arial"));
    titleFont.setPixelSize(16);
    pnlTitle->setFont(titleFont);
    pnlTitle->setAlignment(Qt::AlignCenter);
    pnlTitle->setFrameShape(QFrame::Panel);
    pnlTitle->setFrameShadow(QFrame::Raised);
    pnlTitle->setMinimumHeight(36);
    layout->addWidget(pnlTitle);

    // The nine separators, one group; the custom-symbol box lies over the last one's caption.
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Raised);
    Panel1 = panel;
    auto* group = new QButtonGroup(panel);
    auto* radios = new QHBoxLayout(panel);
    radios->setContentsMargins(8, 6, 8, 6);
    RadioButton2 = makeRadio(panel, group, "RadioButton2", QStringLiteral(";"));
    RadioButton3 = makeRadio(panel, group, "RadioButton3", QStringLiteral(","));
    RadioButton4 = makeRadio(panel, group, "RadioButton4", QStringLiteral(":"));
    RadioButton5 = makeRadio(panel, group, "RadioButton5", QStringLiteral("|"));
    RadioButton6 = makeRadio(panel, group, "RadioButton6", QStringLiteral("."));
    RadioButton7 = makeRadio(panel, group, "RadioButton7", QStringLiteral("-"));
    RadioButton8 = makeRadio(panel, group, "RadioButton8", QStringLiteral("_"));
    RadioButton1 = makeRadio(panel, group, "RadioButton1", QStringLiteral("Tab"));
    RadioButton9 = makeRadio(panel, group, "RadioButton9", QStringLiteral(" "));
    for (QRadioButton* r : {RadioButton2, RadioButton3, RadioButton4, RadioButton5, RadioButton6,
                            RadioButton7, RadioButton8, RadioButton1, RadioButton9}) {
        QFont bold = r->font();
        bold.setBold(true);
        r->setFont(bold);
        QPalette palette = r->palette();
        palette.setColor(QPalette::WindowText, QColor(0x80, 0x00, 0x00));  // maroon
        palette.setColor(QPalette::ButtonText, QColor(0x80, 0x00, 0x00));
        r->setPalette(palette);
        radios->addWidget(r);
    }
    RadioButton2->setChecked(true);
    edtSymbolInput = new QLineEdit(panel);
    edtSymbolInput->setObjectName(QStringLiteral("edtSymbolInput"));
    edtSymbolInput->setMaxLength(1);
    edtSymbolInput->setFixedWidth(24);
    radios->addWidget(edtSymbolInput);
    radios->addStretch(1);
    layout->addWidget(panel);

    chkbHideEmptyColumns = new QCheckBox(QStringLiteral("Hide empty data columns"), this);
    chkbHideEmptyColumns->setObjectName(QStringLiteral("chkbHideEmptyColumns"));
    chkbHideEmptyColumns->setChecked(true);
    chkbHideEmptyColumns->installEventFilter(this);
    // The check box and, beside it, the encoding of delimited text files.
    auto* options = new QHBoxLayout;
    options->addWidget(chkbHideEmptyColumns);
    options->addStretch(1);
    auto* encodingLabel = new QLabel(QStringLiteral("Text file encoding "), this);
    options->addWidget(encodingLabel);
    cmbEncoding = new QComboBox(this);
    cmbEncoding->setObjectName(QStringLiteral("cmbEncoding"));
    for (const TextEncoding e : {TextEncoding::Automatic, TextEncoding::Utf8, TextEncoding::Utf16,
                                 TextEncoding::Windows1252})
        cmbEncoding->addItem(encodingName(e), int(e));
    encodingLabel->setBuddy(cmbEncoding);
    options->addWidget(cmbEncoding);
    layout->addLayout(options);

    auto* numbers = new QHBoxLayout;
    auto* numbersLabel = new QLabel(QStringLiteral("Numbers in text cells use:"), this);
    numbersLabel->setObjectName(QStringLiteral("lblNumbersInText"));
    numbers->addWidget(numbersLabel);
    auto* numbersGroup = new QButtonGroup(this);
    rbtNumbersRegional =
        makeRadio(this, numbersGroup, "rbtNumbersRegional", QStringLiteral("regional settings"));
    rbtNumbersPoint =
        makeRadio(this, numbersGroup, "rbtNumbersPoint", QStringLiteral("a decimal point"));
    (env().regional.decimalMark() == DecimalMark::Point ? rbtNumbersPoint : rbtNumbersRegional)
        ->setChecked(true);
    numbers->addWidget(rbtNumbersRegional);
    numbers->addWidget(rbtNumbersPoint);
    numbers->addStretch(1);
    layout->addLayout(numbers);

    auto* source = new QHBoxLayout;
    auto* sourceLabel = new QLabel(QStringLiteral("Select Source  "), this);
    sourceLabel->setObjectName(QStringLiteral("Label1"));
    source->addWidget(sourceLabel);
    edtSourceFile = new QLineEdit(QStringLiteral(" "), this);
    edtSourceFile->setObjectName(QStringLiteral("edtSourceFile"));
    source->addWidget(edtSourceFile, 1);
    bbtnBrowse = makeButton(this, "bbtnBrowse", QStringLiteral("&Browse"));
    bbtnBrowse->setMinimumWidth(90);
    source->addWidget(bbtnBrowse);
    layout->addLayout(source);
    layout->addStretch(1);

    auto* buttons = new QHBoxLayout;
    bbtnOpenXLSFiles = makeButton(this, "bbtnOpenXLSFiles", QStringLiteral("&Open xls file"));
    bbtnOpenOtherFiles = makeButton(this, "bbtnOpenOtherFiles", QStringLiteral("&Open Other file"));
    bbtnExit = makeButton(this, "bbtnExit", QStringLiteral("E&xit"));
    for (QPushButton* b : {bbtnOpenXLSFiles, bbtnOpenOtherFiles}) {
        b->setEnabled(false);
        // Hints are kept with the controls; the dialog shows no tool tips.
        b->setProperty("hint", QStringLiteral("Active Error"));
    }
    buttons->addStretch(1);
    buttons->addWidget(bbtnOpenXLSFiles);
    buttons->addWidget(bbtnOpenOtherFiles);
    buttons->addWidget(bbtnExit);
    buttons->addStretch(1);
    layout->addLayout(buttons);

    pnlPleaseWait = new QLabel(QStringLiteral("Please Wait..."), this);
    pnlPleaseWait->setObjectName(QStringLiteral("pnlPleaseWait"));
    QFont waitFont(QStringLiteral("Arial"));
    waitFont.setPixelSize(48);
    waitFont.setBold(true);
    pnlPleaseWait->setFont(waitFont);
    pnlPleaseWait->setStyleSheet(QStringLiteral(
        "QLabel { color: blue; background: palette(window); border: 1px solid gray; }"));
    pnlPleaseWait->setAlignment(Qt::AlignCenter);
    pnlPleaseWait->resize(pnlPleaseWait->sizeHint() + QSize(40, 20));
    pnlPleaseWait->move((width() - pnlPleaseWait->width()) / 2,
                        (height() - pnlPleaseWait->height()) / 2);
    pnlPleaseWait->hide();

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

    auto guarded = [this](void (TSyntax_Converter::*handler)()) {
        return [this, handler] { runHandler([this, handler] { (this->*handler)(); }); };
    };
    connect(bbtnBrowse, &QPushButton::clicked, this, guarded(&TSyntax_Converter::bbtnBrowseClick));
    connect(bbtnOpenOtherFiles, &QPushButton::clicked, this,
            guarded(&TSyntax_Converter::bbtnOpenOtherFilesClick));
    connect(bbtnOpenXLSFiles, &QPushButton::clicked, this,
            guarded(&TSyntax_Converter::bbtnOpenXLSFilesClick));
    connect(bbtnExit, &QPushButton::clicked, this, guarded(&TSyntax_Converter::bbtnExitClick));
    connect(chkbHideEmptyColumns, &QCheckBox::clicked, this,
            guarded(&TSyntax_Converter::chkbHideEmptyColumnsClick));
    for (QRadioButton* r : {rbtNumbersRegional, rbtNumbersPoint})
        connect(r, &QRadioButton::clicked, this, guarded(&TSyntax_Converter::numbersInTextClick));

    if (QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

TSyntax_Converter::~TSyntax_Converter() {
    if (Syntax_Converter == this) Syntax_Converter = nullptr;
}

void TSyntax_Converter::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // The activation when the dialog is first shown; the file chooser opens once the dialog is
    // on the screen. Returning from the dialog's own chooser or message boxes is no activation.
    if (!activated_) {
        activated_ = true;
        QTimer::singleShot(0, this, [this] { runHandler([this] { FormActivate(); }); });
    }
}

bool TSyntax_Converter::eventFilter(QObject* watched, QEvent* event) {
    if (watched == chkbHideEmptyColumns && event->type() == QEvent::KeyRelease)
        runHandler([this] { chkbHideEmptyColumnsKeyUp(); });
    return QDialog::eventFilter(watched, event);
}

void TSyntax_Converter::FormActivate() {
    fileSelected_ = false;
    BrowseSourceFile();
    HideEmptyColumnsFromMain();
}

void TSyntax_Converter::BrowseSourceFile() {
    const QString chosen = sourceFileChooser()(*this);
    if (chosen.isEmpty()) return;
    edtSourceFile->setText(trimmed(chosen));
    bbtnOpenOtherFiles->setEnabled(true);
    bbtnOpenXLSFiles->setEnabled(true);
    fileSelected_ = true;
    if (frmmain) frmmain->edtExcelSheetCount->setText(QStringLiteral("1"));
}

void TSyntax_Converter::bbtnBrowseClick() {
    BrowseSourceFile();
}

std::optional<QChar> TSyntax_Converter::chosenSeparator() const {
    QChar separator = u';';
    const std::pair<QRadioButton*, QChar> fixed[] = {
        {RadioButton2, u';'}, {RadioButton3, u','}, {RadioButton4, u':'}, {RadioButton5, u'|'},
        {RadioButton6, u'.'}, {RadioButton7, u'-'}, {RadioButton8, u'_'}};
    for (const auto& [button, symbol] : fixed)
        if (button->isChecked()) separator = symbol;
    if (RadioButton9->isChecked()) {
        if (edtSymbolInput->text().isEmpty()) return std::nullopt;
        separator = edtSymbolInput->text().at(0);
    }
    if (RadioButton1->isChecked()) separator = u'\t';
    return separator;
}

TextEncoding TSyntax_Converter::chosenEncoding() const {
    return TextEncoding(cmbEncoding->currentData().toInt());
}

void TSyntax_Converter::setPleaseWaitVisible(bool visible) {
    if (visible) pnlPleaseWait->raise();
    pnlPleaseWait->setVisible(visible);
    QCoreApplication::processEvents();
}

void TSyntax_Converter::bbtnOpenOtherFilesClick() {
    if (!fileSelected_) {
        showInformation(
            QStringLiteral("First File is not selected. You have to select first file to proceed."),
            {PromptButton::Ok});
        bbtnBrowse->setFocus();
        return;
    }
    const std::optional<QChar> separator = chosenSeparator();
    if (!separator) {
        showInformation(
            QStringLiteral("Type the separator symbol in the box beside the last option first."),
            {PromptButton::Ok});
        edtSymbolInput->setFocus();
        return;
    }
    setPleaseWaitVisible(true);
    try {
        // The source box is read as it stands, blanks included.
        DecodedAs decoded;
        if (ReadDelimitedFile(frmmain->inputTable(), edtSourceFile->text(), *separator,
                              chosenEncoding(), &decoded) == DelimitedResult::Loaded) {
            frmmain->stgReadControlsFile->setVisible(true);
            frmmain->enableLoadedCommands();
            // Panel 6 says what the text was read as (Automatic's choice most of all).
            frmmain->setStatusPanel(6, decodedNote(decoded));
        }
        // Also when the file could not be opened: the dialog closes.
        accept();
    } catch (...) {
        setPleaseWaitVisible(false);
        throw;
    }
    setPleaseWaitVisible(false);
}

void TSyntax_Converter::bbtnOpenXLSFilesClick() {
    frmmain->ExcelFileName = trimmed(edtSourceFile->text());
    setPleaseWaitVisible(true);
    if (frmmain->cmbExcelSheetName->count() > 0) frmmain->cmbExcelSheetName->clear();
    bool ok = false;
    const QString box = frmmain->edtExcelSheetCount->text();
    const int sheet = box.trimmed().toInt(&ok, 10);
    try {
        if (!ok) throw Error(QStringLiteral("'%1' is not a valid integer value").arg(box));
        ReadExcelSheet(sheet);
    } catch (...) {
        // The dialog stays open for another try; the wait panel does not stay over it.
        setPleaseWaitVisible(false);
        throw;
    }
    frmmain->enableLoadedCommands();
    frmmain->ToolButtonPrior->setEnabled(true);
    frmmain->ToolButtonNext->setEnabled(true);
    accept();
}

void TSyntax_Converter::bbtnExitClick() {
    if (showInformation(QStringLiteral("You Want to Exit..?"),
                        {PromptButton::Yes, PromptButton::No}) == PromptButton::Yes)
        reject();
}

void TSyntax_Converter::chkbHideEmptyColumnsClick() {
    HideEmptyColumns();
}
void TSyntax_Converter::chkbHideEmptyColumnsKeyUp() {
    HideEmptyColumns();
}

void TSyntax_Converter::numbersInTextClick() {
    const DecimalMark mark =
        rbtNumbersPoint->isChecked() ? DecimalMark::Point : DecimalMark::Regional;
    env().regional = env().regional.withDecimalMark(mark);
    saveDecimalMark(*userSettings(), mark);
}

void TSyntax_Converter::HideEmptyColumns() {
    if (frmmain) frmmain->chkbHideEmptyColumns->setChecked(chkbHideEmptyColumns->isChecked());
}

void TSyntax_Converter::HideEmptyColumnsFromMain() {
    if (frmmain) chkbHideEmptyColumns->setChecked(frmmain->chkbHideEmptyColumns->isChecked());
}

}  // namespace korvi
