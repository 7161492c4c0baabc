#pragma once

#include <QStringList>

#include "core/Clock.h"
#include "core/Regional.h"

namespace korvi::cli {

// Runs a command-line command (check, import, sql, --version, --help) without a display.
// Returns the process exit status: 0 on success (for check: the import could go on), 1 when the
// input check or the execution flow stopped the import, 2 for any other failure, which is printed
// as one line. The clock and the regional settings are the program's (given by main()); the command
// line answers its own questions and opens no other program.
int run(const QStringList& arguments, const Clock& clock, const Regional& regional);

}  // namespace korvi::cli
