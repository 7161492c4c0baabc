/*
 * Tests parseCommandLine, which returns a variant holding either the parsed Options or a one-line
 * error text; each test checks which alternative came back before reading it. The first test walks
 * every command with its options and defaults, and the second feeds bad lines and demands the
 * exact error message for each.
 */
#include <gtest/gtest.h>

#include "cli/CommandLine.h"

using namespace korvi::cli;

namespace {

// Splits on single spaces and drops empty parts, so no test argument can hold a space or be empty,
// and doubled spaces in a line change nothing.
QStringList split(const char* line) { return QString::fromUtf8(line).split(QLatin1Char(' '), Qt::SkipEmptyParts); }

}  // namespace

TEST(CommandLine, ParsesEachCommand) {
    // Every import option at once: the collection name entomology must come back as id 5, while
    // --sheet keeps its value as text.
    auto parsed = parseCommandLine(split("import a.xlsx --collection entomology --database local:/tmp/x.db "
                                         "--user anna --sheet 2 --commit --export out --accept-unprocessed"));
    // If parsing fails, the variant holds the error text, which is printed so the failure explains
    // itself.
    ASSERT_TRUE(std::holds_alternative<Options>(parsed)) << std::get<QString>(parsed).toStdString();
    const Options o = std::get<Options>(parsed);
    EXPECT_EQ(o.command, Command::Import);
    EXPECT_EQ(o.file, QStringLiteral("a.xlsx"));
    EXPECT_EQ(o.collectionId, 5);
    EXPECT_EQ(o.database, QStringLiteral("local:/tmp/x.db"));
    EXPECT_EQ(o.user, QStringLiteral("anna"));
    EXPECT_EQ(o.sheet, QStringLiteral("2"));
    EXPECT_TRUE(o.commit);
    EXPECT_EQ(o.exportDir, QStringLiteral("out"));
    EXPECT_TRUE(o.acceptUnprocessed);

    // The word tab is turned into the tab character, and flags that are not given stay false.
    const Options check = std::get<Options>(parseCommandLine(split("check b.csv --collection 7 --database local --separator tab")));
    EXPECT_EQ(check.command, Command::Check);
    EXPECT_EQ(check.collectionId, 7);
    EXPECT_EQ(check.separator, QChar(u'\t'));
    EXPECT_FALSE(check.decimalPoint);
    EXPECT_FALSE(check.acceptUnprocessed);

    // The check answers the unprocessed-columns question like the import; both read numbers in
    // text with a point when asked.
    const Options pointCheck = std::get<Options>(parseCommandLine(
        split("check b.csv --collection 5 --database local --accept-unprocessed --decimal-point")));
    EXPECT_TRUE(pointCheck.acceptUnprocessed);
    EXPECT_TRUE(pointCheck.decimalPoint);
    EXPECT_TRUE(
        std::get<Options>(
            parseCommandLine(split("import b.csv --collection 5 --database local --decimal-point")))
            .decimalPoint);

    // The archive comes after the options here, yet it lands in the same file field that holds an
    // import's input; the collection name lav gives id 6.
    const Options dwca = std::get<Options>(parseCommandLine(
        split("export-dwca --database local:/tmp/x.db --collection lav --user anna out.zip")));
    EXPECT_EQ(dwca.command, Command::ExportDwca);
    EXPECT_EQ(dwca.collectionId, 6);
    EXPECT_EQ(dwca.database, QStringLiteral("local:/tmp/x.db"));
    EXPECT_EQ(dwca.file, QStringLiteral("out.zip"));
    // The encoding stays empty unless it is asked for, and the sql command accepts a named one.
    EXPECT_TRUE(check.encoding.isEmpty());
    EXPECT_EQ(std::get<Options>(parseCommandLine(split("sql c.csv --encoding windows-1252"))).encoding,
              QStringLiteral("windows-1252"));

    // --package is a bare flag, and --procedure keeps a dotted name whole.
    const Options sql = std::get<Options>(parseCommandLine(split("sql c.csv --schema S --procedure P.Q --package")));
    EXPECT_EQ(sql.command, Command::Sql);
    EXPECT_TRUE(sql.package);
    EXPECT_EQ(sql.procedure, QStringLiteral("P.Q"));

    // With no arguments at all the graphical program is chosen; --version and --help need no
    // command word.
    EXPECT_EQ(std::get<Options>(parseCommandLine({})).command, Command::Gui);
    EXPECT_EQ(std::get<Options>(parseCommandLine(split("--version"))).command, Command::Version);
    EXPECT_EQ(std::get<Options>(parseCommandLine(split("--help"))).command, Command::Help);
}

TEST(CommandLine, RefusesBadArgumentsWithOneLine) {
    struct Case {
        const char* line;
        const char* error;
    };
    // Each line must yield exactly this text, so any change to a message's wording shows up here.
    // The cases cover unknown commands and collections, missing required options for each command,
    // options that exclude each other, options that do not belong to a command, bad values and a
    // second file.
    const Case cases[] = {
        {"frobnicate x", "unknown command 'frobnicate' (see --help)"},
        {"check x.csv --collection fish --database local",
         "unknown collection 'fish' (see --help)"},
        {"check x.csv --database local", "check needs --collection ID|NAME"},
        {"check x.csv --collection 5", "check needs --database DB"},
        {"import --collection 5 --database local", "import needs a FILE (see --help)"},
        {"import x --collection 5 --database local --commit --rollback",
         "--commit and --rollback exclude each other"},
        {"check x --collection 5 --database local --password secret",
         "the password is never a command argument: set KORVI_PASSWORD or answer the prompt"},
        {"check x --collection 5 --database local --package",
         "unknown option '--package' for check (see --help)"},
        {"sql x --separator ab", "the separator must be one character or 'tab', not 'ab'"},
        {"sql x --schema", "option --schema needs a value"},
        {"sql x --encoding latin1", "the encoding must be auto, utf-8, utf-16 or windows-1252, not 'latin1'"},
        {"sql x y", "more than one file given: 'y'"},
        {"export-dwca --database local --collection 5",
         "export-dwca needs the archive to write, OUT.zip (see --help)"},
        {"export-dwca out.zip --database local", "export-dwca needs --collection ID|NAME"},
        {"export-dwca out.zip --collection 5", "export-dwca needs --database DB"},
        {"export-dwca out.zip --collection 5 --database local --commit",
         "unknown option '--commit' for export-dwca (see --help)"},
        {"export-dwca out.zip --collection 5 --database local --decimal-point",
         "unknown option '--decimal-point' for export-dwca (see --help)"},
    };
    for (const Case& c : cases) {
        const auto parsed = parseCommandLine(split(c.line));
        // A bad line must never yield Options; the line is printed to show which case failed.
        ASSERT_TRUE(std::holds_alternative<QString>(parsed)) << c.line;
        EXPECT_EQ(std::get<QString>(parsed), QString::fromUtf8(c.error)) << c.line;
    }
}
