// The command-line commands end to end: the real program, run as a process on real files and a
// real embedded database in a temporary folder.
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringEncoder>
#include <QTemporaryDir>

#include "core/Environment.h"
#include "core/InputTable.h"
#include "import/EmbeddedSession.h"
#include "input/DelimitedReader.h"
#include "input/SheetReader.h"
#include "input/workbook/Workbook.h"
#include "support/DwcaReader.h"
#include "support/ReadBackView.h"
#include "support/TestEnvironment.h"

using namespace korvi;

namespace {

// The built program under test. SetUp skips every test when this file does not exist, so a build
// without the application reports skips and not failures.
const QString kProgram = QStringLiteral(KORVI_BINARY_DIR "/src/app/KorviImport");
// The samples folder lies two levels above the fixtures folder; both paths come from build-time
// definitions.
const QString kSamples = QStringLiteral(KORVI_FIXTURES "/../../samples");
// The password for every run that needs one. ThePasswordAppearsInNoOutputAndNoFile searches every
// output and file for this exact text, so it has to be distinctive enough never to appear there by
// chance.
const QString kPassword = QStringLiteral("Ent0mology-s3cret");

struct Outcome {
    int status = -1;
    QByteArray out;
    QByteArray err;
};

// Each test gets its own temporary folder, removed with the fixture, and its own database path
// inside it. It also keeps a record of every run's output, which the password test searches
// afterwards.
class Cli : public ::testing::Test {
protected:
    void SetUp() override {
        if (!QFile::exists(kProgram)) GTEST_SKIP() << "program not built";
        // The "local:" prefix names an embedded database file. Each test starts without that file,
        // so the first check or import creates it, as
        // CheckCreatesTheDatabaseWritesTheLogAndPrintsIt expects.
        database = QStringLiteral("local:") + dir.filePath(QStringLiteral("korvi.db"));
    }

    // Runs the program once and waits for it. A null password removes KORVI_PASSWORD from the
    // environment altogether, which differs from setting it to an empty value; the "no password
    // and no terminal" case depends on that.
    Outcome run(const QStringList& arguments, const QString& password) {
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Setting both LC_ALL and LANG makes the program's regional settings follow `locale`. The
        // GBIF test changes `locale` before each run to try decimal-comma regions.
        environment.insert(QStringLiteral("LC_ALL"), locale);
        environment.insert(QStringLiteral("LANG"), locale);
        // With DISPLAY removed and standard input at the null device, the program has no screen
        // and no terminal to ask on. A run without a password must therefore fail rather than
        // wait.
        environment.remove(QStringLiteral("DISPLAY"));
        if (password.isNull())
            environment.remove(QStringLiteral("KORVI_PASSWORD"));
        else
            environment.insert(QStringLiteral("KORVI_PASSWORD"), password);
        process.setProcessEnvironment(environment);
        // The error log is written in the working directory, which is the temporary folder, so
        // logBytes finds it there.
        process.setWorkingDirectory(dir.path());
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(kProgram, arguments);
        // The wait is up to 300,000 ms (five minutes). On a timeout only this expectation fails;
        // the exit code and whatever output exists are still read.
        EXPECT_TRUE(process.waitForFinished(300000));
        Outcome result{process.exitCode(), process.readAllStandardOutput(),
                       process.readAllStandardError()};
        // Output of every run is kept, failed runs included, so the password test can search all
        // of it.
        outputs.append(result.out + result.err);
        return result;
    }

    // Arguments for a check or import of `file` into the entomology collection on this test's
    // database.
    QStringList importArgs(const QString& command, const QString& file) const {
        return {command,
                file,
                QStringLiteral("--collection"),
                QStringLiteral("entomology"),
                QStringLiteral("--database"),
                database,
                QStringLiteral("--user"),
                QStringLiteral("anna")};
    }

    // Empty when no log file exists. A test comparing it with standard output then passes only if
    // that output was empty too.
    QByteArray logBytes() const {
        QFile log(dir.filePath(QStringLiteral("ImporterErrorLog.txt")));
        return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
    }

    // Opens the embedded database directly in the test process and counts the specimens of
    // collection 5, which the help text lists as entomology. count(*) yields one row with one
    // column, read at (0, 0).
    qint64 storedSpecimens() {
        test::TestEnvironment environment;
        EmbeddedSession session(sessionOptions(environment.environment));
        session.logOn(QStringLiteral("anna"), kPassword, database);
        const Dataset rows = session.select(QStringLiteral(
            "select count(*) from KORVI_DARWIN_CORE_IMPORT.specimen where COLLECTION_ID = 5"));
        session.disconnect();
        return rows.rows.at(0).at(0).toLongLong();
    }

    QTemporaryDir dir;
    QString database;
    QString locale = QStringLiteral("C");  // the regional settings the program runs under
    QList<QByteArray> outputs;
};

}  // namespace

// Neither --version nor --help needs a database or a password, so both run with a null password.
TEST_F(Cli, VersionAndHelp) {
    const Outcome version = run({QStringLiteral("--version")}, QString());
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out, QByteArray("2.1.3.10\n"));
    const Outcome help = run({QStringLiteral("--help")}, QString());
    EXPECT_EQ(help.status, 0);
    EXPECT_TRUE(help.out.contains("KorviImport import FILE"));
    EXPECT_TRUE(
        help.out.contains("\nCollections: vascular-plants (2), sopp (3), algae (4), "
                          "entomology (5), lav (6), mose (7).\n"))
        << help.out.toStdString();
}

TEST_F(Cli, CheckCreatesTheDatabaseWritesTheLogAndPrintsIt) {
    const Outcome check = run(
        importArgs(QStringLiteral("check"), kSamples + QStringLiteral("/entomology_sample.csv")),
        kPassword);
    EXPECT_EQ(check.status, 0) << check.err.toStdString();
    EXPECT_TRUE(check.err.contains("Creating the local database")) << check.err.toStdString();
    // The log opens with a row of 90 dots followed by LF then CR, the same line ending as the
    // messages below. Check prints the whole log to standard output byte for byte, as the next
    // expectation shows.
    EXPECT_TRUE(check.out.startsWith(QByteArray(90, '.') + "\n\r"))
        << check.out.left(120).toStdString();
    EXPECT_EQ(check.out, logBytes());
    EXPECT_TRUE(check.out.contains("Warning for not processed data columns in Excel file"));

    // A sheet without a mandatory column and with an unknown one stops the import.
    QFile bad(dir.filePath(QStringLiteral("bad.csv")));
    ASSERT_TRUE(bad.open(QIODevice::WriteOnly));
    bad.write("catalogNumber;institutionCode;collectionCode;colour\nX-1;NHMO;ENT;green\n");
    bad.close();
    // A check that finds errors in the input exits with status 1. It writes the details to the log
    // and standard output, and a one-line summary to standard error.
    const Outcome stopped = run(importArgs(QStringLiteral("check"), bad.fileName()), kPassword);
    EXPECT_EQ(stopped.status, 1);
    EXPECT_TRUE(stopped.out.contains(
        "This column is missing in Excle file for Darwin core import = scientificName\n\r"));
    EXPECT_TRUE(stopped.out.contains(
        "This column is extra in Excle file for Darwin core import = colour\n\r"));
    EXPECT_EQ(stopped.out, logBytes());
    EXPECT_TRUE(
        stopped.err.contains("Error in input file. Please check the notepad for error details."));
}

TEST_F(Cli, ImportCommitsStoresExportsAndRefusesTheSameRowsTwice) {
    const QString sample = kSamples + QStringLiteral("/entomology_sample.xlsx");
    QStringList args = importArgs(QStringLiteral("import"), sample);
    // --commit keeps the staged rows, and --export writes the result views into the "out" folder.
    args << QStringLiteral("--commit") << QStringLiteral("--export")
         << dir.filePath(QStringLiteral("out"));
    const Outcome first = run(args, kPassword);
    ASSERT_EQ(first.status, 0) << first.err.toStdString();
    // The sample has 36 data rows. Only rows that pass validation are stored, so the stored count
    // lies between 1 and 36 and must equal the "Validated rows" figure.
    EXPECT_TRUE(first.out.contains("Rows staged: 36\n")) << first.out.toStdString();
    EXPECT_TRUE(first.err.contains("Committed."));
    const qint64 stored = storedSpecimens();
    EXPECT_GT(stored, 0);
    EXPECT_LE(stored, 36);
    EXPECT_TRUE(
        first.out.contains(QByteArray("Validated rows: ") + QByteArray::number(stored) + "\n"))
        << first.out.toStdString();

    // Three exports, named as the desktop names them, each readable with its caption row.
    const QStringList files = QDir(dir.filePath(QStringLiteral("out")))
                                  .entryList({QStringLiteral("*.xls")}, QDir::Files, QDir::Name);
    // Files are listed sorted by name, so the prefixes' alphabetical order fixes which export is
    // at each index from 0 to 2.
    ASSERT_EQ(files.size(), 3) << files.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(files[0].startsWith(QStringLiteral("CompleteError_")));
    EXPECT_TRUE(files[1].startsWith(QStringLiteral("DarwinCore_")));
    EXPECT_TRUE(files[2].startsWith(QStringLiteral("PartialError_")));
    // No export name may contain ':', a character Windows file names cannot hold.
    for (const QString& f : files) EXPECT_FALSE(f.contains(QLatin1Char(':'))) << f.toStdString();
    auto workbook = openWorkbook(dir.filePath(QStringLiteral("out/") + files[1]));
    const SheetBlock block = workbook->readBlock(1, 1, 2);
    // The first caption row of the DarwinCore export starts with the row-number caption and then
    // the first data column. Its last used row is that caption row plus one row per stored
    // specimen.
    EXPECT_EQ(block.text(1, 1).toString(), QStringLiteral("Excel row no."));
    EXPECT_EQ(block.text(1, 2).toString(), QStringLiteral("INSTITUTIONCODE"));
    EXPECT_EQ(workbook->usedRange(1).lastRow, int(stored) + 1);

    // The same specimens again: already stored, so the flow refuses them and nothing changes.
    const Outcome second =
        run(importArgs(QStringLiteral("import"), sample) << QStringLiteral("--commit"), kPassword);
    EXPECT_EQ(second.status, 1) << second.err.toStdString();
    EXPECT_TRUE(
        second.err.contains("Please resolve errors from \xe2\x80\x9c"
                            "Complete error\xe2\x80\x9d view and re-import data."));
    EXPECT_EQ(storedSpecimens(), stored);
}

// Without --commit the import ends by rolling back. Since each test starts from a fresh database,
// a count of 0 means nothing was kept.
TEST_F(Cli, RollbackIsTheDefaultAndKeepsNothing) {
    const Outcome imported = run(
        importArgs(QStringLiteral("import"), kSamples + QStringLiteral("/entomology_sample.csv")),
        kPassword);
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();
    EXPECT_TRUE(imported.err.contains("Rolled back"));
    EXPECT_EQ(storedSpecimens(), 0);
}

TEST_F(Cli, FailuresGiveOneLineAndANonZeroStatus) {
    const QString sample = kSamples + QStringLiteral("/entomology_sample.csv");
    // This first check creates the database. Later cases that use it (wrong password, archive that
    // cannot be written) then reach their own error instead of failing for a missing database.
    ASSERT_EQ(run(importArgs(QStringLiteral("check"), sample), kPassword).status, 0);
    struct Case {
        const char* name;
        QStringList args;
        QString password;
        const char* error;
    };
    // Each case gives a name for failure messages, the arguments, the password (null means unset),
    // and the text the last line of standard error must contain.
    const Case cases[] = {
        {"wrong password", importArgs(QStringLiteral("check"), sample), QStringLiteral("wrong"),
         "invalid username/password"},
        {"no password and no terminal", importArgs(QStringLiteral("check"), sample), QString(),
         "no password"},
        {"missing file",
         importArgs(QStringLiteral("check"), dir.filePath(QStringLiteral("nowhere.xlsx"))),
         kPassword, "no such file"},
        {"unknown collection",
         {QStringLiteral("check"), sample, QStringLiteral("--collection"), QStringLiteral("birds"),
          QStringLiteral("--database"), database},
         kPassword,
         "unknown collection 'birds'"},
        {"archive of a database that does not exist",
         {QStringLiteral("export-dwca"), QStringLiteral("--database"),
          QStringLiteral("local:") + dir.filePath(QStringLiteral("none.db")),
          QStringLiteral("--collection"), QStringLiteral("5"),
          dir.filePath(QStringLiteral("a.zip"))},
         kPassword,
         "no database at"},
        {"archive of a server database",
         {QStringLiteral("export-dwca"), QStringLiteral("--database"), QStringLiteral("ORCL"),
          QStringLiteral("--collection"), QStringLiteral("5"),
          dir.filePath(QStringLiteral("a.zip"))},
         kPassword,
         "export-dwca reads the embedded database"},
        {"archive that cannot be written",
         {QStringLiteral("export-dwca"), QStringLiteral("--database"), database,
          QStringLiteral("--collection"), QStringLiteral("5"), QStringLiteral("--user"),
          QStringLiteral("anna"), dir.filePath(QStringLiteral("no folder/a.zip"))},
         kPassword,
         "cannot be written"},
    };
    for (const Case& c : cases) {
        const Outcome r = run(c.args, c.password);
        EXPECT_NE(r.status, 0) << c.name;
        // Progress may come first; the error is the one last line.
        const QByteArray last = r.err.trimmed().split('\n').last();
        EXPECT_TRUE(last.startsWith("KorviImport: ")) << c.name << ": " << r.err.toStdString();
        EXPECT_TRUE(last.contains(c.error)) << c.name << ": " << r.err.toStdString();
    }
}

TEST_F(Cli, SqlWritesTheCallScriptAndThePackageToStandardOutput) {
    const QString sample = kSamples + QStringLiteral("/entomology_sample.csv");
    // The sql command touches no database, so it runs with a null password.
    const Outcome calls = run({QStringLiteral("sql"), sample}, QString());
    ASSERT_EQ(calls.status, 0) << calls.err.toStdString();
    // The output holds one call block per data row, 36 for this sample. Without --procedure each
    // call names KORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES, and every argument line ends in
    // CR LF.
    EXPECT_EQ(calls.out.count("BEGIN \r\nKORVI_DARWIN_CORE_IMPORT.PKG_IMPORT.INS_VALUES(\r\n"), 36);
    EXPECT_TRUE(calls.out.contains("     i_catalogNumber => 'NHMO-ENT-104200',\r\n"));
    // --package writes the package script instead of the calls. The --procedure text P.Q becomes
    // the INSERT target, as packageScript inserts into the procedure name.
    const Outcome package = run({QStringLiteral("sql"), sample, QStringLiteral("--package"),
                                 QStringLiteral("--procedure"), QStringLiteral("P.Q")},
                                QString());
    ASSERT_EQ(package.status, 0);
    EXPECT_TRUE(package.out.contains("CREATE OR REPLACE PACKAGE PKG_IMPORT IS\r\n"));
    EXPECT_TRUE(package.out.contains("INSERT INTO P.Q(\r\n"));
}

TEST_F(Cli, ReadsTheFileAsItsKindAndEncodingSay) {
    // Windows-1252 text: Automatic says on standard error what it chose; UTF-8 refuses it.
    const QString ansi = dir.filePath(QStringLiteral("ansi.csv"));
    QFile file(ansi);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("catalogNumber;locality\nO-1;Troms\xF8\n");
    file.close();
    const Outcome automatic = run({QStringLiteral("sql"), ansi}, QString());
    ASSERT_EQ(automatic.status, 0) << automatic.err.toStdString();
    EXPECT_TRUE(automatic.err.contains("Read as Windows-1252 (chosen automatically"))
        << automatic.err.toStdString();
    // The expected text holds that character as UTF-8 bytes, so the program writes its standard
    // output in UTF-8 whatever encoding it read.
    EXPECT_TRUE(automatic.out.contains("i_locality => 'Troms\xC3\xB8'"))
        << automatic.out.toStdString();
    const Outcome utf8 =
        run({QStringLiteral("sql"), ansi, QStringLiteral("--encoding"), QStringLiteral("utf-8")},
            QString());
    // Input files the program refuses to read end with status 2. Checks that find errors in the
    // data end with status 1.
    EXPECT_EQ(utf8.status, 2);
    EXPECT_TRUE(utf8.err.contains("is not UTF-8 text: line 2")) << utf8.err.toStdString();

    // A file named as a workbook is one, or refused as not being one; so is an Excel 4.0 file.
    struct Refused {
        const char* name;
        QByteArray bytes;
        const char* error;
    };
    // Each refused file gives its name, its bytes and the expected error text. The first two have
    // workbook extensions but are not workbooks; the third is refused by its contents even though
    // its name ends in .txt.
    const Refused refused[] = {
        {"text.xlsx", "catalogNumber;locality\nO-1;Oslo\n",
         "its name ends in .xlsx, but it is not a workbook"},
        {"empty.ods", QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'),
         "its name ends in .ods, but it is not a workbook"},
        {"old.txt", QByteArray("\x09\x04\x06\x00\x00\x00\x00\x01\x00\x00", 10), "Excel 2.x-4.0"},
    };
    for (const Refused& c : refused) {
        QFile f(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        const Outcome r = run({QStringLiteral("sql"), f.fileName()}, QString());
        EXPECT_EQ(r.status, 2) << c.name;
        EXPECT_TRUE(r.err.contains(c.error)) << c.name << ": " << r.err.toStdString();
    }

    // A line wider than a sheet is refused at once, with one line on standard error.
    QFile wide(dir.filePath(QStringLiteral("wide.csv")));
    ASSERT_TRUE(wide.open(QIODevice::WriteOnly));
    // 4 << 20 is 4,194,304 semicolons on one line, far more columns than the 16,384 a sheet holds.
    wide.write(QByteArray(4 << 20, ';'));
    wide.close();
    const Outcome tooWide = run({QStringLiteral("sql"), wide.fileName()}, QString());
    EXPECT_EQ(tooWide.status, 2);
    // The refusal comes before any output: standard output stays empty, and standard error has
    // exactly one line once trimmed.
    EXPECT_TRUE(tooWide.out.isEmpty());
    EXPECT_EQ(tooWide.err.trimmed().count('\n'), 0) << tooWide.err.toStdString();
    EXPECT_TRUE(tooWide.err.contains("more columns than a sheet holds (16,384)"))
        << tooWide.err.toStdString();
}

TEST_F(Cli, ThePasswordAppearsInNoOutputAndNoFile) {
    const QString sample = kSamples + QStringLiteral("/entomology_sample.csv");
    QStringList args = importArgs(QStringLiteral("import"), sample);
    args << QStringLiteral("--commit") << QStringLiteral("--export") << dir.path();
    // A committed import with exports into the temporary folder, then a check with a wrong
    // password. Output and files from both success and failed authentication are searched.
    run(args, kPassword);
    run(importArgs(QStringLiteral("check"), sample), QStringLiteral("not-") + kPassword);
    const QByteArray secret = kPassword.toUtf8();
    for (const QByteArray& output : outputs) EXPECT_FALSE(output.contains(secret));
    // Hidden files and subfolders are included, so every file the program leaves anywhere in the
    // folder is searched.
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    int seen = 0;
    while (files.hasNext()) {
        QFile f(files.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains(secret)) << f.fileName().toStdString();
        // Also searches for the password as UTF-16 code units in host byte order, two bytes per
        // character, since text can be stored that way.
        const QByteArray utf16(reinterpret_cast<const char*>(kPassword.utf16()),
                               kPassword.size() * 2);
        EXPECT_FALSE(bytes.contains(utf16)) << f.fileName().toStdString();
        ++seen;
    }
    EXPECT_GE(seen, 2);  // the database and the log at least
}

TEST_F(Cli, AGbifShapedSheetSurvivesCheckCommitAndTheArchiveUnchanged) {
    // As CSV (UTF-8, UTF-8 with a byte-order mark, UTF-16 LE and BE with a mark, Windows-1252,
    // each read with the automatic choice), as .xlsx and .ods of text cells, and as .xlsx and .xls
    // with numbers (16-digit catalogue numbers among them) stored as numbers.
    // 16-digit catalogue numbers as text, ISO date-times, accents, authorships with commas and
    // parentheses, empty optional cells, numbers with a decimal point, GBIF's vocabulary; read
    // back from the archive by Python and compared with the sheet, value by value.
    const QString fixtures = QStringLiteral(KORVI_FIXTURES "/gbif/gbif_occurrences");
    QFile csv(fixtures + QStringLiteral(".csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly));
    std::vector<QStringList> sheet;
    const QString text = QString::fromUtf8(csv.readAll());
    // The fixture is tab-separated UTF-8. Empty lines are skipped, and sheet[0] is the header row
    // used to look up the archive's columns.
    for (const QString& line : text.split(u'\n', Qt::SkipEmptyParts))
        sheet.push_back(line.split(u'\t'));
    // Options for each check and import: tab separator, acceptance of columns the import does not
    // process, and a decimal point whatever the region.
    const QStringList reading = {QStringLiteral("--separator"), QStringLiteral("tab"),
                                 QStringLiteral("--accept-unprocessed"),
                                 QStringLiteral("--decimal-point")};
    // The same text in the encodings spreadsheets write delimited files in.
    struct Encoded {
        const char* name;
        QStringConverter::Encoding encoding;
        bool mark;
    };
    const Encoded encodings[] = {{"_bom.csv", QStringConverter::Utf8, true},
                                 {"_utf16le.csv", QStringConverter::Utf16LE, true},
                                 {"_utf16be.csv", QStringConverter::Utf16BE, true},
                                 {"_cp1252.csv", QStringConverter::Latin1, false}};
    // The fixture itself is the plain UTF-8 input; the loop below adds one re-encoded copy per
    // entry in `encodings`.
    QStringList inputs = {fixtures + QStringLiteral(".csv")};
    for (const Encoded& e : encodings) {
        QByteArray bytes;
        if (e.mark) {
            QStringEncoder encoder(e.encoding, QStringConverter::Flag::WriteBom);
            bytes = encoder.encode(text);
        } else {
            // Every character of the sheet is in Latin-1, where Windows-1252 and Latin-1 agree.
            for (const QChar ch : text) ASSERT_LT(ch.unicode(), 0x100) << "not in Latin-1";
            bytes = text.toLatin1();
        }
        QFile out(dir.filePath(QStringLiteral("gbif") + QLatin1String(e.name)));
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(bytes);
        out.close();
        inputs << out.fileName();
    }
    // The workbook fixtures are used as they are. The _numbers files store numeric cells as
    // numbers, not as text.
    for (const char* workbook : {".xlsx", ".ods", "_numbers.xlsx", "_numbers.xls"})
        inputs << fixtures + QLatin1String(workbook);
    int round = 0;
    // Every input runs under three regions. `round` gives each run its own database and archive,
    // so no run sees rows an earlier one stored; a repeated import would otherwise be refused as
    // in the commit test.
    for (const char* region : {"C", "nb_NO.UTF-8", "de_DE.UTF-8"}) {
        for (const QString& input : inputs) {
            SCOPED_TRACE(std::string(region) + " " + QFileInfo(input).fileName().toStdString());
            locale = QString::fromLatin1(region);
            database =
                QStringLiteral("local:") + dir.filePath(QStringLiteral("round%1.db").arg(++round));
            const bool delimited = input.endsWith(QLatin1String(".csv"));
            // Only the first round (C region, plain CSV) checks that the run stops when
            // --accept-unprocessed is missing.
            if (round == 1) {
                // Without --accept-unprocessed the check stops at habitat, sex, lifeStage and
                // preparations, as the import does.
                const Outcome stopped =
                    run(importArgs(QStringLiteral("check"), input)
                            << QStringLiteral("--separator") << QStringLiteral("tab"),
                        kPassword);
                EXPECT_EQ(stopped.status, 1);
                EXPECT_TRUE(stopped.out.contains(
                    "This column data is not processed in main import script = habitat"));
            }
            // Under the nb_NO and de_DE regions a delimited input checked without --decimal-point
            // must fail at a decimal text. Workbooks are left out of this step.
            if (QLatin1String(region) != QLatin1String("C") && delimited) {
                // Under a decimal-comma region the text 59.905312 is no number by default.
                const Outcome regional =
                    run(importArgs(QStringLiteral("check"), input)
                            << QStringLiteral("--separator") << QStringLiteral("tab"),
                        kPassword);
                EXPECT_EQ(regional.status, 1);
                EXPECT_TRUE(
                    regional.out.contains("'59.905312' is not a valid floating point value"))
                    << regional.out.toStdString();
            }
            // The _numbers workbooks pass even without --decimal-point in every region, because
            // their cells hold numbers and not regional text.
            if (input.contains(QLatin1String("_numbers."))) {
                // Numbers the workbook stores as numbers pass under either choice.
                const Outcome regional = run(importArgs(QStringLiteral("check"), input)
                                                 << QStringLiteral("--accept-unprocessed"),
                                             kPassword);
                EXPECT_EQ(regional.status, 0) << regional.out.toStdString();
            }
            // `+` binds tighter than `<<`, so `reading` is joined first and --commit is appended
            // after it below.
            const Outcome check =
                run(importArgs(QStringLiteral("check"), input) + reading, kPassword);
            ASSERT_EQ(check.status, 0) << check.out.toStdString() << check.err.toStdString();
            const Outcome imported = run(
                importArgs(QStringLiteral("import"), input) + reading << QStringLiteral("--commit"),
                kPassword);
            ASSERT_EQ(imported.status, 0)
                << imported.out.toStdString() << imported.err.toStdString();
            EXPECT_TRUE(imported.err.contains("Committed.")) << imported.err.toStdString();
            // The fixture has 4 data rows, and all of them must be staged and validated.
            EXPECT_TRUE(imported.out.contains("Rows staged: 4\nValidated rows: 4\n"))
                << imported.out.toStdString();

            const QString zip = dir.filePath(QStringLiteral("round%1.zip").arg(round));
            // This export names the collection as "entomology", while the failure cases give the
            // number 5.
            const Outcome exported =
                run({QStringLiteral("export-dwca"), QStringLiteral("--database"), database,
                     QStringLiteral("--collection"), QStringLiteral("entomology"),
                     QStringLiteral("--user"), QStringLiteral("anna"), zip},
                    kPassword);
            ASSERT_EQ(exported.status, 0) << exported.err.toStdString();
            EXPECT_TRUE(exported.err.contains("Wrote 4 specimens of Entomology to"))
                << exported.err.toStdString();

            const test::ReadArchive archive = test::readArchive(zip);
            ASSERT_TRUE(archive.error.isEmpty()) << archive.error.toStdString();
            // The archive holds one row per data row; the sheet's header line is excluded.
            ASSERT_EQ(archive.rows.size(), sheet.size() - 1);
            for (size_t r = 1; r < sheet.size(); ++r) {
                const QStringList& row = archive.rows[r - 1];
                ASSERT_EQ(row.size(), archive.header.size());
                // Each sheet column must appear by name in the archive header, and each value must
                // match the sheet's text exactly. Any change to dates, decimals or long catalogue
                // numbers fails here.
                for (int c = 0; c < sheet[0].size(); ++c) {
                    const int at = int(archive.header.indexOf(sheet[0][c]));
                    ASSERT_GE(at, 0) << sheet[0][c].toStdString();
                    EXPECT_EQ(row[at], sheet[r][c])
                        << "row " << r << " " << sheet[0][c].toStdString();
                }
                // The sheet has countryCode only; the stored record names the country.
                const QString code = sheet[r][int(sheet[0].indexOf(QStringLiteral("countryCode")))];
                EXPECT_EQ(row[int(archive.header.indexOf(QStringLiteral("country")))],
                          code == QLatin1String("SE") ? QStringLiteral("Sweden")
                                                      : QStringLiteral("Norway"));
            }
        }
    }
}

namespace {

// Every row of a worksheet without the row-number column the reader puts first.
// Read under the regional settings of the "C" locale the program runs under here.
std::vector<QStringList> sheetRows(const QString& file, int sheet, QStringList* names = nullptr) {
    // The sheet is read with C-locale regional settings, the same as the program's runs under
    // LC_ALL=C, so numbers become the same text.
    test::TestEnvironment environment(Regional::fromLocale(QLocale::c()));
    test::ReadBackView view(true);
    // An empty result from ReadExcelSheet means success. Column 0 is the row-number column the
    // reader adds, so the loop starts at column 1.
    EXPECT_TRUE(ReadExcelSheet(view, file, sheet, &openWorkbook, environment.regional).empty());
    if (names) *names = view.names;
    std::vector<QStringList> rows;
    for (int r = 0; r < view.table_.rowCount(); ++r) {
        QStringList row;
        // cell takes the column first and the row second.
        for (int c = 1; c < view.table_.colCount(); ++c) row << view.table_.cell(c, r);
        rows.push_back(row);
    }
    return rows;
}

}  // namespace

TEST_F(Cli, AnnotateWritesTheSheetWithTheImportsFindings) {
    const QString sample = kSamples + QStringLiteral("/entomology_sample.xlsx");
    const QString annotated = dir.filePath(QStringLiteral("annotated.xlsx"));
    QStringList args = importArgs(QStringLiteral("import"), sample);
    // There is no --commit, so the import rolls back; the views are still exported and the
    // annotated copy is still written.
    args << QStringLiteral("--export") << dir.filePath(QStringLiteral("out"))
         << QStringLiteral("--annotate") << annotated;
    const Outcome imported = run(args, kPassword);
    ASSERT_EQ(imported.status, 0) << imported.err.toStdString();

    // The values as the import read them, unchanged.
    QStringList names;
    // Sheet 1 of the annotated copy must equal the sample, and the workbook must hold exactly two
    // sheets, Sheet1 and Findings.
    EXPECT_EQ(sheetRows(annotated, 1, &names), sheetRows(sample, 1));
    EXPECT_EQ(names, (QStringList{"Sheet1", "Findings"}));

    // The findings: the "Partial error" view's rows, then the "Complete error" view's, as the
    // import exported them.
    const QDir out(dir.filePath(QStringLiteral("out")));
    const QStringList partial = out.entryList({QStringLiteral("PartialError_*.xls")});
    const QStringList complete = out.entryList({QStringLiteral("CompleteError_*.xls")});
    ASSERT_EQ(partial.size(), 1);
    ASSERT_EQ(complete.size(), 1);
    // Layout of the Findings sheet: a caption row, then every Partial error row as exported (row,
    // column, value, message, suggested value). After them come the Complete error rows, whose
    // first two columns go into Row and Message with the other cells empty.
    std::vector<QStringList> expected = {{"Row", "Column", "Value", "Message", "Suggested value"}};
    const auto partialRows = sheetRows(out.filePath(partial[0]), 1);
    for (std::size_t r = 1; r < partialRows.size(); ++r) expected.push_back(partialRows[r]);
    const auto completeRows = sheetRows(out.filePath(complete[0]), 1);
    for (std::size_t r = 1; r < completeRows.size(); ++r)
        expected.push_back({completeRows[r][0], "", "", completeRows[r][1], ""});
    // More than two entries means the caption plus at least two findings, so an empty result
    // cannot pass by matching an empty export.
    ASSERT_GT(expected.size(), 2u) << "the sample's mistakes gave no findings";
    EXPECT_EQ(sheetRows(annotated, 2), expected);
    // The reported count leaves out the caption row.
    EXPECT_TRUE(imported.err.contains(QByteArray("Wrote the sheet with ") +
                                      QByteArray::number(qsizetype(expected.size() - 1)) +
                                      " findings to "))
        << imported.err.toStdString();

    // A delimited copy reads back as the delimited sample does.
    const QString csvSample = kSamples + QStringLiteral("/entomology_sample.csv");
    const QString csv = dir.filePath(QStringLiteral("annotated.csv"));
    const Outcome delimited =
        run(importArgs(QStringLiteral("import"), csvSample) << QStringLiteral("--annotate") << csv,
            kPassword);
    ASSERT_EQ(delimited.status, 0) << delimited.err.toStdString();
    test::TestEnvironment environment;
    InputTable original, back;
    // Both files are read with ';' as separator and compared cell by cell. Annotating a delimited
    // file must keep its rows, columns and values unchanged.
    ASSERT_EQ(ReadDelimitedFile(original, csvSample, u';'), DelimitedResult::Loaded);
    ASSERT_EQ(ReadDelimitedFile(back, csv, u';'), DelimitedResult::Loaded);
    ASSERT_EQ(back.rowCount(), original.rowCount());
    ASSERT_EQ(back.colCount(), original.colCount());
    for (int r = 0; r < original.rowCount(); ++r)
        for (int c = 0; c < original.colCount(); ++c)
            EXPECT_EQ(back.cell(c, r), original.cell(c, r)) << r << "," << c;
}
