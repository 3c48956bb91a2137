/*
 * Computes a toggle's look and its next state purely from the flags and palette passed in.
 */
#include "design/ToggleStyle.h"

namespace ql::ToggleStyle {

ToggleLook look(const Palette& pal, bool on, bool enabled) {
    ToggleLook l;
    l.track = on ? pal.brass2 : pal.track;
    l.border = pal.line2;
    l.borderWidth = on ? 0 : 1;
    l.switchOpacity = enabled ? 1 : 0.45;
    // When on, 34 - 16 - 2 = 16, which leaves the same gap of 2 at the trailing edge as the off
    // position has at the leading one.
    l.knobX = on ? trackWidth - knob - 2 : 2;
    return l;
}

bool afterTap(bool on, bool enabled) { return enabled ? !on : on; }

}  // namespace ql::ToggleStyle
