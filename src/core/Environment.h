#pragma once

#include "core/Clock.h"
#include "core/Prompt.h"
#include "core/Regional.h"
#include "core/Shell.h"

namespace korvi {

// The platform as the program sees it: message boxes, the shell, the clock and the regional
// settings. One process-wide instance; the desktop build installs the real prompt and shell at
// start-up, tests install doubles with ScopedEnvironment.
struct Environment {
    Prompt* prompt;
    Shell* shell;
    const Clock* clock;
    Regional regional;
};

Environment& env();

// Replaces the process-wide environment for its lifetime and restores the earlier one after.
class ScopedEnvironment {
public:
    explicit ScopedEnvironment(Environment replacement);
    ~ScopedEnvironment();
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    Environment saved_;
};

}  // namespace korvi
