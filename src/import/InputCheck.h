#pragma once

#include <QString>
#include <vector>

#include "core/Error.h"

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

// Reads the metadata select's rows by field name. Throws Error when a field is missing.
std::vector<MetadataRow> metadataRows(const Dataset& metadata);

// Opens the error log in the text editor.
void ShowError();

// Compares the input table with the metadata, writes every finding to the error log and shows
// it. Returns when the import may go on; throws InputCheckStop when it must stop (and Error with
// the conversion's text when a DATA_LENGTH in use is not an integer). Asks the user, through the
// prompt, whether to go on when some columns are not processed.
void checkInputFile(const std::vector<MetadataRow>& metadata, const InputTable& table);

}  // namespace korvi
