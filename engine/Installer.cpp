#include "engine/Installer.h"

#include <cerrno>
#include <cstring>
#include <fts.h>

#include <algorithm>
#include <map>
#include <mutex>
#include <set>

#include <sys/stat.h>

#include <fmt/format.h>

#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "core/PathName.h"
#include "core/UserFolders.h"
#include "core/Uuid.h"
#include "engine/AnyFetcher.h"
#include "engine/LocalFetcher.h"
#include "engine/Presets.h"
#include "engine/SigningPolicy.h"
#include "platform/AdminPromptRunner.h"
#include "platform/DirectRunner.h"
#include "platform/FileLock.h"
#include "platform/Sh.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"
#include "platform/Trash.h"
#include "platform/TreeCopy.h"

namespace ql {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view makerPrefix = "com.quellon.";

// Whether the signing details name the team: a whole "TeamIdentifier=" line,
// so that a team whose identifier merely begins with the required one does
// not pass.
bool namesTeam(const std::string& out, const std::string& team) {
    const std::string line = "TeamIdentifier=" + team;
    size_t pos = 0;
    while ((pos = out.find(line, pos)) != std::string::npos) {
        bool starts = pos == 0 || out[pos - 1] == '\n';
        size_t end = pos + line.size();
        bool ends = end == out.size() || out[end] == '\n' || out[end] == '\r';
        if (starts && ends) return true;
        pos = end;
    }
    return false;
}

}  // namespace

// --- Bundle check and the find rule ---

void Installer::check(const fs::path& bundle, const Product& product) {
    check(bundle, product, SigningPolicy::requiredTeamID, ToolPaths::path(ToolPaths::codesign));
}

void Installer::check(const fs::path& bundle, const Product& product, const std::optional<std::string>& requiredTeamID,
                      const std::string& codesignTool) {
    const std::string name = bundle.filename().string();
    auto info = Scanner::info(bundle);
    if (!info) throw CenterError(name + " has no Info.plist.");
    if (info->id != product.bundleId || info->id.rfind(makerPrefix, 0) != 0)
        throw CenterError(name + " is " + info->id + ", not " + product.bundleId + ".");

    Shell::Result verify = Shell::run(codesignTool, {"--verify", "--deep", "--strict", bundle.string()});
    if (verify.status != 0)
        throw CenterError(name + " did not pass Apple's signature check, so it was not installed: " +
                          Shell::trimmed(verify.out));

    if (!requiredTeamID) return;
    Shell::Result details = Shell::run(codesignTool, {"-dv", "--verbose=2", bundle.string()});
    if (!namesTeam(details.out, *requiredTeamID))
        throw CenterError(name + " is not signed by Quellon (Team " + *requiredTeamID + ").");
}

std::optional<fs::path> Installer::find(std::string_view name, const fs::path& folder) {
    std::string root = folder.string();
    char* roots[] = {root.data(), nullptr};
    // Physical walk: links are reported as links and never entered; no
    // sorting, so siblings come in the file system's order.
    FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts) return std::nullopt;
    std::optional<fs::path> found;
    while (FTSENT* e = ::fts_read(fts)) {
        if (e->fts_level == 0) {
            if (e->fts_info != FTS_D) break;  // not a readable folder
            continue;
        }
        if (e->fts_info == FTS_D && std::string_view(e->fts_name, e->fts_namelen) == name) {
            found = fs::path(e->fts_path);
            break;
        }
    }
    ::fts_close(fts);
    return found;
}

// --- Construction ---

Installer::Installer(fs::path home, fs::path systemRoot, std::shared_ptr<const ArtifactFetcher> fetcher,
                     DownloadCache cache, ReceiptStore receipts, std::shared_ptr<const PrivilegeRunner> runner)
    : home(std::move(home)),
      systemRoot(std::move(systemRoot)),
      fetcher(std::move(fetcher)),
      cache(std::move(cache)),
      receipts(std::move(receipts)),
      runner(std::move(runner)) {}

Installer::Installer(DownloadCache cache)
    : Installer(UserFolders::home(), "/", std::make_shared<AnyFetcher>(), std::move(cache), ReceiptStore(),
                std::make_shared<AdminPromptRunner>()) {}

Installer Installer::forSelfTest(fs::path root, const fs::path& downloads, LocalFileSource source,
                                 bool /*keepDownloads*/) {
    return Installer(std::move(root), "/",
                     std::make_shared<AnyFetcher>(std::nullopt, LocalFetcher(std::move(source))),
                     DownloadCache(downloads), ReceiptStore(downloads / "receipts.json"),
                     std::make_shared<DirectRunner>());
}

Installer Installer::forCommandLine(const fs::path& downloads) {
    return forSelfTest(UserFolders::home(), downloads);
}

namespace {

// Dot segments removed and no trailing slash, so equal places compare equal.
fs::path standardized(const fs::path& p) {
    fs::path n = p.lexically_normal();
    if (!n.has_filename() && n != n.root_path()) n = n.parent_path();
    return n;
}

// lstat: a link at the place counts as something there, and is never followed.
bool somethingAt(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0;
}

bool isRealFolder(const fs::path& p) {
    struct stat st{};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) out += (i ? separator : "") + parts[i];
    return out;
}

constexpr std::string_view kFreshSuffix = ".qlcenter-new";

// Deletes a tree; never fails. An unpacked bundle may hold folders its owner
// cannot write to, which nothing can be deleted from: those are opened up
// (links are left alone) and the deletion tried once more.
void removeTree(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
    if (!ec) return;
    fs::recursive_directory_iterator it(path, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        std::error_code entryError;
        if (it->symlink_status(entryError).type() == fs::file_type::directory)
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, entryError);
    }
    fs::remove_all(path, ec);
}

// The install's own staging folder, locked for as long as it is used, and
// deleted however the install ends (the lock goes after the folder).
struct StagingFolder {
    fs::path path;
    FileLock lock;
    ~StagingFolder() { removeTree(path); }
};

StagingFolder makeStagingFolder(const fs::path& root) {
    for (;;) {
        const fs::path path = root / Uuid::make();
        if (auto lock = FileLock::makeLockedFolder(path)) return StagingFolder{path, std::move(*lock)};
    }
}

// A staging folder nobody holds is what a killed install left behind.
void removeAbandonedStaging(const fs::path& root) {
    std::error_code ec;
    std::vector<fs::path> folders;
    for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (it->symlink_status(typeError).type() == fs::file_type::directory) folders.push_back(it->path());
    }
    for (const fs::path& folder : folders)
        if (const auto lock = FileLock::tryFolder(folder)) removeTree(folder);
}

// One lock file per destination folder, in the download folder, so that two
// Centers installing into one folder take turns. Taken in name order, so two
// installs that share several folders never wait on each other in a circle.
std::vector<FileLock> lockDestinations(const fs::path& cacheFolder, const std::set<std::string>& folders,
                                       std::stop_token stop) {
    const fs::path dir = cacheFolder / ".locks";
    if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("Could not create the lock folder", dir, std::error_code(errno, std::generic_category()));
    std::map<std::string, std::string> byName;
    for (const std::string& folder : folders) {
        uint64_t h = 1469598103934665603ull;  // FNV-1a: the same name in every process
        for (unsigned char c : folder) h = (h ^ c) * 1099511628211ull;
        byName.emplace(fmt::format("{:016x}.lock", h), folder);
    }
    std::vector<FileLock> locks;
    for (const auto& [name, folder] : byName) locks.push_back(FileLock::acquire(dir / name, stop));
    return locks;
}

// What a killed install left beside the bundles of a folder.
void removeFreshLeftovers(const fs::path& folder) {
    std::error_code ec;
    std::vector<fs::path> leftovers;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().ends_with(kFreshSuffix)) leftovers.push_back(it->path());
    for (const fs::path& p : leftovers) removeTree(p);
}

// Hands reports on, never letting the fraction go back.
class MonotonicProgress {
public:
    explicit MonotonicProgress(const Installer::Progress& progress) : progress_(progress) {}
    void operator()(const JobPhase& phase, double fraction) {
        std::lock_guard lock(mutex_);
        fraction = std::max(fraction, last_);
        last_ = fraction;
        if (progress_) progress_(phase, fraction);
    }

private:
    const Installer::Progress& progress_;
    std::mutex mutex_;
    double last_ = 0;
};

void makePrivateFolder(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST)
        throw fs::filesystem_error("Could not create the staging folder", p, std::error_code(errno, std::generic_category()));
}

}  // namespace

// As the all-users script does it: the copy goes beside its destination (or
// the staged bundle itself, moved), is checked there, and only then takes the
// old copy's place in one step, the old copy going to the Trash. A failure on the way leaves the old copy where it
// was and takes the new one away; a kill leaves one of the two, whole.
std::optional<fs::path> Installer::putInPlace(const fs::path& staged, const fs::path& dest, const Product& product,
                                              Staged use) {
    const std::string name = staged.filename().string();
    fs::path fresh = dest;
    fresh += kFreshSuffix;
    removeTree(fresh);
    // A staged bundle nothing else needs moves beside its destination in one
    // step when it can (one file system, its folder ours to move): the very
    // tree that was checked, none of its files written a second time. It is
    // checked there all the same, as a copy would be.
    const bool moved = use == Staged::mayMove && TreeCopy::move(staged, fresh);
    if (!moved) {
        const Shell::Result copy = Shell::run(ToolPaths::path(ToolPaths::ditto), {staged.string(), fresh.string()});
        if (copy.status != 0) {
            removeTree(fresh);
            throw CenterError("Copying " + name + " failed: " + copy.out);
        }
    }
    Shell::run(ToolPaths::path(ToolPaths::xattr), {"-dr", "com.apple.quarantine", fresh.string()});
    const Shell::Result verify =
        Shell::run(ToolPaths::path(ToolPaths::codesign), {"--verify", "--deep", "--strict", fresh.string()});
    const auto info = Scanner::info(fresh);
    if (verify.status != 0 || !info || info->id != product.bundleId) {
        removeTree(fresh);
        throw CenterError("Copying " + name + " failed: " +
                          (verify.status != 0 ? Shell::trimmed(verify.out) : "the copy is not the bundle that was checked"));
    }
    try {
        if (somethingAt(dest)) return Trash::replace(dest, fresh);
        fs::rename(fresh, dest);
        return std::nullopt;
    } catch (...) {
        removeTree(fresh);
        throw;
    }
}

bool Installer::isRealHome(const fs::path& folder) { return standardized(folder) == standardized(UserFolders::home()); }

std::vector<std::string> Installer::RemovalPlan::pkgs() const {
    std::set<std::string> ids;
    for (const Item& item : items)
        if (item.pkg) ids.insert(*item.pkg);
    return {ids.begin(), ids.end()};
}

// --- Install, update and repair ---

std::string Installer::installScript(const std::vector<std::pair<fs::path, fs::path>>& moves,
                                     const std::string& bundleId) {
    using ToolPaths::scriptWord;
    std::string script = "set -e\numask 022\n";
    for (const auto& [staged, dest] : moves) {
        const std::string D = Sh::q(dest.string());
        const std::string F = Sh::q(dest.parent_path().string());
        const std::string N = Sh::q(dest.string() + ".qlcenter-new");
        const std::string S = Sh::q(staged.string());
        script += scriptWord(ToolPaths::mkdir) + " -p " + F + "\n";
        script += scriptWord(ToolPaths::rm) + " -rf " + N + "\n";
        script += scriptWord(ToolPaths::ditto) + " " + S + " " + N + "\n";
        script += "if [ \"$(" + scriptWord(ToolPaths::id) + " -u)\" = 0 ]; then " + ToolPaths::chownToRoot() + " " + N +
                  "; fi\n";
        // No set-user-ID or set-group-ID bit survives into the system folders.
        script += scriptWord(ToolPaths::chmod) + " -R go-w,ug-s " + N + "\n";
        script += scriptWord(ToolPaths::xattr) + " -dr com.apple.quarantine " + N + " 2>/dev/null || true\n";
        script += scriptWord(ToolPaths::codesign) + " --verify --deep --strict " + N + "\n";
        // The staged copy lay in a folder the user can write to: root checks
        // that what it copied is still the product's own bundle.
        script += scriptWord(ToolPaths::codesign) + " -dv " + N + " 2>&1 | " + scriptWord(ToolPaths::grep) + " -qxF " +
                  Sh::q("Identifier=" + bundleId) + "\n";
        script += scriptWord(ToolPaths::rm) + " -rf " + D + "\n";
        script += scriptWord(ToolPaths::mv) + " " + N + " " + D + "\n";
    }
    return script;
}

Installer::Result Installer::install(const Product& product, const std::vector<Format>& formats, Scope scope,
                                     const Progress& progress, std::stop_token stop) const {
    // 1. Only formats the catalogue has a file for.
    std::vector<Format> kept;
    for (Format f : formats)
        if (product.artifact(f)) kept.push_back(f);
    if (kept.empty()) throw CenterError(product.name + " is not on the download server yet.");

    MonotonicProgress report(progress);

    // One install of a destination folder at a time, across processes.
    fs::create_directories(cache.folder);
    std::set<std::string> folders;
    for (Format f : kept) folders.insert(standardized(destination(f, scope)).string());
    const std::vector<FileLock> destinationLocks = lockDestinations(cache.folder, folders, stop);

    // 2. A private staging folder, gone however this ends; what killed
    // installs left there goes first.
    const fs::path stagingRoot = cache.folder / ".staging";
    makePrivateFolder(stagingRoot);
    removeAbandonedStaging(stagingRoot);
    StagingFolder staging = makeStagingFolder(stagingRoot);

    // 3. One fetch and one unpack per file, in file-name order.
    std::map<std::string, std::vector<Format>> groups;
    for (Format f : kept) groups[product.artifact(f)->file].push_back(f);
    const double step = 0.8 / static_cast<double>(groups.size());

    std::map<std::string, fs::path> unpacked;
    std::string source, sha256;
    size_t i = 0;
    for (const auto& [file, groupFormats] : groups) {
        const Artifact& artifact = *product.artifact(groupFormats.front());
        const double base = step * static_cast<double>(i);
        report(JobPhase::downloading(), base);
        const fs::path fetched = fetcher->fetch(
            product, artifact, groupFormats.front(), cache,
            [&](double p) { report(JobPhase::downloading(), base + p * step); }, stop);
        throwIfStopped(stop);
        report(JobPhase::verifying(), step * static_cast<double>(i + 1));
        report(JobPhase::unpacking(), step * static_cast<double>(i + 1));

        const fs::path group = staging.path / ("a" + std::to_string(i));
        fs::create_directories(group);
        if (artifact.type == "zip") {
            if (Shell::run(ToolPaths::path(ToolPaths::ditto), {"-x", "-k", fetched.string(), group.string()}).status != 0)
                throw CenterError("Unpacking " + artifact.file +
                                  " failed. The file may be damaged: clear the download cache in Settings and try again.");
        } else if (artifact.type == "pkg") {
            if (Shell::run(ToolPaths::path(ToolPaths::pkgutil), {"--expand-full", fetched.string(), (group / "pkg").string()})
                    .status != 0)
                throw CenterError("Opening the installer " + artifact.file +
                                  " failed. The file may be damaged: clear the download cache in Settings and try again.");
        } else {
            throw CenterError("The download is of a kind this Center does not know (" + artifact.type +
                              "). Update the Center.");
        }
        unpacked[file] = group;
        source = artifact.file;
        sha256 = artifact.sha256;
        ++i;
    }

    // 5-6. Every bundle found and checked before anything outside the staging folder moves.
    report(JobPhase::checkingSignature(), 0.85);
    std::vector<std::pair<Format, fs::path>> pairs;
    for (Format f : kept) {
        const Artifact& artifact = *product.artifact(f);
        std::optional<fs::path> found;
        if (isPlainName(artifact.bundle)) found = find(artifact.bundle, unpacked.at(artifact.file));
        if (!found) throw CenterError(artifact.bundle + " was not inside " + artifact.file + ".");
        check(*found, product);
        pairs.emplace_back(f, *found);
    }

    // 7. Nothing of anyone else's is ever replaced.
    auto destinationOf = [&](const std::pair<Format, fs::path>& pair) {
        return destination(pair.first, scope) / pair.second.filename();
    };
    for (const auto& pair : pairs) {
        const fs::path dest = destinationOf(pair);
        if (!somethingAt(dest)) continue;
        const auto info = Scanner::info(dest);
        if (!info || !info->id.starts_with(makerPrefix))
            throw CenterError(dest.string() +
                              " is there already and is not from Quellon, so it was left alone and nothing was installed.");
    }

    // 8. The last point at which a cancellation stops the install.
    throwIfStopped(stop);

    Result result;
    if (scope == Scope::user) {
        report(JobPhase::installing(), 0.92);
        for (const std::string& folder : folders) {
            fs::create_directories(folder);
            removeFreshLeftovers(folder);
        }
        for (size_t k = 0; k < pairs.size(); ++k) {
            const fs::path dest = destinationOf(pairs[k]);
            // A bundle that two formats name is copied for all but the last.
            const bool neededAgain = std::any_of(pairs.begin() + static_cast<std::ptrdiff_t>(k) + 1, pairs.end(),
                                                 [&](const auto& later) { return later.second == pairs[k].second; });
            if (auto trashed = putInPlace(pairs[k].second, dest, product, neededAgain ? Staged::keep : Staged::mayMove))
                result.trashed.push_back(*trashed);
            result.installed.push_back(dest);
        }
    } else {
        report(runner->needsPassword() ? JobPhase::waitingForPassword() : JobPhase::installing(), 0.92);
        std::vector<std::pair<fs::path, fs::path>> moves;
        for (const auto& pair : pairs) {
            moves.emplace_back(pair.second, destinationOf(pair));
            result.installed.push_back(destinationOf(pair));
        }
        runner->run(installScript(moves, product.bundleId),
                    "Quellon Center wants to install " + product.bundleName + " for all users of this Mac.",
                    PrivilegeRunner::Purpose::install, stop);
        report(JobPhase::installing(), 0.96);
    }

    // 10. The installed copies are checked again and recorded.
    std::vector<Receipt::File> files;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const Format f = pairs[k].first;
        auto copy = std::find_if(result.installed.begin(), result.installed.end(), [&](const fs::path& p) {
            const std::string ext = p.extension().string();
            return !ext.empty() && Format::from(std::string_view(ext).substr(1)) == f;
        });
        // A bundle named with another format's extension: take it by position.
        const fs::path installedCopy = copy != result.installed.end() ? *copy : result.installed[k];
        check(installedCopy, product);
        const auto info = Scanner::info(installedCopy);
        files.push_back(Receipt::File{installedCopy.string(), f, product.bundleId, info ? info->version : product.latest});
        if (f == Format::au) result.auTouched = true;
    }

    try {
        receipts.record(product.id, scope, files.front().version, files, source, sha256);
    } catch (const std::exception&) {
        // The bundles are in place; a missing receipt only hides their origin.
    }

    std::vector<std::string> raw;
    for (Format f : kept) raw.emplace_back(f.rawValue());
    Log::write("installed " + product.id + " " + files.front().version + " [" + joined(raw, ",") + "] " +
               std::string(scope.rawValue()));
    report(JobPhase::done(), 1.0);
    return result;
}

// --- Removal ---

Installer::RemovalPlan Installer::plan(const Product& product, const std::vector<Format>& formats, Scope scope) const {
    RemovalPlan plan{product.id, scope, {}, {}, std::nullopt, 0};
    auto wanted = [&](Format f) { return std::find(formats.begin(), formats.end(), f) != formats.end(); };

    if (const auto receipt = receipts.receipt(product.id, scope)) {
        for (const Receipt::File& file : receipt->files) {
            if (!wanted(file.format)) continue;
            if (somethingAt(file.path))
                plan.items.push_back({fs::path(file.path), file.format, "Installed by the Center", std::nullopt});
            else
                plan.stale.push_back(file.path);
        }
    }

    std::set<std::string> listed;
    for (const auto& item : plan.items) listed.insert(standardized(item.url).string());

    const std::string systemPrefix = standardized(systemRoot).string();
    const PkgReceipts packages = pkgReceipts();
    for (const InstalledBundle& b : scanner().scan()) {
        if (b.bundleId != product.bundleId || b.scope != scope || !wanted(b.format)) continue;
        const std::string path = standardized(b.url).string();
        if (listed.count(path)) continue;
        std::optional<std::string> pkg;
        if (scope == Scope::system) {
            std::string relative = path.substr(std::min(systemPrefix.size(), path.size()));
            const size_t first = relative.find_first_not_of('/');
            relative = first == std::string::npos ? "" : relative.substr(first);
            while (!relative.empty() && relative.back() == '/') relative.pop_back();
            pkg = packages.owner(relative);
        }
        plan.items.push_back({b.url, b.format,
                              pkg ? "Installed by the QL installer package (" + *pkg + ")" : "Found in the plug-in folder",
                              pkg});
    }

    const int64_t count = Presets::count(product, home);
    if (count >= 1) {
        plan.presets = Presets::folder(product, home);
        plan.presetCount = count;
    }
    return plan;
}

namespace {

// Removal scripts run as root over paths read from a file the user can
// write: each must be a real bundle folder directly inside the system folder
// of its format.
bool isSystemBundlePlace(const fs::path& item, Format format, const fs::path& systemRoot) {
    const fs::path path = standardized(item);
    const fs::path parent = path.parent_path();
    const std::string ext = path.extension().string();
    if (ext.empty() || Format::from(std::string_view(ext).substr(1)) != format) return false;
    const fs::path root = standardized(systemRoot);
    const bool inPlace = parent == standardized(root / format.userSubpath()) ||
                         (format == Format::app && parent == standardized(root / "Applications/Quellon"));
    return inPlace && isRealFolder(path);
}

}  // namespace

Installer::Result Installer::remove(const RemovalPlan& plan, const Product& product, bool presets,
                                    std::stop_token stop) const {
    // Every step acts on the lexical form of the path (the Trash does too), so
    // that a link on the way cannot make root delete somewhere other than the
    // place that was checked.
    auto placeOf = [](const RemovalPlan::Item& item) { return standardized(item.url); };
    std::vector<RemovalPlan::Item> present;
    for (const auto& item : plan.items)
        if (somethingAt(placeOf(item))) present.push_back(item);

    for (const auto& item : present) {
        const auto info = Scanner::info(placeOf(item));
        const bool ours = info && info->id == product.bundleId &&
                          (plan.scope == Scope::user || isSystemBundlePlace(item.url, item.format, systemRoot));
        if (!ours) throw CenterError(item.url.string() + " is no longer " + product.bundleName + ", so nothing was removed.");
    }

    Result result;
    if (plan.scope == Scope::user) {
        for (const auto& item : present) {
            result.trashed.push_back(Trash::moveToTrash(item.url));
            result.removed.push_back(item.url);
            if (item.format == Format::au) result.auTouched = true;
        }
    } else {
        std::set<std::string> removing;
        for (const auto& item : present) removing.insert(standardized(item.url).string());
        // A package is forgotten only when none of the bundles it installed stays behind.
        const PkgReceipts packages = pkgReceipts();
        std::vector<std::string> forget;
        // A package lists the bundles inside its bundles too; those go with them.
        auto goes = [&](const fs::path& p) {
            for (fs::path at = standardized(p);; at = at.parent_path()) {
                if (removing.count(at.string())) return true;
                if (!at.has_relative_path()) return false;
            }
        };
        for (const std::string& pkg : plan.pkgs()) {
            bool leavesBundle = false;
            for (const std::string& rel : packages.files(pkg)) {
                const fs::path p = systemRoot / rel;
                const std::string ext = p.extension().string();
                if (ext.empty() || !Format::from(std::string_view(ext).substr(1))) continue;
                if (somethingAt(p) && !goes(p)) leavesBundle = true;
            }
            if (!leavesBundle) forget.push_back(pkg);
        }

        std::string script;
        if (!present.empty() || !forget.empty()) script += "set -e\n";
        for (const auto& item : present) {
            script += ToolPaths::scriptWord(ToolPaths::rm) + " -rf " + Sh::q(placeOf(item).string()) + "\n";
            result.removed.push_back(item.url);
            if (item.format == Format::au) result.auTouched = true;
        }
        for (const std::string& pkg : forget) {
            std::vector<std::string> words;
            for (const std::string& arg : packages.forgetCommand(pkg)) words.push_back(Sh::q(arg));
            script += joined(words, " ") + " >/dev/null 2>&1 || true\n";
        }
        if (!script.empty())
            runner->run(script, "Quellon Center wants to remove " + product.bundleName + " for all users of this Mac.",
                        PrivilegeRunner::Purpose::remove, stop);
    }

    if (presets && plan.presets && somethingAt(*plan.presets)) {
        result.trashed.push_back(Trash::moveToTrash(*plan.presets));
        result.presetsTrashed = true;
    }

    std::set<std::string> forgotten(plan.stale.begin(), plan.stale.end());
    for (const auto& item : present) forgotten.insert(item.url.string());
    try {
        receipts.forget(product.id, plan.scope, forgotten);
    } catch (const std::exception&) {
        // The bundles are gone; a stale receipt entry shows up as stale next time.
    }

    Log::write("removed " + product.id + " " + std::string(plan.scope.rawValue()) + " " +
               std::to_string(present.size()) + " bundle(s)" + (presets ? " + presets" : ""));
    return result;
}

Installer::Result Installer::uninstall(const Product& product, const std::vector<Format>& formats) const {
    return remove(plan(product, formats, Scope::user), product, false);
}

}  // namespace ql
