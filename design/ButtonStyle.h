#pragma once

#include "design/BtnKind.h"
#include "design/Palette.h"

namespace ql {

// What a text button looks like for its kind and size.
struct ButtonLook {
    Color text;
    Color fill;    // clear: opacity 0
    Color border;  // 1 wide, inside the edge; clear: opacity 0
    int weight = 500;
    double fontSize = 13.5;
    double padding = 13;
    double height = 30;
    double radius = 7;

    bool operator==(const ButtonLook&) const = default;
};

namespace ButtonStyle {

ButtonLook look(const Palette& pal, BtnKind kind, bool large);
// Opacity of the whole button.
double opacity(bool enabled, bool pressed);

}  // namespace ButtonStyle

}  // namespace ql
