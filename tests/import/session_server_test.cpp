// The server session's mechanics through Qt SQL's ODBC driver and the SQLite ODBC driver: a real
// ODBC path, with a DSN-less connection string.
#include <gtest/gtest.h>

#include <QSqlDatabase>

#include "import/ServerSession.h"
#include "support/TestEnvironment.h"

using namespace korvi;

namespace {

// Each test reaches a fresh SQLite file through the QODBC driver and a DSN-less connection string,
// so no ODBC data source needs to be configured.
class ServerSessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Without the Qt ODBC plugin, every test in this fixture is skipped instead of failing.
        if (!QSqlDatabase::isDriverAvailable(u"QODBC"_qs)) GTEST_SKIP() << "no QODBC plugin";
    }
    QString connect(const QString& file) const {
        // The database argument of logOn is a whole ODBC connection string that names the SQLite3
        // driver and the file.
        return QStringLiteral("DRIVER={SQLite3};Database=%1").arg(file);
    }
    test::TestEnvironment env;
    QString file = env.path(u"server.db"_qs);
};

qint64 countRows(Session& s) {
    // Reads the single cell of count(*) as a 64-bit integer.
    return s.select(u"select count(*) from specimen"_qs).rows.at(0).at(0).toLongLong();
}

}  // namespace

TEST_F(ServerSessionTest, LogsOnExecutesSelectsCommitsAndRollsBack) {
    ServerSession s(u"QODBC"_qs);
    EXPECT_FALSE(s.connected());
    s.logOn(u"anna"_qs, QString(), connect(file));
    ASSERT_TRUE(s.connected());
    EXPECT_EQ(s.user(), QStringLiteral("anna"));
    s.execute(u"create table specimen(id integer, name text, weight real)"_qs);
    s.commit();

    s.execute(u"insert into specimen values(1, 'it''s', 2.5)"_qs);
    // The insert is not committed, yet the same session sees it. The rollback then drops it, so
    // the count becomes 0.
    const Dataset d =
        s.select(u"select id, name, weight from specimen"_qs);  // own uncommitted work
    EXPECT_EQ(d.columns, (QStringList{u"id"_qs, u"name"_qs, u"weight"_qs}));
    ASSERT_EQ(d.rows.size(), 1u);
    EXPECT_EQ(d.rows[0][1].toString(), QStringLiteral("it's"));
    EXPECT_DOUBLE_EQ(d.rows[0][2].toDouble(), 2.5);
    s.rollback();
    EXPECT_EQ(countRows(s), 0);

    s.execute(u"insert into specimen values(2, NULL, NULL)"_qs);
    s.commit();
    const Dataset after = s.select(u"select name from specimen"_qs);
    ASSERT_EQ(after.rows.size(), 1u);
    // NULL in a text column comes back as a null QVariant, not as an empty string.
    EXPECT_TRUE(after.rows[0][0].isNull());
    s.disconnect();
    EXPECT_FALSE(s.connected());

    ServerSession again(u"QODBC"_qs);
    // A second session with no user name reads the committed row, which shows that commit reached
    // the file.
    again.logOn(QString(), QString(), connect(file));
    EXPECT_EQ(countRows(again), 1);
}

// An uncommitted insert is left in two ways: by disconnect and by destroying a connected session.
// Neither insert survives, so a third session counts 0 rows.
TEST_F(ServerSessionTest, DisconnectRollsBackUncommittedWork) {
    {
        ServerSession s(u"QODBC"_qs);
        s.logOn(u"anna"_qs, QString(), connect(file));
        s.execute(u"create table specimen(id integer)"_qs);
        s.commit();
        s.execute(u"insert into specimen values(1)"_qs);
        s.disconnect();
    }
    {
        ServerSession s(u"QODBC"_qs);
        s.logOn(u"anna"_qs, QString(), connect(file));
        s.execute(u"insert into specimen values(2)"_qs);
    }  // destroyed while connected
    ServerSession s(u"QODBC"_qs);
    s.logOn(u"anna"_qs, QString(), connect(file));
    EXPECT_EQ(countRows(s), 0);
}

TEST_F(ServerSessionTest, ErrorsCarryTheDatabaseText) {
    ServerSession s(u"QODBC"_qs);
    s.logOn(u"anna"_qs, QString(), connect(file));
    try {
        s.execute(u"select * from no_such_table"_qs);
        FAIL() << "accepted";
    } catch (const DatabaseError& e) {
        // The error carries SQLite's own message through the ODBC driver; the streamed text shows
        // it when the check fails.
        EXPECT_TRUE(e.text().contains(u"no such table: no_such_table")) << e.text().toStdString();
    }
    // A malformed statement fails through select as well as through execute.
    EXPECT_THROW(s.select(u"selec 1"_qs), DatabaseError);

    // An unknown ODBC driver, an unknown Qt driver name and an execute without logOn each throw
    // DatabaseError. The failed logon leaves the session disconnected.
    ServerSession bad(u"QODBC"_qs);
    EXPECT_THROW(bad.logOn(u"anna"_qs, QString(), u"DRIVER={No Such Driver};Database=x"_qs),
                 DatabaseError);
    EXPECT_FALSE(bad.connected());
    ServerSession missing(u"QNOSUCHDRIVER"_qs);
    EXPECT_THROW(missing.logOn(u"a"_qs, u"b"_qs, u"c"_qs), DatabaseError);
    EXPECT_THROW(ServerSession(u"QODBC"_qs).execute(u"select 1"_qs), DatabaseError);
}
