/*
 * Tests the error log named by kErrorLogFileName, which lives in the current folder.
 * writeToLogFile appends a text plus CR LF in UTF-8, and ResetLogFile empties the file or creates
 * it. When the file cannot be opened or written, either call shows error boxes through the prompt
 * and throws an IoError that names the file with its full path. Each case builds its own
 * TestEnvironment, whose prompt records the boxes so they can be compared, and reads the file back
 * with logBytes.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "core/Error.h"
#include "core/ErrorLog.h"
#include "support/TestEnvironment.h"

using namespace korvi;

namespace {

// Reads the whole log as raw bytes. The marker <missing> is never an expected value, so a log that
// is absent fails the comparison rather than passing as empty.
QByteArray logBytes() {
    QFile f(QString::fromUtf16(kErrorLogFileName));
    if (!f.open(QIODevice::ReadOnly)) return QByteArray("<missing>");
    return f.readAll();
}

}  // namespace

TEST(ErrorLog, EntriesAreTheTextsFollowedByCrLfInUtf8WithoutByteOrderMark) {
    struct Case {
        const char* name;
        QStringList texts;
        QByteArray bytes;
    };
    // The expected bytes are exact: no byte order mark is added, and breaks inside a text are kept
    // as they are. CR LF is appended even after a text that already ends with one.
    const Case cases[] = {
        {"one entry", {QStringLiteral("abc")}, "abc\r\n"},
        {"second call appends", {QStringLiteral("a"), QStringLiteral("b")}, "a\r\nb\r\n"},
        {"empty text is an empty line", {QString()}, "\r\n"},
        {"letters outside ASCII",
         {QStringLiteral("æøå ÆØÅ")},
         "\xc3\xa6\xc3\xb8\xc3\xa5 \xc3\x86\xc3\x98\xc3\x85\r\n"},
        {"own line break kept, CR LF still added", {QStringLiteral("x\r\n")}, "x\r\n\r\n"},
        {"LF CR inside a text is written unchanged", {QStringLiteral("y\n\r")}, "y\n\r\r\n"},
    };
    for (const Case& c : cases) {
        // Every case expects to start without a log, so each one gets a fresh environment; only
        // the appends within one case add up.
        test::TestEnvironment environment;
        for (const QString& t : c.texts) writeToLogFile(environment.prompt, t);
        EXPECT_EQ(logBytes(), c.bytes) << c.name;
        // A write that succeeds shows no box.
        EXPECT_TRUE(environment.prompt.shown.isEmpty()) << c.name;
    }
}

TEST(ErrorLog, LongTextsArriveWholeAlsoWhenALetterStraddlesTheWriteSlices) {
    test::TestEnvironment environment;
    // A letter outside the basic plane (two UTF-16 units) across the 1 Mi-unit slice border.
    QString text(1 << 20, QLatin1Char('a'));
    // The pair takes units 1,048,575 and 1,048,576, so a cut at 1,048,576 units would split it;
    // the file must still hold the whole text as valid UTF-8.
    text.insert((1 << 20) - 1, QString::fromUtf8("\xF0\x9F\x90\x9E"));  // lady beetle
    text += QStringLiteral("ø end");
    writeToLogFile(environment.prompt, text);
    EXPECT_EQ(logBytes(), text.toUtf8() + "\r\n");
}

TEST(ErrorLog, ResetCreatesAnEmptyFileOrEmptiesTheOldOne) {
    test::TestEnvironment environment;
    // Resetting when there is no file leaves an empty one; resetting after two entries empties it,
    // and the next write then starts the file afresh.
    ResetLogFile(environment.prompt);
    EXPECT_EQ(logBytes(), QByteArray());
    writeToLogFile(environment.prompt, QStringLiteral("check report"));
    writeToLogFile(environment.prompt, QStringLiteral("script"));
    ResetLogFile(environment.prompt);
    EXPECT_EQ(logBytes(), QByteArray());
    writeToLogFile(environment.prompt, QStringLiteral("next"));
    EXPECT_EQ(logBytes(), QByteArray("next\r\n"));
}

// A folder in the log's place cannot be opened as a file, whatever the user's rights; a link to a
// file in a missing folder cannot be created and does not count as an existing file.
TEST(ErrorLog, FailedOpenShowsTheErrorBoxesAndRaisesTheIoError) {
    struct Case {
        const char* name;
        bool blockWithFolder;  // else a dangling link
        bool reset;
        QStringList boxes;
        int code;
    };
    // A failed open gives code 105 when appending and 103 when resetting. The boxes name the
    // function and say whether something of the log's name already existed, and only the append
    // adds the text that was lost.
    const Case cases[] = {
        {"append to a log that cannot be opened",
         true,
         false,
         {"File not opened", "writeToLogFile, FileExists true", "Log data: lost line"},
         105},
        {"create a log that cannot be created",
         false,
         false,
         {"File not opened", "writeToLogFile, FileExists false", "Log data: lost line"},
         105},
        {"reset a log that cannot be opened",
         true,
         true,
         {"File not opened", "ResetLogFile, FileExists true"},
         103},
        {"reset a log that cannot be created",
         false,
         true,
         {"File not opened", "ResetLogFile, FileExists false"},
         103},
    };
    for (const Case& c : cases) {
        test::TestEnvironment environment;
        const QString name = QString::fromUtf16(kErrorLogFileName);
        // A folder of the log's name exists but cannot be opened as a file; a link into a missing
        // folder leaves a name that does not count as existing.
        if (c.blockWithFolder)
            ASSERT_TRUE(QDir().mkdir(name));
        else
            ASSERT_TRUE(
                QFile::link(environment.path(QStringLiteral("missing/folder/log.txt")), name));
        try {
            if (c.reset)
                ResetLogFile(environment.prompt);
            else
                writeToLogFile(environment.prompt, QStringLiteral("lost line"));
            // This line is reached only when no IoError was thrown, which is itself the failure.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const IoError& e) {
            EXPECT_EQ(e.code(), c.code) << c.name;
            // The platform's text, then the file with its folder, so the user knows where.
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("I/O error %1: cannot open the error log %2 (")
                    .arg(c.code)
                    .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(name)))))
                << c.name << ": " << e.text().toStdString();
        }
        // The boxes are checked whether or not the error came; each must be a system error box
        // titled Error, with only an OK button.
        EXPECT_EQ(environment.prompt.texts(), c.boxes) << c.name;
        for (const auto& box : environment.prompt.shown) {
            EXPECT_EQ(box.title, QStringLiteral("Error"));
            EXPECT_EQ(box.kind, PromptKind::SystemError);
            EXPECT_EQ(box.buttons, QList<PromptButton>{PromptButton::Ok});
        }
    }
}

// /dev/full takes every open and refuses every byte with "no space left", as a full disk does:
// the entry that did not arrive is reported, never passed over.
TEST(ErrorLog, AnEntryThatDoesNotReachTheFileIsReportedNamingTheFile) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) GTEST_SKIP() << "no /dev/full here";
    test::TestEnvironment environment;
    const QString name = QString::fromUtf16(kErrorLogFileName);
    ASSERT_TRUE(QFile::link(QStringLiteral("/dev/full"), name));
    // Emptying writes nothing, so it cannot fail for want of room.
    ResetLogFile(environment.prompt);
    EXPECT_TRUE(environment.prompt.shown.isEmpty());
    // Both a short entry and one of 3 Mi units, larger than one write slice, must be reported. The
    // box list is cleared each round, so each entry's boxes are checked on their own.
    for (const QString& text : {QStringLiteral("short line"), QString(3 << 20, QLatin1Char('x'))}) {
        environment.prompt.shown.clear();
        try {
            writeToLogFile(environment.prompt, text);
            ADD_FAILURE() << "a lost entry was not reported";
        } catch (const IoError& e) {
            // Code 101 marks a failed write, as distinct from the open failures' 103 and 105.
            EXPECT_EQ(e.code(), 101);
            EXPECT_TRUE(e.text().startsWith(
                QStringLiteral("I/O error 101: cannot write the error log %1 (")
                    .arg(QDir::toNativeSeparators(QDir::current().absoluteFilePath(name)))))
                << e.text().toStdString();
        }
        // The boxes carry the whole lost text, so the entry is not silently dropped.
        EXPECT_EQ(environment.prompt.texts(),
                  (QStringList{"File not written", "writeToLogFile, FileExists true",
                               QStringLiteral("Log data: ") + text}));
    }
}
