#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace ql::Symbols {

struct Entry {
    std::string_view symbol;  // the symbol name the views use
    std::string_view file;    // the icon under the resources
};

std::span<const Entry> all();
std::optional<std::string_view> file(std::string_view symbol);
// Stroke width in the icons' 24-unit box for a symbol weight ("regular", "semibold", ...).
double strokeWidth(std::string_view weight);
// The icon's text with its colour and stroke width put in (the files paint with currentColor).
std::string tinted(std::string_view svg, uint32_t rgb, double stroke);

}  // namespace ql::Symbols
