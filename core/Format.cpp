/*
 * Answers every question about a format from one static table with a row per case, and turns text
 * back into a format by trying each case against that table.
 */
#include "core/Format.h"

#include "core/Unicode.h"

namespace ql {

namespace {

struct Row {
    std::string_view raw, badge, title, ext, userSubpath, hosts;
};

const Row& row(Format::Value v) {
    // The enum value is the index, so the rows must stand in the order vst3, au, app; a new case
    // also needs its entry in allCases.
    static const Row rows[] = {
        {"vst3", "VST3", "VST3", "vst3", "Library/Audio/Plug-Ins/VST3",
         "Ableton Live, Cubase, Studio One, Reaper, Bitwig"},
        {"au", "AU", "Audio Unit", "component", "Library/Audio/Plug-Ins/Components",
         "Logic Pro, GarageBand, MainStage"},
        {"app", "APP", "Standalone app", "app", "Applications", "Runs on its own, no host needed"},
    };
    return rows[v];
}

}  // namespace

std::string_view Format::rawValue() const { return row(value_).raw; }
std::string_view Format::badge() const { return row(value_).badge; }
std::string_view Format::title() const { return row(value_).title; }
std::string_view Format::ext() const { return row(value_).ext; }
std::string_view Format::userSubpath() const { return row(value_).userSubpath; }
std::string_view Format::hosts() const { return row(value_).hosts; }

const std::array<Format, 3>& Format::allCases() {
    static const std::array<Format, 3> all{Format::vst3, Format::au, Format::app};
    return all;
}

std::optional<Format> Format::fromRaw(std::string_view raw) {
    for (Format f : allCases())
        if (f.rawValue() == raw) return f;
    return std::nullopt;
}

// The extension comes without its dot: "VST3" finds vst3 and "Component" finds au, while ".vst3"
// finds nothing.
std::optional<Format> Format::from(std::string_view ext) {
    const std::string lower = Unicode::lowercased(ext);
    for (Format f : allCases())
        if (f.ext() == lower) return f;
    return std::nullopt;
}

}  // namespace ql
