// The import command on full and read-only disks: the real program, run as a process. A full
// disk is /dev/full in the log's place, or a small tmpfs filled to the last byte; a read-only
// disk is a tmpfs mounted read-only. The mounts are made in a mount namespace of the test's own
// (unshare), so the tests that need them are skipped where the system allows none.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include "import/EmbeddedSession.h"
#include "support/TestEnvironment.h"

using namespace korvi;

namespace {

const QString kProgram = QStringLiteral(KORVI_BINARY_DIR "/src/app/KorviImport");
const QString kSample = QStringLiteral(KORVI_FIXTURES "/../../samples/entomology_sample.csv");
const QString kPassword = QStringLiteral("Ent0mology-s3cret");

struct Outcome {
    int status = -1;
    QByteArray err;
};

// The shell command that runs the import of the sample with --commit.
QString importCommand(const QString& database) {
    return QStringLiteral(
               "'%1' import '%2' --collection entomology --database 'local:%3' --user "
               "anna --commit </dev/null")
        .arg(kProgram, kSample, database);
}

class CliOnFullDisks : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kProgram)) GTEST_SKIP() << "program not built";
        ASSERT_TRUE(QDir().mkpath(work));
        ASSERT_TRUE(QDir().mkpath(data));
    }

    // Runs a shell script in `folder`; its standard error and exit status.
    Outcome shell(const QString& script, const QStringList& prefix = {}) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
        environment.insert(QStringLiteral("KORVI_PASSWORD"), kPassword);
        environment.remove(QStringLiteral("DISPLAY"));
        process.setProcessEnvironment(environment);
        process.setWorkingDirectory(work);
        process.setProcessChannelMode(QProcess::SeparateChannels);
        QStringList arguments = prefix;
        arguments << QStringLiteral("/bin/sh") << QStringLiteral("-c") << script;
        process.start(arguments.takeFirst(), arguments);
        EXPECT_TRUE(process.waitForFinished(300000));
        return {process.exitCode(), process.readAllStandardError()};
    }

    // The command that runs a script in a mount namespace of its own, or nothing when the system
    // does not allow one.
    QStringList mountNamespace() {
        const QString unshare = QStandardPaths::findExecutable(QStringLiteral("unshare"));
        if (unshare.isEmpty()) return {};
        const QString probe = QStringLiteral("mount -t tmpfs -o size=64k tmpfs '%1'").arg(data);
        for (const QStringList& prefix : {QStringList{unshare, QStringLiteral("-m")},
                                          QStringList{unshare, QStringLiteral("-rm")}}) {
            if (shell(probe, prefix).status == 0) return prefix;
        }
        return {};
    }

    qint64 storedSpecimens(const QString& file) {
        test::TestEnvironment environment;
        EmbeddedSession session(sessionOptions(environment.environment));
        session.logOn(QStringLiteral("anna"), kPassword, QStringLiteral("local:") + file);
        const Dataset rows = session.select(QStringLiteral(
            "select count(*) from KORVI_DARWIN_CORE_IMPORT.specimen where COLLECTION_ID = 5"));
        session.disconnect();
        return rows.rows.at(0).at(0).toLongLong();
    }

    QTemporaryDir dir;
    QString work = dir.filePath(QStringLiteral("work"));  // the working folder
    QString data = dir.filePath(QStringLiteral("data"));  // the database's folder
    QString database = data + QStringLiteral("/korvi.db");
    QString log = QDir::toNativeSeparators(work + QStringLiteral("/ImporterErrorLog.txt"));
};

// The last line of the standard error: the one error of the command.
QByteArray lastLine(const QByteArray& err) {
    return err.trimmed().split('\n').last();
}

}  // namespace

// The log cannot take a byte: the clean import is not reported as a success and commits nothing.
TEST_F(CliOnFullDisks, ALogThatCannotBeWrittenStopsTheImportNamingTheLog) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), work + "/ImporterErrorLog.txt"));
    const Outcome r = shell(importCommand(database));
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.err), "KorviImport: I/O error 101: cannot write the error log " +
                                   log.toUtf8() + " (No space left on device)")
        << r.err.toStdString();
    EXPECT_FALSE(r.err.contains("Committed."));
    EXPECT_EQ(storedSpecimens(database), 0);
}

TEST_F(CliOnFullDisks, AFullOrReadOnlyWorkingFolderStopsTheImportNamingTheLog) {
    const QStringList ns = mountNamespace();
    if (ns.isEmpty()) GTEST_SKIP() << "no mount namespace here";
    // A working folder on a disk that is full to the last byte.
    const QString full =
        QStringLiteral(
            "mount -t tmpfs -o size=64k tmpfs '%1' && (dd if=/dev/zero of='%1/fill' "
            "bs=4k 2>/dev/null; true) && cd '%1' && %2")
            .arg(work, importCommand(database));
    Outcome r = shell(full, ns);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.err), "KorviImport: I/O error 101: cannot write the error log " +
                                   log.toUtf8() + " (No space left on device)")
        << r.err.toStdString();
    EXPECT_EQ(storedSpecimens(database), 0);

    // A working folder on a read-only disk: the log cannot even be made.
    const QString readOnly =
        QStringLiteral("mount -t tmpfs -o ro,size=64k tmpfs '%1' && cd '%1' && %2")
            .arg(work, importCommand(database));
    r = shell(readOnly, ns);
    EXPECT_EQ(r.status, 2) << r.err.toStdString();
    EXPECT_EQ(lastLine(r.err), "KorviImport: I/O error 103: cannot open the error log " +
                                   log.toUtf8() + " (Read-only file system)")
        << r.err.toStdString();
    EXPECT_EQ(storedSpecimens(database), 0);

    // The same import in a writable folder stores the rows: nothing above was in the way.
    r = shell(importCommand(database));
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(storedSpecimens(database), 36);
}

// The database on a disk that fills up, then on one that is read-only: each refused with a
// message that names the file and says what is wrong; with room again the import goes through.
TEST_F(CliOnFullDisks, AFullOrReadOnlyDatabaseIsNamedAndExplained) {
    const QStringList ns = mountNamespace();
    if (ns.isEmpty()) GTEST_SKIP() << "no mount namespace here";
    const QString script =
        QStringLiteral(
            "mount -t tmpfs -o size=3m tmpfs '%1' || exit 90\n"
            "%2 >/dev/null 2>&1 </dev/null\n"  // the database and its account, then a full disk
            "(dd if=/dev/zero of='%1/fill' bs=4k 2>/dev/null; true)\n"
            "%3 >/dev/null; echo \"full: $?\" >&2\n"
            "rm '%1/fill'; %3 >/dev/null 2>&1; echo \"room: $?\" >&2\n"
            "mount -o remount,ro '%1' || exit 91\n"
            "%3 >/dev/null; echo \"read-only: $?\" >&2\n")
            .arg(data,
                 QStringLiteral("'%1' check '%2' --collection entomology --database 'local:%3' "
                                "--user anna")
                     .arg(kProgram, kSample, database),
                 importCommand(database));
    const Outcome r = shell(script, ns);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QList<QByteArray> lines = r.err.trimmed().split('\n');
    const QByteArray file = QDir::toNativeSeparators(database).toUtf8();
    auto errorBefore = [&](const QByteArray& marker) {
        const qsizetype at = lines.indexOf(marker);
        return at > 0 ? lines[at - 1] : QByteArray("<missing " + marker + ">");
    };
    EXPECT_TRUE(lines.contains("full: 2")) << r.err.toStdString();
    EXPECT_TRUE(errorBefore("full: 2").startsWith(
        "KorviImport: ORA-01114: IO error writing the local database "
        "file " +
        file + ": the disk is full."))
        << r.err.toStdString();
    EXPECT_TRUE(lines.contains("room: 0")) << r.err.toStdString();
    EXPECT_TRUE(lines.contains("read-only: 2")) << r.err.toStdString();
    EXPECT_TRUE(errorBefore("read-only: 2")
                    .startsWith("KorviImport: ORA-16000: the local database file " + file +
                                " is read-only"))
        << r.err.toStdString();
}
