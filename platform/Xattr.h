#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace ql::Xattr {

// Removes the extended attribute "user." + `name` from `path` and, when it is
// a folder, from everything below it, following no link. A missing attribute
// is no fault; the faults are returned one line each.
std::vector<std::string> removeRecursive(const std::filesystem::path& path, std::string_view name);

// The same for `path` alone.
std::vector<std::string> removeOne(const std::filesystem::path& path, std::string_view name);

}  // namespace ql::Xattr
