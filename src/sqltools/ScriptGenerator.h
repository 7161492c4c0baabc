#pragma once

#include <QString>
#include <QStringView>

namespace korvi {

class InputTable;
class Prompt;
class Shell;

// The texts of the Create SQL window. Neither script is sent to a database: both are written to
// the error log for a person to read, so names and field texts pass into them unchanged.
// Every line break is CR LF.

// The ten lines that open every generated script, each ended by CR LF. The date and time texts
// are the main status bar's whole panel texts ("Date :- ...", "Time :- ...").
QString scriptHeader(QStringView dateText, QStringView timeText);

// The SQL text of one cell value, without trimming: an empty cell gives NULL, anything else the
// text in single quotes with every inner quote doubled.
QString createSqlValueLiteral(QStringView cell);

// The call script: the header, then for each data row (rows 1 .. rowCount-1) one anonymous
// block calling `schemaName`.`procedureName` with every column as a named argument
// ("i_" + the name in row 0). Built in one pass into a string of exactly the needed size.
QString callScript(const InputTable& table, QStringView schemaName, QStringView procedureName,
                   QStringView dateText, QStringView timeText);

// The package script: the header, then the package declaration and body of PKG_IMPORT with one
// procedure named `procedureName` taking every column of row 0 as an IN VARCHAR2 parameter and
// inserting them into `procedureName`. Only row 0 is read.
QString packageScript(const InputTable& table, QStringView procedureName, QStringView dateText,
                      QStringView timeText);

// Appends the script to the error log as one entry; the log's boxes are shown through `prompt`.
// Errors of the log travel to the caller.
void appendScriptToLog(Prompt& prompt, const QString& script);

// What the Create SQL window does once the script is in the log: opens the log in the text
// editor through the shell; the shell's result is not examined.
void openScriptLog(Shell& shell);

}  // namespace korvi
