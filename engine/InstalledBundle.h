#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/Format.h"
#include "core/IsoDate.h"

namespace ql {

// One of the maker's bundles found in a plug-in or application folder.
struct InstalledBundle {
    class Scope {
    public:
        enum Value : uint8_t { user, system };

        constexpr Scope(Value v) : value_(v) {}
        constexpr operator Value() const { return value_; }

        std::string_view rawValue() const { return value_ == user ? "user" : "system"; }
        std::string_view label() const { return value_ == user ? "Only me" : "All users"; }
        static std::optional<Scope> fromRaw(std::string_view raw);

    private:
        Value value_;
    };

    std::filesystem::path url;
    std::string bundleId;
    std::string version;
    Format format;
    Scope scope;

    bool operator==(const InstalledBundle&) const = default;

    // The folder's name without its extension.
    std::string name() const { return url.stem().string(); }
    // Content-modification date; the distant past when it cannot be read.
    Date modified() const;
};

}  // namespace ql

template <>
struct std::hash<ql::InstalledBundle::Scope> {
    size_t operator()(ql::InstalledBundle::Scope s) const noexcept { return std::hash<std::string_view>()(s.rawValue()); }
};

template <>
struct std::hash<ql::InstalledBundle> {
    size_t operator()(const ql::InstalledBundle& b) const noexcept;
};
