/*
 * Builds a button's look in two independent steps: the kind picks colours and weight from the
 * palette, then the size picks the measurements.
 */
#include "design/ButtonStyle.h"

namespace ql::ButtonStyle {

namespace {

// Opacity 0, so nothing shows where it is used.
constexpr Color clear = Color(0, 0);

}  // namespace

ButtonLook look(const Palette& pal, BtnKind kind, bool large) {
    ButtonLook l;
    switch (kind) {
    case BtnKind::primary:
        l.text = pal.btnInk, l.fill = pal.btn, l.border = clear, l.weight = 600;
        break;
    case BtnKind::ghost:
        l.text = pal.btn2Ink, l.fill = pal.btn2, l.border = pal.line2, l.weight = 500;
        break;
    case BtnKind::quiet:
        l.text = pal.ink, l.fill = clear, l.border = pal.line2, l.weight = 500;
        break;
    case BtnKind::danger:
        // The border is a fainter form of the text colour.
        l.text = pal.bad, l.fill = clear, l.border = pal.bad.fading(0.45), l.weight = 500;
        break;
    }
    if (large) {
        l.fontSize = 15, l.padding = 20, l.height = 42, l.radius = 9;
    } else {
        l.fontSize = 13.5, l.padding = 13, l.height = 30, l.radius = 7;
    }
    return l;
}

double opacity(bool enabled, bool pressed) {
    // Disabled wins over pressed, so a disabled button does not react to a press.
    if (!enabled) return 0.45;
    return pressed ? 0.8 : 1.0;
}

}  // namespace ql::ButtonStyle
