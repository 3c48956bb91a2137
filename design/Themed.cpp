/*
 * Resolves a colour scheme to one of two palettes, and a missing palette to the dark one.
 */
#include "design/Themed.h"

namespace ql::Themed {

const Palette& palette(ColorScheme scheme) {
    return scheme == ColorScheme::dark ? Palette::darkP() : Palette::light();
}

const Palette& fallback() { return Palette::darkP(); }

}  // namespace ql::Themed
