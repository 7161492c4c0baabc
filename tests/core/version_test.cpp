/*
 * Checks GetVersionInfo, which gives a program file's four-part version as dotted text or an empty
 * string, and versionParts, which turns such text into four numbers. Versions are read from probe
 * programs built for the tests and from the application when it is present. Files that hold no
 * version data, do not exist or are cut short must give an empty string. versionParts must reject
 * anything but exactly four plain decimal parts, and its results order by number.
 */
#include "core/Version.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

using korvi::GetVersionInfo;

TEST(Version, ReadsTheFourPartsFromAFreshlyBuiltProgramFile) {
    // version_probe is built with version 3.0.7.0: parts equal to 0 are written as the digit 0.
    EXPECT_EQ(GetVersionInfo(QStringLiteral(KORVI_BINARY_DIR "/tests/version_probe")),
              QStringLiteral("3.0.7.0"));
}

TEST(Version, ReadsTheProgramItself) {
    const QString program = QStringLiteral(KORVI_BINARY_DIR "/src/app/KorviImport");
    if (!QFile::exists(program)) GTEST_SKIP() << "program not built";
    // Only the shape is checked here: four parts make three dots.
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
    // Keeping the first third makes a file that starts like the probe but ends early.
    out.write(bytes.left(bytes.size() / 3));
    out.close();
    EXPECT_EQ(GetVersionInfo(cut), QString());
}

TEST(Version, PartsCompareAsNumbersAndOnlyFourDecimalPartsAreAVersion) {
    using korvi::versionParts;
    using korvi::VersionParts;
    EXPECT_EQ(versionParts(QStringLiteral("2.1.3.10")), (VersionParts{2, 1, 3, 10}));
    EXPECT_EQ(versionParts(QStringLiteral("0.0.0.0")), (VersionParts{0, 0, 0, 0}));
    // Leading zeros are read as a number, so 007 is 7.
    EXPECT_EQ(versionParts(QStringLiteral("65535.0.007.1")), (VersionParts{65535, 0, 7, 1}));
    // As text "2.1.3.9" sorts after "2.1.3.10" and "2.1.10.0" before "2.1.9.0"; as numbers not.
    EXPECT_LT(*versionParts(QStringLiteral("2.1.3.9")), *versionParts(QStringLiteral("2.1.3.10")));
    EXPECT_GT(*versionParts(QStringLiteral("2.1.10.0")), *versionParts(QStringLiteral("2.1.9.0")));
    // Each of these is rejected: too few or too many parts, an empty part, a letter, a sign, a
    // leading space, and a part too large.
    for (const char* bad : {"", "2.1.3", "2.1.3.10.1", "2.1..3", "2.1.3.x", "2.1.3.-1", " 2.1.3.1",
                            "2.1.3.+1", "2.1.3.99999999999"})
        EXPECT_FALSE(versionParts(QString::fromLatin1(bad)).has_value()) << bad;
}
