/*
 * Supplies the display title of a route from its kind alone; a product route says "Product"
 * whichever product it carries.
 */
#include "model/Route.h"

namespace ql {

std::string_view Route::title() const {
    // There is no default case, so a compiler can warn when a new kind lacks a title.
    switch (kind_) {
        case Kind::home: return "Home";
        case Kind::library: return "Library";
        case Kind::updates: return "Updates";
        case Kind::downloads: return "Downloads";
        case Kind::presets: return "Presets";
        case Kind::packs: return "Sound packs";
        case Kind::support: return "Support";
        case Kind::account: return "Account";
        case Kind::settings: return "Settings";
        case Kind::product: return "Product";
        case Kind::search: return "Search";
    }
    return "";
}

}  // namespace ql
