/*
 * Runs one import in a dialog. The constructor binds three result models to their grids and
 * connects the buttons through runHandler. FormShow builds the dataset SQL for the schema, offers
 * the kept logon, and logs on into the workspace's session. It then runs the input check, the
 * staging and the execution flow through runChecks, opens the result views and shows the window
 * modally. The session belongs to the workspace, and the destructor disconnects it and drops it.
 * partialFindings_, set when the views open, lets a double-click on an error row reach its finding
 * in the main window.
 */
#include "import/gui/DarwinCoreImport.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>
#include <new>
#include <optional>
#include <utility>

#include "core/Environment.h"
#include "core/Guard.h"
#include "gui/MainView.h"
#include "gui/WindowOptions.h"
#include "gui/Workspace.h"
#include "gui/WrittenFile.h"
#include "import/EmbeddedSession.h"
#include "import/Findings.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "import/KnownDatabases.h"
#include "import/ResultExport.h"
#include "import/gui/ResultModel.h"
#include "ui_DarwinCoreImport.h"

namespace korvi {

QString resultViewsTooLargeMessage() {
    return QStringLiteral(
        "Data is too much to show in Desko application so please verify import data in Oracle base "
        "or "
        "contact QEB. Please use commit or rollback button on Desko application to commit or "
        "rollback "
        "data.");
}

namespace {
// The narrowest a result column is cut to when its texts are long.
constexpr int kResultColumnMin = 240;
}  // namespace

TfrmDarwinCoreImport::TfrmDarwinCoreImport(MainView& main, QWidget* parent)
    : QDialog(parent), ui(std::make_unique<Ui::TfrmDarwinCoreImport>()), main_(main) {
    ui->setupUi(this);

    const Regional& regional = main_.environment().regional;
    dsoDarwinCore = new ResultModel(darwinCoreColumns(), regional, this);
    dsoPartialErrorViewSecond = new ResultModel(partialErrorColumns(), regional, this);
    dsoCompleteError = new ResultModel(completeErrorColumns(), regional, this);
    const std::pair<QTableView*, ResultModel*> grids[] = {
        {ui->gdDarwinCore, dsoDarwinCore},
        {ui->gdPartialError, dsoPartialErrorViewSecond},
        {ui->gdCompleteError, dsoCompleteError}};
    for (const auto& [grid, model] : grids) {
        grid->setModel(model);
        // Only a grid with fewer than 10 columns stretches its last column to the grid's edge.
        // Wider layouts keep their fitted widths and scroll.
        grid->horizontalHeader()->setStretchLastSection(model->columnCount() < 10);
    }

    // A status bar, which a dialog's form does not hold, under the tabs.
    StatusBar1 = new QStatusBar(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1Panel0 = new QLabel(StatusBar1);
    StatusBar1Panel0->setObjectName(QStringLiteral("StatusBar1Panel0"));
    StatusBar1Panel0->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    StatusBar1->addWidget(StatusBar1Panel0, 1);
    ui->layout->addWidget(StatusBar1);

    connect(ui->gdPartialError, &QTableView::doubleClicked, this, [this](const QModelIndex& at) {
        // Partial rows are the first findings, so a partial row's index is its finding's index.
        // The click is ignored while no findings were handed over (-1).
        if (partialFindings_ >= 0 && at.isValid()) main_.goToFinding(at.row());
    });
    connect(ui->gdCompleteError, &QTableView::doubleClicked, this, [this](const QModelIndex& at) {
        // Complete-error findings follow the partial ones. With 3 partial findings, complete row 0
        // is finding 3.
        if (partialFindings_ >= 0 && at.isValid()) main_.goToFinding(partialFindings_ + at.row());
    });
    connect(ui->btnCommit, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { btnCommitClick(); }); });
    connect(ui->btnRollback, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { btnRollbackClick(); }); });
    connect(ui->chkbKeepLogin, &QCheckBox::toggled, this,
            [this] { runHandler(*main_.environment().prompt, [this] { chkbKeepLoginClick(); }); });
    connect(ui->Button1, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { Button1Click(); }); });
    connect(ui->Button2, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { Button2Click(); }); });
    connect(ui->Button3, &QPushButton::clicked, this,
            [this] { runHandler(*main_.environment().prompt, [this] { Button3Click(); }); });
    // Runs after setModel, because the correction controls connect to the partial grid's selection
    // model, which setModel replaces.
    buildCorrectionControls();
}

TfrmDarwinCoreImport::~TfrmDarwinCoreImport() {
    std::unique_ptr<Session>& session = main_.workspace().session;
    if (session) {
        // Errors from disconnect are caught so that none leaves the destructor.
        try {
            session->disconnect();
        } catch (const std::exception&) {
            // The session is going away; what it held uncommitted is lost either way.
        }
    }
    // The workspace's session is dropped even when disconnect failed.
    session.reset();
}

Session& TfrmDarwinCoreImport::session() {
    Session* running = main_.workspace().session.get();
    // Each caller that needs the session gets an Error instead of a null dereference when no logon
    // succeeded.
    if (!running) throw Error(QStringLiteral("Not logged on"));
    return *running;
}

bool TfrmDarwinCoreImport::Connected() const {
    const Session* running = main_.workspace().session.get();
    return running && running->connected();
}

void TfrmDarwinCoreImport::FormShow(const QString& i_str_schema_name,
                                    int i_str_schema_name_main_id) {
    schemaName_ = i_str_schema_name;
    // The four SQL texts depend only on the schema and are run later by the check and the views.
    dstDarwinCore = darwinCoreSelect(schemaName_);
    dstMetaData = metadataSelect(schemaName_);
    dstCompleteError = completeErrorSelect(schemaName_);
    dstPartialErrorViewSecond = partialErrorSelect(schemaName_);

    // The kept logon.
    Workspace& workspace = main_.workspace();
    if (workspace.keptLogon.exists()) {
        const KeptLogon& kept = workspace.keptLogon;
        // reuseKeptLogon skips the question and takes the kept logon as if Yes were answered.
        const PromptButton answer =
            reuseKeptLogon
                ? PromptButton::Yes
                : showCustom(*main_.environment().prompt,
                             QStringLiteral("Would you like to use ") + kept.LogonUsername +
                                 QLatin1Char('@') + kept.LogonDatabase + QStringLiteral(" login?"),
                             {PromptButton::Yes, PromptButton::No});
        if (answer == PromptButton::Yes) {
            // The fields are set before the box is checked. If the box was unchecked, checking it
            // emits toggled, and that runs KeepLogin, which copies these fields.
            OracleSession1.LogonUsername = kept.LogonUsername;
            OracleSession1.LogonPassword = kept.LogonPassword;
            OracleSession1.LogonDatabase = kept.LogonDatabase;
            ui->chkbKeepLogin->setChecked(true);
        }
    }
    // Makes the kept logon match the box. With the box unchecked, the kept logon is cleared.
    KeepLogin();

    LogonFields fields{OracleSession1.LogonUsername, OracleSession1.LogonPassword,
                       OracleSession1.LogonDatabase};
    LogonHistory history;
    const auto factory = [this](const QString& database) {
        return createSession(database, sessionOptions(main_.environment(), flowChecks));
    };
    // fields is read and written by the logon. The factory builds a session for the database the
    // user picks, with this window's flow checks.
    workspace.session = logOnSession(
        fields, main_.windowOptions().logonDialog, factory, &history,
        [this](const QString& text) { main_.environment().prompt->show(notice(text)); });
    // The logon may have changed what the user typed, so the window's logon takes the values that
    // were finally used.
    OracleSession1.LogonUsername = fields.user;
    OracleSession1.LogonPassword = fields.password;
    OracleSession1.LogonDatabase = fields.database;
    // A cancelled or failed logon ends FormShow here, without the checks and without showing the
    // window.
    if (!Connected()) return;
    // The database is remembered only after a successful logon, so the logon dialog offers it next
    // time.
    KnownDatabases().remember(OracleSession1.LogonDatabase);

    StatusBar1Panel0->setText(OracleSession1.LogonUsername + QLatin1Char('@') +
                              OracleSession1.LogonDatabase + QStringLiteral("       "));
    // The panel's text is padded with spaces on the right. The tooltip shows it without them.
    StatusBar1Panel0->setToolTip(StatusBar1Panel0->text().trimmed());
    main_.setPleaseWaitVisible(true);

    collectionId_ = i_str_schema_name_main_id;
    workspace.checkedCollection = collectionId_;
    // The views open even when the flow failed, so the user still sees what the check produced.
    runChecks();
    openViewsAndShow();
}

bool TfrmDarwinCoreImport::runChecks() {
    ImportHooks hooks;
    hooks.checkInput = [this] { CheckInputFile(); };
    hooks.rowsStaged = [this](int sent, int total) { showStagingProgress(sent, total); };
    hooks.executionFlowFailed = [this] {
        ui->btnCommit->setEnabled(false);
        ui->btnRollback->setEnabled(false);
    };
    struct RestoreWaitText {
        MainView& main;
        ~RestoreWaitText() { main.resetPleaseWaitText(); }
    } restore{main_};
    // The wait text is reset by the destructor of restore, whether runImport returns or throws.
    if (runImport(session(), schemaName_, collectionId_, main_.workspace().table, hooks))
        return true;
    // Only failure shows a message here. The hook above has already disabled commit and rollback.
    main_.environment().prompt->show(notice(executionFlowFailedMessage()));
    return false;
}

void TfrmDarwinCoreImport::showStagingProgress(int sent, int total) {
    // Calls are throttled to one per interval. The last call (sent == total) always gets through,
    // and so does the first, while the timer is not yet valid. With a 200 ms interval, a call 50
    // ms after the last shown one is skipped.
    if (sent < total && sinceProgress_.isValid() &&
        sinceProgress_.elapsed() < main_.windowOptions().stagingProgressIntervalMs)
        return;
    sinceProgress_.start();
    main_.setPleaseWaitProgress(sent, total);
}

void TfrmDarwinCoreImport::CheckInputFile() {
    try {
        const Environment& e = main_.environment();
        const Dataset metadata = session().select(dstMetaData);
        WrittenFileShell shell(*e.shell, *e.prompt);
        decideInputCheck(
            checkInputFile(metadataRows(metadata, e.regional), main_.workspace().table, e),
            *e.prompt, shell);
    } catch (const InputCheckStop&) {
        // A stop hides the wait panel before the exception ends the run.
        main_.setPleaseWaitVisible(false);
        throw;
    }
}

void TfrmDarwinCoreImport::openViewsAndShow() {
    openViews();
    // As large as the main window and over it: the grids are wide.
    if (const QWidget* over = parentWidget() ? parentWidget()->window() : nullptr)
        setGeometry(over->geometry());
    // Blocks in a modal loop until the user closes the window.
    exec();
}

void TfrmDarwinCoreImport::openViews() {
    try {
        ResultSets sets;
        struct Bind {
            TfrmDarwinCoreImport* w;
            ResultSets& s;
            ~Bind() {
                // The findings go onto the input grid; the error grids' rows are the findings in
                // the same order (partial rows first), which is how a double-click finds its cell.
                try {
                    // Runs in the destructor, so the sets that opened are shown even when
                    // openResultViews throws part-way.
                    w->partialFindings_ = int(s.partial.rows.size());
                    w->main_.showFindings(findingsOf(s));
                } catch (const std::exception&) {
                    // Without the findings on the grid the result views still show them all.
                    w->partialFindings_ = -1;
                }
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
        // ValidatedData and CompleteError pick their own tabs. Any other result opens the
        // partial-error tab.
        ui->PageControl1->setCurrentWidget(
            tab == ResultTab::ValidatedData   ? ui->TabSheetValidatedData
            : tab == ResultTab::CompleteError ? ui->TabSheetCompleteError
                                              : ui->TabSheetPartialError);
        main_.setPleaseWaitVisible(false);
    } catch (const std::bad_alloc&) {
        // Running out of memory hides the wait panel, records the end step, and shows a notice
        // instead of the views. Other exceptions leave this method, after Bind has shown what
        // opened, and skip the column fitting below.
        main_.setPleaseWaitVisible(false);
        recordProgress(session(), step::kEnd);
        showMessage(*main_.environment().prompt, resultViewsTooLargeMessage());
    }
    fitResultColumns();
    updateApplyButtons();
}

void TfrmDarwinCoreImport::fitResultColumns() {
    for (QTableView* grid : {ui->gdDarwinCore, ui->gdPartialError, ui->gdCompleteError}) {
        QHeaderView* header = grid->horizontalHeader();
        header->setSectionResizeMode(QHeaderView::Interactive);
        // Fitted to the captions and the first rows' texts (the header samples a bounded number
        // of rows), but no column wider than a third of the window: the tool tips show the rest.
        grid->resizeColumnsToContents();
        // With a window 900 wide, the cap is 300. At 600 wide, a third would be 200, so the 240
        // floor applies.
        const int widest = std::max(kResultColumnMin, width() / 3);
        for (int c = 0; c < header->count(); ++c)
            if (grid->columnWidth(c) > widest) grid->setColumnWidth(c, widest);
    }
}

void TfrmDarwinCoreImport::KeepLogin() {
    KeptLogon& kept = main_.workspace().keptLogon;
    if (ui->chkbKeepLogin->isChecked()) {
        kept.LogonUsername = OracleSession1.LogonUsername;
        kept.LogonPassword = OracleSession1.LogonPassword;
        kept.LogonDatabase = OracleSession1.LogonDatabase;
    } else {
        // Unchecked clears the username, password and database together.
        kept = KeptLogon{};
    }
    // The main window is told after every change, including a clear.
    main_.keptLogonChanged();
}

void TfrmDarwinCoreImport::chkbKeepLoginClick() {
    KeepLogin();
}

QString committedMessage(std::optional<qint64> stored, const QLocale& locale) {
    const QString done = QStringLiteral("The import is committed.");
    if (!stored) return done;
    // The count is formatted for the locale, and 1 takes the singular. A count of 1 gives "The
    // import is committed. 1 specimen was stored.", and no count gives only the first sentence.
    return done + QLatin1Char(' ') + locale.toString(*stored) +
           (*stored == 1 ? QStringLiteral(" specimen was stored.")
                         : QStringLiteral(" specimens were stored."));
}

void TfrmDarwinCoreImport::btnCommitClick() {
    // What the commit stores is what the validated view holds just before it.
    std::optional<qint64> stored;
    try {
        const Dataset count = session().select(QStringLiteral("select count(*) from ") +
                                               schemaName_ + QStringLiteral(".V_ECHO_DARWINCORE"));
        // An empty result leaves stored unset, so the message gives no number.
        if (!count.rows.empty() && !count.rows.front().empty())
            stored = count.rows.front()[0].toLongLong();
    } catch (const std::exception&) {
        // The count only informs; the commit goes on without it.
    }
    // The buttons are disabled only once commit has succeeded. If execute or commit throws, both
    // stay enabled for another attempt.
    session().execute(commitAllStatement(schemaName_));
    session().commit();
    ui->btnCommit->setEnabled(false);
    ui->btnRollback->setEnabled(false);
    showMessage(*main_.environment().prompt,
                committedMessage(stored, main_.environment().regional.locale()));
}

void TfrmDarwinCoreImport::btnRollbackClick() {
    // The buttons are disabled only after the rollback succeeds.
    session().rollback();
    ui->btnRollback->setEnabled(false);
    ui->btnCommit->setEnabled(false);
}

void TfrmDarwinCoreImport::ExportToExcel(const QString& FileName, QTableView* GridName) {
    try {
        const Environment& e = main_.environment();
        // The file name is built from the given base name, the current time and the regional
        // settings.
        const QString name = exportFileName(FileName, e.clock->now(), e.regional);
        // The constructor sets a ResultModel on all three grids, which makes this cast hold for
        // the buttons below.
        auto* model = static_cast<ResultModel*>(GridName->model());
        exportToXls(name, FileName, model->layout(), model->dataset());
        // The file is written: a spreadsheet program that cannot be started is no export error;
        // the user is told where the file is.
        WrittenFileShell shell(*e.shell, *e.prompt);
        // The name is quoted so that a path with spaces reaches the program as one argument.
        shell.open(QString::fromUtf16(kSpreadsheetProgram),
                   QLatin1Char('"') + name + QLatin1Char('"'));
    } catch (const Error& e) {
        // An Error shows its own text. Any other standard exception shows what() decoded from the
        // local 8-bit encoding.
        showMessage(
            *main_.environment().prompt,
            QStringLiteral("These is error in export so please try again. Error = ") + e.text());
    } catch (const std::exception& e) {
        showMessage(*main_.environment().prompt,
                    QStringLiteral("These is error in export so please try again. Error = ") +
                        QString::fromLocal8Bit(e.what()));
    }
}

void TfrmDarwinCoreImport::keyPressEvent(QKeyEvent* event) {
    if (event->matches(QKeySequence::Cancel)) {
        // Accepting the event keeps it from QDialog's handler, which would reject the dialog.
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

void TfrmDarwinCoreImport::Button1Click() {
    // The string given here is the base of the export's file name.
    ExportToExcel(QStringLiteral("DarwinCore"), ui->gdDarwinCore);
}
void TfrmDarwinCoreImport::Button2Click() {
    ExportToExcel(QStringLiteral("PartialError"), ui->gdPartialError);
}
void TfrmDarwinCoreImport::Button3Click() {
    ExportToExcel(QStringLiteral("CompleteError"), ui->gdCompleteError);
}

}  // namespace korvi
