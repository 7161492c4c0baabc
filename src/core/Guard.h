#pragma once

#include <functional>

#include "core/Prompt.h"

namespace korvi {

// Runs a command; an error that leaves it goes to the general error report (its text in a box
// shown through `prompt`) and the program goes on, as the platform's default handler does.
void runHandler(Prompt& prompt, const std::function<void()>& handler);

}  // namespace korvi
