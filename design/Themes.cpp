/*
 * Both lookups ask Themed for a palette and use its dark flag to choose the Theme instance, so QML
 * follows the same rule as C++.
 */
#include "design/Themes.h"

#include "design/Themed.h"

namespace ql {

Theme* Themes::fallback() const { return Theme::forScheme(Themed::fallback().dark); }

Theme* Themes::forScheme(bool dark) const {
    return Theme::forScheme(Themed::palette(dark ? ColorScheme::dark : ColorScheme::light).dark);
}

}  // namespace ql
