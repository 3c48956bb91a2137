#pragma once

namespace ql {

// How a product grid lays its columns over a width: as many columns as fit,
// each between a least and a most width, with the content centred.
struct GridColumns {
    int count = 1;
    double cellWidth = 0;
    // Leading inset that centres the columns when they reach their most width.
    double inset = 0;

    static GridColumns adaptive(double width, double least, double most, double spacing);
    // A fixed number of columns sharing the width.
    static GridColumns flexible(double width, int count, double spacing);
};

}  // namespace ql
