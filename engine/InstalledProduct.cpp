/*
 * Answers questions about one product by scanning its bundles anew on each call, so the answers
 * follow the list without any refresh. An empty list gives empty results, a null bundle or the
 * distant past.
 */
#include "engine/InstalledProduct.h"

#include "core/Version.h"

namespace ql {

std::string InstalledProduct::version() const {
    if (bundles.empty()) return "";
    std::string best = bundles.front().version;
    for (const auto& b : bundles)
        if (Version::less(best, b.version)) best = b.version;
    return best;
}

// The pointer leads into `bundles` and is void once that vector reallocates or is destroyed. Null
// means the format is not installed.
const InstalledBundle* InstalledProduct::bundle(Format format) const {
    const InstalledBundle* any = nullptr;
    for (const auto& b : bundles) {
        if (b.format != format) continue;
        if (b.scope == InstalledBundle::Scope::user) return &b;
        if (!any) any = &b;
    }
    return any;
}

std::set<Format::Value> InstalledProduct::formats() const {
    std::set<Format::Value> out;
    for (const auto& b : bundles) out.insert(b.format);
    return out;
}

std::set<InstalledBundle::Scope::Value> InstalledProduct::scopes() const {
    std::set<InstalledBundle::Scope::Value> out;
    for (const auto& b : bundles) out.insert(b.scope);
    return out;
}

std::vector<Format> InstalledProduct::formats(InstalledBundle::Scope scope) const {
    std::vector<Format> out;
    // The outer loop sets the order, and the break lists a format once even if two bundles share
    // it and the scope.
    for (Format f : Format::allCases())
        for (const auto& b : bundles)
            if (b.format == f && b.scope == scope) {
                out.push_back(f);
                break;
            }
    return out;
}

Date InstalledProduct::lastChange() const {
    Date latest = distantPast();
    // Asks the file system about each bundle; an unreadable one counts as the distant past and so
    // cannot displace a real later date.
    for (const auto& b : bundles) latest = std::max(latest, b.modified());
    return latest;
}

InstalledBundle::Scope InstalledProduct::mainScope() const {
    for (const auto& b : bundles)
        if (b.scope == InstalledBundle::Scope::user) return InstalledBundle::Scope::user;
    // Reached when no bundle is in user scope, which includes the empty list.
    return InstalledBundle::Scope::system;
}

}  // namespace ql
