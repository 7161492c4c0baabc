#pragma once

// The doubles of the platform seams together with the windows' dialogs, for tests that open
// windows: the dialogs are the real ones until a test answers them through `windows`, the same
// way main() hands them to the main window.

#include "gui/WindowOptions.h"
#include "support/TestEnvironment.h"

namespace korvi::test {

class WindowTestEnvironment : public TestEnvironment {
public:
    using TestEnvironment::TestEnvironment;

    WindowOptions windows;
};

}  // namespace korvi::test
