#pragma once

#include <optional>
#include <string>

namespace ql::SigningPolicy {

// The developer team every installed bundle must be signed by; absent in
// the shipped configuration (a build may set QL_REQUIRED_TEAM_ID).
extern const std::optional<std::string> requiredTeamID;

}  // namespace ql::SigningPolicy
