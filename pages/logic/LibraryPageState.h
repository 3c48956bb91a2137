#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The library: tabs with counts, category chips, the sort, the two grids,
// the upgrade banner and the header's origin label.
struct LibraryPageState {
    struct Choice {
        std::string filter = "All";
        std::string category = "All";
        std::string sort = "Status";
    };
    struct Tab {
        std::string name;
        size_t count = 0;
        bool current = false;
    };
    struct Grid {
        std::string title;
        std::vector<std::string> ids;
    };
    struct Banner {
        std::string miniId;
        std::string fullId;
        std::string eyebrow;
        std::string heading;
        std::string sentence;
        std::string button;
        std::string price;
    };

    std::vector<Tab> tabs;
    std::vector<std::string> chips;
    std::vector<Grid> grids;  // "On this Mac" first, each only when it has products
    bool empty = false;
    std::optional<Banner> banner;
    std::string origin;
    std::optional<std::string> originTip;

    static LibraryPageState of(const AppModel& m, const Choice& choice);

    static const std::vector<std::string>& categories();
    static const std::vector<std::string>& sorts();
    static bool pass(const AppModel& m, const Choice& choice, const Product& p);
    static std::vector<Product> sorted(const AppModel& m, const std::string& sort, std::vector<Product> list);
    static std::optional<std::pair<Product, Product>> upgradeOffer(const AppModel& m);
    static Banner bannerFor(const Product& mini, const Product& full);
    // Scans again and says what was found.
    static void rescan(AppModel& m);
    static std::string rescanText(size_t found);

    static inline const std::string emptyText = "Nothing matches. Try another filter.";
};

}  // namespace ql
