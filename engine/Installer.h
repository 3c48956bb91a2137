#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/Catalogue.h"

namespace ql {

// The engine's value for putting a product's bundles on disk and taking
// them off again.
class Installer {
public:
    // --- Bundle check and the find rule (no state) ---

    // Returns when the bundle at `bundle` is the product's (its identifier is
    // the product's bundleId, with the maker's prefix) and its seal holds,
    // signed by SigningPolicy::requiredTeamID when one is set; throws
    // CenterError with the sentence for the user otherwise.
    static void check(const std::filesystem::path& bundle, const Product& product);

    // The same check with the required team and the codesign tool given.
    static void check(const std::filesystem::path& bundle, const Product& product,
                      const std::optional<std::string>& requiredTeamID, const std::string& codesignTool);

    // The first real folder named `name` in a walk of `folder` (each folder
    // before its contents, siblings in the file system's order, hidden
    // entries and bundle insides included, links never followed); none when
    // nothing matches or the folder cannot be read.
    static std::optional<std::filesystem::path> find(std::string_view name, const std::filesystem::path& folder);

    // --- Install, update and repair ---

    // --- Removal ---
};

}  // namespace ql
