#pragma once

#include <filesystem>
#include <optional>

namespace ql::AppResources {

// The entry at `relative` inside the application's resources, nearest first:
// beside the program (an installed layout), above a build folder, then the
// source tree the program was built from; none when no folder has it.
std::optional<std::filesystem::path> find(const std::filesystem::path& relative);

}  // namespace ql::AppResources
