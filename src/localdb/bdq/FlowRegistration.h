#pragma once

namespace korvi::localdb {
class FlowCheckRegistry;
}

namespace korvi::localdb::bdq {

// Name of the execution flow's check that runs the collection's BDQ profile.
inline constexpr const char* kValidationCheckName = "bdq-validations";

// Adds the BDQ validation check to the execution flow's checks (after the built-in ones).
void registerFlowChecks(korvi::localdb::FlowCheckRegistry& registry);

}  // namespace korvi::localdb::bdq
