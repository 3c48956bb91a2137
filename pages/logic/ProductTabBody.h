#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Catalogue.h"

namespace ql {

// What the product page shows under its tab bar for the selected tab.
struct ProductTabBody {
    enum class Kind { overview, features, presets, notes };

    struct InfoCard {
        std::string title;
        std::string text;
        std::optional<std::string> foot;
    };
    struct Highlight {
        std::string symbol;
        std::string text;
    };
    struct PackRow {
        std::string title;
        std::string detail;
        std::string pill;
        std::string tone;
    };

    Kind kind = Kind::overview;
    // Overview: the about card; Presets, and Release notes without notes: the one card.
    std::optional<InfoCard> card;
    std::vector<Highlight> highlights;  // Overview: at most four
    std::vector<PackRow> packs;         // Overview: the content card's rows
    std::vector<std::string> bullets;   // Features, and the release notes' lines
    // Release notes with notes: "Version <latest>" over the lines, and the foot.
    std::string notesHeading;
    std::string notesFoot;

    // The tab is compared exactly; any other value is the Overview.
    static ProductTabBody of(const Product& p, const std::string& tab);
    static inline const std::string contentTitle = "Included and extra content";
};

}  // namespace ql
