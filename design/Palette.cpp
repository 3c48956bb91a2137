/*
 * Holds the colour values of the light and the dark scheme and finds one of them by name. Each
 * scheme is a function-local static, built on first use and shared by reference from then on.
 * token() pairs tokenNames() with its own list of member pointers by index, so a new colour goes
 * into the struct, both schemes and, at the same position, both lists.
 */
#include "design/Palette.h"

namespace ql {

namespace {

constexpr Color white = Color::white();

}  // namespace

const Palette& Palette::light() {
    static const Palette p{
        .desk = 0xDCD9D3,
        .win = 0xF7F6F3,
        .side = 0xECEAE5,
        .surface = white,
        .sunken = 0xF0EEEA,
        .hover = {0x282114, 0.055},
        .ink = 0x1D1C1A,
        .ink2 = 0x5E5A52,
        .ink3 = 0x8D887E,
        .line = {0x2E2618, 0.1},
        .line2 = {0x2E2618, 0.17},
        .brass = 0x88662A,
        .brass2 = 0xB48F4C,
        .brassSoft = {0xB48F4C, 0.15},
        .brassLine = {0xA07C3A, 0.38},
        .btn = 0x24221F,
        .btnInk = 0xF6F1E7,
        .btn2 = white,
        .btn2Ink = 0x1D1C1A,
        .glass = 0x151413,
        .glass2 = 0x211F1C,
        .onGlass = 0xEFE9DD,
        .onGlass2 = 0xA9A294,
        .ok = 0x2C7A52,
        .okSoft = {0x2C7A52, 0.12},
        .warn = 0xA2620C,
        .warnSoft = {0xBE7814, 0.13},
        .bad = 0xB2433A,
        .badSoft = {0xB2433A, 0.11},
        .track = {0x2E2618, 0.1},
        .dark = false,
    };
    return p;
}

// The soft shades start from the value of their main colour here: brass and brassSoft both use
// 0xD8B878, and ok, warn and bad do likewise, so such values change together. onGlass and onGlass2
// are the same as in light().
const Palette& Palette::darkP() {
    static const Palette p{
        .desk = 0x0C0C0B,
        .win = 0x181816,
        .side = 0x1F1E1C,
        .surface = 0x232220,
        .sunken = 0x1C1B19,
        .hover = {0xFFF0D2, 0.05},
        .ink = 0xEEEAE2,
        .ink2 = 0xACA699,
        .ink3 = 0x7E796F,
        .line = {0xFFF0D2, 0.075},
        .line2 = {0xFFF0D2, 0.13},
        .brass = 0xD8B878,
        .brass2 = 0xC9A35C,
        .brassSoft = {0xD8B878, 0.12},
        .brassLine = {0xD8B878, 0.35},
        .btn = 0xD8B878,
        .btnInk = 0x1B1711,
        .btn2 = 0x2C2B28,
        .btn2Ink = 0xEEEAE2,
        .glass = 0x0F0F0E,
        .glass2 = 0x1A1917,
        .onGlass = 0xEFE9DD,
        .onGlass2 = 0xA9A294,
        .ok = 0x62C08D,
        .okSoft = {0x62C08D, 0.12},
        .warn = 0xE5AA52,
        .warnSoft = {0xE5AA52, 0.12},
        .bad = 0xE5796E,
        .badSoft = {0xE5796E, 0.12},
        .track = {0xFFF0D2, 0.09},
        .dark = true,
    };
    return p;
}

const std::array<std::string_view, 30>& Palette::tokenNames() {
    // The length is fixed at 30: an entry removed without lowering it would leave an empty name at
    // the end, which token("") would then match.
    static constexpr std::array<std::string_view, 30> names = {
        "desk",  "win",    "side",      "surface",   "sunken", "hover",  "ink",    "ink2",    "ink3",  "line",
        "line2", "brass",  "brass2",    "brassSoft", "brassLine", "btn", "btnInk", "btn2",    "btn2Ink", "glass",
        "glass2", "onGlass", "onGlass2", "ok",       "okSoft", "warn",   "warnSoft", "bad",   "badSoft", "track"};
    return names;
}

const Color* Palette::token(std::string_view name) const {
    const Color* all[] = {&desk,  &win,    &side,      &surface,   &sunken,    &hover,  &ink,     &ink2,
                          &ink3,  &line,   &line2,     &brass,     &brass2,    &brassSoft, &brassLine, &btn,
                          &btnInk, &btn2,  &btn2Ink,   &glass,     &glass2,    &onGlass, &onGlass2, &ok,
                          &okSoft, &warn,  &warnSoft,  &bad,       &badSoft,   &track};
    // Index i must mean the same colour in both lists: names[10] is "line2" and all[10] is &line2.
    // The match is exact, capitals included, and the pointer returned lives as long as this
    // palette.
    const auto& names = tokenNames();
    for (size_t i = 0; i < names.size(); ++i)
        if (names[i] == name) return all[i];
    return nullptr;
}

}  // namespace ql
