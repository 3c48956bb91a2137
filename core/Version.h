#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

namespace ql::Version {

// Numeric parts split at "." and "-"; a piece that is not a plain number
// (optional "+", ASCII digits, fits 64 bits) counts as 0.
std::vector<int64_t> parts(std::string_view text);

// True when `a` orders strictly before `b`; missing parts count as 0.
bool less(std::string_view a, std::string_view b);

}  // namespace ql::Version
