#pragma once

#include <cstdint>

namespace ql {

// An sRGB colour with an opacity, each component 0...1.
struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double opacity = 1;

    constexpr Color() = default;
    // 0xRRGGBB; the top byte is ignored.
    constexpr Color(uint32_t hex, double opacity = 1)
        : red(((hex >> 16) & 0xFF) / 255.0),
          green(((hex >> 8) & 0xFF) / 255.0),
          blue((hex & 0xFF) / 255.0),
          opacity(opacity) {}

    static constexpr Color white() { return Color(0xFFFFFF); }
    // The same colour with its opacity multiplied by `factor`.
    constexpr Color fading(double factor) const {
        Color c = *this;
        c.opacity *= factor;
        return c;
    }

    constexpr bool operator==(const Color&) const = default;
};

}  // namespace ql
