/*
 * Parses the command line into Options. The first argument picks the command; every later argument
 * is either the one file or a flag from the flags() table, which says whether the flag takes the
 * next argument as its value and which commands accept it. Values are checked as they are read
 * (collection, separator, encoding), and after the loop come the checks for the required file,
 * collection and database and for --commit with --rollback. Any problem returns a one-line error
 * text instead of options; usage() is the help those errors point to.
 */
#include "cli/CommandLine.h"

#include "core/Collections.h"
#include "input/DelimitedReader.h"

namespace korvi::cli {
namespace {

// When takesValue is set the next argument is taken as the value even if it starts with "--".
struct Flag {
    const char* name;
    bool takesValue;
    QList<Command> commands;
};

// Built once. A flag not listed for the command is refused as unknown, so "--commit" with check or
// "--schema" with import is an error.
const QList<Flag>& flags() {
    static const QList<Flag> all = {
        {"--collection", true, {Command::Check, Command::Import, Command::ExportDwca}},
        {"--database", true, {Command::Check, Command::Import, Command::ExportDwca}},
        {"--user", true, {Command::Check, Command::Import, Command::ExportDwca}},
        {"--sheet", true, {Command::Check, Command::Import, Command::Sql}},
        {"--separator", true, {Command::Check, Command::Import, Command::Sql}},
        {"--encoding", true, {Command::Check, Command::Import, Command::Sql}},
        {"--keep-empty-columns", false, {Command::Check, Command::Import, Command::Sql}},
        {"--commit", false, {Command::Import}},
        {"--rollback", false, {Command::Import}},
        {"--export", true, {Command::Import}},
        {"--accept-unprocessed", false, {Command::Check, Command::Import}},
        {"--decimal-point", false, {Command::Check, Command::Import, Command::Sql}},
        {"--schema", true, {Command::Sql}},
        {"--procedure", true, {Command::Sql}},
        {"--package", false, {Command::Sql}},
    };
    return all;
}

// "tab" in any case or the two characters backslash and t give a tab; any single character is
// itself; anything else, the empty text included, gives nothing and the parser refuses it.
std::optional<QChar> separatorOf(const QString& text) {
    if (text.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0 || text == QLatin1String("\\t"))
        return QChar(u'\t');
    if (text.size() == 1) return text.at(0);
    return std::nullopt;
}

}  // namespace

QString usage() {
    return QStringLiteral(
        "Usage:\n"
        "  KorviImport                       start the desktop program\n"
        "  KorviImport check FILE --collection ID|NAME --database DB [--user U] [options]\n"
        "                     [--accept-unprocessed]\n"
        "  KorviImport import FILE --collection ID|NAME --database DB [--user U] [options]\n"
        "                     [--commit | --rollback] [--export DIR] [--accept-unprocessed]\n"
        "  KorviImport sql FILE [--schema S] [--procedure P] [--package] [options]\n"
        "  KorviImport export-dwca --database DB --collection ID|NAME [--user U] OUT.zip\n"
        "                     the collection's stored specimens as a Darwin Core Archive\n"
        "  KorviImport --version | --help\n"
        "\n"
        "Options for reading FILE:\n"
        "  --sheet N|NAME          the worksheet of a workbook (default: the first)\n"
        "  --separator C           the separator of a delimited text file (default ';'; 'tab' for tab)\n"
        "  --encoding E            the encoding of a delimited text file: auto (default), utf-8,\n"
        "                          utf-16 or windows-1252\n"
        "  --keep-empty-columns    keep sheet columns whose data cells are all empty\n"
        "  --decimal-point         numbers in text cells use a decimal point, whatever the\n"
        "                          regional settings (default: the regional separator)\n"
        "\n"
        "Collections: vascular-plants (2), sopp (3), algae (4), entomology (5), lav (6), mose (7).\n"
        "Databases: local (the embedded database in the user's data folder), local:PATH, or a\n"
        "server connect string. The password comes from the environment variable KORVI_PASSWORD\n"
        "or is asked for without echo; it is never a command argument.\n");
}

// Empty arguments give the default Gui options. --version and --help count only as the first
// argument; later they are refused as unknown options.
std::variant<Options, QString> parseCommandLine(const QStringList& arguments) {
    Options options;
    if (arguments.isEmpty()) return options;
    const QString first = arguments.first();
    if (first == QLatin1String("--version")) {
        options.command = Command::Version;
        return options;
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") || first == QLatin1String("help")) {
        options.command = Command::Help;
        return options;
    }
    if (first == QLatin1String("check"))
        options.command = Command::Check;
    else if (first == QLatin1String("import"))
        options.command = Command::Import;
    else if (first == QLatin1String("sql"))
        options.command = Command::Sql;
    else if (first == QLatin1String("export-dwca"))
        options.command = Command::ExportDwca;
    else
        return QStringLiteral("unknown command '%1' (see --help)").arg(first);

    bool collectionGiven = false;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString arg = arguments.at(i);
        // Any argument without a leading "--" is the file, even one starting with a single "-"; a
        // second such argument is an error.
        if (!arg.startsWith(QLatin1String("--"))) {
            if (!options.file.isEmpty()) return QStringLiteral("more than one file given: '%1'").arg(arg);
            options.file = arg;
            continue;
        }
        // Refused with its own message before the flag lookup, in both the spaced and the "="
        // form.
        if (arg == QLatin1String("--password") || arg.startsWith(QLatin1String("--password=")))
            return QStringLiteral("the password is never a command argument: set KORVI_PASSWORD or answer the prompt");
        const Flag* flag = nullptr;
        for (const Flag& f : flags())
            if (arg == QLatin1String(f.name)) flag = &f;
        // A name must match a table entry exactly, so "--commit=yes" is unknown.
        if (!flag || !flag->commands.contains(options.command))
            return QStringLiteral("unknown option '%1' for %2 (see --help)").arg(arg, first);
        QString value;
        if (flag->takesValue) {
            // A value-taking flag as the last argument has no value; otherwise the next argument
            // is consumed verbatim and the loop skips it.
            if (i + 1 >= arguments.size()) return QStringLiteral("option %1 needs a value").arg(arg);
            value = arguments.at(++i);
        }
        const QLatin1String name(flag->name);
        // A flag given twice keeps its later value.
        if (name == QLatin1String("--collection")) {
            // Accepts the number or the name in any case; collectionGiven is tracked separately
            // because collectionId's default of 0 says nothing about whether the flag was given.
            const auto id = collectionId(value);
            if (!id) return QStringLiteral("unknown collection '%1' (see --help)").arg(value);
            options.collectionId = *id;
            collectionGiven = true;
        } else if (name == QLatin1String("--database")) {
            options.database = value;
        } else if (name == QLatin1String("--user")) {
            options.user = value;
        } else if (name == QLatin1String("--sheet")) {
            // Stored unchecked; loadInput resolves the number or name against the workbook.
            options.sheet = value;
        } else if (name == QLatin1String("--separator")) {
            const auto separator = separatorOf(value);
            if (!separator) return QStringLiteral("the separator must be one character or 'tab', not '%1'").arg(value);
            options.separator = *separator;
        } else if (name == QLatin1String("--encoding")) {
            // Only validated here; loadInput converts the stored name again.
            if (!encodingFromName(value))
                return QStringLiteral("the encoding must be auto, utf-8, utf-16 or windows-1252, not '%1'").arg(value);
            options.encoding = value;
        } else if (name == QLatin1String("--keep-empty-columns")) {
            options.keepEmptyColumns = true;
        } else if (name == QLatin1String("--commit")) {
            options.commit = true;
        } else if (name == QLatin1String("--rollback")) {
            options.rollback = true;
        } else if (name == QLatin1String("--export")) {
            options.exportDir = value;
        } else if (name == QLatin1String("--accept-unprocessed")) {
            options.acceptUnprocessed = true;
        } else if (name == QLatin1String("--decimal-point")) {
            options.decimalPoint = true;
        } else if (name == QLatin1String("--schema")) {
            options.schema = value;
        } else if (name == QLatin1String("--procedure")) {
            options.procedure = value;
        } else if (name == QLatin1String("--package")) {
            options.package = true;
        }
    }
    // Every command needs the file; for export-dwca it is the archive to write.
    if (options.file.isEmpty())
        return options.command == Command::ExportDwca
                   ? QStringLiteral("export-dwca needs the archive to write, OUT.zip (see --help)")
                   : QStringLiteral("%1 needs a FILE (see --help)").arg(first);
    // sql works offline and needs neither a collection nor a database.
    if (options.command != Command::Sql) {
        if (!collectionGiven) return QStringLiteral("%1 needs --collection ID|NAME").arg(first);
        if (options.database.isEmpty()) return QStringLiteral("%1 needs --database DB").arg(first);
    }
    // Checked last, so an earlier missing-value or missing-file error is reported first.
    if (options.commit && options.rollback) return QStringLiteral("--commit and --rollback exclude each other");
    return options;
}

}  // namespace korvi::cli
