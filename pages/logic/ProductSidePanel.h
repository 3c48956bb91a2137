#pragma once

#include <optional>
#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The product page's side card: version and state, three link rows and the
// system requirements.
struct ProductSidePanel {
    enum class Link { releaseNotes, manual, support };

    struct Row {
        std::string symbol;
        std::string title;
        bool soon = false;
        Link link = Link::support;
    };
    struct Requirement {
        std::string symbol;
        std::string text;
    };

    std::string version;  // "Version <latest>"
    std::string pill;     // empty for none
    std::string tone;
    std::vector<Row> rows;
    std::vector<Requirement> requirements;

    static ProductSidePanel of(const AppModel& m, const Product& p);
    static std::string formatsLine(const Product& p);
    // A row's tap; returns the tab the page should select, if any.
    static std::optional<std::string> press(AppModel& m, const Row& row);
};

}  // namespace ql
