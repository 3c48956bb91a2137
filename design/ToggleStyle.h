#pragma once

#include "design/Palette.h"

namespace ql {

struct ToggleLook {
    Color track;
    Color border;
    double borderWidth = 1;  // inside the edge
    double switchOpacity = 1;
    double knobX = 2;        // from the track's leading edge

    bool operator==(const ToggleLook&) const = default;
};

namespace ToggleStyle {

constexpr double trackWidth = 34;
constexpr double trackHeight = 20;
constexpr double knob = 16;
constexpr double spacing = 10;
constexpr double slideSeconds = 0.15;

ToggleLook look(const Palette& pal, bool on, bool enabled);
// A tap flips the state only while enabled.
bool afterTap(bool on, bool enabled);

}  // namespace ToggleStyle

}  // namespace ql
