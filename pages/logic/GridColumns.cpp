/*
 * Works out column count, cell width and centring inset for a product grid, by fitting columns to
 * a width or by sharing it among a fixed number.
 */
#include "pages/logic/GridColumns.h"

#include <algorithm>
#include <cmath>

namespace ql {

GridColumns GridColumns::adaptive(double width, double least, double most, double spacing) {
    GridColumns g;
    width = std::max(0.0, width);
    // One spacing is added because n columns have n - 1 gaps: width 1000, least 200 and spacing 20
    // give 1020 / 220, so 4 columns.
    g.count = std::max(1, static_cast<int>(std::floor((width + spacing) / (least + spacing))));
    const double share = (width - spacing * (g.count - 1)) / g.count;
    // The lower bound drops to the width itself when even one least-width cell would not fit.
    // Least must not exceed most, as std::clamp requires.
    g.cellWidth = std::clamp(share, std::min(least, width), most);
    const double used = g.cellWidth * g.count + spacing * (g.count - 1);
    g.inset = std::max(0.0, (width - used) / 2);
    return g;
}

GridColumns GridColumns::flexible(double width, int count, double spacing) {
    GridColumns g;
    g.count = std::max(1, count);
    g.cellWidth = std::max(0.0, (width - spacing * (g.count - 1)) / g.count);
    return g;
}

}  // namespace ql
