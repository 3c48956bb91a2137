#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Catalogue.h"
#include "engine/InstalledBundle.h"
#include "engine/InstalledProduct.h"

namespace ql {

// Looks in the plug-in and application folders for the maker's bundles;
// nothing is cached between scans.
struct Scanner {
    struct Place {
        std::filesystem::path folder;
        Format format;
        InstalledBundle::Scope scope;
    };
    struct Info {
        std::string id;
        std::string version;
    };
    struct ByProduct {
        std::map<std::string, InstalledProduct> known;
        std::vector<InstalledBundle> unknown;
    };

    std::filesystem::path root;
    std::optional<std::filesystem::path> systemRoot;

    // The current user's home and "/".
    Scanner();
    Scanner(std::filesystem::path root, std::optional<std::filesystem::path> systemRoot);
    Scanner(std::filesystem::path root, bool includeSystem);

    std::vector<Place> places() const;
    std::vector<InstalledBundle> scan() const;
    ByProduct byProduct(const Catalogue& catalogue) const;

    static std::optional<Info> info(const std::filesystem::path& bundle);
};

}  // namespace ql
