// The embedded engine under failing files: every kind of file operation of a whole committed
// import is made to fail in turn, the way a failing or full disk would, and each time the import
// must end with a clear error, keep what was committed before, store all of its rows or none,
// and leave the database ready for the next import.
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <iostream>
#include <map>
#include <set>

#include "core/InputTable.h"
#include "import/EmbeddedSession.h"
#include "import/ImportRun.h"
#include "import/ImportSql.h"
#include "import/InputCheck.h"
#include "localdb/Flow.h"
#include "support/FaultVfs.h"
#include "support/TestEnvironment.h"
#include "support/TestSession.h"

using namespace korvi;
using test::FaultVfs;

namespace {

const QString kPassword = QStringLiteral("Ent0mology-s3cret");
const QString kSchema = QString::fromUtf16(kImportSchemaName);
constexpr int kCollection = 5;

// A sheet like the entomology sample: `count` rows that differ only in their catalogNumber.
void fillSheet(InputTable& table, const QString& prefix, int count) {
    const QStringList headers = QStringLiteral(
                                    "catalogNumber;institutionCode;collectionCode;basisOfRecord;"
                                    "scientificName;taxonRank;kingdom;order;family;genus;"
                                    "recordedBy;eventDate;country;countryCode;locality;"
                                    "decimalLatitude;decimalLongitude;geodeticDatum")
                                    .split(u';');
    const QStringList values = QStringLiteral(
                                   ";NHMO;ENT;PreservedSpecimen;Carabus nemoralis Müller, 1764;"
                                   "species;Animalia;Coleoptera;Carabidae;Carabus;Hansen, Kari;"
                                   "2015-05-01;Norway;NO;Bygdøy, Huk;59,89338;10,66982;EPSG:4326")
                                   .split(u';');
    table.setRowCount(count + 1);
    table.setColCount(int(headers.size()));
    for (int c = 0; c < headers.size(); ++c) table.setCell(c, 0, headers[c]);
    for (int r = 1; r <= count; ++r) {
        table.setCell(0, r, prefix + QString::number(r));
        for (int c = 1; c < values.size(); ++c) table.setCell(c, r, values[c]);
    }
}

struct Outcome {
    bool succeeded = false;
    QString error;  // when it did not
};

// The whole import as the program runs it: logon, progress, input check, staging with its
// commits, execution flow, result views, commit_all and the commit.
Outcome importSheet(const QString& database, const InputTable& table, const SessionOptions& options,
                    const Environment& e) {
    EmbeddedSession session(options);
    try {
        session.logOn(QStringLiteral("anna"), kPassword, database);
        ImportHooks hooks;
        hooks.checkInput = [&] {
            const std::vector<MetadataRow> metadata =
                metadataRows(session.select(metadataSelect(kSchema)), e.regional);
            decideInputCheck(checkInputFile(metadata, table, e), *e.prompt, *e.shell);
        };
        if (!runImport(session, kSchema, kCollection, table, hooks))
            return {false, QStringLiteral("the execution flow refused the rows")};
        ResultSets results;
        openResultViews(session, kSchema, results);
        session.execute(commitAllStatement(kSchema));
        session.commit();
        session.disconnect();
        return {true, {}};
    } catch (const Error& e) {
        return {false, e.text()};
    }
}

// Stored specimens of the collection whose catalogNumber starts with `prefix`, read by a plain
// connection of the test's own.
qint64 stored(const QString& file, const QString& prefix) {
    sqlite3* db = nullptr;
    qint64 n = -1;
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READONLY, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        const QByteArray sql =
            "SELECT count(*) FROM specimen WHERE CATALOGNUMBER LIKE '" + prefix.toUtf8() + "%'";
        if (sqlite3_prepare_v2(db, sql.constData(), -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            n = sqlite3_column_int64(s, 0);
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return n;
}

QString integrity(const QString& file) {
    sqlite3* db = nullptr;
    QString result = QStringLiteral("cannot open");
    if (sqlite3_open_v2(QFile::encodeName(file).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) ==
        SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            result = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)));
        sqlite3_finalize(s);
    }
    sqlite3_close(db);
    return result;
}

// What a clear message of a failing database file says: which file, and what is wrong, never
// the engine's internal error.
bool clearFileMessage(const QString& text, const QString& file) {
    const QString native = QDir::toNativeSeparators(file);
    return text.contains(native) && !text.contains(QLatin1String("ORA-00600")) &&
           (text.contains(QLatin1String("disk is full")) ||
            text.contains(QLatin1String("IO error")) || text.contains(QLatin1String("read-only")) ||
            text.contains(QLatin1String("cannot open")));
}

class EngineFaults : public ::testing::Test {
protected:
    void SetUp() override {
        env.prompt.fallback = PromptButton::Yes;  // the account is created on first logon
        ASSERT_TRUE(QDir().mkpath(base));
        InputTable earlier;
        fillSheet(earlier, QStringLiteral("A-"), 30);
        const Outcome first = importSheet(QStringLiteral("local:") + base + "/korvi.db", earlier,
                                          options, env.environment);
        QFile log(QStringLiteral("ImporterErrorLog.txt"));
        log.open(QIODevice::ReadOnly);
        ASSERT_TRUE(first.succeeded) << first.error.toStdString() << log.readAll().toStdString();
        ASSERT_EQ(stored(base + "/korvi.db", QStringLiteral("A-")), 30);
        fillSheet(big, QStringLiteral("B-"), 2000);
        fillSheet(next, QStringLiteral("C-"), 20);
    }

    // A fresh copy of the database with its earlier committed import.
    void restore() {
        for (const QString& name : QDir(work).entryList(QDir::Files))
            QFile::remove(work + "/" + name);
        QDir().mkpath(work);
        for (const char* name : {"korvi.db", "korvi.db.progress"})
            ASSERT_TRUE(QFile::copy(base + "/" + name, work + "/" + name));
    }

    // Runs the big import with the plan, then checks everything a user relies on. Returns the
    // import's outcome.
    Outcome runAndCheck(const FaultVfs::Plan& plan, const QString& label) {
        SCOPED_TRACE(label.toStdString());
        restore();
        vfs.arm(plan);
        const Outcome outcome = importSheet(database, big, options, env.environment);
        const long failed = vfs.failed();
        vfs.disarm();
        if (!outcome.succeeded) {
            EXPECT_GT(failed, 0) << "failed without a fault: " << outcome.error.toStdString();
            EXPECT_TRUE(clearFileMessage(outcome.error, file) ||
                        clearFileMessage(outcome.error, file + ".progress"))
                << outcome.error.toStdString();
        }
        EXPECT_EQ(integrity(file), QStringLiteral("ok"));
        EXPECT_EQ(integrity(file + ".progress"), QStringLiteral("ok"));
        EXPECT_EQ(stored(file, QStringLiteral("A-")), 30);  // the earlier import
        // All or nothing, and stored exactly when the import said so.
        EXPECT_EQ(stored(file, QStringLiteral("B-")), outcome.succeeded ? 2000 : 0)
            << outcome.error.toStdString();
        // The next import, without faults, works on the same file.
        const Outcome after = importSheet(database, next, options, env.environment);
        EXPECT_TRUE(after.succeeded) << after.error.toStdString();
        EXPECT_EQ(stored(file, QStringLiteral("C-")), 20);
        return outcome;
    }

    test::TestEnvironment env;
    // The flow runs the built-in checks only.
    const SessionOptions options = test::sessionOptions(env);
    FaultVfs vfs;  // after the environment: every engine opens through it
    QString base = env.path(QStringLiteral("base"));
    QString work = env.path(QStringLiteral("work"));
    QString file = work + QStringLiteral("/korvi.db");
    QString database = QStringLiteral("local:") + file;
    InputTable big;
    InputTable next;
};

}  // namespace

// Operation k of a clean run fails, for k over the whole import: every operation of the kinds
// that come a few times (opens, syncs, truncates, shared-memory maps...), and a stride through
// the frequent ones (reads, writes, locks) that still meets each of them in every stage of the
// import. Writes fail as on a full disk in every other run, as a disk error in the rest.
TEST_F(EngineFaults, AFailingFileOperationAnywhereInACommittedImport) {
    restore();
    vfs.arm({}, true);
    const Outcome clean = importSheet(database, big, options, env.environment);
    const std::vector<FaultVfs::Kind> kinds = vfs.kinds();
    vfs.disarm();
    ASSERT_TRUE(clean.succeeded) << clean.error.toStdString();
    ASSERT_GT(kinds.size(), 100u);

    std::map<int, long> total;
    for (FaultVfs::Kind k : kinds) ++total[k];
    // About 150 runs in all; a kind with fewer operations than its share is tried at each one.
    constexpr long kRunsPerKind = 14;
    std::set<long> chosen;
    std::map<int, long> seen;
    for (size_t i = 0; i < kinds.size(); ++i) {
        const int k = kinds[i];
        const long stride = std::max<long>(1, total[k] / kRunsPerKind);
        if (seen[k]++ % stride == 0) chosen.insert(long(i) + 1);
    }
    chosen.insert(long(kinds.size()));  // the very last operation

    std::map<int, int> failedRuns;
    std::set<QString> messages;
    std::map<int, int> tried;
    QElapsedTimer clock;
    clock.start();
    int run = 0;
    for (const long at : chosen) {
        const int kind = kinds[size_t(at - 1)];
        FaultVfs::Plan plan;
        plan.at = at;
        plan.diskFull = (run++ % 2) == 0;
        const Outcome o =
            runAndCheck(plan, QStringLiteral("operation %1 of %2 (%3%4)")
                                  .arg(at)
                                  .arg(kinds.size())
                                  .arg(QLatin1String(FaultVfs::kindName(kind)),
                                       plan.diskFull ? QStringLiteral(", disk full") : QString()));
        ++tried[kind];
        if (!o.succeeded) {
            ++failedRuns[kind];
            messages.insert(o.error.section(u'\n', 0, 0).replace(work, QStringLiteral("...")));
        }
        if (HasFatalFailure()) return;
    }
    for (const auto& [kind, n] : total) {
        std::cout << FaultVfs::kindName(kind) << ": " << n << " operations, " << tried[kind]
                  << " made to fail, " << failedRuns[kind] << " of them failed the import\n";
    }
    std::cout << chosen.size() << " runs in " << clock.elapsed() / 1000 << " s; the messages:\n";
    for (const QString& m : messages) std::cout << "  " << m.toStdString() << '\n';
}

// A disk that fills up during the import and stays full: every write from then on fails.
TEST_F(EngineFaults, ADiskThatFillsUpAndStaysFull) {
    restore();
    vfs.arm({}, true);
    ASSERT_TRUE(importSheet(database, big, options, env.environment).succeeded);
    const long operations = long(vfs.kinds().size());
    vfs.disarm();
    for (const long at : {1L, operations / 5, operations / 2, operations * 4 / 5, operations - 3}) {
        FaultVfs::Plan plan;
        plan.at = at;
        plan.lasting = true;
        plan.diskFull = true;
        const Outcome o = runAndCheck(plan, QStringLiteral("full from operation %1").arg(at));
        if (!o.succeeded) {
            EXPECT_TRUE(o.error.contains(QLatin1String("disk is full")) ||
                        o.error.contains(QLatin1String("IO error")))
                << o.error.toStdString();
        }
    }
}

// A database on a read-only disk is refused at logon with a message that names the file and
// says it is read-only.
TEST_F(EngineFaults, AReadOnlyDatabaseIsNamedAndCalledReadOnly) {
    restore();
    FaultVfs::Plan plan;
    plan.readOnly = true;
    vfs.arm(plan);
    const Outcome o = importSheet(database, next, options, env.environment);
    vfs.disarm();
    EXPECT_FALSE(o.succeeded);
    EXPECT_TRUE(o.error.contains(QDir::toNativeSeparators(file))) << o.error.toStdString();
    EXPECT_TRUE(o.error.contains(QLatin1String("is read-only"))) << o.error.toStdString();
    EXPECT_FALSE(o.error.contains(QLatin1String("ORA-00600"))) << o.error.toStdString();
    EXPECT_EQ(stored(file, QStringLiteral("A-")), 30);
    EXPECT_TRUE(importSheet(database, next, options, env.environment).succeeded);
}
