/*
 * Builds a card's look from the palette, whose surface colour fills the card when the caller
 * passes none.
 */
#include "design/CardStyle.h"

namespace ql::CardStyle {

CardLook look(const Palette& pal, double radius, std::optional<Color> fill) {
    CardLook l;
    l.fill = fill.value_or(pal.surface);
    l.border = pal.line;
    l.radius = radius;
    l.shadow = Color(0x000000, pal.dark ? 0.35 : 0.06);
    l.shadowBlur = pal.dark ? 10 : 8;
    return l;
}

}  // namespace ql::CardStyle
