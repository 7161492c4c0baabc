#pragma once

#include <QStringList>

namespace korvi::cli {

// Runs a command-line command (check, import, sql, --version, --help) without a display.
// Returns the process exit status: 0 on success (for check: the import could go on), 1 when the
// input check or the execution flow stopped the import, 2 for any other failure, which is printed as one line.
int run(const QStringList& arguments);

}  // namespace korvi::cli
