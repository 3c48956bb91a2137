#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace ql {

// A newer build of the Center named by the update feed.
struct CenterUpdate {
    std::string version;
    std::string url;
    int64_t bytes = 0;
    std::vector<std::string> notes;

    bool operator==(const CenterUpdate&) const = default;
};

}  // namespace ql
