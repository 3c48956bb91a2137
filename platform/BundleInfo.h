#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace ql {

// What a bundle's Contents/Info.plist says about it.
struct BundleInfo {
    std::string identifier;  // CFBundleIdentifier
    std::string version;     // CFBundleShortVersionString, else CFBundleVersion, else ""

    // None when there is no readable Info.plist, it is not a dictionary, or
    // it has no string identifier.
    static std::optional<BundleInfo> read(const std::filesystem::path& bundle);
};

}  // namespace ql
