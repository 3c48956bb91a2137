#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ql::PageText {

// " · ": a space, a middle dot, a space.
inline constexpr std::string_view dot = " \u00B7 ";
// " → ": a space, a right arrow, a space.
inline constexpr std::string_view arrow = " \u2192 ";

std::string join(const std::vector<std::string>& parts, std::string_view separator = dot);
// A job's share as whole percent, the fraction dropped ("42" for 0.429).
std::string percent(double progress);
// ASCII letters lowered; the scope labels are plain ASCII.
std::string lower(std::string_view text);
// Catalogue texts order by their code points, a capital before every small letter.
bool before(std::string_view a, std::string_view b);

}  // namespace ql::PageText
