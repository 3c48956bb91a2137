#pragma once

#include <string>

namespace ql::AppInfo {

// The Center's own version, as the build names it.
std::string version();

}  // namespace ql::AppInfo
