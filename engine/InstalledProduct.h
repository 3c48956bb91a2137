#pragma once

#include <set>
#include <string>
#include <vector>

#include "engine/InstalledBundle.h"

namespace ql {

// The installed bundles of one catalogue product, in scan order.
struct InstalledProduct {
    std::vector<InstalledBundle> bundles;

    bool operator==(const InstalledProduct&) const = default;

    // The highest version; among equal versions the first found wins.
    std::string version() const;
    // The first user-scope bundle of the format, else the first in any scope.
    const InstalledBundle* bundle(Format format) const;
    std::set<Format::Value> formats() const;
    std::set<InstalledBundle::Scope::Value> scopes() const;
    // In vst3, au, app order.
    std::vector<Format> formats(InstalledBundle::Scope scope) const;
    Date lastChange() const;
    InstalledBundle::Scope mainScope() const;
};

}  // namespace ql
