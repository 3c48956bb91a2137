/*
 * A small value type for navigation: named functions build a route, and equality and hashing let
 * it be compared and used as a key. Once built, a route changes only by assignment of a whole
 * other one.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace ql {

// The page the main window shows. Only `product` carries a value: the
// catalogue identifier of the product.
class Route {
public:
    enum class Kind { home, library, updates, downloads, presets, packs, support, account, settings, product, search };

    static Route home() { return Route(Kind::home); }
    static Route library() { return Route(Kind::library); }
    static Route updates() { return Route(Kind::updates); }
    static Route downloads() { return Route(Kind::downloads); }
    static Route presets() { return Route(Kind::presets); }
    static Route packs() { return Route(Kind::packs); }
    static Route support() { return Route(Kind::support); }
    static Route account() { return Route(Kind::account); }
    static Route settings() { return Route(Kind::settings); }
    // The one factory that passes an identifier on. The text is taken as given, with no check that
    // it is non-empty or known.
    static Route product(std::string id) { return Route(Kind::product, std::move(id)); }
    static Route search() { return Route(Kind::search); }

    // A default-constructed route equals home().
    Route() : Route(Kind::home) {}

    Kind kind() const { return kind_; }
    // The product's identifier; empty for every other route.
    const std::string& productId() const { return productId_; }
    std::string_view title() const;

    // Compares kind and identifier, so two product routes are equal only for the same product.
    bool operator==(const Route&) const = default;

private:
    // Private, so outside code must use the factories and cannot attach an identifier to another
    // kind of page.
    explicit Route(Kind kind, std::string id = {}) : kind_(kind), productId_(std::move(id)) {}

    Kind kind_;
    std::string productId_;
};

}  // namespace ql

// Lets routes be keys in the standard unordered containers. It must use no more than operator==
// compares, or equal routes could land in different buckets.
template <>
struct std::hash<ql::Route> {
    size_t operator()(const ql::Route& r) const noexcept {
        // Adding the kind separates routes whose identifiers are the same, such as home and
        // library, which both carry an empty one.
        return std::hash<std::string>()(r.productId()) * 31 + static_cast<size_t>(r.kind());
    }
};
