#pragma once

#include <QString>

#include "core/Prompt.h"

namespace korvi {

// The error log: the program's one channel for long reports (input check findings and
// generated scripts). A bare name, so writers and viewers meet in the current directory.
inline constexpr const char16_t* kErrorLogFileName = u"ImporterErrorLog.txt";

// Creates the log or empties it. When the file cannot be opened, shows the two "Error" boxes
// through `prompt` and throws IoError(103); when it cannot be closed cleanly, the boxes begin
// "File not written" and the error is IoError(101). The error's text names the file with its
// folder and the cause.
void ResetLogFile(Prompt& prompt);

// Appends one entry: the text unchanged, then CR LF, as UTF-8 without a byte-order mark. The file
// is opened and closed on every call. When it cannot be opened, shows the three "Error" boxes
// through `prompt` and throws IoError(105); when the entry does not reach the file (a full
// disk), the same boxes begin "File not written" and the error is IoError(101). The error's
// text names the file with its folder and the cause.
void writeToLogFile(Prompt& prompt, const QString& text);

}  // namespace korvi
