#pragma once

#include "core/Prompt.h"
#include "core/Shell.h"

namespace korvi {

// Real message boxes, owned by the active window.
class MessageBoxPrompt final : public Prompt {
public:
    PromptButton show(const PromptRequest& request) override;
};

// The desktop shell: on Windows the shell's "open"; elsewhere the well-known programs (Notepad,
// Excel) become the desktop's default handler of the file named in the parameters, and any other
// program is started directly.
class DesktopShell final : public Shell {
public:
    bool open(const QString& program, const QString& parameters) override;
};

}  // namespace korvi
