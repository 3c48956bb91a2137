#pragma once

#include <string>
#include <string_view>

#include "design/Color.h"

namespace ql::ProductCover {

// The generated cover of a product without artwork.
constexpr Color linesColor = Color(0xD8B878);
constexpr int linesCount = 12;
constexpr double linesOpacity = 0.7;
constexpr double categorySize = 9.5;
constexpr double categoryTracking = 2;
constexpr double spacing = 4;

// The name's size for an art area `width` wide: a seventh of it, at most 34.
double nameSize(double width);
// "Larkspur · <category>" in capitals.
std::string categoryLine(std::string_view category);
// Opacity of the 1-wide border over the art.
double borderOpacity(bool dark);

}  // namespace ql::ProductCover
