#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "core/Catalogue.h"
#include "engine/ArtifactFetcher.h"
#include "engine/DownloadCache.h"
#include "engine/InstalledBundle.h"
#include "engine/JobPhase.h"
#include "engine/LocalFileSource.h"
#include "engine/PkgReceipts.h"
#include "engine/ReceiptStore.h"
#include "engine/Scanner.h"
#include "platform/PrivilegeRunner.h"

namespace ql {

// The engine's value for putting a product's bundles on disk and taking
// them off again.
class Installer {
public:
    using Scope = InstalledBundle::Scope;
    // Called from the install's thread and from the transfer's; must not block.
    using Progress = std::function<void(const JobPhase&, double)>;

    struct Result {
        std::vector<std::filesystem::path> installed;
        std::vector<std::filesystem::path> trashed;
        std::vector<std::filesystem::path> removed;
        bool auTouched = false;
        bool presetsTrashed = false;
    };

    // What a removal would touch, and why.
    struct RemovalPlan {
        struct Item {
            std::filesystem::path url;
            Format format;
            std::string why;
            std::optional<std::string> pkg;

            bool operator==(const Item&) const = default;
        };

        std::string product;
        Scope scope;
        std::vector<Item> items;
        std::vector<std::string> stale;
        std::optional<std::filesystem::path> presets;
        int64_t presetCount = 0;

        bool operator==(const RemovalPlan&) const = default;
        // The owning packages, distinct and sorted.
        std::vector<std::string> pkgs() const;
    };

    std::filesystem::path home;
    std::filesystem::path systemRoot = "/";
    std::shared_ptr<const ArtifactFetcher> fetcher;
    DownloadCache cache;
    ReceiptStore receipts;
    std::shared_ptr<const PrivilegeRunner> runner;

    Installer(std::filesystem::path home, std::filesystem::path systemRoot,
              std::shared_ptr<const ArtifactFetcher> fetcher, DownloadCache cache, ReceiptStore receipts,
              std::shared_ptr<const PrivilegeRunner> runner);
    // The current user's home and "/", every file source, the Center's
    // receipts and the administrator prompt.
    explicit Installer(DownloadCache cache);

    // The self-test's: local files only, cache and receipts in `downloads`,
    // no password prompt. `keepDownloads` changes nothing.
    static Installer forSelfTest(std::filesystem::path root, const std::filesystem::path& downloads,
                                 LocalFileSource source = LocalFileSource::standard(), bool keepDownloads = true);
    // The command line's: the same over the current user's home.
    static Installer forCommandLine(const std::filesystem::path& downloads);

    std::filesystem::path root(Scope scope) const { return scope == Scope::user ? home : systemRoot; }
    std::filesystem::path destination(Format format, Scope scope) const { return root(scope) / format.userSubpath(); }
    bool isRealHome() const { return isRealHome(home); }
    // Whether `folder` is the user's own home folder.
    static bool isRealHome(const std::filesystem::path& folder);
    PkgReceipts pkgReceipts() const { return PkgReceipts(systemRoot); }
    Scanner scanner() const { return Scanner(home, systemRoot); }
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

    // Fetches, checks and puts in place the formats of `product` that have a
    // file; throws CenterError, ApiError, the file system's error or
    // Cancelled. Progress never goes backwards.
    Result install(const Product& product, const std::vector<Format>& formats, Scope scope,
                   const Progress& progress, std::stop_token stop = {}) const;

    // Whether the staged bundle may leave the staging folder (moved, not
    // copied) or is needed there again.
    enum class Staged { mayMove, keep };

    // Puts a checked, staged bundle at `dest` for the current user; returns
    // where an older copy went in the Trash. Throws CenterError or the file
    // system's error with the older copy left in place.
    static std::optional<std::filesystem::path> putInPlace(const std::filesystem::path& staged,
                                                           const std::filesystem::path& dest, const Product& product,
                                                           Staged use = Staged::keep);

    // The all-users script for (staged bundle, destination) pairs.
    static std::string installScript(const std::vector<std::pair<std::filesystem::path, std::filesystem::path>>& moves,
                                     const std::string& bundleId);

    // --- Removal ---

    // Never fails: unreadable receipts or folders count as nothing there.
    RemovalPlan plan(const Product& product, const std::vector<Format>& formats, Scope scope) const;
    // `stop` ends a wait at the administrator prompt (Cancelled).
    Result remove(const RemovalPlan& plan, const Product& product, bool presets, std::stop_token stop = {}) const;
    // The user scope, presets kept.
    Result uninstall(const Product& product, const std::vector<Format>& formats) const;
};

}  // namespace ql
