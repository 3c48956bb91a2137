#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace ql {

class AppModel;

// The support report: one JSON object describing this Center, the computer,
// the server, the catalogue, the sign-in, what is installed, the receipts,
// the settings, the cache, the recent jobs and the end of the log.
//
// Every string in it is valid UTF-8 and masked, so the same report can always
// be written and sent, and no token or device code ever leaves in it.
namespace Diagnostics {

// Main thread: reads the model, the receipts file, the cache and the log.
nlohmann::json report(AppModel& model);

// The report pretty-printed with sorted keys, masked once more as a whole.
std::string text(AppModel& model);

// Log masking, plus device codes and the literal values of `secrets`.
std::string mask(std::string_view text, const std::vector<std::string>& secrets);

// The service's report id as the user may see it: plain printable text, at
// most 64 characters.
std::string reportId(const nlohmann::json& reply);

}  // namespace Diagnostics
}  // namespace ql
