// The embedded engine's files on disk: who may read them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QFile>
#include <QFileInfo>

#include "localdb/Engine.h"
#include "support/TestEnvironment.h"

using namespace korvi;
using namespace korvi::localdb;

namespace {

// The permission bits of a file; -1 when it is not there.
int mode(const QString& file) {
    struct stat s {};
    if (::stat(QFile::encodeName(file).constData(), &s) != 0) return -1;
    return int(s.st_mode & 0777);
}

const QStringList kFiles = {
    QStringLiteral(""),          QStringLiteral("-wal"),          QStringLiteral("-shm"),
    QStringLiteral(".progress"), QStringLiteral(".progress-wal"), QStringLiteral(".progress-shm")};

void writeSomething(Engine& e) {
    e.createAccount(QStringLiteral("anna"), QStringLiteral("S3cret-pass"));
    e.execute(QStringLiteral(
        "begin pkg_script_support.ins_import_progress(i_step_name => 'Start of import.'); "
        "pkg_import.ins_values(i_catalogNumber => 'P-1', i_SCHEMA_NAME_ID => 5); end;"));
    e.commit();
}

// Restores the process's file creation mask when the test ends.
class Umask {
public:
    explicit Umask(mode_t mask) : saved_(::umask(mask)) {}
    ~Umask() { ::umask(saved_); }

private:
    mode_t saved_;
};

}  // namespace

// The database holds the accounts' password hashes: a new database and every file beside it
// (its log and shared memory, the progress file and its own) can be read by the owner alone,
// even where the creation mask would let everyone read them.
TEST(EngineFiles, ANewDatabaseAndTheFilesBesideItAreTheOwnersAlone) {
    test::TestEnvironment env;
    const Umask mask(0);
    const QString file = env.path(QStringLiteral("sub/korvi.db"));
    Engine e(file);
    writeSomething(e);
    for (const QString& suffix : kFiles)
        EXPECT_EQ(mode(file + suffix), 0600) << suffix.toStdString();
}

// A database made before keeps its permissions and works as before.
TEST(EngineFiles, AnExistingDatabaseKeepsItsPermissionsAndWorks) {
    test::TestEnvironment env;
    const Umask mask(022);
    const QString file = env.path(QStringLiteral("korvi.db"));
    { Engine made(file); }
    for (const QString& suffix : {QString(), QStringLiteral(".progress")})
        ASSERT_TRUE(QFile::setPermissions(file + suffix, QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther));
    Engine e(file);
    writeSomething(e);
    EXPECT_EQ(mode(file), 0644);
    EXPECT_EQ(mode(file + QStringLiteral(".progress")), 0644);
    EXPECT_TRUE(e.verifyPassword(QStringLiteral("anna"), QStringLiteral("S3cret-pass")));
    EXPECT_EQ(e.select(QStringLiteral("select count(*) from temp_import_values")).rows.at(0).at(0),
              QVariant(qint64(1)));
}
