#pragma once

#include "core/Clock.h"
#include "core/Prompt.h"
#include "core/Regional.h"
#include "core/Shell.h"

namespace korvi {

// The platform as the program sees it: message boxes, the shell, the clock and the regional
// settings. Built once where the program starts (main(), the command line's run) and handed to
// whatever needs it; nothing reaches it through a global. The pointers are not owned and must
// outlive every user of the environment.
struct Environment {
    Prompt* prompt;
    Shell* shell;
    const Clock* clock;
    Regional regional;
};

}  // namespace korvi
