#pragma once

#include <string>

#include "core/PillTone.h"

namespace ql {

// How a notice looks for its tone: only "bad" has a look of its own.
struct NoticeLook {
    std::string icon;
    std::string iconColor;
    std::string fill;

    static NoticeLook forTone(Pill::Tone tone);
    // By the tone's name; an unknown name looks like a warning.
    static NoticeLook forTone(const std::string& tone);

    bool operator==(const NoticeLook&) const = default;
};

}  // namespace ql
