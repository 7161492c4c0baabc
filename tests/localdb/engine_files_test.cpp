// The embedded engine's files on disk: who may read them.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "localdb/Engine.h"
#include "support/TestEngine.h"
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
    const EngineOptions options = test::engineOptions(env);
    const Umask mask(0);
    const QString file = env.path(QStringLiteral("sub/korvi.db"));
    Engine e(file, options);
    writeSomething(e);
    for (const QString& suffix : kFiles)
        EXPECT_EQ(mode(file + suffix), 0600) << suffix.toStdString();
}

// A database made before keeps its permissions and works as before.
TEST(EngineFiles, AnExistingDatabaseKeepsItsPermissionsAndWorks) {
    test::TestEnvironment env;
    const EngineOptions options = test::engineOptions(env);
    const Umask mask(022);
    const QString file = env.path(QStringLiteral("korvi.db"));
    { Engine made(file, options); }
    for (const QString& suffix : {QString(), QStringLiteral(".progress")})
        ASSERT_TRUE(QFile::setPermissions(file + suffix, QFile::ReadOwner | QFile::WriteOwner |
                                                             QFile::ReadGroup | QFile::ReadOther));
    Engine e(file, options);
    writeSomething(e);
    EXPECT_EQ(mode(file), 0644);
    EXPECT_EQ(mode(file + QStringLiteral(".progress")), 0644);
    EXPECT_TRUE(e.verifyPassword(QStringLiteral("anna"), QStringLiteral("S3cret-pass")));
    EXPECT_EQ(e.select(QStringLiteral("select count(*) from temp_import_values")).rows.at(0).at(0),
              QVariant(qint64(1)));
}

// A file that is no database of this program is refused naming the file and saying so, not as an
// internal error; the file is left as it was.
TEST(EngineFiles, AFileThatIsNoDatabaseIsRefusedClearly) {
    test::TestEnvironment env;
    const EngineOptions options = test::engineOptions(env);
    const QString file = env.path(QStringLiteral("notes.db"));
    const QByteArray text = QByteArray("Not a database, just some notes.\n").repeated(200);
    {
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    try {
        Engine e(file, options);
        FAIL() << "opened a file that is no database";
    } catch (const FileError& e) {
        EXPECT_TRUE(e.text().startsWith(QStringLiteral("ORA-01578: the local database file ") +
                                        QDir::toNativeSeparators(file) +
                                        QStringLiteral(" is damaged or is not a database")))
            << e.text().toStdString();
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), text);
}
