/*
 * Runs the command-line commands without a display. run() parses the arguments and builds an
 * Environment whose prompt answers questions from the options and whose shell opens nothing, then
 * hands over to one command function. The check and import commands share one path: loadInput
 * fills an InputTable from a workbook sheet or a delimited file, logOn opens a session, and
 * checkInput tests the table against the import schema's metadata. CommandLinePrompt's answers
 * must be set before the question comes: createAccount in logOn, acceptUnprocessed at the start of
 * each command. Notices go to standard error through say(), results (the log, scripts, counts) to
 * standard output through print(), and an Error or std::exception becomes one line and status 2.
 */
#include "cli/Cli.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cstdio>
#include <iostream>
#include <string>

#ifdef _WIN32
#include <windows.h>
#else
#include <termios.h>
#include <unistd.h>
#endif

#include "cli/CommandLine.h"
#include "core/Environment.h"
#include "core/ErrorLog.h"
#include "core/InputTable.h"
#include "core/Version.h"
#include "import/AnnotatedSheet.h"
#include "import/DarwinCoreArchive.h"
#include "import/EmbeddedSession.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "import/ResultExport.h"
#include "import/ResultLayout.h"
#include "input/DelimitedReader.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"
#include "sqltools/ScriptGenerator.h"

namespace korvi::cli {
namespace {

// One notice per call, always ended with a newline, on standard error so it never mixes into the
// results on standard output.
void say(const QString& text) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(text));
}

// Writes the UTF-8 bytes unchanged and adds no newline, so each caller ends its own text (the
// version line appends '\n' itself).
void print(const QString& text) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
}

// Nobody is there to click: questions get the answers the command line gave, notices go to
// standard error.
class CommandLinePrompt final : public Prompt {
public:
    // Set by logOn before the session is created; answers the CreateAccount question.
    bool createAccount = false;
    // Copied from --accept-unprocessed by runCheck and runImportCommand before any input check
    // runs.
    bool acceptUnprocessed = false;

    // A request without a Yes button is a notice: it is printed and answered Ok. A yes/no question
    // is printed together with its answer ("-> Yes" or "-> No"), so the transcript shows what was
    // decided on the user's behalf.
    PromptButton show(const PromptRequest& request) override {
        say(request.text);
        const bool yesNo = request.buttons.contains(PromptButton::Yes);
        if (!yesNo) return PromptButton::Ok;
        bool yes = false;  // a question the command line has no answer for is declined
        switch (request.question) {
            case QuestionId::CreateAccount:
                yes = createAccount;
                break;
            case QuestionId::ImportNotProcessedColumns:
                yes = acceptUnprocessed;
                break;
            case QuestionId::None:
                break;
        }
        say(yes ? QStringLiteral("-> Yes") : QStringLiteral("-> No"));
        return yes ? PromptButton::Yes : PromptButton::No;
    }
};

// Without a display no other program is started: the command line prints the log instead.
class NoShell final : public Shell {
public:
    // Reports failure for every file and program, so a caller that would open the log has nothing
    // opened; the commands print the log themselves.
    bool open(const QString&, const QString&) override { return false; }
};

// The sheet reader's view of the main window, without one: widths are measured in characters.
class HeadlessSheetView final : public SheetView {
public:
    // The table is held by reference and must outlive the view; loadInput keeps the view only for
    // the one ReadExcelSheet call.
    HeadlessSheetView(InputTable& table, bool hideEmpty) : table_(table), hideEmpty_(hideEmpty) {}
    InputTable& table() override { return table_; }
    void processEvents() override {}
    void enablePriorNext() override {}
    void setMaxSheetCount(const QString&) override {}
    // No sheet names are ever stored, since setSheetNames discards them, so the answer is always
    // true.
    bool sheetNamesEmpty() const override { return true; }
    void setSheetNames(const QStringList&) override {}
    void setSheetNameText(const QString&) override {}
    // The reader's row totals are the one view update that is passed on, as a notice on standard
    // error.
    void setRowTotals(const QString& text) override { say(text); }
    bool hideEmptyColumns() const override { return hideEmpty_; }
    // Every character counts 7 units, the same as maxCharWidth, so a 10-character text measures
    // 70.
    int textWidth(QStringView text) const override { return int(text.size()) * 7; }
    int maxCharWidth() const override { return 7; }
    void showTable() override {}

private:
    InputTable& table_;
    bool hideEmpty_;
};

// Loads the file as the desktop program does: a workbook's sheet with its row-number column, or
// a delimited text file.
void loadInput(const Options& options, InputTable& table, const Environment& environment) {
    // Checked before either reader runs, so a missing path or a folder fails with one message.
    if (!QFileInfo(options.file).isFile())
        throw Error(QStringLiteral("cannot read %1: no such file").arg(options.file));
    if (!isWorkbookFile(options.file)) {
        DecodedAs decoded;
        // A name encodingFromName returns nothing for falls back to automatic detection; the
        // parser has already refused unknown names.
        const TextEncoding encoding =
            encodingFromName(options.encoding).value_or(TextEncoding::Automatic);
        // The same box the desktop shows is printed through the prompt, then the Error ends the
        // command with status 2.
        if (ReadDelimitedFile(table, options.file, options.separator, encoding, &decoded) !=
            DelimitedResult::Loaded) {
            environment.prompt->show(fileNotOpenedBox());
            throw Error(QStringLiteral("cannot open %1").arg(options.file));
        }
        // Tells which encoding the text was decoded as, which matters when detection was
        // automatic.
        say(decodedNote(decoded));
    } else {
        // Sheet 1 unless --sheet is given. A number is used as the sheet number; any other text is
        // matched by exact name, the last match winning since the loop does not stop, and no match
        // leaves 0. Either way the range check follows: "--sheet 3" on a two-sheet workbook fails
        // with "has no sheet 3".
        int sheet = 1;
        if (!options.sheet.isEmpty()) {
            bool isNumber = false;
            sheet = options.sheet.toInt(&isNumber);
            // Opened here only to count and name the sheets; ReadExcelSheet is given openWorkbook
            // and opens the file itself.
            auto workbook = openWorkbook(options.file);
            if (!isNumber) {
                sheet = 0;
                for (int s = 1; s <= workbook->sheetCount(); ++s)
                    if (workbook->sheetName(s) == options.sheet) sheet = s;
            }
            if (sheet < 1 || sheet > workbook->sheetCount())
                throw Error(QStringLiteral("%1 has no sheet %2").arg(options.file, options.sheet));
        }
        // Empty columns are hidden unless --keep-empty-columns was given.
        HeadlessSheetView view(table, !options.keepEmptyColumns);
        const std::vector<CellError> errors =
            ReadExcelSheet(view, options.file, sheet, openWorkbook, environment.regional);
        // Cell errors are printed as notices and do not stop loading.
        for (const QString& text : cellErrorNotices(errors)) environment.prompt->show(notice(text));
    }
    // The first table row is not counted as data, hence rowCount() minus one.
    say(QStringLiteral("Read %1 data rows and %2 columns from %3")
            .arg(table.rowCount() - 1)
            .arg(table.colCount())
            .arg(options.file));
}

// KORVI_PASSWORD wins when it is not empty; otherwise one line is read from the terminal with echo
// off. Without a console or terminal on standard input it throws rather than read a password from
// a pipe.
QString readPassword() {
    const QString fromEnvironment = qEnvironmentVariable("KORVI_PASSWORD");
    if (!fromEnvironment.isEmpty()) return fromEnvironment;
    std::string line;
#ifdef _WIN32
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    const bool console = GetConsoleMode(in, &mode);
    if (!console)
        throw Error(QStringLiteral("no password: set KORVI_PASSWORD or run from a terminal"));
    std::fprintf(stderr, "Password: ");
    // Echo is off only for the one getline; the saved mode is put back straight after, so the
    // terminal echoes again.
    SetConsoleMode(in, mode & ~ENABLE_ECHO_INPUT);
    std::getline(std::cin, line);
    SetConsoleMode(in, mode);
#else
    if (!isatty(STDIN_FILENO))
        throw Error(QStringLiteral("no password: set KORVI_PASSWORD or run from a terminal"));
    std::fprintf(stderr, "Password: ");
    termios saved{};
    tcgetattr(STDIN_FILENO, &saved);
    termios quiet = saved;
    quiet.c_lflag &= ~tcflag_t(ECHO);
    tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    std::getline(std::cin, line);
    tcsetattr(STDIN_FILENO, TCSANOW, &saved);
#endif
    // Ends the "Password: " line, since the user's Enter was not echoed.
    std::fprintf(stderr, "\n");
    return QString::fromStdString(line);
}

std::unique_ptr<Session> logOn(const Options& options, CommandLinePrompt& prompt,
                               const Environment& environment) {
    // --user first, then USER, then USERNAME from the environment.
    const QString user = options.user.isEmpty()
                             ? qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"))
                             : options.user;
    if (user.isEmpty()) throw Error(QStringLiteral("no user: give --user"));
    // The path is empty for a database that names no embedded file, which never gets an account
    // created here.
    const QString path = embeddedDatabasePath(options.database);
    // Only a database that does not exist yet gets its first account from the command line.
    prompt.createAccount = !path.isEmpty() && !QFileInfo::exists(path);
    // The flag must be set before createSession and logOn, because logging on to a new database
    // asks CreateAccount and the prompt answers from it.
    if (prompt.createAccount)
        say(QStringLiteral("Creating the local database %1 with the account %2")
                .arg(QDir::toNativeSeparators(path), user));
    // Asked after the user is known and the new-database notice is printed, and before any session
    // exists.
    const QString password = readPassword();
    auto session = createSession(options.database, sessionOptions(environment));
    session->logOn(user, password, options.database);
    return session;
}

// Selects the import schema's metadata in this session, checks the table against it and lets
// decideInputCheck decide through the prompt and shell; a stop reaches the callers as
// InputCheckStop.
void checkInput(Session& session, const InputTable& table, const Environment& environment) {
    const Dataset metadata = session.select(metadataSelect(QString::fromUtf16(kImportSchemaName)));
    decideInputCheck(
        checkInputFile(metadataRows(metadata, environment.regional), table, environment),
        *environment.prompt, *environment.shell);
}

// The error log is read by its name relative to the current folder; a log that cannot be opened
// gives empty text.
QString logText() {
    QFile log(QString::fromUtf16(kErrorLogFileName));
    return log.open(QIODevice::ReadOnly) ? QString::fromUtf8(log.readAll()) : QString();
}

// The input is loaded before logOn, so a bad file or sheet fails before any password is asked.
// Only InputCheckStop makes status 1; other exceptions leave for run() and its status 2.
int runCheck(const Options& options, CommandLinePrompt& prompt, const Environment& environment) {
    prompt.acceptUnprocessed = options.acceptUnprocessed;
    InputTable table;
    loadInput(options, table, environment);
    auto session = logOn(options, prompt, environment);
    int status = 0;
    try {
        checkInput(*session, table, environment);
    } catch (const InputCheckStop&) {
        status = 1;
    }
    session->disconnect();
    // Printed because NoShell cannot open the log for the user.
    print(logText());
    say(status == 0 ? QStringLiteral("The input check passed: the import can go on.")
                    : QString::fromUtf16(kInputCheckStopMessage));
    return status;
}

int runImportCommand(const Options& options, CommandLinePrompt& prompt,
                     const Environment& environment) {
    prompt.acceptUnprocessed = options.acceptUnprocessed;
    InputTable table;
    loadInput(options, table, environment);
    auto session = logOn(options, prompt, environment);
    const QString schema = QString::fromUtf16(kImportSchemaName);
    // Header row excluded, the same count loadInput reports.
    const int total = table.rowCount() - 1;
    int lastReported = 0;
    ImportHooks hooks;
    hooks.checkInput = [&] { checkInput(*session, table, environment); };
    // Reports at most once per 10,000 rows plus the last batch: if sent reaches 10,000, then
    // 20,000, then 25,000 of 25,000, three lines are printed.
    hooks.rowsStaged = [&](int sent, int all) {
        if (sent - lastReported >= 10000 || sent == all) {
            say(QStringLiteral("Staged %1 of %2 rows").arg(sent).arg(all));
            lastReported = sent;
        }
    };
    bool flowSucceeded = false;
    try {
        // A refusal by the execution flow is not an exception: the notice is printed, the results
        // are still opened, exported and annotated, and the command ends with status 1 further
        // down.
        flowSucceeded = runImport(*session, schema, options.collectionId, table, hooks);
        if (!flowSucceeded) environment.prompt->show(notice(executionFlowFailedMessage()));
    } catch (const InputCheckStop&) {
        session->disconnect();
        print(logText());
        say(QString::fromUtf16(kInputCheckStopMessage));
        return 1;
    }
    ResultSets results;
    // Read in the same open transaction, before commit or rollback, so the views see the staged
    // rows.
    openResultViews(*session, schema, results);
    print(QStringLiteral(
              "Rows staged: %1\nValidated rows: %2\nField-level errors: %3\nRow-level errors: %4\n")
              .arg(total)
              .arg(results.darwinCore.rows.size())
              .arg(results.partial.rows.size())
              .arg(results.complete.rows.size()));
    // The folder is created with any missing parents; the three views share one timestamp from the
    // clock, so their file names differ only by stem.
    if (!options.exportDir.isEmpty()) {
        QDir dir(options.exportDir);
        if (!dir.exists() && !QDir().mkpath(options.exportDir))
            throw Error(QStringLiteral("cannot create the folder %1").arg(options.exportDir));
        const QDateTime now = environment.clock->now();
        // data refers into results, which lives past the loop.
        const struct {
            const char* stem;
            std::vector<ResultColumn> columns;
            const Dataset& data;
        } views[] = {{"DarwinCore", darwinCoreColumns(), results.darwinCore},
                     {"PartialError", partialErrorColumns(), results.partial},
                     {"CompleteError", completeErrorColumns(), results.complete}};
        for (const auto& view : views) {
            const QString file = dir.filePath(
                exportFileName(QString::fromLatin1(view.stem), now, environment.regional));
            exportToXls(file, view.columns, view.data);
            say(QStringLiteral("Exported %1").arg(file));
        }
    }
    if (!options.annotate.isEmpty()) {
        // The findings of all result sets are laid out against the loaded table before the copy is
        // written.
        const FindingsLayout layout(findingsOf(results), table);
        writeAnnotatedCopy(options.annotate, table, layout, options.separator);
        say(isDelimitedCopyName(options.annotate)
                ? QStringLiteral("Wrote the sheet to %1 (a delimited file holds no findings)")
                      .arg(QDir::toNativeSeparators(options.annotate))
                : QStringLiteral("Wrote the sheet with %1 findings to %2")
                      .arg(layout.findings().size())
                      .arg(QDir::toNativeSeparators(options.annotate)));
    }
    // A refused flow never reaches the commit, whatever --commit says, and returns 1 after the
    // exports.
    if (!flowSucceeded) {
        session->disconnect();
        say(QStringLiteral("The execution flow refused the import; it was rolled back."));
        return 1;
    }
    // Without --commit the staged import is rolled back, so an import is a trial run by default;
    // --rollback only changes the message.
    if (options.commit) {
        session->execute(commitAllStatement(schema));
        session->commit();
        say(QStringLiteral("Committed."));
    } else {
        session->rollback();
        say(options.rollback ? QStringLiteral("Rolled back.")
                             : QStringLiteral("Rolled back (give --commit to keep the import)."));
    }
    session->disconnect();
    return 0;
}

// Needs no database: the table is turned into a script on standard output, with the current date
// and time stamped in.
int runSql(const Options& options, const Environment& environment) {
    InputTable table;
    loadInput(options, table, environment);
    const QDateTime now = environment.clock->now();
    // The same texts the main window's date and time panels hold.
    const QString date = QStringLiteral("Date :- ") + environment.regional.shortDate(now.date());
    const QString time = QStringLiteral("Time :- ") + environment.regional.longTime(now.time());
    // Defaults apply when --procedure or --schema were not given; packageScript takes no schema at
    // all.
    const QString procedure =
        options.procedure.isEmpty() ? QStringLiteral("PKG_IMPORT.INS_VALUES") : options.procedure;
    const QString schema =
        options.schema.isEmpty() ? QString::fromUtf16(kImportSchemaName) : options.schema;
    print(options.package ? packageScript(table, procedure, date, time)
                          : callScript(table, schema, procedure, date, time));
    return 0;
}

// The path checks come before logOn, so a missing database is refused before a password is asked
// and before logOn would offer to create it with a new account.
int runExportDwca(const Options& options, CommandLinePrompt& prompt,
                  const Environment& environment) {
    // The stored specimens live in the embedded database only.
    const QString path = embeddedDatabasePath(options.database);
    if (path.isEmpty())
        throw Error(QStringLiteral(
            "export-dwca reads the embedded database: give --database local or local:PATH"));
    if (!QFileInfo::exists(path))
        throw Error(QStringLiteral("no database at %1").arg(QDir::toNativeSeparators(path)));
    auto session = logOn(options, prompt, environment);
    const ArchiveSummary summary = writeDarwinCoreArchive(*session, options.collectionId,
                                                          options.file, environment.clock->now());
    session->disconnect();
    say(QStringLiteral("Wrote %1 specimens of %2 to %3")
            .arg(summary.specimens)
            .arg(summary.collectionName, QDir::toNativeSeparators(options.file)));
    return 0;
}

}  // namespace

// Parse errors give status 2 with one line. The environment keeps the given regional settings, or
// a copy with a decimal point when --decimal-point is given. Status starts at 2, so Command::Gui,
// which only empty arguments produce, also returns 2.
int run(const QStringList& arguments, const Clock& clock, const Regional& regional) {
    const auto parsed = parseCommandLine(arguments);
    if (const QString* error = std::get_if<QString>(&parsed)) {
        say(QStringLiteral("KorviImport: ") + *error);
        return 2;
    }
    const Options& options = std::get<Options>(parsed);
    CommandLinePrompt prompt;
    NoShell shell;
    const Environment environment{
        &prompt, &shell, &clock,
        options.decimalPoint ? regional.withDecimalMark(DecimalMark::Point) : regional};
    int status = 2;
    try {
        switch (options.command) {
            case Command::Version:
                print(GetVersionInfo(programFilePath()) + QLatin1Char('\n'));
                status = 0;
                break;
            case Command::Help:
                print(usage());
                status = 0;
                break;
            case Command::Check:
                status = runCheck(options, prompt, environment);
                break;
            case Command::Import:
                status = runImportCommand(options, prompt, environment);
                break;
            case Command::Sql:
                status = runSql(options, environment);
                break;
            case Command::ExportDwca:
                status = runExportDwca(options, prompt, environment);
                break;
            case Command::Gui:
                break;
        }
    } catch (const Error& e) {
        // Line breaks in the error become spaces, keeping every failure to one line of standard
        // error.
        say(QStringLiteral("KorviImport: ") +
            QString(e.text()).replace(QLatin1Char('\n'), QLatin1Char(' ')));
        status = 2;
    } catch (const std::exception& e) {
        say(QStringLiteral("KorviImport: ") + QString::fromLocal8Bit(e.what()));
        status = 2;
    }
    // Standard output is flushed before the status goes back to main().
    std::fflush(stdout);
    return status;
}

}  // namespace korvi::cli
