#pragma once

#include <functional>

namespace korvi {

// Runs a command; an error that leaves it goes to the general error report (its text in a box)
// and the program goes on, as the platform's default handler does.
void runHandler(const std::function<void()>& handler);

}  // namespace korvi
