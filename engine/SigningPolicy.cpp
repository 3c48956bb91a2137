/*
 * Sets the required team at build time: the text of QL_REQUIRED_TEAM_ID, or none without it.
 */
#include "engine/SigningPolicy.h"

namespace ql::SigningPolicy {

#ifdef QL_REQUIRED_TEAM_ID
const std::optional<std::string> requiredTeamID = std::string(QL_REQUIRED_TEAM_ID);
#else
const std::optional<std::string> requiredTeamID = std::nullopt;
#endif

}  // namespace ql::SigningPolicy
