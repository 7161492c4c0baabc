#pragma once

// Engine options for tests: the doubles of a TestEnvironment as the engine's seams, and the
// flow's checks the test chooses (by default the built-in checks only).

#include <memory>

#include "localdb/Engine.h"
#include "localdb/Flow.h"
#include "support/TestEnvironment.h"

namespace korvi::test {

inline localdb::FlowCheckRegistry builtInChecksOnly() {
    localdb::FlowCheckRegistry checks;
    checks.keepOnly(localdb::builtInFlowChecks());
    return checks;
}

inline localdb::EngineOptions engineOptions(const TestEnvironment& env,
                                            localdb::FlowCheckRegistry checks = builtInChecksOnly(),
                                            int busyTimeoutMs = localdb::EngineOptions{}.busyTimeoutMs) {
    localdb::EngineOptions options;
    options.busyTimeoutMs = busyTimeoutMs;
    options.clock = &env.clock;
    options.regional = env.regional;
    options.checks = std::make_shared<const localdb::FlowCheckRegistry>(std::move(checks));
    return options;
}

}  // namespace korvi::test
