// The embedded session: choosing the engine, accounts, and the session contract.
#include <gtest/gtest.h>

#include <QFile>

#include "import/EmbeddedSession.h"
#include "import/ServerSession.h"
#include "localdb/Flow.h"
#include "support/TestEnvironment.h"
#include "support/TestSession.h"

using namespace korvi;

namespace {

// Each test gets a fresh TestEnvironment and an embedded database address made of "local:" and a
// file path inside that environment.
class EmbeddedSessionTest : public ::testing::Test {
protected:
    test::TestEnvironment env;
    // This member is initialised after env because members are initialised in declaration order,
    // and it asks env for the path.
    QString file = env.path(QStringLiteral("korvi.db"));
    QString database = QStringLiteral("local:") + file;
};

}  // namespace

// isEmbeddedDatabase accepts "local" in any case and with surrounding blanks, or "local:" followed
// by a path. A bare "local:", "localhost", a server name or an empty field selects the server
// session. createSession must return an EmbeddedSession exactly in the embedded cases and a
// ServerSession otherwise.
TEST(SessionChoice, TheDatabaseFieldSelectsTheBackEnd) {
    struct Case {
        const char* field;
        bool embedded;
    };
    const Case cases[] = {{"local", true},
                          {"LOCAL", true},
                          {" local ", true},
                          {"local:/tmp/x.db", true},
                          {"Local:C:/data/a.db", true},
                          {"local:", false},
                          {"localhost", false},
                          {"ORCL", false},
                          {"", false}};
    test::TestEnvironment env;
    for (const Case& c : cases) {
        // The traced field names the failing case in every message inside the loop.
        SCOPED_TRACE(c.field);
        const QString field = QString::fromLatin1(c.field);
        EXPECT_EQ(isEmbeddedDatabase(field), c.embedded);
        const auto session = createSession(field, test::sessionOptions(env));
        EXPECT_EQ(dynamic_cast<EmbeddedSession*>(session.get()) != nullptr, c.embedded);
        EXPECT_EQ(dynamic_cast<ServerSession*>(session.get()) != nullptr, !c.embedded);
    }
    // Plain "local" resolves to a default file named korvi_import.db. An explicit path is cleaned,
    // so "/tmp/a/../b.db" becomes "/tmp/b.db".
    EXPECT_TRUE(embeddedDatabasePath(u"local"_qs).endsWith(u"/korvi_import.db"));
    EXPECT_EQ(embeddedDatabasePath(u"local:/tmp/a/../b.db"_qs), QStringLiteral("/tmp/b.db"));
}

// On the first logon to a new file, one Confirmation prompt asks to create anna's account; the Yes
// answer creates it and connects.
TEST_F(EmbeddedSessionTest, ANewFileAsksOnceToCreateTheAccount) {
    env.prompt.answers = {PromptButton::Yes};
    {
        EmbeddedSession s(test::sessionOptions(env));
        s.logOn(u"anna"_qs, u"S3cret-pass"_qs, database);
        EXPECT_TRUE(s.connected());
        EXPECT_EQ(s.user(), QStringLiteral("anna"));
        EXPECT_EQ(s.database(), database);
    }
    // The prompts are counted after the first session is destroyed, so only the first logon has
    // asked anything.
    ASSERT_EQ(env.prompt.shown.size(), 1);
    EXPECT_EQ(env.prompt.shown[0].kind, PromptKind::Confirmation);
    EXPECT_TRUE(env.prompt.shown[0].text.contains(u"is new. Create the account for the user anna"));

    // A new session on the same file finds the account, matching "ANNA" to "anna", and asks no
    // question, so the prompt count stays at one.
    EmbeddedSession again(test::sessionOptions(env));
    again.logOn(u"ANNA"_qs, u"S3cret-pass"_qs, database);  // user names in any case
    EXPECT_TRUE(again.connected());
    EXPECT_EQ(env.prompt.shown.size(), 1);  // not asked again
}

// Once anna exists with the password "right", a logon with "wrong" must throw DatabaseError. The
// error carries the ORA-01017 text followed by the user name, and the session stays disconnected.
TEST_F(EmbeddedSessionTest, AWrongPasswordIsRefusedClearly) {
    env.prompt.answers = {PromptButton::Yes};
    EmbeddedSession s(test::sessionOptions(env));
    s.logOn(u"anna"_qs, u"right"_qs, database);
    s.disconnect();
    EXPECT_FALSE(s.connected());
    try {
        s.logOn(u"anna"_qs, u"wrong"_qs, database);
        FAIL() << "logged on with a wrong password";
    } catch (const DatabaseError& e) {
        EXPECT_EQ(e.text(),
                  QStringLiteral("ORA-01017: invalid username/password; logon denied: the "
                                 "password is wrong for user anna"));
    }
    EXPECT_FALSE(s.connected());
    // Without a connection, execute throws DatabaseError instead of running the statement.
    EXPECT_THROW(s.execute(u"begin pkg_import.commit_all; end;"_qs), DatabaseError);
}

TEST_F(EmbeddedSessionTest, DecliningTheAccountLeavesTheFileWithoutOne) {
    // The answers are used in order. No refuses anna's account, so the first logon throws. The
    // next logon asks again and Yes creates anna with pw-two. The last Yes creates bo.
    env.prompt.answers = {PromptButton::No, PromptButton::Yes, PromptButton::Yes};
    EmbeddedSession s(test::sessionOptions(env));
    EXPECT_THROW(s.logOn(u"anna"_qs, u"pw-one"_qs, database), DatabaseError);
    EXPECT_FALSE(s.connected());
    s.logOn(u"anna"_qs, u"pw-two"_qs, database);  // asked again, accepted
    s.disconnect();
    // A second user of the same file is asked for too.
    s.logOn(u"bo"_qs, u"pw-three"_qs, database);
    ASSERT_EQ(env.prompt.shown.size(), 3);
    EXPECT_TRUE(env.prompt.shown[2].text.contains(u"has no account for the user bo"));
    s.disconnect();
    // anna's account was created with pw-two, so the password pw-one from the declined attempt is
    // refused.
    EXPECT_THROW(s.logOn(u"anna"_qs, u"pw-one"_qs, database), DatabaseError);
}

// After a logon and a committed progress row, the database file, its "-wal" file and its
// ".progress" file must not hold the password, whether encoded as UTF-8 or as UTF-16.
TEST_F(EmbeddedSessionTest, NoPasswordIsStoredInTheFiles) {
    env.prompt.answers = {PromptButton::Yes};
    const QString password = QStringLiteral("Very-Distinct-Passw0rd");
    {
        EmbeddedSession s(test::sessionOptions(env));
        s.logOn(u"anna"_qs, password, database);
        s.execute(
            u"begin  KORVI_DARWIN_CORE_IMPORT.pkg_script_support.ins_import_progress(i_step_name => 'Start of import.'); end;"_qs);
        s.commit();
    }
    for (const QString& name : {file, file + u"-wal"_qs, file + u".progress"_qs}) {
        QFile f(name);
        // A file that was not created cannot be opened and is skipped, so only the files that
        // exist are searched.
        if (!f.open(QIODevice::ReadOnly)) continue;
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << name.toStdString();
        // utf16() gives two bytes per UTF-16 code unit, so size() * 2 covers the whole password in
        // the machine's byte order.
        EXPECT_FALSE(bytes.contains(
            QByteArray(reinterpret_cast<const char*>(password.utf16()), password.size() * 2)))
            << name.toStdString();
    }
}

// A staged row is visible to select within the session but is gone after disconnect and a new
// logon. Errors from the engine keep its own ORA and PLS text.
TEST_F(EmbeddedSessionTest, DisconnectRollsBackAndErrorsCarryTheEngineText) {
    env.prompt.answers = {PromptButton::Yes};
    EmbeddedSession s(test::sessionOptions(env));
    s.logOn(u"anna"_qs, u"pw"_qs, database);
    s.execute(
        u"begin pkg_import.ins_values(i_catalogNumber => 'A-1', i_registrationDate => '26.05.2024', i_SCHEMA_NAME_ID => 5); end;"_qs);
    const Dataset staged =
        s.select(u"select CATALOGNUMBER from KORVI_DARWIN_CORE_IMPORT.temp_import_values"_qs);
    EXPECT_EQ(staged.rows.size(), 1u);
    // columnIndex matches the name regardless of case and returns -1 for a column the dataset
    // lacks.
    EXPECT_EQ(staged.columnIndex(u"catalognumber"_qs), 0);
    EXPECT_EQ(staged.columnIndex(u"nothing"_qs), -1);
    s.disconnect();

    s.logOn(u"anna"_qs, u"pw"_qs, database);
    // The staging table is empty again because disconnect rolled back the uncommitted ins_values
    // call.
    EXPECT_TRUE(
        s.select(u"select * from KORVI_DARWIN_CORE_IMPORT.temp_import_values"_qs).isEmpty());
    try {
        s.execute(u"begin pkg_import.nothing; end;"_qs);
        FAIL() << "accepted";
    } catch (const DatabaseError& e) {
        // The message names the undeclared identifier in upper case, with a line break between the
        // two engine messages.
        EXPECT_EQ(e.text(), QStringLiteral("ORA-06550: line 1, column 7:\nPLS-00201: identifier "
                                           "'PKG_IMPORT.NOTHING' must be declared"));
    }
}

// One staged row is committed and then processed by EXECUTION_STEPS(5). The darwin core view
// returns it in 49 columns with typed values: dates as QDate, the comma-decimal longitude "10,4"
// as a double with direction "E", the UTM text split into zone, x and y, the digits ending the
// catalog number as IDENTIFIER_NUM 42, and BELT as null.
TEST_F(EmbeddedSessionTest, ValidatedRowsComeBackWithTheirTypes) {
    env.prompt.answers = {PromptButton::Yes};
    EmbeddedSession s(test::sessionOptions(env));
    s.logOn(u"anna"_qs, u"pw"_qs, database);
    s.execute(
        u"begin pkg_import.ins_values(i_Excel_row_ID => '2', i_catalogNumber => 'TRH-E-0042', i_institutionCode => 'NTNU', i_collectionCode => 'E', i_scientificName => 'Carabus nitens', i_registrationDate => '26.05.2024', i_eventDate => '2023-07-14', i_decimalLongitude => '10,4', i_verbatimCoordinateSystem => 'UTM', i_verbatimCoordinates => '32V 597000 6643000', i_SCHEMA_NAME_ID => 5); end;"_qs);
    s.commit();
    s.execute(u"begin KORVI_DARWIN_CORE_IMPORT.PKG_EXECUTION_FLOW.EXECUTION_STEPS(5); end;"_qs);
    const Dataset d = s.select(u"select * from KORVI_DARWIN_CORE_IMPORT.V_ECHO_DARWINCORE t"_qs);
    ASSERT_EQ(d.rows.size(), 1u);
    ASSERT_EQ(d.columns.size(), 49);
    // Looks a column up by name in the single row; each name used must be one of the view's
    // columns.
    const auto v = [&](const char* name) {
        return d.rows[0][size_t(d.columnIndex(QLatin1String(name)))];
    };
    EXPECT_EQ(v("REG_DATE"), QVariant(QDate(2024, 5, 26)));
    EXPECT_EQ(v("FROM_DATE"), QVariant(QDate(2023, 7, 14)));
    EXPECT_EQ(v("LONG_DIRECTION").toString(), QStringLiteral("E"));
    EXPECT_EQ(v("LONGITUDE_H").typeId(), QMetaType::Double);
    EXPECT_EQ(v("ZONE").toString(), QStringLiteral("32V"));
    EXPECT_EQ(v("UTM_X").toDouble(), 597000.0);
    EXPECT_EQ(v("UTM_Y").toDouble(), 6643000.0);
    EXPECT_EQ(v("IDENTIFIER_NUM").toLongLong(), 42);
    EXPECT_TRUE(v("BELT").isNull());
}
