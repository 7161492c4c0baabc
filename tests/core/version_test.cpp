#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/Version.h"

using korvi::GetVersionInfo;

TEST(Version, ReadsTheFourPartsFromAFreshlyBuiltProgramFile) {
    // version_probe is built with version 3.0.7.0: parts equal to 0 are written as the digit 0.
    EXPECT_EQ(GetVersionInfo(QStringLiteral(KORVI_BINARY_DIR "/tests/version_probe")),
              QStringLiteral("3.0.7.0"));
}

TEST(Version, ReadsTheProgramItself) {
    const QString program = QStringLiteral(KORVI_BINARY_DIR "/src/app/KorviImport");
    if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
    EXPECT_EQ(GetVersionInfo(program).count(QLatin1Char('.')), 3);
}

TEST(Version, FilesWithoutVersionDataGiveTheEmptyString) {
    QTemporaryDir dir;
    const QString text = dir.filePath(QStringLiteral("plain.txt"));
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("not a program");
    f.close();
    EXPECT_EQ(GetVersionInfo(text), QString());
    EXPECT_EQ(GetVersionInfo(dir.filePath(QStringLiteral("missing"))), QString());
    // A real program file without the note: this test program itself.
    EXPECT_EQ(GetVersionInfo(QStringLiteral(KORVI_BINARY_DIR "/tests/core_tests")), QString());

    // A truncated program file must not be read past its end.
    QFile probe(QStringLiteral(KORVI_BINARY_DIR "/tests/version_probe"));
    ASSERT_TRUE(probe.open(QIODevice::ReadOnly));
    const QByteArray bytes = probe.readAll();
    const QString cut = dir.filePath(QStringLiteral("cut"));
    QFile out(cut);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(bytes.left(bytes.size() / 3));
    out.close();
    EXPECT_EQ(GetVersionInfo(cut), QString());
}
