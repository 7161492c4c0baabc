#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <variant>

namespace korvi::cli {

enum class Command { Gui, Check, Import, Sql, ExportDwca, Version, Help };

// What the command line asks for. Values not given stay empty.
struct Options {
    Command command = Command::Gui;
    QString file;  // the input file; for export-dwca the archive to write
    int collectionId = 0;
    QString database;
    QString user;
    QString sheet;          // number or name; empty: the first sheet
    QChar separator = u';';
    QString encoding;       // a name encodingFromName knows; empty: automatic
    bool keepEmptyColumns = false;
    bool commit = false;
    bool rollback = false;
    QString exportDir;
    bool acceptUnprocessed = false;
    bool decimalPoint = false;  // numbers in text cells use a point whatever the region
    QString schema;
    QString procedure;
    bool package = false;
};

// Parses the arguments after the program name. Returns the options or a one-line error.
std::variant<Options, QString> parseCommandLine(const QStringList& arguments);

QString usage();

}  // namespace korvi::cli
