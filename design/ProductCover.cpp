/*
 * Works out the size and wording of a generated cover: the name grows with the width up to 238,
 * where a seventh reaches the limit of 34.
 */
#include "design/ProductCover.h"

#include <algorithm>

#include "design/Indicators.h"

namespace ql::ProductCover {

double nameSize(double width) { return std::min(width / 7, 34.0); }

std::string categoryLine(std::string_view category) {
    return Indicators::upper("Larkspur \u00B7 " + std::string(category));
}

double borderOpacity(bool dark) { return dark ? 0.06 : 0; }

}  // namespace ql::ProductCover
