// Transactions of the embedded engine: what a commit keeps, what a rollback or a disconnect
// takes back, what survives a rollback, two sessions on one file, and a killed process.
#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "support/FaultVfs.h"
#include "support/TestEngine.h"
#include "support/TestEnvironment.h"

using namespace korvi;
using namespace korvi::localdb;

namespace {

// Builds one anonymous block with one INS_VALUES call per row, from and to both included. Each
// call uses the row number as its Excel row ID, the prefix plus that number as its catalogNumber,
// and the given collection as its schema ID. For example, rows(2, 4) makes three calls that stage
// C-2, C-3 and C-4 under schema 5.
QString rows(int from, int to, const QString& prefix = u"C-"_qs, int collection = 5) {
    QString block = QStringLiteral("begin  ");
    for (int i = from; i <= to; ++i) {
        block += QStringLiteral(
                     " KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(i_Excel_row_ID => '%1',"
                     "i_catalogNumber => '%2%1',i_institutionCode => 'NHM',i_collectionCode => "
                     "'ENT',i_scientificName => 'Bombus sp.',i_SCHEMA_NAME_ID => %3); \r\n")
                     .arg(QString::number(i), prefix, QString::number(collection));
    }
    // The loop adds nothing when from is greater than to, so the result is then an empty begin ...
    // end block.
    return block + QStringLiteral(" end;");
}

// Runs the flow for schema 5, the same schema that rows() uses by default, so the staged rows and
// the flow match.
const QString kFlow5 =
    QStringLiteral("begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;");
// Moves the validated rows into the stored specimens. The tests below show this only sticks once
// the session commits.
const QString kCommitAll =
    QStringLiteral("begin  KORVI_DARWIN_CORE_IMPORT.pkg_import.commit_all; end;");

// Prefixes the table or view name with the import schema and reads the single cell of count(*).
qint64 count(Engine& e, const QString& from) {
    return e.select(QStringLiteral("select count(*) from KORVI_DARWIN_CORE_IMPORT.") + from)
        .rows.at(0)
        .at(0)
        .toLongLong();
}

// Collects column c of every row as text, in result order. An empty result gives an empty list.
QStringList column(const ResultSet& r, int c) {
    QStringList out;
    for (const auto& row : r.rows) out << row.at(size_t(c)).toString();
    return out;
}

// PRAGMA integrity_check of a file, through a connection of the test's own.
std::string integrity(const QString& file) {
    // Uses a separate SQLite connection, outside the engine, so the check sees only what has
    // reached the file on disk and its log.
    sqlite3* raw = nullptr;
    std::string result = "cannot open";
    // If the open fails, result stays "cannot open". sqlite3_close below still releases any handle
    // that sqlite3_open handed back.
    if (sqlite3_open(QFile::encodeName(file).constData(), &raw) == SQLITE_OK) {
        sqlite3_stmt* s = nullptr;
        // integrity_check returns the single row "ok" when the file is sound. Otherwise the first
        // row holds the first problem found, and that row is what gets returned.
        if (sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &s, nullptr) == SQLITE_OK &&
            sqlite3_step(s) == SQLITE_ROW)
            result = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
    }
    sqlite3_close(raw);
    return result;
}

// Each test gets its own environment and therefore a fresh import.db path, so no test sees another
// test's file.
class TransactionTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    EngineOptions options = test::engineOptions(env);  // the flow runs the built-in checks only
    QString file = env.path(QStringLiteral("import.db"));
};

}  // namespace

// The first session commits the load, then rolls back the flow and commit_all. The second session
// shows the load survived and no specimen did, then runs the same steps again and commits.
TEST_F(TransactionTest, CommitAllStoresTheRowsAndARollbackStoresNone) {
    {
        Engine e(file, options);
        e.execute(rows(2, 4));
        e.commit();
        e.execute(kFlow5);
        e.execute(kCommitAll);
        // Rolling back here takes back both the flow and commit_all, because neither was
        // committed.
        e.rollback();
    }
    {
        Engine e(file, options);
        EXPECT_EQ(count(e, u"specimen"_qs), 0);
        EXPECT_EQ(count(e, u"temp_import_values"_qs), 3);  // the load was committed
        e.execute(kFlow5);
        e.execute(kCommitAll);
        e.commit();
    }
    // A third session confirms that what the second session committed is on the file, not only in
    // that session.
    Engine e(file, options);
    const ResultSet stored = e.select(
        u"select COLLECTION_ID, CATALOGNUMBER, SCIENTIFICNAME from "
        u"KORVI_DARWIN_CORE_IMPORT.specimen "
        "order by CATALOGNUMBER");
    EXPECT_EQ(column(stored, 1), (QStringList{u"C-2"_qs, u"C-3"_qs, u"C-4"_qs}));
    EXPECT_EQ(column(stored, 0), (QStringList{u"5"_qs, u"5"_qs, u"5"_qs}));
    EXPECT_EQ(count(e, u"V_ECHO_DARWINCORE"_qs), 0);  // moved, not copied

    // The same catalog numbers again: refused as already stored, with the error records kept.
    EXPECT_THROW(e.execute(kFlow5), EngineError);
}

// Only rows 2 and 3 are committed. The delete and rows 10 to 15 stay open when the engine is
// destroyed, so the reopened file must show the two committed rows.
TEST_F(TransactionTest, DisconnectRollsBackUncommittedWork) {
    {
        Engine e(file, options);
        e.execute(rows(2, 3));
        e.commit();
        e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
        e.execute(rows(10, 15));
        EXPECT_EQ(count(e, u"temp_import_values"_qs), 6);  // the session sees its own work
    }
    Engine e(file, options);
    // Two rows, not six: closing the session undid both the delete and the six inserts.
    EXPECT_EQ(count(e, u"temp_import_values"_qs), 2);
}

// Session a writes progress records and staged rows but never commits. Session b still reads the
// progress records, and a's own rollback leaves them in place.
TEST_F(TransactionTest, ProgressRecordsSurviveARollbackAndAreReadByOtherSessions) {
    Engine a(file, options);
    a.execute(u"begin KORVI_DARWIN_CORE_IMPORT.pkg_script_support.del_import_progress; end;");
    a.execute(
        u"begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress(i_step_name => "
        u"'Start of import.'); end;");
    a.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    a.execute(rows(2, 50));
    a.execute(
        u"begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress(i_step_name => "
        u"'Half way.'); end;");

    // b has its own options, built with a third argument of 200, while a keeps the fixture's
    // options.
    Engine b(file, test::engineOptions(env, test::builtInChecksOnly(), 200));
    const QString progress = QStringLiteral(
        "select STEP_NAME from KORVI_IMPORT_PROGRESS.import_progress order by STEP_ID");
    EXPECT_EQ(column(b.select(progress), 0),
              (QStringList{u"Start of import."_qs, u"Half way."_qs}));
    // b cannot see a's uncommitted staged rows, even though it does see a's progress records.
    EXPECT_EQ(count(b, u"temp_import_values"_qs), 0);  // a's rows are not committed

    // The rollback removes the 49 staged rows, rows 2 to 50, but the progress records are still
    // there.
    a.rollback();
    EXPECT_EQ(column(a.select(progress), 0),
              (QStringList{u"Start of import."_qs, u"Half way."_qs}));
    EXPECT_EQ(count(a, u"temp_import_values"_qs), 0);
}

// Four rows are staged. Rows 2 and 3 share catalogNumber X-1, row 4 has no scientificName, and row
// 5 has a year of 'abc'. That gives three row errors, which stop the flow, and one field error,
// which does not.
TEST_F(TransactionTest, FlowErrorRecordsSurviveTheRollbackThatFollows) {
    Engine e(file, options);
    e.execute(
        u"begin pkg_import.ins_values(i_Excel_row_ID => '2', i_catalogNumber => 'X-1', "
        u"i_institutionCode => 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Aa', "
        u"i_SCHEMA_NAME_ID => 5);"
        " pkg_import.ins_values(i_Excel_row_ID => '3', i_catalogNumber => 'X-1', i_institutionCode "
        "=> 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Bb', i_SCHEMA_NAME_ID => 5);"
        " pkg_import.ins_values(i_Excel_row_ID => '4', i_catalogNumber => 'X-2', i_institutionCode "
        "=> 'NHM', i_collectionCode => 'ENT', i_SCHEMA_NAME_ID => 5);"
        " pkg_import.ins_values(i_Excel_row_ID => '5', i_catalogNumber => 'X-3', i_institutionCode "
        "=> 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Cc', i_year => 'abc', "
        "i_SCHEMA_NAME_ID => 5); end;");
    // The load is committed first, so the rollback after the failing flow takes back only the
    // flow's work.
    e.commit();
    try {
        e.execute(kFlow5);
        FAIL() << "the flow passed rows with errors";
    } catch (const EngineError& error) {
        // The count of 3 covers the two duplicate rows and the row without a name. The year error
        // on row 5 is not counted.
        EXPECT_EQ(error.text(), QStringLiteral("ORA-20001: 3 of the staged rows have errors that "
                                               "stop the import; see V_ECHO_ERROR_MAIN.\n"
                                               "ORA-06512: at line 1, column 7"));
    }
    e.rollback();

    // The findings are read from another session after the rollback, so they must have been kept
    // by the failed flow itself.
    Engine other(file, options);
    const ResultSet main =
        other.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN t");
    EXPECT_EQ(main.columns, (QStringList{u"SERIAL_NUMBER"_qs, u"ERROR_MESSAGE"_qs}));
    // Serial numbers are the Excel row IDs of the three rows with row errors.
    EXPECT_EQ(column(main, 0), (QStringList{u"2"_qs, u"3"_qs, u"4"_qs}));
    EXPECT_EQ(
        column(main, 1),
        (QStringList{
            u"catalogNumber \"X-1\" occurs more than once in the import (Excel rows 2, 3)."_qs,
            u"catalogNumber \"X-1\" occurs more than once in the import (Excel rows 2, 3)."_qs,
            u"scientificName is empty; the import schema makes it mandatory."_qs}));
    const ResultSet log =
        other.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG t");
    EXPECT_EQ(log.columns, (QStringList{u"CATALOGNUMBER"_qs, u"FIELD_NAME"_qs, u"INPUT_VALUE"_qs,
                                        u"ERROR_MESSAGE"_qs, u"SUGGESTED_VALUE"_qs}));
    ASSERT_EQ(log.rows.size(), 1u);
    // The first column holds 5, the Excel row ID given to the row with year 'abc'.
    EXPECT_EQ(log.rows[0][0].toLongLong(), 5);
    EXPECT_EQ(log.rows[0][1].toString(), QStringLiteral("year"));
    EXPECT_EQ(log.rows[0][2].toString(), QStringLiteral("abc"));
    EXPECT_EQ(log.rows[0][3].toString(),
              QStringLiteral("'abc' is not a valid floating point value"));
    // The failing flow left no validated rows, also not the clean one.
    EXPECT_EQ(count(other, u"V_ECHO_DARWINCORE"_qs), 0);
}

// One row carries a decimal comma in the latitude and an unreadable minimum elevation. The flow
// passes it, and only the bad field is dropped.
TEST_F(TransactionTest, AFieldErrorLeavesTheFieldOutOfTheValidatedRow) {
    Engine e(file, options);
    e.execute(
        u"begin pkg_import.ins_values(i_Excel_row_ID => '7', i_catalogNumber => 'F-1', "
        u"i_institutionCode => 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Aa', "
        u"i_decimalLatitude => '-59,5', i_minimumElevationInMeters => 'high', "
        u"i_maximumElevationInMeters => '120', i_SCHEMA_NAME_ID => 5); end;");
    // There is no commit before the flow, so the staged row is read within the same uncommitted
    // session.
    e.execute(kFlow5);  // field errors alone do not stop the import
    const ResultSet dwc = e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t");
    ASSERT_EQ(dwc.rows.size(), 1u);
    // Finds a value by column name, so the checks below do not depend on the view's column order.
    const auto value = [&](const char* name) {
        return dwc.rows[0][size_t(dwc.columns.indexOf(QLatin1String(name)))];
    };
    EXPECT_EQ(value("SCHEMA_NAME_ID").toLongLong(), 7);
    EXPECT_DOUBLE_EQ(value("LATITUDE_H").toDouble(), 59.5);  // regional decimal comma
    // The minus sign of '-59,5' becomes the direction S, and the latitude value keeps only its
    // magnitude, 59.5.
    EXPECT_EQ(value("LAT_DIRECTION").toString(), QStringLiteral("S"));
    EXPECT_DOUBLE_EQ(value("ALT_H").toDouble(), 120);
    // The minimum 'high' is not stored, and ALT_L ends up equal to the maximum, 120.
    EXPECT_DOUBLE_EQ(value("ALT_L").toDouble(), 120);  // the bad minimum is left out
    // The one log entry is the rejected minimum elevation. The latitude with the comma produced no
    // finding.
    EXPECT_EQ(count(e, u"V_ECHO_ERROR_LOG"_qs), 1);
}

// The Excel row a finding names: the staged EXCEL_ROW_ID when it is a whole number, otherwise
// the row's place in the load plus one.
TEST_F(TransactionTest, FindingsNameTheStagedExcelRow) {
    // The delete clears any staged rows first, so the findings come only from the eight rows
    // below.
    Engine e(file, options);
    e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    // Traced against the expected list: '+13' reads as 13 and '0015' reads as 15. The 20-digit ID,
    // '1e3', 'x7' and NULL fall back to their place in the load, counted from one, plus one. So
    // the fifth row gets 6, the sixth 7, the seventh 8 and the eighth 9.
    const QStringList ids = {u"12"_qs,  u"+13"_qs, u"-4"_qs, u"0015"_qs, u"99999999999999999999"_qs,
                             u"1e3"_qs, u"x7"_qs,  QString()};
    QString block = u"begin "_qs;
    for (const QString& id : ids) {
        // No scientificName: a row error for every row.
        block += QStringLiteral(
                     "pkg_import.ins_values(i_Excel_row_ID => %1, i_catalogNumber => "
                     "'E%2', i_institutionCode => 'NHM', i_collectionCode => 'ENT', "
                     "i_SCHEMA_NAME_ID => 5);\n")
                     .arg(id.isNull() ? u"NULL"_qs : u"'"_qs + id + u"'"_qs)
                     .arg(block.size());
    }
    e.execute(block + u"end;"_qs);
    // Every row lacks a scientificName, so the flow fails, and every row gets one entry in the
    // main error view.
    EXPECT_THROW(e.execute(kFlow5), EngineError);
    EXPECT_EQ(
        column(e.select(u"select SERIAL_NUMBER from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN"),
               0),
        (QStringList{u"12"_qs, u"13"_qs, u"-4"_qs, u"15"_qs, u"6"_qs, u"7"_qs, u"8"_qs, u"9"_qs}));
}

// C-2 and C-3 are stored for schema 5. A second load of C-3 and C-4 is refused because of C-3
// only. C-3 under schema 2 is then accepted.
TEST_F(TransactionTest, ACommittedCatalogNumberIsRefusedByTheNextImport) {
    {
        Engine e(file, options);
        e.execute(rows(2, 3));
        e.execute(kFlow5);
        e.execute(kCommitAll);
        e.commit();
    }
    Engine e(file, options);
    e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    e.execute(rows(3, 4));
    // The load is committed before the flow, so the rollback below keeps the staged rows and takes
    // back only the failed flow.
    e.commit();
    EXPECT_THROW(e.execute(kFlow5), EngineError);
    e.rollback();
    // Only C-3 is named; C-4 is new and passes.
    EXPECT_EQ(
        column(e.select(u"select ERROR_MESSAGE from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN"),
               0),
        (QStringList{
            u"catalogNumber \"C-3\" is already stored for the collection Entomology."_qs}));
    // The same number in another collection is another specimen.
    e.execute(u"delete KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    // Passing 2 as the last argument of rows() stages C-3 under schema 2, and the flow below is
    // run for 2 to match.
    e.execute(rows(3, 3, u"C-"_qs, 2));
    e.execute(u"begin pkg_execution_flow.execution_steps(2); end;");
    e.execute(kCommitAll);
    e.commit();
    // Three specimens: C-2 and C-3 under schema 5 from the first session, plus C-3 under schema 2.
    // C-4 was never stored.
    EXPECT_EQ(count(e, u"specimen"_qs), 3);
}

// A second writer waits for the busy timeout, then fails clearly; it can read meanwhile, and
// nothing of either session is lost.
TEST_F(TransactionTest, ASecondWriterWaitsABoundedTimeThenFails) {
    // a starts writing and keeps its transaction open. b, built with its own options (third
    // argument 300), then tries to write at the same time.
    Engine a(file, options);
    Engine b(file, test::engineOptions(env, test::builtInChecksOnly(), 300));
    a.execute(rows(2, 20, u"A-"_qs));
    try {
        b.execute(rows(2, 5, u"B-"_qs));
        FAIL() << "two writers at once";
    } catch (const BusyError& error) {
        EXPECT_TRUE(error.text().startsWith(
            u"ORA-00054: resource busy: another session is writing to the local database"))
            << error.text().toStdString();
    }
    // b can still read while a holds the write. It sees neither a's uncommitted rows nor its own
    // refused ones.
    EXPECT_EQ(count(b, u"temp_import_values"_qs), 0);
    a.commit();
    // Once a commits, the same load from b goes through.
    b.execute(rows(2, 5, u"B-"_qs));
    b.commit();
    Engine c(file, options);
    // 23 staged rows: 19 from a (A-2 to A-20) plus 4 from b (B-2 to B-5).
    EXPECT_EQ(count(c, u"temp_import_values"_qs), 23);
    // The check is made through a raw SQLite connection, so the file itself is shown to be sound
    // after the busy failure and the two commits.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &raw), SQLITE_OK);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(raw, "PRAGMA integrity_check", -1, &s, nullptr);
    ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)), "ok");
    sqlite3_finalize(s);
    sqlite3_close(raw);
}

// A process killed in the middle of a load leaves the file consistent, with every commit made
// before the kill.
TEST_F(TransactionTest, CommittedPagesReachTheFileWhileTheSessionGoesOn) {
    // Commits only add to the write-ahead log; a thread of the engine's own copies the log
    // into the file meanwhile, so the file grows and the log stays bounded without the
    // engine closing.
    Engine e(file, options);
    // The main file's size is taken before any load. Growth past it can only come from pages
    // copied out of the log while the engine stays open.
    const qint64 before = QFileInfo(file).size();
    // Each row carries 500 characters of locality, so 40 commits of 200 rows stage 8000 rows and
    // well over 3,000,000 bytes of text.
    const QString pad(500, QLatin1Char('x'));
    for (int block = 0; block < 40; ++block) {
        QString sql = QStringLiteral("begin ");
        for (int i = 0; i < 200; ++i) {
            sql += QStringLiteral(
                       "pkg_import.ins_values(i_catalogNumber => 'P-%1', i_locality => '%2', "
                       "i_SCHEMA_NAME_ID => 5);\r\n")
                       .arg(block * 200 + i)
                       .arg(pad);
        }
        e.execute(sql + QStringLiteral("end;"));
        e.commit();
    }
    QElapsedTimer waited;
    waited.start();
    // The loop polls every 20 milliseconds for up to 10 seconds, because the copy into the file
    // happens in the background and not at the commit.
    while (QFileInfo(file).size() < before + 3000000 && waited.elapsed() < 10000)
        QThread::msleep(20);
    EXPECT_GT(QFileInfo(file).size(), before + 3000000);
    // All 8000 rows are still visible to the writing session itself.
    EXPECT_EQ(count(e, u"temp_import_values"_qs), 8000);

    // Another session reads all of it.
    Engine other(file, options);
    EXPECT_EQ(count(other, u"temp_import_values"_qs), 8000);
}

TEST_F(TransactionTest, AKilledLoadKeepsEverythingCommittedBeforeIt) {
    { Engine create(file, options); }
    // The pipe carries each committed row count from the child to the parent. The parent waits on
    // it instead of sleeping.
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    // Only the child runs this branch. It loads 100 rows per batch and reports after every tenth
    // batch. It leaves only through _exit, so it never returns into the parent's test code.
    if (child == 0) {
        close(pipeFds[0]);
        try {
            Engine e(file, options);
            for (int batch = 0;; ++batch) {
                // Batch b stages Excel rows b*100+2 to b*100+101, so the rows stay contiguous from
                // 2 upward across batches.
                e.execute(rows(batch * 100 + 2, batch * 100 + 101));
                if ((batch + 1) % 10 == 0) {  // a commit after every 1000th row
                    e.commit();
                    // After batch 9 this is 1000, after batch 19 it is 2000, and so on. The value
                    // is sent only after commit() returns.
                    const int committed = (batch + 1) * 100;
                    // A short write ends the child with status 2 and an exception ends it with
                    // status 3. Either way the child stops without being signalled, and the
                    // WIFSIGNALED check below fails.
                    if (write(pipeFds[1], &committed, sizeof committed) != sizeof committed)
                        _exit(2);
                }
            }
        } catch (...) {
            _exit(3);
        }
    }
    // Closing the parent's write end means a child that exits early produces end of file on the
    // read. The read assertion then fails instead of blocking.
    close(pipeFds[1]);
    int committed = 0;
    // The parent waits until the child reports at least 3000 committed rows, then kills it
    // mid-load with no chance to clean up.
    while (committed < 3000) {
        ASSERT_EQ(read(pipeFds[0], &committed, sizeof committed), ssize_t(sizeof committed));
    }
    kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    close(pipeFds[0]);
    ASSERT_TRUE(WIFSIGNALED(status));

    Engine e(file, options);
    const qint64 stored = count(e, u"temp_import_values"_qs);
    // The count may exceed the last reported value, because a commit can finish before its report
    // is read or written.
    EXPECT_GE(stored, committed);
    // Each commit adds exactly 1000 rows, so any count that is not a multiple of 1000 would mean
    // part of a commit survived.
    EXPECT_EQ(stored % 1000, 0);  // only whole commits, never a part of one
    // Adding 0 makes SQLite compare EXCEL_ROW_ID as a number, so min and max are not taken as
    // text.
    const ResultSet check = e.select(
        u"select count(distinct CATALOGNUMBER), min(EXCEL_ROW_ID + 0), max(EXCEL_ROW_ID + 0) from "
        u"KORVI_DARWIN_CORE_IMPORT.temp_import_values");
    EXPECT_EQ(check.rows[0][0].toLongLong(), stored);
    EXPECT_EQ(check.rows[0][1].toLongLong(), 2);
    // With rows staged from 2 upward without gaps, N stored rows end at Excel row N+1. For
    // example, 3000 rows run from 2 to 3001.
    EXPECT_EQ(check.rows[0][2].toLongLong(), stored + 1);
    e.execute(rows(1, 1, u"after-"_qs));  // the file takes new work
    e.commit();
}

// A process killed while commit_all moves the validated rows into the stored specimens, at any
// stage of it (reading and writing the moved rows, the commit's log frames, the checkpoint that
// makes them durable), leaves the whole import stored or none of it, and the staged rows as they
// were committed; the file takes the same work again afterwards.
TEST_F(TransactionTest, AKillDuringCommitAllStoresAllOrNothing) {
    // The template file is built once with 3000 rows committed in six blocks of 500, Excel rows 2
    // to 3001. Each kill point starts from a copy of it.
    constexpr int kRows = 3000;
    const QString made = env.path(QStringLiteral("made.db"));
    {
        Engine e(made, options);
        for (int from = 2; from < kRows + 2; from += 500) e.execute(rows(from, from + 499));
        e.commit();
    }
    // Restores the database and its .progress companion from the template and deletes any leftover
    // log and shared-memory files. Each run then starts from exactly the committed template.
    auto copyMade = [&] {
        for (const QString& suffix : {QString(), QStringLiteral(".progress")}) {
            QFile::remove(file + suffix);
            ASSERT_TRUE(QFile::copy(made + suffix, file + suffix));
        }
        for (const char* suffix : {"-wal", "-shm", ".progress-wal", ".progress-shm"})
            QFile::remove(file + QLatin1String(suffix));
    };
    test::FaultVfs vfs;  // every engine below opens its files through it

    // How many file operations commit_all and its commit make, counted on a copy.
    copyMade();
    // A first run without a kill measures how many file operations the VFS sees between arm and
    // the end of commit_all and its commit. The kill points below are spread over that count.
    long operations = 0;
    {
        Engine e(file, options);
        e.execute(kFlow5);
        vfs.arm({}, true);
        e.execute(kCommitAll);
        e.commit();
        operations = vfs.count();
        vfs.disarm();
        ASSERT_EQ(count(e, u"specimen"_qs), kRows);
    }
    // With more than 10 operations, operations / 4 is at least 2, so the quarter point is distinct
    // from the first operation.
    ASSERT_GT(operations, 10);

    // The kill points are the first operation, the quarter, half and three-quarter points, the one
    // before the last, and the last.
    for (const long at :
         {1L, operations / 4, operations / 2, operations * 3 / 4, operations - 1, operations}) {
        SCOPED_TRACE(
            QStringLiteral("killed at operation %1 of %2").arg(at).arg(operations).toStdString());
        copyMade();
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        // The child arms the VFS after the flow, so the kill falls within commit_all or its
        // commit. If it ever reaches _exit(0), it was not killed, and the assertion below fails.
        if (child == 0) {
            try {
                Engine e(file, options);
                e.execute(kFlow5);
                test::FaultVfs::Plan plan;
                plan.at = at;
                plan.kill = true;
                vfs.arm(plan);
                e.execute(kCommitAll);
                e.commit();
            } catch (...) {
                _exit(3);
            }
            _exit(0);
        }
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;

        // The file is checked by a raw connection first, before any engine opens it and starts its
        // own recovery.
        EXPECT_EQ(integrity(file), "ok");
        Engine e(file, options);
        const qint64 stored = count(e, u"specimen"_qs);
        EXPECT_TRUE(stored == 0 || stored == kRows) << stored;
        // Killed at its first operation nothing is stored; at its last (the checkpoint after the
        // commit) everything is.
        if (at == 1) {
            EXPECT_EQ(stored, 0);
        }
        if (at == operations) {
            EXPECT_EQ(stored, kRows);
        }
        // The staged rows are untouched whatever the kill point, because they were committed in
        // the template and the killed work never removed them.
        EXPECT_EQ(count(e, u"temp_import_values"_qs), kRows);
        // Every stored specimen must come from this import's C- rows, so the stored count and the
        // C- count agree.
        EXPECT_EQ(e.select(u"select count(*) from KORVI_DARWIN_CORE_IMPORT.specimen where "
                           u"CATALOGNUMBER like 'C-%'"_qs)
                      .rows.at(0)
                      .at(0)
                      .toLongLong(),
                  stored);
        // After an all-or-nothing outcome, the file must take the same work again. If nothing was
        // stored it accepts the import; if everything was stored it refuses the duplicates.
        if (stored == 0) {
            e.execute(kFlow5);
            e.execute(kCommitAll);
            e.commit();
            EXPECT_EQ(count(e, u"specimen"_qs), kRows);
        } else {
            EXPECT_THROW(e.execute(kFlow5), EngineError);  // already stored, refused
        }
    }
}

namespace {

// A check added from outside: refuses the locality "nowhere" as a field error and a
// catalogNumber starting with "X" as a row error.
class ExampleCheck final : public FlowCheck {
public:
    // Keeps the collection ID of the flow context so that checkRow can put it into the row error
    // message.
    void prepare(const FlowContext& context) override { collection = context.collectionId; }
    // Reports the field error against the LOCALITY column index, with the value as input. A
    // catalogNumber starting with X adds a row error; the test below shows that a row error stops
    // the flow.
    void checkRow(const FlowContext&, const FlowRow& row, FlowFindings& findings) override {
        const int locality = FlowRow::columnIndex(u"LOCALITY");
        if (row.value(locality) == u"nowhere") {
            findings.fieldError(locality, row.value(locality).toString(), u"Not a place."_qs);
        }
        if (row.value(u"catalogNumber").startsWith(u'X')) {
            findings.rowError(QStringLiteral("Refused in collection %1.").arg(collection));
        }
    }
    // This stays 0 until prepare() runs.
    int collection = 0;
};

}  // namespace

// The extra check is registered in the options before the engine is built. An engine built earlier
// would have run the built-in checks only.
TEST_F(TransactionTest, AddedChecksReachTheViews) {
    FlowCheckRegistry checks = test::builtInChecksOnly();
    checks.add(u"example"_qs, [] { return std::make_unique<ExampleCheck>(); });
    options = test::engineOptions(env, std::move(checks));
    Engine e(file, options);
    e.execute(
        u"begin pkg_import.ins_values(i_Excel_row_ID => '2', i_catalogNumber => 'A-1', "
        u"i_institutionCode => 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Aa', "
        u"i_locality => 'nowhere', i_SCHEMA_NAME_ID => 4);"
        " pkg_import.ins_values(i_Excel_row_ID => '3', i_catalogNumber => 'A-2', i_institutionCode "
        "=> 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Aa', i_locality => 'Oslo', "
        "i_SCHEMA_NAME_ID => 4); end;");
    e.execute(u"begin pkg_execution_flow.execution_steps(4); end;");
    const ResultSet dwc =
        e.select(u"select LOCALITY from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE");
    // The first row's locality is empty in the view because the field error kept 'nowhere' out,
    // while 'Oslo' passes.
    EXPECT_EQ(column(dwc, 0), (QStringList{QString(), u"Oslo"_qs}));
    const ResultSet log = e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_LOG");
    ASSERT_EQ(log.rows.size(), 1u);
    EXPECT_EQ(log.rows[0][1].toString(), QStringLiteral("locality"));
    EXPECT_EQ(log.rows[0][3].toString(), QStringLiteral("Not a place."));

    e.execute(
        u"begin pkg_import.ins_values(i_Excel_row_ID => '4', i_catalogNumber => 'X-9', "
        u"i_institutionCode => 'NHM', i_collectionCode => 'ENT', i_scientificName => 'Aa', "
        u"i_SCHEMA_NAME_ID => 4); end;");
    // X-9 draws the example check's row error, so this run of the flow fails where the previous
    // run, with only a field error, passed.
    EXPECT_THROW(e.execute(u"begin pkg_execution_flow.execution_steps(4); end;"), EngineError);
    // The message carries 4, the collection ID that prepare() took from the flow context.
    EXPECT_EQ(column(e.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_ERROR_MAIN"), 1),
              (QStringList{u"Refused in collection 4."_qs}));
}
