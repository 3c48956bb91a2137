#pragma once

#include "design/Palette.h"

namespace ql {

enum class ColorScheme { light, dark };

namespace Themed {

// The palette a presentation root hands down for its colour scheme.
const Palette& palette(ColorScheme scheme);
// What a view reads when no root handed it a palette.
const Palette& fallback();

}  // namespace Themed

}  // namespace ql
