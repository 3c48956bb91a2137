#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <utility>

#include "core/ApiClient.h"
#include "core/Catalogue.h"
#include "core/CatalogueSource.h"

namespace ql {

// Decides which catalogue the Center shows: the live one when the service
// gives it, else the copy saved from the last accepted live reply, else the
// one inside the application, else the empty one. Never throws: every
// problem becomes the note beside the result.
class CatalogueLoader {
public:
    using Date = std::chrono::system_clock::time_point;

    struct Origin {
        enum class Kind { live, saved, bundled };

        Kind kind = Kind::bundled;
        Date date{};  // for live and saved

        static Origin live(Date d) { return {Kind::live, d}; }
        static Origin saved(Date d) { return {Kind::saved, d}; }
        static Origin bundled() { return {Kind::bundled, {}}; }

        // "Live from Quellon", "Saved copy from <date and time in the user's locale>", "Built-in list".
        std::string label() const;
        bool operator==(const Origin& other) const {
            return kind == other.kind && (kind == Kind::bundled || date == other.date);
        }
    };

    struct Result {
        Catalogue catalogue;
        Origin origin;
        std::optional<std::string> note;
    };

    // None means no live fetch.
    std::shared_ptr<ApiClient> api;
    std::filesystem::path cacheFolder;
    std::shared_ptr<const CatalogueSource> bundled;

    CatalogueLoader();
    explicit CatalogueLoader(std::shared_ptr<ApiClient> api, std::filesystem::path cacheFolder = defaultCacheFolder(),
                             std::shared_ptr<const CatalogueSource> bundled = nullptr);

    // QL_CENTER_CACHE when set and not empty, else ~/Library/Caches/com.quellon.center.
    static std::filesystem::path defaultCacheFolder();

    std::filesystem::path savedURL() const { return cacheFolder / "catalogue.json"; }
    std::filesystem::path etagURL() const { return cacheFolder / "catalogue.etag"; }

    // The saved copy decoded, with its modification time; none when missing or unreadable.
    std::optional<std::pair<Catalogue, Date>> saved() const;

    Result load(std::stop_token stop = {}) const;

private:
    Result fallBack(std::optional<std::string> problem) const;
    std::optional<std::string> savedTag() const;
    void keep(const std::string& body, const std::optional<std::string>& tag) const;
};

}  // namespace ql
