#pragma once

#include <optional>
#include <string>

#include "core/PillTone.h"
#include "model/AppModel.h"

namespace ql {

// What the e-mail consent card shows. It keeps no copy of the choice: the
// tick is always the model's preference.
struct MarketingCardView {
    struct Inputs {
        std::optional<MarketingPref> marketing;
        bool busy = false;
        std::optional<std::string> error;
        std::string consent;
        std::string email;
    };

    bool busy = false;
    std::optional<std::string> pill;
    Pill::Tone tone = Pill::Tone::plain;
    bool checked = false;
    bool enabled = false;
    std::string label;
    std::optional<std::string> pendingNotice;
    std::optional<std::string> sinceLine;
    std::string note;
    bool notAvailable = false;
    std::optional<std::string> error;

    static MarketingCardView make(const Inputs& in);
    static MarketingCardView make(const AppModel& model);
    // A click asks the model for the opposite of what it shows.
    static Task<void> click(AppModel& model);
};

}  // namespace ql
