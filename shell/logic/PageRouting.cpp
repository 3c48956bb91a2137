/*
 * Translates between routes, their text names and the QML pages that show them. One table holds
 * the name and page of each kind; of() reads it to describe a page, while nameOf() and
 * routeNamed() convert in opposite directions. Product routes are the exception, since their name
 * must also carry an id.
 */
#include "shell/logic/PageRouting.h"

#include <array>
#include <utility>

namespace ql {

namespace {

using K = Route::Kind;

struct Entry {
    K kind;
    const char* name;
    const char* page;
};

// A kind missing from this table would silently get the home page from entry(), and its name would
// not be recognised by routeNamed().
constexpr std::array<Entry, 11> table = {{
    {K::home, "home", "HomePage"},
    {K::library, "library", "LibraryPage"},
    {K::updates, "updates", "UpdatesPage"},
    {K::downloads, "downloads", "DownloadsPage"},
    {K::presets, "presets", "PresetsPage"},
    {K::packs, "packs", "PacksPage"},
    {K::support, "support", "SupportPage"},
    {K::account, "account", "AccountPage"},
    {K::settings, "settings", "SettingsPage"},
    {K::search, "search", "SearchPage"},
    {K::product, "product", "ProductPage"},
}};

const Entry& entry(K kind) {
    for (const Entry& e : table)
        if (e.kind == kind) return e;
    // The fallback is the first entry, so home must stay at the front.
    return table.front();
}

constexpr std::string_view productPrefix = "product:";

}  // namespace

std::string PageRouting::nameOf(const Route& route) {
    // The id is part of the name, and so of the page key: going from product "a" to "b" changes
    // the key from "product:a" to "product:b".
    if (route.kind() == K::product) return std::string(productPrefix) + route.productId();
    return entry(route.kind()).name;
}

std::optional<Route> PageRouting::routeNamed(const std::string& name) {
    if (name.starts_with(productPrefix)) {
        std::string id = name.substr(productPrefix.size());
        // "product:" with nothing after it names no route.
        if (id.empty()) return std::nullopt;
        return Route::product(std::move(id));
    }
    for (const Entry& e : table) {
        // The bare word "product" is skipped, as a product route cannot be made without an id.
        if (e.kind == K::product || name != e.name) continue;
        switch (e.kind) {
            case K::home: return Route::home();
            case K::library: return Route::library();
            case K::updates: return Route::updates();
            case K::downloads: return Route::downloads();
            case K::presets: return Route::presets();
            case K::packs: return Route::packs();
            case K::support: return Route::support();
            case K::account: return Route::account();
            case K::settings: return Route::settings();
            case K::search: return Route::search();
            case K::product: break;
        }
    }
    return std::nullopt;
}

PageRouting PageRouting::of(const Route& route, bool productKnown) {
    PageRouting r;
    r.page = entry(route.kind()).page;
    r.key = nameOf(route);
    r.title = std::string(route.title());
    r.productId = route.productId();
    r.unknownProduct = route.kind() == K::product && !productKnown;
    return r;
}

PageRouting PageRouting::of(const AppModel& model) {
    const Route& route = model.route();
    // For other kinds this passes false, which is harmless because unknownProduct also requires a
    // product route.
    return of(route, route.kind() == K::product && model.product(route.productId()) != nullptr);
}

}  // namespace ql
