/*
 * Finds the maker's bundles by listing fixed folders under one or two roots and reading the
 * identifier and version of each candidate. places gives the folders with the format and scope
 * each stands for, scan filters what lies in them, and byProduct sorts the result by catalogue
 * product. Folders that cannot be opened and bundles that cannot be read are passed over without
 * an error.
 */
#include "engine/Scanner.h"

#include <dirent.h>

#include "core/UserFolders.h"
#include "platform/BundleInfo.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

constexpr std::string_view kMakerPrefix = "com.quellon.";
constexpr std::string_view kCenterId = "com.quellon.center";

// A shallow listing in the file system's own order; empty when unreadable.
std::vector<std::string> listNames(const fs::path& folder) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return names;
    // readdir may reuse its entry on the next call, so the name is copied into the list at once.
    while (dirent* e = ::readdir(dir)) {
        const std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

}  // namespace

Scanner::Scanner() : Scanner(UserFolders::home(), fs::path("/")) {}

Scanner::Scanner(fs::path root, std::optional<fs::path> systemRoot)
    : root(std::move(root)), systemRoot(std::move(systemRoot)) {}

Scanner::Scanner(fs::path root, bool includeSystem)
    : Scanner(std::move(root), includeSystem ? std::optional<fs::path>(fs::path("/")) : std::nullopt) {}

std::vector<Scanner::Place> Scanner::places() const {
    std::vector<Place> out;
    auto add = [&](const fs::path& base, InstalledBundle::Scope scope) {
        out.push_back({base / "Library/Audio/Plug-Ins/Components", Format::au, scope});
        out.push_back({base / "Library/Audio/Plug-Ins/VST3", Format::vst3, scope});
        out.push_back({base / "Applications", Format::app, scope});
        // Listed on its own because scan does not go down into subfolders.
        out.push_back({base / "Applications/Quellon", Format::app, scope});
    };
    add(root, InstalledBundle::Scope::user);
    if (systemRoot) add(*systemRoot, InstalledBundle::Scope::system);
    return out;
}

std::optional<Scanner::Info> Scanner::info(const fs::path& bundle) {
    auto read = BundleInfo::read(bundle);
    if (!read) return std::nullopt;
    return Info{read->identifier, read->version};
}

std::vector<InstalledBundle> Scanner::scan() const {
    std::vector<InstalledBundle> found;
    for (const Place& place : places()) {
        for (const std::string& name : listNames(place.folder)) {
            const fs::path url = place.folder / name;
            const std::string ext = url.extension().string();
            // The extension comes with its dot, which substr(1) takes off: ".vst3" becomes "vst3".
            // On an empty extension substr(1) would throw, so such names are skipped first.
            if (ext.empty()) continue;
            const auto format = Format::from(std::string_view(ext).substr(1));
            if (!format || *format != place.format) continue;
            const auto bundleInfo = info(url);
            if (!bundleInfo) continue;
            // The Center carries the maker's prefix too, so its own identifier is left out by
            // name.
            if (!bundleInfo->id.starts_with(kMakerPrefix) || bundleInfo->id == kCenterId) continue;
            found.push_back(InstalledBundle{url, bundleInfo->id, bundleInfo->version, *format, place.scope});
        }
    }
    return found;
}

// A product with nothing installed gets no entry in known. Several bundles with one identifier,
// such as a user and a system copy, gather under the same product.
Scanner::ByProduct Scanner::byProduct(const Catalogue& catalogue) const {
    std::map<std::string, std::string> productOf;
    for (const Product& p : catalogue.products) productOf.emplace(p.bundleId, p.id);  // first one keeps it
    ByProduct result;
    for (InstalledBundle& b : scan()) {
        auto it = productOf.find(b.bundleId);
        if (it != productOf.end())
            result.known[it->second].bundles.push_back(std::move(b));
        else
            result.unknown.push_back(std::move(b));
    }
    return result;
}

}  // namespace ql
