/*
 * Maps symbol names to icon files and rewrites an icon's SVG text for a colour and stroke width. A
 * caller takes the path from file and the number from strokeWidth, loads the text itself and
 * passes it to tinted; nothing here reads a file or keeps state. The table's length is written
 * out, so a new entry needs a higher number: too many entries do not compile, too few leave empty
 * ones at the end.
 */
#include "design/Symbols.h"

#include <array>
#include <cstdio>

namespace ql::Symbols {

namespace {

// Each symbol name the views use, drawn with a Tabler icon (MIT).
constexpr std::array<Entry, 43> table = {{
    {"waveform", "icons/outline/waveform.svg"},
    {"arrow.triangle.2.circlepath", "icons/outline/refresh.svg"},
    {"arrow.triangle.2.circlepath.circle", "icons/outline/refresh.svg"},
    {"square.grid.2x2", "icons/outline/layout-grid.svg"},
    {"square.grid.2x2.fill", "icons/filled/layout-grid.svg"},
    {"apple.logo", "icons/filled/brand-apple.svg"},
    {"house", "icons/outline/home.svg"},
    {"arrow.down.circle", "icons/outline/circle-arrow-down.svg"},
    {"slider.horizontal.3", "icons/outline/adjustments-horizontal.svg"},
    {"music.note.list", "icons/outline/playlist.svg"},
    {"lifepreserver", "icons/outline/lifebuoy.svg"},
    {"person.crop.circle", "icons/outline/user-circle.svg"},
    {"gearshape", "icons/outline/settings.svg"},
    {"laptopcomputer", "icons/outline/device-laptop.svg"},
    {"chevron.left", "icons/outline/chevron-left.svg"},
    {"chevron.right", "icons/outline/chevron-right.svg"},
    {"magnifyingglass", "icons/outline/search.svg"},
    {"xmark.circle.fill", "icons/filled/circle-x.svg"},
    {"arrow.down", "icons/outline/arrow-down.svg"},
    {"person.fill", "icons/filled/user.svg"},
    {"checkmark.circle", "icons/outline/circle-check.svg"},
    {"checkmark.circle.fill", "icons/filled/circle-check.svg"},
    {"exclamationmark.triangle.fill", "icons/filled/alert-triangle.svg"},
    {"exclamationmark.triangle", "icons/outline/alert-triangle.svg"},
    {"info.circle", "icons/outline/info-circle.svg"},
    {"text.magnifyingglass", "icons/outline/list-search.svg"},
    {"arrow.clockwise", "icons/outline/rotate-clockwise.svg"},
    {"play.fill", "icons/filled/player-play.svg"},
    {"waveform.path", "icons/outline/wave-sine.svg"},
    {"dial.medium", "icons/outline/gauge.svg"},
    {"sparkles", "icons/outline/sparkles.svg"},
    {"list.bullet", "icons/outline/list.svg"},
    {"doc.text", "icons/outline/file-text.svg"},
    {"doc.richtext", "icons/outline/file-description.svg"},
    {"arrow.down.to.line", "icons/outline/arrow-bar-to-down.svg"},
    {"checkmark.seal", "icons/outline/rosette-discount-check.svg"},
    {"person.badge.key", "icons/outline/user-key.svg"},
    {"envelope", "icons/outline/mail.svg"},
    {"stethoscope", "icons/outline/stethoscope.svg"},
    {"text.bubble", "icons/outline/message.svg"},
    {"shippingbox", "icons/outline/package.svg"},
    // The design layer's own check box and picker.
    {"checkmark", "icons/outline/check.svg"},
    {"chevron.down", "icons/outline/chevron-down.svg"},
}};

}  // namespace

// The span and the views inside it refer to constant data, so they stay valid for the whole run.
std::span<const Entry> all() { return table; }

std::optional<std::string_view> file(std::string_view symbol) {
    // Matches the whole name, case included, by a linear search; the first hit wins. Two names may
    // share an icon, as both circlepath symbols do.
    for (const Entry& e : table)
        if (e.symbol == symbol) return e.file;
    return std::nullopt;
}

double strokeWidth(std::string_view weight) {
    if (weight == "ultralight") return 0.8;
    if (weight == "light") return 1.2;
    if (weight == "medium") return 1.8;
    if (weight == "semibold") return 2.2;
    if (weight == "bold") return 2.5;
    // "regular" ends up here, as does a weight that is not listed.
    return 1.5;
}

std::string tinted(std::string_view svg, uint32_t rgb, double stroke) {
    char hex[8];
    // Masked to 24 bits, the value needs at most six digits, so with the # and the closing zero it
    // fills hex exactly: 0xFF becomes #0000FF.
    std::snprintf(hex, sizeof hex, "#%06X", unsigned(rgb & 0xFFFFFF));
    char width[32];
    std::snprintf(width, sizeof width, "stroke-width=\"%g\"", stroke);
    std::string out;
    out.reserve(svg.size());
    constexpr std::string_view current = "currentColor";
    constexpr std::string_view strokeAttr = "stroke-width=\"2\"";
    // One pass over the text, with replacements never scanned again. Near the end compare sees a
    // shorter piece, which cannot match, so it stays in range. At 1.8, stroke-width="2" turns into
    // stroke-width="1.8", while an attribute with another number is copied as it is.
    for (size_t i = 0; i < svg.size();) {
        if (svg.compare(i, current.size(), current) == 0) {
            out += hex;
            i += current.size();
        } else if (svg.compare(i, strokeAttr.size(), strokeAttr) == 0) {
            out += width;
            i += strokeAttr.size();
        } else {
            out += svg[i++];
        }
    }
    return out;
}

}  // namespace ql::Symbols
