#pragma once

#include <optional>
#include <string_view>

#include "core/PillTone.h"
#include "design/Palette.h"

namespace ql {

struct PillLook {
    Color text;
    Color fill;
    bool operator==(const PillLook&) const = default;
};

// The look of the status capsule; the tone itself stays in ql::Pill.
namespace PillStyle {

constexpr double height = 20;
constexpr double padding = 8;
constexpr double fontSize = 11.5;
constexpr int weight = 600;

PillLook look(const Palette& pal, Pill::Tone tone);
std::string_view toneName(Pill::Tone tone);
std::optional<Pill::Tone> toneFromName(std::string_view name);

}  // namespace PillStyle

}  // namespace ql
