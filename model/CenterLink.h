#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "core/Catalogue.h"

// Links of the Center's own scheme, quellon-center://get/<link id>. They come
// from outside, so anything not exactly of that form is refused. The text is
// checked as written: a general URL parser would first fold the scheme's case
// and resolve dot segments, and so let through what must be refused.
namespace ql::CenterLink {

inline constexpr std::string_view scheme = "quellon-center";
inline constexpr size_t maxLength = 120;

// 2 to 40 of a-z, 0-9 and "-", beginning and ending with a letter or digit.
bool isProductId(std::string_view id);

// The link id, or none when the link is not exactly of the one form.
std::optional<std::string> parse(std::string_view url);

// The first product, in catalogue order, whose link identifier is the link's id.
const Product* product(std::string_view url, const Catalogue& catalogue);

// The link as a log may show it: its first characters, control characters escaped.
std::string forLog(std::string_view url);

}  // namespace ql::CenterLink
