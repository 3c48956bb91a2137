#pragma once

#include <optional>
#include <string>

#include "model/AppModel.h"

namespace ql {

// Which page the window's page area shows for a route, and the key that
// makes every change of route build the page afresh.
struct PageRouting {
    // The page component's type name in the pages module ("HomePage" ...).
    std::string page;
    // Equal keys keep the page; a new key builds it anew, scrolled to the top.
    std::string key;
    // The title the placeholder shows while a page is not built yet.
    std::string title;
    std::string productId;
    // A product route whose product the catalogue does not hold.
    bool unknownProduct = false;

    static PageRouting of(const AppModel& model);
    static PageRouting of(const Route& route, bool productKnown);

    // The route a chrome control names ("library", "product:<id>" ...); none for any other text.
    static std::optional<Route> routeNamed(const std::string& name);
    static std::string nameOf(const Route& route);
};

}  // namespace ql
