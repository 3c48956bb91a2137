#pragma once

#include <string>

namespace ql {

// One button as a page shows it: its label, its look (primary, ghost, quiet,
// danger) and the name of what it does, which the page's wrapper maps to a
// model operation.
struct ButtonSpec {
    std::string text;
    std::string kind;
    std::string action;
    bool enabled = true;

    bool operator==(const ButtonSpec&) const = default;
};

}  // namespace ql
