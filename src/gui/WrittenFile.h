#pragma once

#include <QString>

#include "core/Prompt.h"
#include "core/Shell.h"

namespace korvi {

// The shell for opening a file the program has just written (the error log with its findings or
// scripts, an exported workbook) in the program that shows it. Where no such program can be
// started (a system without a desktop), the user is told where the file was written instead, so
// that nothing written goes unseen.
class WrittenFileShell final : public Shell {
public:
    WrittenFileShell(Shell& shell, Prompt& prompt) : shell_(shell), prompt_(prompt) {}

    // `parameters` names the file, bare or in double quotes, relative to the working folder or
    // full.
    bool open(const QString& program, const QString& parameters) override;

private:
    Shell& shell_;
    Prompt& prompt_;
};

// The full path of the file a shell's parameters name (quotes removed), in the platform's
// spelling.
QString writtenFilePath(const QString& parameters);

// The notice given when no program could show a written file.
QString writtenFileNotice(const QString& fullPath);

}  // namespace korvi
