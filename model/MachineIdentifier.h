#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ql::MachineIdentifier {

// The per-computer identifier sent to the web service: an app-specific
// HMAC-SHA256 (hex) of the system's machine id, so the raw id never leaves
// the computer. Without a machine id, a random identifier is made once and
// kept (0600) in the Center folder.
std::string current();

// The same from explicit sources, for tests: the first readable, non-empty
// id file wins; else `fallback` is read or created.
std::string derive(const std::vector<std::filesystem::path>& idFiles, const std::filesystem::path& fallback);

}  // namespace ql::MachineIdentifier
