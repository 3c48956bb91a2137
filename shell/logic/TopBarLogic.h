#pragma once

#include <optional>
#include <string>

#include "core/PillTone.h"
#include "core/Session.h"
#include "model/AppModel.h"

namespace ql {

// The top bar: history buttons, the search field's clear button, the status
// line with its dot, glow and tooltip, the downloads ring and the account button.
struct TopBarLogic {
    bool backEnabled = false;
    bool forwardEnabled = false;
    bool clearVisible = false;
    std::string statusText;
    Pill::Tone tone = Pill::Tone::ok;
    // Palette token names.
    std::string dotColor;
    std::string glowColor;
    std::string statusTip;
    // The mean progress of the active jobs; none draws only the base ring.
    std::optional<double> progress;
    // The avatar's letter; empty means the person symbol.
    std::string avatarLetter;
    std::string accountTip;

    static TopBarLogic of(const AppModel& model);

    static std::string dotColorFor(Pill::Tone tone);
    static std::string glowColorFor(Pill::Tone tone);
    static std::string statusTipFor(const std::optional<bool>& serverHealth);
    static std::string avatarLetterFor(const Session& session);
    static std::string accountTipFor(const Session& session);
    // After the query changed: whether the bar moves to the Search page.
    static bool opensSearch(const std::string& query, const Route& shown);
};

}  // namespace ql
