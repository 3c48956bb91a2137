#pragma once

#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// The search page: the header's sentence and the matching products.
struct SearchPageState {
    std::string subtitle;
    // In the model's order (catalogue order).
    std::vector<std::string> results;

    static SearchPageState of(const AppModel& m);
    static std::string subtitleFor(size_t count, const std::string& query);
    static const std::string& note();
};

}  // namespace ql
