/*
 * Converts button kinds to their names and back through one table, so both directions agree. A new
 * kind needs a row here.
 */
#include "design/BtnKind.h"

#include <array>

namespace ql {

namespace {

constexpr std::array<std::pair<BtnKind, std::string_view>, 4> names = {{
    {BtnKind::primary, "primary"}, {BtnKind::ghost, "ghost"}, {BtnKind::quiet, "quiet"}, {BtnKind::danger, "danger"}}};

}  // namespace

std::string_view rawValue(BtnKind kind) {
    for (const auto& [k, n] : names)
        if (k == kind) return n;
    // Reached only by a value outside the table.
    return "primary";
}

std::optional<BtnKind> btnKindFromRaw(std::string_view raw) {
    for (const auto& [k, n] : names)
        if (n == raw) return k;
    return std::nullopt;
}

}  // namespace ql
