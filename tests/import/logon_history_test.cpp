// The per-user logon history: user@database only, most recent first, bounded.
#include <gtest/gtest.h>

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>

#include "import/Logon.h"

namespace korvi {
namespace {

// Adds three logons, one of them repeated, so the list must keep a single entry for each
// user@database pair and put the most recent first.
TEST(LogonHistory, KeepsUserAtDatabaseMostRecentFirstAndNoPassword) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("history.ini"));
    {
        QSettings settings(file, QSettings::IniFormat);
        LogonHistory history(&settings);
        EXPECT_TRUE(history.entries().isEmpty());
        history.add(QStringLiteral("anna"), QStringLiteral("local"));
        history.add(QStringLiteral("bo"), QStringLiteral("prod.example"));
        history.add(QStringLiteral("anna"), QStringLiteral("local"));
        EXPECT_EQ(history.entries(),
                  QStringList({QStringLiteral("anna@local"), QStringLiteral("bo@prod.example")}));
        // Fifteen more distinct pairs push past kMaxEntries, so the oldest entries fall off and
        // the newest, u14@db, leads the list.
        for (int i = 0; i < 15; ++i)
            history.add(QStringLiteral("u%1").arg(i), QStringLiteral("db"));
        EXPECT_EQ(history.entries().size(), LogonHistory::kMaxEntries);
        EXPECT_EQ(history.entries().front(), QStringLiteral("u14@db"));
    }
    // Stored under the section the program has always used, read again by a new instance.
    QSettings again(file, QSettings::IniFormat);
    // The first QSettings was destroyed at the closing brace above, which writes its changes, so
    // this second instance reads them back from the file.
    EXPECT_EQ(
        again.value(QStringLiteral("Software/KORVI/DARWIN_CORE_IMPORT_ENT/LogonHistory/Entries"))
            .toStringList()
            .front(),
        QStringLiteral("u14@db"));

    // The user keeps its own "@" and the database is everything after the final one, colon path
    // included; the password field comes back empty.
    const LogonFields fields = LogonHistory::split(QStringLiteral("ola@nordmann@local:/tmp/x.db"));
    EXPECT_EQ(fields.user, QStringLiteral("ola@nordmann"));
    EXPECT_EQ(fields.database, QStringLiteral("local:/tmp/x.db"));
    EXPECT_TRUE(fields.password.isEmpty());
}

}  // namespace
}  // namespace korvi
