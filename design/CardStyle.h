#pragma once

#include <optional>

#include "design/Palette.h"

namespace ql {

struct CardLook {
    Color fill;
    Color border;  // 1 wide, inside the edge, over the content
    double radius = 12;
    Color shadow;
    double shadowBlur = 0;
    double shadowX = 0;
    double shadowY = 4;

    bool operator==(const CardLook&) const = default;
};

namespace CardStyle {

CardLook look(const Palette& pal, double radius = 12, std::optional<Color> fill = std::nullopt);

}  // namespace CardStyle

}  // namespace ql
