#pragma once

#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Format.h"
#include "core/IsoDate.h"
#include "engine/InstalledBundle.h"

namespace ql {

// What the Center installed of one product in one scope.
struct Receipt {
    struct File {
        std::string path;
        Format format;
        std::string bundleId;
        std::string version;

        bool operator==(const File&) const = default;
    };

    std::string product;
    InstalledBundle::Scope scope;
    std::string version;
    std::vector<File> files;
    std::string source;
    std::string sha256;
    Date installed;

    bool operator==(const Receipt&) const = default;

    // Every key is required; a bad value throws std::invalid_argument.
    static Receipt fromJson(const nlohmann::json& j);
    nlohmann::json toJson() const;
};

}  // namespace ql
