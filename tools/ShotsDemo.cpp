/*
 * Makes a catalogue look as if updates were waiting, by deriving the latest version of each
 * installed demo product from the version found on the machine. withDemoVersions changes its own
 * copy and takes each new number from bumped, so the caller has to put the result back into use.
 */
#include "tools/ShotsDemo.h"

#include <algorithm>
#include <limits>

#include "core/Version.h"

namespace ql::Shots {

std::string bumped(std::string_view installedVersion) {
    auto parts = Version::parts(installedVersion);
    if (parts.size() < 3) parts.resize(3, 0);
    // A part at the top of the range stays: the demo must not wrap around.
    if (parts[2] < std::numeric_limits<int64_t>::max()) parts[2] += 1;
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += '.';
        out += std::to_string(parts[i]);
    }
    return out;
}

Catalogue withDemoVersions(Catalogue catalogue, const std::map<std::string, InstalledProduct>& installed) {
    for (const std::string_view id : demoProducts) {
        auto product = std::find_if(catalogue.products.begin(), catalogue.products.end(),
                                    [&](const Product& p) { return p.id == id; });
        // A demo product that the catalogue lacks or that isn't installed is passed over, so no
        // entry is added.
        if (product == catalogue.products.end()) continue;
        const auto found = installed.find(std::string(id));
        if (found == installed.end()) continue;
        product->latest = bumped(found->second.version());
        if (product->notes.empty()) product->notes = {std::string(demoNote)};
    }
    return catalogue;
}

}  // namespace ql::Shots
