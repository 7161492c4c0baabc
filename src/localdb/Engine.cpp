/*
 * Runs a small set of server-style statements against a local SQLite file and reports failures as
 * ORA-/PLS- error texts. Engine::execute parses one statement into the reused ParsedStatement,
 * then sends it on by kind. A block's calls are resolved against a fixed procedure table and run
 * inside a savepoint whenever any of them writes the main file. A DELETE may clear only the
 * staging table, and a SELECT is checked by an authorizer. Error-table writes go through a journal
 * of "autonomous" statements, which are replayed after a rollback so that they stay. A second
 * connection writes the ".progress" file, which the main connection attaches read-only.
 */
#include "localdb/Engine.h"

#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <deque>
#include <string>

#include "core/Trim.h"
#include "localdb/Accounts.h"
#include "localdb/BlockParser.h"
#include "localdb/Checkpointer.h"
#include "localdb/Flow.h"
#include "localdb/FlowRun.h"
#include "localdb/Schema.h"

namespace korvi::localdb {

namespace {

// The procedures a block may call; runCall dispatches on this value.
enum class Proc { DelProgress, InsProgress, InsValues, ExecutionSteps, CommitAll };

// One parameter a call may name; a required one left without a value makes resolve throw
// PLS-00306.
struct Param {
    QString name;  // upper case, "I_..."
    bool required = false;
};

// One callable procedure: its package and name as sameName matches them, and its parameters in
// positional order.
struct ProcedureSpec {
    Proc proc;
    const char16_t* package;
    const char16_t* name;
    std::vector<Param> params;
    // When any call of a block has this set, runBlock opens a write transaction and a savepoint
    // around the whole block.
    bool writesMain;
};

// Statements whose effect survives a rollback, as a server's autonomous transactions do.
enum AutonomousSql {
    kDeleteErrorLog,
    kDeleteErrorMain,
    kInsertErrorLog,
    kInsertErrorMain,
    kAutoCount
};
// Indexed by AutonomousSql, so the order here must match the enum's order.
const char* const kAutonomousSql[kAutoCount] = {
    "DELETE FROM error_log",
    "DELETE FROM error_main",
    "INSERT INTO error_log(COLLECTION_ID, ROW_SEQ, CATALOGNUMBER, FIELD_NAME, INPUT_VALUE, "
    "ERROR_MESSAGE, SUGGESTED_VALUE) VALUES(?, ?, ?, ?, ?, ?, ?)",
    "INSERT INTO error_main(COLLECTION_ID, ROW_SEQ, SERIAL_NUMBER, ERROR_MESSAGE) "
    "VALUES(?, ?, ?, ?)",
};

// One journal entry: the statement and its binds, kept so that replay can run it again after a
// rollback has undone it.
struct AutonomousOp {
    AutonomousSql sql;
    std::vector<QVariant> binds;
};

// Int and LongLong both bind as 64-bit integers, and a date binds as ISO text (yyyy-MM-dd). Every
// other type binds as its toString text, so a bool becomes "true".
void bindVariant(Statement& s, int i, const QVariant& v) {
    if (v.isNull()) {
        s.bindNull(i);
        return;
    }
    switch (v.typeId()) {
        case QMetaType::LongLong:
        case QMetaType::Int:
            s.bind(i, v.toLongLong());
            break;
        case QMetaType::Double:
            s.bind(i, v.toDouble());
            break;
        case QMetaType::QDate:
            s.bind(i, v.toDate().toString(Qt::ISODate));
            break;
        default:
            s.bind(i, v.toString());
            break;
    }
}

QString nativePath(const QString& path) {
    return QDir::toNativeSeparators(path);
}

// Appends the text in UTF-8 (unpaired surrogates become U+FFFD).
void appendUtf8(std::string& out, QStringView text) {
    const char16_t* p = text.utf16();
    const qsizetype n = text.size();
    const size_t start = out.size();
    // Three bytes is the most one unit yields. A surrogate pair is two units and yields four
    // bytes, which is less than the six reserved for it.
    out.resize(start + size_t(n) * 3);  // the most one UTF-16 unit can take
    char* o = out.data() + start;
    for (qsizetype i = 0; i < n; ++i) {
        // ASCII is copied byte for byte. For example 'A' (0x41) gives the single byte 0x41.
        char32_t c = p[i];
        if (c < 0x80) {
            *o++ = char(c);
            continue;
        }
        // A high surrogate followed by a low one is joined into one code point. For example D83D
        // DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && p[i + 1] >= 0xDC00 && p[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (p[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;
        }
        // Each branch writes the lead byte and any middle bytes, and the last continuation byte is
        // written after the branches. For example U+00E9 gives C3 A9.
        if (c < 0x800) {
            *o++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *o++ = char(0xE0 | (c >> 12));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            // Two UTF-16 units make these four bytes: within the room made above.
            *o++ = char(0xF0 | (c >> 18));
            *o++ = char(0x80 | ((c >> 12) & 0x3F));
            *o++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *o++ = char(0x80 | (c & 0x3F));
    }
    // Shrinks the string to the bytes actually written, dropping the unused part of the reserve.
    out.resize(size_t(o - out.data()));
}

// %1 is the native path, %2 the reason SQLite or the schema step gave.
const char* const kOpenFailed = "ORA-01157: cannot use the local database file %1: %2";

// The database holds the accounts' password hashes and the collections' records: a new file is
// made readable and writable by its owner only. SQLite gives the -wal and -shm files it makes
// beside a database the database file's permissions. An existing file keeps its own.
void createPrivateFile(const QString& path) {
    // A URI names its file in SQLite's own way; it is opened as it stands.
    if (path.startsWith(QLatin1String("file:"))) return;
    // NewOnly fails on an existing file, so an existing file is left as it is. A failure here is
    // ignored, and sqlite3_open_v2 then reports the problem.
    QFile file(path);
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        file.close();
}

// A failed sqlite3_open_v2 of `path`: the handle may not know the file's name yet.
[[noreturn]] void throwOpenFailed(sqlite3* db, int rc, const QString& path) {
    // When fileErrorText yields a text, its "(unknown)" placeholder is replaced with the path,
    // because the handle may not know the name yet.
    QString fileError = fileErrorText(db, rc);
    if (!fileError.isEmpty())
        throw FileError(fileError.replace(QStringLiteral("(unknown)"), nativePath(path)), rc);
    throw EngineError(QString::fromLatin1(kOpenFailed)
                          .arg(nativePath(path), QString::fromUtf8(sqlite3_errstr(rc))));
}

}  // namespace

// Holds the engine's connections, prepared statements, resolution caches and journal. Engine
// forwards to it through d.
struct Engine::Impl {
    QString path;
    EngineOptions options;
    // The options' seams, with the real ones where none was given.
    const Clock* clockSeam = &systemClock();
    // The regional settings handed to flow checks through each FlowContext; setRegional replaces
    // them.
    Regional regional = Regional::system();
    // Never null after construction: both the constructor and setFlowChecks fall back to
    // defaultFlowChecks().
    std::shared_ptr<const FlowCheckRegistry> checks;
    const Clock& clock() const { return *clockSeam; }
    // The main file, in WAL mode, with its main schema named kSchemaName.
    Connection db;
    // Autocommits each progress step; the main connection sees the same file only read-only, as an
    // attached schema.
    Connection progressDb;
    std::unique_ptr<Checkpointer> checkpointer;  // ends before the connections
    QString user;

    // Built once by buildProcedures. resolvedProc and lastResolved hold pointers into it.
    std::vector<ProcedureSpec> procs;
    // Reused by every execute call, and overwritten by parseStatement.
    ParsedStatement parsed;
    // One entry per call of the current block, filled by resolve.
    std::vector<const ProcedureSpec*> resolvedProc;
    // This vector only grows, so entries past parsed.callCount may hold older blocks' maps.
    std::vector<std::vector<int>> resolvedParams;  // per call: parameter index of each argument
    // The last call resolved: a call whose name and argument names are the same texts resolves
    // the same way (the staging load sends thousands of such calls).
    struct LastResolved {
        // The call's name parts, copied into owned strings so the cache outlives the statement
        // text.
        QString parts[3];
        // How many of parts are in use, from 1 to 3.
        int partCount = 0;
        // Only the argument names are compared, never the values, so every staging row with the
        // same named columns hits the cache.
        std::vector<QString> argumentNames;
        // Null until the first successful resolution, so an empty cache never matches.
        const ProcedureSpec* spec = nullptr;
        // The parameter index for each argument, in argument order.
        std::vector<int> map;

        // Matches only when the part count, the argument count and every part and name text are
        // equal, compared exactly as written.
        bool sameAs(const Call& call) const {
            if (!spec || call.partCount != partCount ||
                call.arguments.size() != argumentNames.size())
                return false;
            for (int k = 0; k < partCount; ++k)
                if (call.parts[k] != parts[k]) return false;
            for (size_t k = 0; k < argumentNames.size(); ++k)
                if (call.arguments[k].name != argumentNames[k]) return false;
            return true;
        }
        // Called by resolve only after every check has passed, so the cache holds only valid
        // resolutions.
        void keep(const Call& call, const ProcedureSpec* resolved, const std::vector<int>& m) {
            partCount = call.partCount;
            for (int k = 0; k < partCount; ++k) parts[k] = call.parts[k].toString();
            argumentNames.resize(call.arguments.size());
            for (size_t k = 0; k < argumentNames.size(); ++k)
                argumentNames[k] = call.arguments[k].name.toString();
            spec = resolved;
            map = m;
        }
    } lastResolved;

    // Prepared in openFiles with one ?N per staging column plus SCHEMA_NAME_ID last.
    Statement insValues;
    // A deque, because push_back keeps references to earlier elements valid while the row's views
    // point into them.
    std::deque<QString> scratch;  // unquoted texts of one row
    struct Pending {
        int parameter;
        size_t offset;
        size_t length;
    };
    // Cleared at the start of each row and bound with SQLITE_STATIC. It must not change between
    // binding and the insert's step.
    std::string utf8;              // the row's texts in UTF-8, bound to insValues in place
    // Offsets rather than pointers, because utf8 may reallocate while later texts are appended.
    std::vector<Pending> pending;  // where each bound text lies in utf8
    Statement insProgress;
    // These three are prepared on the first executionSteps, and are null until then.
    Statement validatedInsert;
    Statement validatedInsertMarked;
    Statement validatedInsertHandingOn;
    // Set only while validatedInsertHandingOn runs; executionSteps resets it on success and on
    // failure.
    StagedRowCollector* flowRows = nullptr;  // receives korvi_flow_row's rows while set
    Statement delProgress;
    // One prepared statement per AutonomousSql, in the same order as kAutonomousSql.
    Statement autoStmts[kAutoCount];
    // The autonomous operations since the last commit or rollback. Both of those clear it.
    std::vector<AutonomousOp> journal;
    // Runs parallel to stagingColumns(). It holds the declared length for VARCHAR2, and 0 means no
    // check.
    std::vector<int> varcharLimit;  // per staging column, 0 for NUMBER/DATE
    // Loaded once in openFiles, and used by collectionArgument to reject ids with no collection
    // row.
    QSet<qint64> collectionIds;
    // Set by commitAll. It makes the next commit run a checkpoint, and rollback clears it.
    bool specimensMoved = false;
    // The SQL mapping functions hold a pointer to this. executionSteps copies each run's context
    // into it.
    FlowContext mappingContext{
        nullptr, 0, Regional::system(),
        QDate()};  // of the running flow  // the open transaction stores specimens

    void open();
    void openFiles();
    void buildProcedures();
    void resolve(QStringView sql);
    void runCall(QStringView sql, size_t i);
    void runBlock(QStringView sql);
    void runDelete(QStringView sql);
    bool blockWritesMain() const;
    void ensureTransaction();
    void autonomous(AutonomousSql sql, std::vector<QVariant> binds, bool record = true);
    void replay(size_t from);
    void executionSteps(qint64 collectionId);
    void commitAll();
    qint64 collectionArgument(const Literal& v, QStringView sql, const Argument& a);
    QString schemaPrefix() const { return QString::fromLatin1(kSchemaName); }
    // Converts the millisecond timeout to seconds, so 5000 reads as 5 and 2500 as 2.5.
    QString busyText() const {
        return QStringLiteral(
                   "ORA-00054: resource busy: another session is writing to the local "
                   "database %1 and did not finish within %2 seconds. Try again when "
                   "it has committed or rolled back.")
            .arg(nativePath(path))
            .arg(options.busyTimeoutMs / 1000.0);
    }
};

// Why the database cannot be written where it lies, or an empty text when it can: on a
// read-only disk SQLite only reports that a file beside the database could not be opened.
QString notWritable(const QString& path) {
    // The file is checked before its folder. A missing file in a writable folder yields an empty
    // text, meaning the folder is writable.
    const QFileInfo file(path);
    const QFileInfo folder(file.absolutePath());
    if (file.exists() && !file.isWritable())
        return QStringLiteral("the file does not allow writing");
    if (!folder.isWritable())
        return QStringLiteral("its folder %1 does not allow writing")
            .arg(nativePath(folder.absoluteFilePath()));
    return {};
}

// A busy error passes through unchanged. Corrupt, not-a-database and full-disk failures are
// rethrown as they are, checked on the primary code in the low byte of the extended code.
void Engine::Impl::open() {
    try {
        openFiles();
    } catch (const BusyError&) {
        throw;
    } catch (const EngineError& e) {
        // A damaged file or a full disk is said as such; anything else may be a read-only one.
        const auto* fileError = dynamic_cast<const FileError*>(&e);
        const int primary = fileError ? fileError->code() & 0xff : 0;
        if (primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FULL) throw;
        // The main file is checked first, then the progress file, and the first one found
        // unwritable gives the error. When neither is unwritable, the first error is rethrown.
        for (const QString& file : {path, path + QStringLiteral(".progress")}) {
            const QString why = notWritable(file);
            if (!why.isEmpty()) throw FileError(readOnlyFileText(nativePath(file), why));
        }
        throw;
    }
}

void Engine::Impl::openFiles() {
    // SQLite counts its memory under one process-wide lock unless told not to before it starts;
    // nothing here reads the counts.
    static const bool configured = [] {
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        return true;
    }();
    (void)configured;
    const QFileInfo info(path);
    // Makes the folder, so that a first run in a new data folder can create the file.
    QDir().mkpath(info.absolutePath());
    createPrivateFile(path);
    sqlite3* raw = nullptr;
    // SQLITE_OPEN_URI lets a "file:" path through, which createPrivateFile leaves untouched. It
    // also lets the later ATTACH take a URI.
    int rc = sqlite3_open_v2(
        QFile::encodeName(path).constData(), &raw,
        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_URI,
        nullptr);
    // Wrapped before rc is checked, so a handle returned by a failed open is still owned and can
    // report its error.
    db = Connection(raw);
    if (rc != SQLITE_OK) throwOpenFailed(raw, rc, path);
    // Names the main schema kSchemaName. Qualified names and the checkpoint in commit use that
    // name.
    sqlite3_db_config(raw, SQLITE_DBCONFIG_MAINDBNAME, kSchemaName);
    sqlite3_busy_timeout(raw, options.busyTimeoutMs);
    // Extended codes are why other code masks results with 0xff before comparing them with primary
    // codes.
    sqlite3_extended_result_codes(raw, 1);
    try {
        // A new file gets pages of 16 KB: a staged or validated row takes about 600 bytes, and
        // larger pages make fewer pages, log frames and tree splits per import, which measured
        // faster. An existing file keeps its pages.
        exec(raw, "PRAGMA page_size = 16384");
        // The result row, which is the mode that took effect, is not read.
        Statement mode(raw, "PRAGMA journal_mode = WAL");
        mode.step();
        mode.reset();
        // Commits reach the write-ahead log without a sync of their own; they survive a crash of
        // the program, and commits that store specimens are synced at once (see commit()).
        exec(raw, "PRAGMA synchronous = NORMAL");
        createSchema(raw);
        // Checkpoints run beside the writer; without a second connection SQLite's own
        // checkpoint on commit stays.
        try {
            checkpointer = std::make_unique<Checkpointer>(path);
            checkpointer->watch(raw);
        } catch (const EngineError&) {
            checkpointer.reset();
        }
    } catch (const BusyError&) {
        throw BusyError(busyText());
    } catch (const FileError&) {
        throw;  // names the file already
    } catch (const EngineError& e) {
        throw EngineError(QString::fromLatin1(kOpenFailed).arg(nativePath(path), e.text()));
    }

    // The progress file: its own connection, so that each step is committed at once.
    const QString progressPath = path + QStringLiteral(".progress");
    createPrivateFile(progressPath);
    raw = nullptr;
    rc = sqlite3_open_v2(QFile::encodeName(progressPath).constData(), &raw,
                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
    progressDb = Connection(raw);
    if (rc != SQLITE_OK) throwOpenFailed(raw, rc, progressPath);
    sqlite3_busy_timeout(raw, options.busyTimeoutMs);
    {
        Statement mode(raw, "PRAGMA journal_mode = WAL");
        mode.step();
    }
    // A step is committed at once and seen at once by other sessions; a sync per step (a dozen
    // per import) would only guard the record of the last steps against a power cut.
    exec(raw, "PRAGMA synchronous = NORMAL");
    createProgressSchema(raw);
    {
        // The mode=ro URI parameter works because the main connection was opened with
        // SQLITE_OPEN_URI.
        Statement attach(
            db.get(),
            QStringLiteral("ATTACH DATABASE ? AS %1").arg(QLatin1String(kProgressSchemaName)));
        // Read only: a write transaction of this connection must not lock the progress file,
        // which the progress connection writes at any time.
        attach
            .bind(1, QUrl::fromLocalFile(QFileInfo(progressPath).absoluteFilePath())
                             .toString(QUrl::FullyEncoded) +
                         QStringLiteral("?mode=ro"))
            .run();
    }

    // With three staging columns this builds ?1..?3 for them and ?4 for SCHEMA_NAME_ID. That ?4 is
    // the p + 1 that runCall binds when p equals the column count.
    QStringList cols;
    QStringList marks;
    int n = 1;
    for (const auto& c : stagingColumns()) {
        cols << QStringLiteral("\"%1\"").arg(stagingTableColumn(c));
        marks << QStringLiteral("?%1").arg(n++);
        // One entry per staging column, pushed in the same loop so that the indexes match.
        varcharLimit.push_back(QLatin1String(c.dataType) == QLatin1String("VARCHAR2") ? c.length
                                                                                      : 0);
    }
    cols << QStringLiteral("SCHEMA_NAME_ID");
    marks << QStringLiteral("?%1").arg(n);
    insValues = Statement(db.get(), QStringLiteral("INSERT INTO temp_import_values(%1) VALUES(%2)")
                                        .arg(cols.join(u','), marks.join(u',')));
    insProgress = Statement(progressDb.get(),
                            "INSERT INTO import_progress(STEP_NAME, STEP_TIME, USER_NAME) "
                            "VALUES(?, ?, ?)");
    delProgress = Statement(progressDb.get(), "DELETE FROM import_progress");
    addSuggestedValues(db.get());
    for (int i = 0; i < kAutoCount; ++i) autoStmts[i] = Statement(db.get(), kAutonomousSql[i]);
    registerMappingFunctions(db.get(), &mappingContext);
    StagedRowCollector::registerFunction(db.get(), &flowRows);
    // The known collection ids, read once at open.
    Statement ids(db.get(), "SELECT COLLECTION_ID FROM collection");
    while (ids.step()) collectionIds.insert(ids.int64(0));
    // Runs last, once the statements it serves are prepared.
    buildProcedures();
}

void Engine::Impl::buildProcedures() {
    // One optional I_<column> per staging column, followed by the required I_SCHEMA_NAME_ID at
    // index stagingColumns().size(), which is the index runCall tests for.
    std::vector<Param> insParams;
    for (const auto& c : stagingColumns())
        insParams.push_back({QStringLiteral("I_") + stagingTableColumn(c), false});
    insParams.push_back({QStringLiteral("I_SCHEMA_NAME_ID"), true});
    // Every package and name pair here is distinct, so a lookup finds at most one spec.
    procs = {
        {Proc::DelProgress, u"PKG_SCRIPT_SUPPORT", u"DEL_IMPORT_PROGRESS", {}, false},
        {Proc::InsProgress,
         u"PKG_SCRIPT_SUPPORT",
         u"INS_IMPORT_PROGRESS",
         {{QStringLiteral("I_STEP_NAME"), true}},
         false},
        {Proc::InsValues, u"PKG_IMPORT", u"INS_VALUES", insParams, true},
        {Proc::CommitAll, u"PKG_IMPORT", u"COMMIT_ALL", {}, true},
        {Proc::ExecutionSteps,
         u"PKG_EXECUTION_FLOW",
         u"EXECUTION_STEPS",
         {{QStringLiteral("I_SCHEMA_NAME_ID"), true}},
         true},
    };
}

// Fills resolvedProc and resolvedParams for every parsed call, or throws at the first call that is
// wrong.
void Engine::Impl::resolve(QStringView sql) {
    const size_t n = parsed.callCount;
    resolvedProc.assign(n, nullptr);
    if (resolvedParams.size() < n) resolvedParams.resize(n);
    for (size_t i = 0; i < n; ++i) {
        const Call& call = parsed.calls[i];
        // Builds the PLS-00201 text from the call's parts in upper case, for example
        // PKG_IMPORT.NOPE.
        auto undeclared = [&] {
            QStringList names;
            for (int k = 0; k < call.partCount; ++k) names << call.parts[k].toString().toUpper();
            return EngineError(QStringLiteral("ORA-06550: %1:\nPLS-00201: identifier '%2' must be "
                                              "declared")
                                   .arg(positionText(sql, call.position), names.join(u'.')));
        };
        // A call identical in name and argument names to the last one resolved skips the lookup
        // and every argument check.
        if (lastResolved.sameAs(call)) {
            resolvedProc[i] = lastResolved.spec;
            resolvedParams[i] = lastResolved.map;
            continue;
        }
        // A one-part name is never a procedure, and a three-part name must start with the import
        // schema.
        if (call.partCount < 2) throw undeclared();
        if (call.partCount == 3 && !sameName(call.parts[0], u"KORVI_DARWIN_CORE_IMPORT")) {
            throw undeclared();
        }
        const QStringView pkg = call.parts[call.partCount - 2];
        const QStringView name = call.parts[call.partCount - 1];
        const ProcedureSpec* spec = nullptr;
        // The loop has no break; with distinct pairs at most one spec matches.
        for (const auto& p : procs) {
            if (sameName(pkg, p.package) && sameName(name, p.name)) spec = &p;
        }
        if (!spec) throw undeclared();
        resolvedProc[i] = spec;

        auto wrongArgs = [&](qsizetype pos, const QString& why) {
            const QString procName = QString::fromUtf16(spec->name);
            return EngineError(QStringLiteral("ORA-06550: %1:\nPLS-00306: wrong number or types of "
                                              "arguments in call to '%2' (%3)")
                                   .arg(positionText(sql, pos), procName, why));
        };
        std::vector<int>& map = resolvedParams[i];
        map.assign(call.arguments.size(), -1);
        bool named = false;
        for (size_t k = 0; k < call.arguments.size(); ++k) {
            const Argument& a = call.arguments[k];
            int index = -1;
            // A positional argument k maps to parameter k, and it is rejected once a named one has
            // come before it.
            if (a.name.isEmpty()) {
                if (named) {
                    throw EngineError(QStringLiteral("ORA-06550: %1:\nPLS-00312: a positional "
                                                     "parameter association may not follow a "
                                                     "named association")
                                          .arg(positionText(sql, a.position)));
                }
                // For example, a sixth positional argument to a procedure of five parameters
                // reports that the procedure takes 5 arguments.
                if (k >= spec->params.size()) {
                    throw wrongArgs(
                        a.position,
                        QStringLiteral("it takes %1 arguments").arg(spec->params.size()));
                }
                index = int(k);
            } else {
                named = true;
                for (size_t p = 0; p < spec->params.size(); ++p) {
                    if (sameName(a.name, spec->params[p].name)) {
                        index = int(p);
                        break;
                    }
                }
                if (index < 0) {
                    throw wrongArgs(a.position, QStringLiteral("there is no parameter named %1")
                                                    .arg(a.name.toString().toUpper()));
                }
            }
            // The same parameter reached twice, whether named twice or positionally and then by
            // name, gives PLS-00703.
            for (size_t j = 0; j < k; ++j) {
                if (map[j] == index) {
                    throw EngineError(
                        QStringLiteral("ORA-06550: %1:\nPLS-00703: multiple "
                                       "instances of named argument %2 in list")
                            .arg(positionText(sql, a.position), spec->params[size_t(index)].name));
                }
            }
            map[k] = index;
        }
        // For example, INS_IMPORT_PROGRESS called with no arguments fails here with "parameter
        // I_STEP_NAME has no value".
        for (size_t p = 0; p < spec->params.size(); ++p) {
            if (!spec->params[p].required) continue;
            if (std::find(map.begin(), map.end(), int(p)) == map.end()) {
                throw wrongArgs(
                    call.position,
                    QStringLiteral("parameter %1 has no value").arg(spec->params[p].name));
            }
        }
        lastResolved.keep(call, spec, map);
    }
}

// The raw literal is trimmed and parsed as an integer, so ' 12 ' gives 12. NULL or non-integer
// text gives ORA-06502, and an id not in collectionIds gives ORA-02291.
qint64 Engine::Impl::collectionArgument(const Literal& v, QStringView sql, const Argument& a) {
    bool ok = false;
    const qint64 id = trimmedView(v.raw).toLongLong(&ok);
    if (v.kind == Literal::Kind::Null || !ok) {
        throw EngineError(QStringLiteral("ORA-06502: PL/SQL: numeric or value error: character to "
                                         "number conversion error (the collection id at %1)")
                              .arg(positionText(sql, a.position)));
    }
    if (!collectionIds.contains(id)) {
        throw EngineError(QStringLiteral("ORA-02291: integrity constraint (%1.COLLECTION_FK) "
                                         "violated - parent key not found: there is no collection "
                                         "%2")
                              .arg(schemaPrefix())
                              .arg(id));
    }
    return id;
}

// Runs one resolved call. map[k] is the parameter index of argument k.
void Engine::Impl::runCall(QStringView sql, size_t i) {
    const Call& call = parsed.calls[i];
    const ProcedureSpec& spec = *resolvedProc[i];
    const std::vector<int>& map = resolvedParams[i];
    switch (spec.proc) {
        case Proc::DelProgress:
            delProgress.run();
            return;
        case Proc::InsProgress: {
            // I_STEP_NAME is the only parameter and it is required, so the single argument is
            // always it, whether named or positional.
            const QString step = call.arguments[0].value.value();
            if (step.isNull())
                insProgress.bindNull(1);
            else
                insProgress.bind(1, step);
            // The step time comes from the clock seam, with milliseconds.
            insProgress.bind(2, clock().now().toString(Qt::ISODateWithMs));
            insProgress.bind(3, user);
            insProgress.run();
            return;
        }
        case Proc::InsValues: {
            const size_t columns = stagingColumns().size();
            // Clears the previous row's owned texts and UTF-8 buffer before this row is bound.
            scratch.clear();
            utf8.clear();
            pending.clear();
            for (size_t k = 0; k < call.arguments.size(); ++k) {
                const Argument& a = call.arguments[k];
                const int p = map[k];
                // The index one past the staging columns is I_SCHEMA_NAME_ID, which binds as an
                // integer collection id.
                if (size_t(p) == columns) {
                    insValues.bind(p + 1, collectionArgument(a.value, sql, a));
                    continue;
                }
                if (a.value.kind == Literal::Kind::Null) continue;
                // Staged values are kept trimmed; nothing left is NULL.
                QStringView text = trimmedView(a.value.raw);
                // A value that trims to nothing is not bound, just like a NULL literal.
                if (text.isEmpty()) continue;
                // A doubled quote in the raw text needs value() to unescape it. The result is
                // owned by scratch, so the view stays valid.
                if (a.value.hasDoubledQuote) {
                    // Kept until the row is inserted: the engine reads bound texts in place.
                    scratch.push_back(trimmed(a.value.value()));
                    text = scratch.back();
                }
                // The limit counts UTF-16 units. With a limit of 10, an 11-character text gives
                // "actual: 11, maximum: 10", with the column named without its I_ prefix.
                const int limit = varcharLimit[size_t(p)];
                if (limit > 0 && text.size() > limit) {
                    throw EngineError(QStringLiteral("ORA-12899: value too large for column "
                                                     "\"%1\".\"TEMP_IMPORT_VALUES\".\"%2\" "
                                                     "(actual: %3, maximum: %4)")
                                          .arg(schemaPrefix(), spec.params[size_t(p)].name.mid(2))
                                          .arg(text.size())
                                          .arg(limit));
                }
                // The file stores UTF-8: converted here into one buffer per row, bound in place.
                const size_t offset = utf8.size();
                appendUtf8(utf8, text);
                pending.push_back({p + 1, offset, utf8.size() - offset});
            }
            // Binding happens only after every text is appended, so the pointers into utf8 no
            // longer move.
            for (const Pending& b : pending) {
                check(db.get(),
                      sqlite3_bind_text(insValues.get(), b.parameter, utf8.data() + b.offset,
                                        int(b.length), SQLITE_STATIC));
            }
            // Reset right after the step so the statement can take the next row.
            insValues.step();
            insValues.reset();
            return;
        }
        case Proc::ExecutionSteps:
            executionSteps(collectionArgument(call.arguments[0].value, sql, call.arguments[0]));
            return;
        case Proc::CommitAll:
            commitAll();
            return;
    }
}

// True when any call of the current block has writesMain set.
bool Engine::Impl::blockWritesMain() const {
    for (const ProcedureSpec* p : resolvedProc) {
        if (p->writesMain) return true;
    }
    return false;
}

// Does nothing inside an open transaction. BEGIN IMMEDIATE takes the write lock at once, so a busy
// file fails here rather than partway through a block.
void Engine::Impl::ensureTransaction() {
    if (!sqlite3_get_autocommit(db.get())) return;
    try {
        exec(db.get(), "BEGIN IMMEDIATE");
    } catch (const BusyError&) {
        throw BusyError(busyText());
    }
}

// Runs the statement now, inside the open transaction, and journals it so that a rollback can run
// it again.
void Engine::Impl::autonomous(AutonomousSql sql, std::vector<QVariant> binds, bool record) {
    Statement& s = autoStmts[sql];
    for (size_t i = 0; i < binds.size(); ++i) bindVariant(s, int(i) + 1, binds[i]);
    s.run();
    if (record) journal.push_back({sql, std::move(binds)});
}

// Runs the journal entries from index from onward again, with their original binds.
void Engine::Impl::replay(size_t from) {
    for (size_t i = from; i < journal.size(); ++i) {
        Statement& s = autoStmts[journal[i].sql];
        for (size_t k = 0; k < journal[i].binds.size(); ++k) {
            bindVariant(s, int(k) + 1, journal[i].binds[k]);
        }
        s.run();
    }
}

// A block that only touches progress runs with no transaction on the main file, and each call
// commits on the progress connection.
void Engine::Impl::runBlock(QStringView sql) {
    resolve(sql);
    if (!blockWritesMain()) {
        for (size_t i = 0; i < parsed.callCount; ++i) {
            try {
                runCall(sql, i);
            } catch (const BusyError&) {
                throw BusyError(busyText());
            }
        }
        return;
    }
    ensureTransaction();
    // The journal length before this block. When the block fails, only the block's own autonomous
    // operations are replayed, because the savepoint rollback undid exactly those.
    const size_t mark = journal.size();
    exec(db.get(), "SAVEPOINT korvi_statement");
    size_t i = 0;
    try {
        for (; i < parsed.callCount; ++i) runCall(sql, i);
        exec(db.get(), "RELEASE korvi_statement");
    } catch (const EngineError& e) {
        // Puts the insert back into a finished state before the savepoint is rolled back.
        insValues.reset();
        // Uses sqlite3_exec directly, so a failure of the cleanup cannot replace the original
        // error.
        sqlite3_exec(db.get(), "ROLLBACK TO korvi_statement", nullptr, nullptr, nullptr);
        sqlite3_exec(db.get(), "RELEASE korvi_statement", nullptr, nullptr, nullptr);
        replay(mark);
        if (dynamic_cast<const BusyError*>(&e)) throw BusyError(busyText());
        // Points at the failing call. When i has passed the last call, the failure came from
        // RELEASE and is reported at position 0.
        const qsizetype pos = i < parsed.callCount ? parsed.calls[i].position : 0;
        const QString text =
            QStringLiteral("%1\nORA-06512: at %2").arg(e.text(), positionText(sql, pos));
        // A file error keeps its SQLite code, so open and callers can still tell its kind.
        if (const auto* f = dynamic_cast<const FileError*>(&e)) throw FileError(text, f->code());
        throw EngineError(text);
    }
}

// Only TEMP_IMPORT_VALUES may be cleared, bare or qualified with the import schema. DELETE FROM
// specimen gives ORA-01031. other.temp_import_values fails the schema test and gives ORA-00942.
void Engine::Impl::runDelete(QStringView sql) {
    const int n = parsed.deletePartCount;
    const QStringView table = parsed.deleteParts[n - 1];
    const bool schemaOk = n == 1 || sameName(parsed.deleteParts[0], u"KORVI_DARWIN_CORE_IMPORT");
    if (!schemaOk || !sameName(table, u"TEMP_IMPORT_VALUES")) {
        static const char16_t* const known[] = {u"METADATA",   u"ACCOUNTS",       u"COLLECTION",
                                                u"SPECIMEN",   u"VALIDATED_ROWS", u"ERROR_LOG",
                                                u"ERROR_MAIN", u"SCHEMA_INFO"};
        bool isKnown = false;
        for (const char16_t* k : known) isKnown = isKnown || sameName(table, k);
        if (schemaOk && isKnown) {
            throw EngineError(
                QStringLiteral("ORA-01031: insufficient privileges: the import may "
                               "delete only from TEMP_IMPORT_VALUES"));
        }
        throw EngineError(QStringLiteral("ORA-00942: table or view does not exist (%1 at %2)")
                              .arg(table.toString().toUpper(), positionText(sql, 0)));
    }
    ensureTransaction();
    exec(db.get(), "DELETE FROM temp_import_values");
}

// Validates the staged rows of one collection into validated_rows, and records each finding in
// error_log and error_main.
void Engine::Impl::executionSteps(qint64 collectionId) {
    FlowContext context{db.get(), int(collectionId), regional, clock().now().date()};

    // The error tables are cleared through the journal, so the clearing survives the rollback of a
    // failed block.
    autonomous(kDeleteErrorLog, {});
    autonomous(kDeleteErrorMain, {});
    exec(db.get(), "DELETE FROM validated_rows");
    exec(db.get(), "DELETE FROM temp.flow_marks");
    // Files made before the view's order had an index get it here.
    exec(db.get(), kValidatedRowsOrderIndex);

    FlowCheckRun run(context, *checks);

    const auto& columns = stagingColumns();
    // Prepared on the first run, once the schema these statements read is in place.
    if (validatedInsert.get() == nullptr) {
        validatedInsert = Statement(db.get(), validatedRowsInsertSql(false));
        validatedInsertHandingOn = Statement(db.get(), validatedRowsInsertSql(false, true));
        validatedInsertMarked = Statement(db.get(), validatedRowsInsertSql(true));
    }
    // Copied so the SQL mapping functions, which hold a pointer to mappingContext, see this
    // collection and this day's date.
    mappingContext = context;
    StagedRowCollector collector(run);
    // With checks on other threads, every row is validated at once and handed to the checks
    // as the insert reads it; the rows the checks mark are taken out or done again below.
    // Otherwise the rows are read first and checked here, in load order, before the insert.
    const bool insertedAll = run.parallel();
    // The parallel path inserts every staged row while the collector forwards each one to the
    // checks. flowRows is cleared on any exception so the collector, a local, is never left
    // reachable.
    if (insertedAll) {
        flowRows = &collector;
        try {
            validatedInsertHandingOn.bind(1, collectionId).run();
        } catch (...) {
            flowRows = nullptr;
            throw;
        }
        flowRows = nullptr;
    } else {
        // The sequential path reads the collection's rows in ROW_SEQ order and checks them before
        // anything is inserted.
        QStringList names;
        for (const auto& c : columns) names << QStringLiteral("\"%1\"").arg(stagingTableColumn(c));
        Statement rows(db.get(), QStringLiteral("SELECT ROW_SEQ, %1 FROM temp_import_values WHERE "
                                                "SCHEMA_NAME_ID = ? ORDER BY ROW_SEQ")
                                     .arg(names.join(u',')));
        rows.bind(1, collectionId);
        collector.addAll(rows.get());
    }
    // Both finish calls come before the findings are read, so every row's results are in.
    collector.finish();
    run.finish();

    Statement mark(db.get(),
                   "INSERT INTO temp.flow_marks(ROW_SEQ, MASK, ROW_ERROR) VALUES(?, ?, ?)");
    qint64 rowsWithErrors = 0;
    bool anyMarks = false;
    // Recorded in load order, whatever order the insert's scan took (rows found are few).
    std::vector<const FlowCheckRun::Found*> foundRows;
    // The findings are collected by pointer and stable-sorted by ROW_SEQ, so the error rows are
    // written in load order.
    run.forEachFound([&](const FlowCheckRun::Found& f) { foundRows.push_back(&f); });
    std::stable_sort(foundRows.begin(), foundRows.end(),
                     [](const auto* a, const auto* b) { return a->rowSeq < b->rowSeq; });
    for (const FlowCheckRun::Found* f : foundRows) {
        const FlowCheckRun::Found& found = *f;
        const qint64 seq = found.rowSeq;
        const qint64 excelRow = found.excelRow;
        qint64 mask = 0;
        for (const auto& e : found.findings.fieldErrors()) {
            // Sets one bit per failing column; errors in columns 0 and 3 give a mask of 9.
            mask |= qint64(1) << e.column;
            autonomous(
                kInsertErrorLog,
                {QVariant(collectionId), QVariant(seq), QVariant(excelRow),
                 QVariant(QString::fromLatin1(columns[size_t(e.column)].name)),
                 e.inputValue.isEmpty() ? QVariant() : QVariant(e.inputValue), QVariant(e.message),
                 e.suggestion.isEmpty() ? QVariant() : QVariant(e.suggestion)});
        }
        const bool rowError = !found.findings.rowErrors().isEmpty();
        if (rowError) {
            ++rowsWithErrors;
            for (const QString& message : found.findings.rowErrors()) {
                autonomous(kInsertErrorMain, {QVariant(collectionId), QVariant(seq),
                                              QVariant(excelRow), QVariant(message)});
            }
        }
        // One mark per row with findings. ROW_ERROR is 1 only when the row has a row-level error.
        mark.bind(1, seq).bind(2, mask).bind(3, qint64(rowError ? 1 : 0)).run();
        anyMarks = true;
    }
    // The findings are already journalled, so they stay in the error tables after runBlock rolls
    // the savepoint back on this throw.
    if (rowsWithErrors > 0) {
        throw EngineError(QStringLiteral("ORA-20001: %1 of the staged rows have errors that stop "
                                         "the import; see V_ECHO_ERROR_MAIN.")
                              .arg(rowsWithErrors));
    }
    // The sequential path inserts every row now. The parallel path has already inserted them all,
    // so it removes the marked rows before they are inserted again below.
    if (!insertedAll) {
        validatedInsert.bind(1, collectionId).run();
    } else if (anyMarks) {
        Statement drop(db.get(),
                       "DELETE FROM validated_rows WHERE COLLECTION_ID = ? AND ROW_SEQ IN "
                       "(SELECT ROW_SEQ FROM temp.flow_marks)");
        drop.bind(1, collectionId).run();
    }
    // The marked rows are inserted through their own statement, which reads temp.flow_marks.
    if (anyMarks) validatedInsertMarked.bind(1, collectionId).run();
}

// Moves the validated rows into specimen, keeps each row's staged texts beside it, then empties
// validated_rows.
void Engine::Impl::commitAll() {
    QStringList cols;
    for (const QString& c : darwinCoreViewColumns()) {
        if (c != QLatin1String("SCHEMA_NAME_ID")) cols << c;
    }
    Statement move(db.get(), QStringLiteral("INSERT INTO specimen(COLLECTION_ID, %1, IMPORTED_AT, "
                                            "IMPORTED_BY) SELECT COLLECTION_ID, %1, ?, ? FROM "
                                            "validated_rows ORDER BY COLLECTION_ID, ROW_SEQ")
                                 .arg(cols.join(u',')));
    move.bind(1, clock().now().toString(Qt::ISODate)).bind(2, user);
    const int rc = sqlite3_step(move.get());
    // The masked code catches any extended constraint code, which is reported as a duplicate
    // catalogNumber for its collection.
    if ((rc & 0xff) == SQLITE_CONSTRAINT) {
        sqlite3_reset(move.get());
        throw EngineError(QStringLiteral("ORA-00001: unique constraint (%1.SPECIMEN_PK) violated: "
                                         "a catalogNumber of the import is already stored for its "
                                         "collection")
                              .arg(schemaPrefix()));
    }
    // Reset before check throws, so the statement is not left active.
    if (rc != SQLITE_DONE) {
        sqlite3_reset(move.get());
        check(db.get(), rc);
    }
    move.reset();
    // Beside the view columns, every staged column's text as it arrived. Files made before the
    // stored record existed get its table with their first commit.
    exec(db.get(), specimenRecordTableSql().toUtf8().constData());
    QStringList staged;
    for (const auto& c : stagingColumns())
        staged << QStringLiteral("\"%1\"").arg(stagingTableColumn(c));
    // The join text ", t." turns the staged column list "A", "B" into t."A", t."B".
    Statement keep(db.get(),
                   QStringLiteral("INSERT INTO %1(COLLECTION_ID, %2) SELECT v.COLLECTION_ID, t.%3 "
                                  "FROM validated_rows v JOIN temp_import_values t ON t.ROW_SEQ = "
                                  "v.ROW_SEQ ORDER BY v.COLLECTION_ID, v.ROW_SEQ")
                       .arg(QLatin1String(kSpecimenRecordTable), staged.join(u", "),
                            staged.join(QStringLiteral(", t."))));
    keep.run();
    exec(db.get(), "DELETE FROM validated_rows");
    // Makes the next commit force a checkpoint.
    specimensMoved = true;
}

// The seams are copied out before options is moved into d. open runs last, and its errors leave
// the constructor.
Engine::Engine(const QString& path, EngineOptions options) : d(std::make_unique<Impl>()) {
    d->path = path;
    if (options.clock) d->clockSeam = options.clock;
    if (options.regional) d->regional = *options.regional;
    d->checks = options.checks ? options.checks : defaultFlowChecks();
    d->options = std::move(options);
    d->open();
}

void Engine::setRegional(const Regional& regional) {
    d->regional = regional;
}

// A null registry restores the default checks.
void Engine::setFlowChecks(std::shared_ptr<const FlowCheckRegistry> checks) {
    d->checks = checks ? std::move(checks) : defaultFlowChecks();
}

// Rolls back any open work and ignores its failures, then removes the main connection's WAL hook
// before the members are destroyed.
Engine::~Engine() {
    try {
        rollback();
    } catch (...) {
    }
    if (d->db) sqlite3_wal_hook(d->db.get(), nullptr, nullptr);
}

const QString& Engine::path() const {
    return d->path;
}

// True when the accounts table has at least one row.
bool Engine::hasAnyAccount() {
    Statement q(d->db.get(), "SELECT count(*) FROM accounts");
    q.step();
    return q.int64(0) > 0;
}

bool Engine::hasAccount(const QString& user) {
    Statement q(d->db.get(), "SELECT count(*) FROM accounts WHERE USER_NAME = ?");
    q.bind(1, user).step();
    return q.int64(0) > 0;
}

// Hashes with a fresh salt. Outside a transaction the insert commits or rolls back on its own;
// inside the caller's transaction it is left for the caller to end.
void Engine::createAccount(const QString& user, const QString& password) {
    if (trimmed(user).isEmpty()) throw EngineError(QStringLiteral("A user name is needed."));
    if (password.isEmpty()) {
        throw EngineError(QStringLiteral("A password is needed to create an account."));
    }
    const QByteArray salt = randomSalt();
    const QByteArray hash = hashPassword(password, salt, kPasswordIterations);
    const bool own = !inTransaction();
    if (own) d->ensureTransaction();
    try {
        // The columns, in order: user, salt, hash, iteration count, creation time.
        Statement ins(d->db.get(), "INSERT INTO accounts VALUES(?, ?, ?, ?, ?)");
        ins.bind(1, user).bind(2, salt).bind(3, hash).bind(4, qint64(kPasswordIterations));
        ins.bind(5, d->clock().now().toString(Qt::ISODate));
        ins.run();
        if (own) exec(d->db.get(), "COMMIT");
    } catch (...) {
        if (own) sqlite3_exec(d->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

// An unknown user gives false. The stored salt and iteration count are used again, so the hashes
// compare like for like.
bool Engine::verifyPassword(const QString& user, const QString& password) {
    Statement q(d->db.get(), "SELECT SALT, HASH, ITERATIONS FROM accounts WHERE USER_NAME = ?");
    q.bind(1, user);
    if (!q.step()) return false;
    const QByteArray salt = q.blob(0);
    const QByteArray stored = q.blob(1);
    const int iterations = int(q.int64(2));
    q.reset();
    return sameHash(hashPassword(password, salt, iterations), stored);
}

void Engine::setUser(const QString& user) {
    d->user = user;
}

// parseStatement fills the reused d->parsed, and the statement is sent on by its kind.
void Engine::execute(QStringView sql) {
    parseStatement(sql, d->parsed);
    switch (d->parsed.kind) {
        case ParsedStatement::Kind::Block:
            d->runBlock(sql);
            return;
        case ParsedStatement::Kind::Delete:
            d->runDelete(sql);
            return;
        case ParsedStatement::Kind::Select:
            select(sql);
            return;
    }
}

namespace {

int selectAuthorizer(void*, int action, const char* a, const char*, const char*, const char*) {
    switch (action) {
        case SQLITE_SELECT:
        case SQLITE_FUNCTION:
        case SQLITE_RECURSIVE:
            return SQLITE_OK;
        case SQLITE_READ:
            return a && (sqlite3_stricmp(a, "accounts") == 0) ? SQLITE_DENY : SQLITE_OK;
        default:
            return SQLITE_DENY;
    }
}

// Maps SQLite's message by its wording to an ORA code, keeping the message in parentheses. Any
// message not matched becomes ORA-00900.
QString selectError(sqlite3* db) {
    const QString message = QString::fromUtf8(sqlite3_errmsg(db));
    if (message.startsWith(QLatin1String("no such table"))) {
        return QStringLiteral("ORA-00942: table or view does not exist (%1)").arg(message);
    }
    if (message.startsWith(QLatin1String("no such column"))) {
        return QStringLiteral("ORA-00904: invalid identifier (%1)").arg(message);
    }
    if (message.startsWith(QLatin1String("not authorized")) ||
        message.endsWith(QLatin1String("is prohibited"))) {
        return QStringLiteral("ORA-01031: insufficient privileges (%1)").arg(message);
    }
    return QStringLiteral("ORA-00900: invalid SQL statement (%1)").arg(message);
}

}  // namespace

// Prepares the text as UTF-16, rejects trailing statements and writes, and copies every row into a
// ResultSet.
ResultSet Engine::select(QStringView sql) {
    sqlite3* db = d->db.get();
    sqlite3_stmt* raw = nullptr;
    const void* tail = nullptr;
    // Installed only around prepare, which is where SQLite consults the authorizer, so no other
    // statement is checked by it.
    sqlite3_set_authorizer(db, selectAuthorizer, nullptr);
    const int rc = sqlite3_prepare16_v3(db, sql.utf16(), int(sql.size() * 2), 0, &raw, &tail);
    sqlite3_set_authorizer(db, nullptr, nullptr);
    if (rc != SQLITE_OK || !raw) {
        if (raw) sqlite3_finalize(raw);
        // A text with nothing to prepare, such as blanks only, returns OK with no statement.
        if (rc == SQLITE_OK) throw EngineError(QStringLiteral("ORA-00900: invalid SQL statement"));
        const QString fileError = fileErrorText(db, rc);
        if (!fileError.isEmpty()) throw FileError(fileError, rc);
        throw EngineError(selectError(db));
    }
    std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> stmt(raw, sqlite3_finalize);
    // Counts UTF-16 units up to where the parse stopped. Text left after it, as in "SELECT 1;
    // SELECT 2", gives ORA-00933.
    const qsizetype used = (static_cast<const char16_t*>(tail) - sql.utf16());
    if (!trimmedView(sql.sliced(used)).isEmpty()) {
        throw EngineError(QStringLiteral("ORA-00933: SQL command not properly ended (%1)")
                              .arg(positionText(sql, used)));
    }
    if (!sqlite3_stmt_readonly(raw)) {
        throw EngineError(
            QStringLiteral("ORA-01031: insufficient privileges: only selects are "
                           "allowed here"));
    }
    ResultSet out;
    const int n = sqlite3_column_count(raw);
    std::vector<char> isDate(size_t(n), 0);  // bytes: read for every value
    for (int c = 0; c < n; ++c) {
        out.columns << QString::fromUtf16(
                           static_cast<const char16_t*>(sqlite3_column_name16(raw, c)))
                           .toUpper();
        const char* type = sqlite3_column_decltype(raw, c);
        // A column declared DATE has its text values turned into dates.
        isDate[size_t(c)] = type && sqlite3_stricmp(type, "DATE") == 0;
    }
    for (;;) {
        const int s = sqlite3_step(raw);
        if (s == SQLITE_DONE) break;
        if (s != SQLITE_ROW) {
            // A busy step is reported with the engine's busy text.
            if ((s & 0xff) == SQLITE_BUSY) throw BusyError(d->busyText());
            const QString fileError = fileErrorText(db, s);
            if (!fileError.isEmpty()) throw FileError(fileError, s);
            throw EngineError(selectError(db));
        }
        for (int c = 0; c < n; ++c) {
            sqlite3_value* value = sqlite3_column_value(raw, c);
            switch (sqlite3_value_type(value)) {
                case SQLITE_INTEGER:
                    out.rows.addInteger(sqlite3_value_int64(value));
                    break;
                case SQLITE_FLOAT:
                    out.rows.addDouble(sqlite3_value_double(value));
                    break;
                case SQLITE_TEXT: {
                    // The file holds UTF-8: one conversion, straight into the table.
                    const std::string_view text8 = valueUtf8(value);
                    const char* utf8 = text8.data();
                    const int bytes = int(text8.size());
                    if (isDate[size_t(c)]) {
                        const QString text = QString::fromUtf8(utf8, bytes);
                        // Only the first ten characters are read as an ISO date. Text that does
                        // not parse as one is returned as plain text.
                        const QDate date = QDate::fromString(text.left(10), Qt::ISODate);
                        if (date.isValid()) {
                            out.rows.addDate(date);
                        } else {
                            out.rows.addText(text);
                        }
                    } else {
                        out.rows.addUtf8(utf8, size_t(bytes));
                    }
                    break;
                }
                // Blob bytes are copied into a QByteArray.
                case SQLITE_BLOB:
                    out.rows.addVariant(
                        QVariant(QByteArray(static_cast<const char*>(sqlite3_value_blob(value)),
                                            sqlite3_value_bytes(value))));
                    break;
                default:
                    out.rows.addNull();
                    break;
            }
        }
        out.rows.endRow();
    }
    return out;
}

// With no transaction open only the journal is dropped. After a successful COMMIT the journalled
// operations are stored, so the journal is cleared.
void Engine::commit() {
    if (!inTransaction()) {
        d->journal.clear();
        return;
    }
    try {
        exec(d->db.get(), "COMMIT");
    } catch (const BusyError&) {
        throw BusyError(d->busyText());
    }
    d->journal.clear();
    if (d->specimensMoved) {
        // Stored specimens are made durable at once: a checkpoint syncs the log first.
        d->specimensMoved = false;
        // A passive checkpoint after a commit that moved specimens. It never waits for readers.
        sqlite3_wal_checkpoint_v2(d->db.get(), kSchemaName, SQLITE_CHECKPOINT_PASSIVE, nullptr,
                                  nullptr);
    }
}

// ROLLBACK undoes the autonomous statements too, so the whole journal is replayed and committed in
// a new transaction. When that fails, the journal is dropped and the error passes on.
void Engine::rollback() {
    d->specimensMoved = false;
    if (inTransaction()) exec(d->db.get(), "ROLLBACK");
    if (d->journal.empty()) return;
    // What a server writes in autonomous transactions stays.
    d->ensureTransaction();
    try {
        d->replay(0);
        exec(d->db.get(), "COMMIT");
    } catch (...) {
        sqlite3_exec(d->db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        d->journal.clear();
        throw;
    }
    d->journal.clear();
}

// SQLite's autocommit flag is off exactly while a transaction is open.
bool Engine::inTransaction() const {
    return !sqlite3_get_autocommit(d->db.get());
}

// Falls back to ~/.korvi when Qt gives no application data folder.
QString defaultDatabasePath() {
    QString dir = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    if (dir.isEmpty()) dir = QDir::homePath() + QStringLiteral("/.korvi");
    return QDir(dir).filePath(QStringLiteral("korvi_import.db"));
}

}  // namespace korvi::localdb
