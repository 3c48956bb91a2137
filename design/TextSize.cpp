/*
 * Rounds a text size to whole pixels: 12.5 gives 13, 0.2 gives 1, as does NaN.
 */
#include "design/TextSize.h"

#include <cmath>

namespace ql::TextSize {

int pixels(double size) {
    if (!std::isfinite(size)) return 1;
    const double r = std::floor(size + 0.5);
    return r < 1 ? 1 : static_cast<int>(r);
}

}  // namespace ql::TextSize
