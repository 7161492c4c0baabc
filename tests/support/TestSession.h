#pragma once

// Session options for tests: the doubles of a TestEnvironment as the session's prompt and the
// engine's seams, and the flow's checks the test chooses (by default the built-in checks only).

#include "import/EmbeddedSession.h"
#include "support/TestEngine.h"

namespace korvi::test {

inline SessionOptions sessionOptions(TestEnvironment& env,
                                     localdb::FlowCheckRegistry checks = builtInChecksOnly()) {
    return SessionOptions{&env.prompt, engineOptions(env, std::move(checks))};
}

}  // namespace korvi::test
