#include "import/gui/DarwinCoreImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <new>

#include "app/MainWindow.h"
#include "core/Environment.h"
#include "core/Guard.h"
#include "import/EmbeddedSession.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "import/KnownDatabases.h"
#include "import/ResultExport.h"
#include "import/gui/LogonDialog.h"
#include "import/gui/ResultModel.h"

namespace korvi {

TfrmDarwinCoreImport* frmDarwinCoreImport = nullptr;

QString resultViewsTooLargeMessage() {
    return QStringLiteral(
        "Data is too much to show in Desko application so please verify import data in Oracle base "
        "or "
        "contact QEB. Please use commit or rollback button on Desko application to commit or "
        "rollback "
        "data.");
}

int& TfrmDarwinCoreImport::stagingProgressIntervalMs() {
    static int interval = 100;
    return interval;
}

std::function<bool(LogonFields&)>& TfrmDarwinCoreImport::logonDialog() {
    static std::function<bool(LogonFields&)> dialog = [](LogonFields& fields) {
        LogonHistory history;
        return runLogonDialog(fields, history);
    };
    return dialog;
}

TfrmDarwinCoreImport::TfrmDarwinCoreImport(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmDarwinCoreImport"));
    setWindowTitle(QStringLiteral("Darwin core import"));
    setModal(true);
    resize(1180, 640);

    auto* top = new QHBoxLayout;
    btnCommit = new QPushButton(QStringLiteral("&Commit"), this);
    btnCommit->setObjectName(QStringLiteral("btnCommit"));
    btnRollback = new QPushButton(QStringLiteral("&Rollback"), this);
    btnRollback->setObjectName(QStringLiteral("btnRollback"));
    chkbKeepLogin = new QCheckBox(QStringLiteral("Keep login"), this);
    chkbKeepLogin->setObjectName(QStringLiteral("chkbKeepLogin"));
    chkbKeepLogin->setChecked(false);
    top->addWidget(btnCommit);
    top->addWidget(btnRollback);
    top->addStretch(1);
    top->addWidget(chkbKeepLogin);

    dsoDarwinCore = new ResultModel(darwinCoreColumns(), this);
    dsoPartialErrorViewSecond = new ResultModel(partialErrorColumns(), this);
    dsoCompleteError = new ResultModel(completeErrorColumns(), this);

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));
    TabSheetValidatedData =
        makeTab(QStringLiteral("Validated data"), "TabSheetValidatedData", gdDarwinCore,
                "gdDarwinCore", dsoDarwinCore, Button1, "Button1");
    TabSheetPartialError =
        makeTab(QStringLiteral("Partial error"), "TabSheetPartialError", gdPartialError,
                "gdPartialError", dsoPartialErrorViewSecond, Button2, "Button2");
    TabSheetCompleteError =
        makeTab(QStringLiteral("Complete error"), "TabSheetCompleteError", gdCompleteError,
                "gdCompleteError", dsoCompleteError, Button3, "Button3");
    PageControl1->setCurrentWidget(TabSheetPartialError);

    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1Panel0 = new QLabel(StatusBar1);
    StatusBar1Panel0->setObjectName(QStringLiteral("StatusBar1Panel0"));
    StatusBar1Panel0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1->addWidget(StatusBar1Panel0, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 0);
    layout->addLayout(top);
    layout->addWidget(PageControl1, 1);
    layout->addWidget(StatusBar1);

    connect(btnCommit, &QPushButton::clicked, this,
            [this] { runHandler([this] { btnCommitClick(); }); });
    connect(btnRollback, &QPushButton::clicked, this,
            [this] { runHandler([this] { btnRollbackClick(); }); });
    connect(chkbKeepLogin, &QCheckBox::toggled, this,
            [this] { runHandler([this] { chkbKeepLoginClick(); }); });
    connect(Button1, &QPushButton::clicked, this,
            [this] { runHandler([this] { Button1Click(); }); });
    connect(Button2, &QPushButton::clicked, this,
            [this] { runHandler([this] { Button2Click(); }); });
    connect(Button3, &QPushButton::clicked, this,
            [this] { runHandler([this] { Button3Click(); }); });
}

TfrmDarwinCoreImport::~TfrmDarwinCoreImport() {
    if (OracleSession1.session) {
        try {
            OracleSession1.session->disconnect();
        } catch (const std::exception&) {
            // The session is going away; what it held uncommitted is lost either way.
        }
    }
    if (frmDarwinCoreImport == this) frmDarwinCoreImport = nullptr;
}

QWidget* TfrmDarwinCoreImport::makeTab(const QString& caption, const char* name, QTableView*& grid,
                                       const char* gridName, ResultModel* model,
                                       QPushButton*& button, const char* buttonName) {
    auto* tab = new QWidget(PageControl1);
    tab->setObjectName(QString::fromLatin1(name));
    button = new QPushButton(QStringLiteral("Excel export"), tab);
    button->setObjectName(QString::fromLatin1(buttonName));
    grid = new QTableView(tab);
    grid->setObjectName(QString::fromLatin1(gridName));
    grid->setModel(model);
    grid->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid->setSelectionBehavior(QAbstractItemView::SelectItems);
    grid->verticalHeader()->setDefaultSectionSize(20);
    grid->horizontalHeader()->setDefaultSectionSize(120);
    grid->horizontalHeader()->setStretchLastSection(model->columnCount() < 10);
    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    bar->addWidget(button);
    auto* layout = new QVBoxLayout(tab);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addLayout(bar);
    layout->addWidget(grid, 1);
    PageControl1->addTab(tab, caption);
    return tab;
}

Session& TfrmDarwinCoreImport::session() {
    if (!OracleSession1.session) throw Error(QStringLiteral("Not logged on"));
    return *OracleSession1.session;
}

void TfrmDarwinCoreImport::FormShow(const QString& i_str_schema_name,
                                    int i_str_schema_name_main_id) {
    schemaName_ = i_str_schema_name;
    dstDarwinCore = darwinCoreSelect(schemaName_);
    dstMetaData = metadataSelect(schemaName_);
    dstCompleteError = completeErrorSelect(schemaName_);
    dstPartialErrorViewSecond = partialErrorSelect(schemaName_);

    // The kept logon.
    if (frmmain->OracleSession1.exists()) {
        const PromptButton answer =
            showCustom(QStringLiteral("Would you like to use ") + frmmain->statusPanel(5) +
                           QStringLiteral(" login?"),
                       {PromptButton::Yes, PromptButton::No});
        if (answer == PromptButton::Yes) {
            OracleSession1.LogonUsername = frmmain->OracleSession1.LogonUsername;
            OracleSession1.LogonPassword = frmmain->OracleSession1.LogonPassword;
            OracleSession1.LogonDatabase = frmmain->OracleSession1.LogonDatabase;
            chkbKeepLogin->setChecked(true);
        }
    }
    KeepLogin();

    LogonFields fields{OracleSession1.LogonUsername, OracleSession1.LogonPassword,
                       OracleSession1.LogonDatabase};
    LogonHistory history;
    const auto factory = [this](const QString& database) {
        return createSession(database, engineOptions(env(), flowChecks));
    };
    OracleSession1.session =
        logOnSession(fields, logonDialog(), factory, &history,
                     [](const QString& text) { env().prompt->show(notice(text)); });
    OracleSession1.LogonUsername = fields.user;
    OracleSession1.LogonPassword = fields.password;
    OracleSession1.LogonDatabase = fields.database;
    if (!OracleSession1.Connected()) return;
    KnownDatabases().remember(OracleSession1.LogonDatabase);

    StatusBar1Panel0->setText(OracleSession1.LogonUsername + QLatin1Char('@') +
                              OracleSession1.LogonDatabase + QStringLiteral("       "));
    frmmain->setPleaseWaitVisible(true);

    ImportHooks hooks;
    hooks.checkInput = [this] { CheckInputFile(); };
    hooks.rowsStaged = [this](int sent, int total) { showStagingProgress(sent, total); };
    hooks.executionFlowFailed = [this] {
        btnCommit->setEnabled(false);
        btnRollback->setEnabled(false);
    };
    struct RestoreWaitText {
        ~RestoreWaitText() {
            if (frmmain && frmmain->pnlPleaseWait->text() != QLatin1String("Please wait...")) {
                frmmain->pnlPleaseWait->setText(QStringLiteral("Please wait..."));
                frmmain->pnlPleaseWait->resize(315, 81);
            }
        }
    } restore;
    if (!runImport(session(), schemaName_, i_str_schema_name_main_id, frmmain->inputTable(), hooks))
        env().prompt->show(notice(executionFlowFailedMessage()));
    openViewsAndShow();
}

void TfrmDarwinCoreImport::showStagingProgress(int sent, int total) {
    if (sent < total && sinceProgress_.isValid() &&
        sinceProgress_.elapsed() < stagingProgressIntervalMs())
        return;
    sinceProgress_.start();
    QLabel* panel = frmmain->pnlPleaseWait;
    const QPoint centre = panel->geometry().center();
    const QLocale& locale = env().regional.locale();
    panel->setText(
        QStringLiteral("Please wait...<br><span style=\"font-size:18px\">%1 of %2 rows</span>")
            .arg(locale.toString(sent), locale.toString(total)));
    panel->resize(315, 110);
    panel->move(centre - QPoint(panel->width() / 2, panel->height() / 2));
    // Paint the progress, but hold back the user's input: no second command may start now.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TfrmDarwinCoreImport::CheckInputFile() {
    try {
        const Environment& e = env();
        const Dataset metadata = session().select(dstMetaData);
        decideInputCheck(checkInputFile(metadataRows(metadata, e.regional), frmmain->inputTable(),
                                        e.regional, *e.clock),
                         *e.prompt, *e.shell);
    } catch (const InputCheckStop&) {
        frmmain->setPleaseWaitVisible(false);
        throw;
    }
}

void TfrmDarwinCoreImport::openViewsAndShow() {
    try {
        ResultSets sets;
        struct Bind {
            TfrmDarwinCoreImport* w;
            ResultSets& s;
            ~Bind() {
                // Whatever opened is shown, also when a later view failed.
                w->dsoCompleteError->setDataset(std::move(s.complete));
                w->dsoPartialErrorViewSecond->setDataset(std::move(s.partial));
                w->dsoDarwinCore->setDataset(std::move(s.darwinCore));
            }
        };
        ResultTab tab;
        {
            Bind bind{this, sets};
            tab = openResultViews(session(), schemaName_, sets);
        }
        PageControl1->setCurrentWidget(tab == ResultTab::ValidatedData   ? TabSheetValidatedData
                                       : tab == ResultTab::CompleteError ? TabSheetCompleteError
                                                                         : TabSheetPartialError);
        frmmain->setPleaseWaitVisible(false);
    } catch (const std::bad_alloc&) {
        frmmain->setPleaseWaitVisible(false);
        recordProgress(session(), step::kEnd);
        showMessage(resultViewsTooLargeMessage());
    }
    exec();
}

void TfrmDarwinCoreImport::KeepLogin() {
    KeptLogon& kept = frmmain->OracleSession1;
    if (chkbKeepLogin->isChecked()) {
        kept.LogonUsername = OracleSession1.LogonUsername;
        kept.LogonPassword = OracleSession1.LogonPassword;
        kept.LogonDatabase = OracleSession1.LogonDatabase;
        frmmain->setStatusPanel(
            5, OracleSession1.LogonUsername + QLatin1Char('@') + OracleSession1.LogonDatabase);
    } else {
        kept = KeptLogon{};
        frmmain->setStatusPanel(5, QString());
    }
}

void TfrmDarwinCoreImport::chkbKeepLoginClick() {
    KeepLogin();
}

void TfrmDarwinCoreImport::btnCommitClick() {
    session().execute(commitAllStatement(schemaName_));
    session().commit();
    btnCommit->setEnabled(false);
    btnRollback->setEnabled(false);
}

void TfrmDarwinCoreImport::btnRollbackClick() {
    session().rollback();
    btnRollback->setEnabled(false);
    btnCommit->setEnabled(false);
}

void TfrmDarwinCoreImport::ExportToExcel(const QString& FileName, QTableView* GridName) {
    try {
        const Environment& e = env();
        const QString name = exportFileName(FileName, e.clock->now(), e.regional);
        auto* model = static_cast<ResultModel*>(GridName->model());
        exportToXls(name, FileName, model->layout(), model->dataset());
        if (!e.shell->open(QString::fromUtf16(kSpreadsheetProgram),
                           QLatin1Char('"') + name + QLatin1Char('"')))
            throw Error(QStringLiteral("The spreadsheet program could not be started for ") + name);
    } catch (const Error& e) {
        showMessage(QStringLiteral("These is error in export so please try again. Error = ") +
                    e.text());
    } catch (const std::exception& e) {
        showMessage(QStringLiteral("These is error in export so please try again. Error = ") +
                    QString::fromLocal8Bit(e.what()));
    }
}

void TfrmDarwinCoreImport::Button1Click() {
    ExportToExcel(QStringLiteral("DarwinCore"), gdDarwinCore);
}
void TfrmDarwinCoreImport::Button2Click() {
    ExportToExcel(QStringLiteral("PartialError"), gdPartialError);
}
void TfrmDarwinCoreImport::Button3Click() {
    ExportToExcel(QStringLiteral("CompleteError"), gdCompleteError);
}

}  // namespace korvi
