#pragma once

#include <array>
#include <string_view>

#include "design/Color.h"

namespace ql {

// The named colours every view paints with; two immutable instances.
struct Palette {
    Color desk, win, side, surface, sunken, hover, ink, ink2, ink3, line, line2, brass, brass2, brassSoft,
        brassLine, btn, btnInk, btn2, btn2Ink, glass, glass2, onGlass, onGlass2, ok, okSoft, warn, warnSoft, bad,
        badSoft, track;
    bool dark = false;

    static const Palette& light();
    static const Palette& darkP();

    // The token names in declaration order, and a token by name (none for an unknown name).
    static const std::array<std::string_view, 30>& tokenNames();
    const Color* token(std::string_view name) const;

    bool operator==(const Palette&) const = default;
};

}  // namespace ql
