#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Format.h"
#include "engine/InstalledBundle.h"

namespace ql {

// The user's settings, read leniently key by key so a damaged file never
// stops the Center.
struct Settings {
    std::string scope = "user";
    std::vector<Format> formats{Format::vst3, Format::au};
    std::string downloadFolder = defaultDownloads();
    bool checkUpdatesOnLaunch = true;
    bool keepDownloads = true;
    std::string appearance = "system";
    bool notifyUpdates = true;
    std::vector<std::string> notified;

    bool operator==(const Settings&) const = default;

    InstalledBundle::Scope installScope() const {
        return scope == "system" ? InstalledBundle::Scope::system : InstalledBundle::Scope::user;
    }

    // The folder the download cache uses: `downloadFolder` when it names a
    // real folder below the root, else the default folder.
    std::filesystem::path usableDownloadFolder() const;

    static std::string defaultDownloads();
    static std::filesystem::path url();

    static Settings load();
    // Never fails as far as the caller sees.
    void save() const;

    static Settings fromJson(const nlohmann::json& j);
    nlohmann::ordered_json toJson() const;
};

}  // namespace ql
