#pragma once

#include <QString>

namespace korvi {

// Starting another program or opening a file with it, as the shell's "open" does. `program` is
// either a well-known program name ("Notepad.exe", "Excel.exe") or a full path; `parameters` is
// the exact parameter text (quotes included). The desktop implementation maps the well-known
// names to the user's text editor and spreadsheet program where they do not exist.
class Shell {
public:
    virtual ~Shell() = default;
    // Returns false when the program could not be started; callers that do not examine the
    // result may ignore it.
    virtual bool open(const QString& program, const QString& parameters) = 0;
};

inline constexpr const char16_t* kTextEditorProgram = u"Notepad.exe";
inline constexpr const char16_t* kSpreadsheetProgram = u"Excel.exe";

}  // namespace korvi
