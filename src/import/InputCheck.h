#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

#include "core/Environment.h"
#include "core/Error.h"
#include "core/Prompt.h"
#include "core/Regional.h"
#include "core/Shell.h"

namespace korvi {

class InputTable;
struct Dataset;

// The text of the error that stops an import whose input failed the check.
inline constexpr const char16_t* kInputCheckStopMessage =
    u"Error in input file. Please check the notepad for error details.";

// The check found problems in the input, or the user chose not to import the columns that the
// schema does not process. The log holds the findings and has been shown.
class InputCheckStop : public Error {
public:
    InputCheckStop() : Error(QString::fromUtf16(kInputCheckStopMessage)) {}
};

// One row of the staging table's metadata, each field as text.
struct MetadataRow {
    QString columnName;
    QString dataType;
    QString dataLength;
    QString nullable;
    QString optional;
    QString processed;
};

// Reads the metadata select's rows by field name, numbers and dates written as the regional
// settings write them. Throws Error when a field is missing.
std::vector<MetadataRow> metadataRows(const Dataset& metadata, const Regional& regional);

// Opens the error log in the text editor.
void ShowError(Shell& shell);

// The question asked when the input has columns the import does not process.
inline constexpr const char16_t* kNotProcessedQuestion =
    u"Warning: Please check notpad file for not processed data columns. "
    u"Would you still like to import?";

enum class InputCheckVerdict {
    Passed,        // the import may go on
    Failed,        // missing, extra or faulty columns: the import stops
    NotProcessed,  // some columns are not processed: the user decides
};

// What the check found, in the order it wrote it to the error log.
struct InputCheckResult {
    InputCheckVerdict verdict = InputCheckVerdict::Passed;
    QStringList missingColumns;          // mandatory columns the sheet lacks
    QStringList extraColumns;            // headers the schema does not know
    std::vector<QString> valueFindings;  // the value entries, as written
    QStringList notProcessedColumns;     // headers of columns the import does not process
    // For NotProcessed: the question to ask before going on (No stops the import).
    std::optional<PromptRequest> question;

    // Whether the log holds findings the user is to read.
    bool showLog() const { return verdict != InputCheckVerdict::Passed; }
};

// Compares the input table with the metadata and writes every finding to the error log. Throws
// Error with the conversion's text when a DATA_LENGTH in use is not an integer, and the log's
// IoError when the log cannot be written (after the log's boxes, shown through the environment's
// prompt). Numbers and dates are read with the environment's regional settings; the log's
// heading and the "today" of date checks come from its clock.
InputCheckResult checkInputFile(const std::vector<MetadataRow>& metadata, const InputTable& table,
                                const Environment& environment);

// What the window and the command line do with the result: open the log in the text editor
// when it holds findings, then stop (throw InputCheckStop) on a failure, or ask the result's
// question and stop when it is answered No.
void decideInputCheck(const InputCheckResult& result, Prompt& prompt, Shell& shell);

}  // namespace korvi
