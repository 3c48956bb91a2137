/*
 * The kinds of text button and their conversion to and from names.
 */
#pragma once

#include <optional>
#include <string_view>

namespace ql {

enum class BtnKind { primary, ghost, quiet, danger };

std::string_view rawValue(BtnKind kind);
std::optional<BtnKind> btnKindFromRaw(std::string_view raw);

}  // namespace ql
