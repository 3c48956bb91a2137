/*
 * Copies identifier and version out of the parsed Info.plist, so the result outlives the plist; a
 * missing identifier ends the read with no value, while a missing version leaves an empty string.
 */
#include "platform/BundleInfo.h"

#include "platform/Plist.h"

namespace ql {

std::optional<BundleInfo> BundleInfo::read(const std::filesystem::path& bundle) {
    auto plist = Plist::read(bundle / "Contents" / "Info.plist");
    if (!plist || !plist->isDictionary()) return std::nullopt;
    auto id = Plist::string(plist->node(), "CFBundleIdentifier");
    if (!id) return std::nullopt;
    BundleInfo info{*id, ""};
    if (auto v = Plist::string(plist->node(), "CFBundleShortVersionString"))
        info.version = *v;
    else if (auto b = Plist::string(plist->node(), "CFBundleVersion"))
        info.version = *b;
    return info;
}

}  // namespace ql
