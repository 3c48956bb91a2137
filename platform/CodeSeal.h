#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace ql::CodeSeal {

// Where the seal lives inside a bundle.
inline constexpr const char* sealPath = "Contents/_CodeSignature/CodeResources";

struct Details {
    std::string identifier;
    std::optional<std::string> team;
    size_t files = 0;                    // files and links the seal lists
    std::filesystem::path executable;    // Contents/MacOS/<CFBundleExecutable>, empty when not named
};

// Seals the bundle: every file with its SHA-256 and mode, every link with its
// target, for the identifier of its Info.plist. Throws CenterError when the
// bundle has no identifier or holds what a seal never passes (a link out of
// the bundle, a device, fifo or socket, a set-user-ID or set-group-ID bit).
void sign(const std::filesystem::path& bundle, const std::optional<std::string>& team = std::nullopt);

// One line per fault, the bundle named as `shown` (its path when empty);
// no lines when the bundle passes. `deep` also checks every nested bundle's
// own seal.
std::vector<std::string> verify(const std::filesystem::path& bundle, bool deep, const std::string& shown = {});

// What the seal says. Throws CenterError (one fault line) when there is no
// readable seal.
Details describe(const std::filesystem::path& bundle, const std::string& shown = {});

}  // namespace ql::CodeSeal
