#include <gtest/gtest.h>

#include <QSettings>

#include "import/KnownDatabases.h"
#include "support/TestEnvironment.h"

using namespace korvi;

TEST(KnownDatabasesTest, LocalFirstThenUsedDatabasesMostRecentFirst) {
    test::TestEnvironment env;
    QSettings settings(env.path(u"settings.ini"_qs), QSettings::IniFormat);
    KnownDatabases known(&settings);
    EXPECT_EQ(known.list(), QStringList{u"local"_qs});

    known.remember(u"ORCL"_qs);
    known.remember(u"local:/data/a.db"_qs);
    known.remember(u" orcl "_qs);  // again, other case and blanks: moves to the front once
    known.remember(u"LOCAL"_qs);   // `local` stays first and is not listed twice
    known.remember(u"   "_qs);
    EXPECT_EQ(known.list(), (QStringList{u"local"_qs, u"orcl"_qs, u"local:/data/a.db"_qs}));

    for (int i = 0; i < KnownDatabases::kMaxEntries + 5; ++i)
        known.remember(QStringLiteral("DB%1").arg(i));
    const QStringList list = known.list();
    EXPECT_EQ(list.size(), KnownDatabases::kMaxEntries + 1);
    EXPECT_EQ(list.at(1), QStringLiteral("DB%1").arg(KnownDatabases::kMaxEntries + 4));

    // Kept in the settings, read back by a new list.
    settings.sync();
    QSettings reread(env.path(u"settings.ini"_qs), QSettings::IniFormat);
    EXPECT_EQ(KnownDatabases(&reread).list(), list);
}
