#pragma once

#include <string>
#include <string_view>

namespace ql::Indicators {

// The filled share of a progress line: clamped to 0...1, a non-number fills all.
double fraction(double value);
// Full Unicode upper-casing, independent of the user's locale (the eyebrow, the cover's category line).
std::string upper(std::string_view text);

}  // namespace ql::Indicators
