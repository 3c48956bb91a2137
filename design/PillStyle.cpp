/*
 * Turns a status tone into its text and fill colours, and into and out of its name. Both name
 * lookups search one table, so the name of a listed tone reads back as the same tone.
 */
#include "design/PillStyle.h"

#include <array>
#include <utility>

namespace ql::PillStyle {

namespace {

constexpr std::array<std::pair<Pill::Tone, std::string_view>, 5> names = {{{Pill::Tone::brass, "brass"},
                                                                             {Pill::Tone::ok, "ok"},
                                                                             {Pill::Tone::warn, "warn"},
                                                                             {Pill::Tone::bad, "bad"},
                                                                             {Pill::Tone::plain, "plain"}}};

}  // namespace

PillLook look(const Palette& pal, Pill::Tone tone) {
    switch (tone) {
    case Pill::Tone::brass: return {pal.brass, pal.brassSoft};
    case Pill::Tone::ok: return {pal.ok, pal.okSoft};
    case Pill::Tone::warn: return {pal.warn, pal.warnSoft};
    case Pill::Tone::bad: return {pal.bad, pal.badSoft};
    case Pill::Tone::plain: return {pal.ink2, pal.hover};
    }
    // Reached for a value outside the cases above, which then looks like brass; toneName() falls
    // back the same way.
    return {pal.brass, pal.brassSoft};
}

std::string_view toneName(Pill::Tone tone) {
    for (const auto& [t, n] : names)
        if (t == tone) return n;
    return "brass";
}

std::optional<Pill::Tone> toneFromName(std::string_view name) {
    for (const auto& [t, n] : names)
        if (n == name) return t;
    // An unknown name gets no default here, so the caller can tell it from "brass".
    return std::nullopt;
}

}  // namespace ql::PillStyle
