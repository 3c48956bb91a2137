/*
 * Derives the top bar's state from the model: of() reads the history, query, status, progress and
 * session, and the small static helpers turn them into colours, tips and the avatar letter. The
 * helpers depend on their arguments alone.
 */
#include "shell/logic/TopBarLogic.h"

#include "core/Unicode.h"
#include "core/Utf8.h"

namespace ql {

std::string TopBarLogic::dotColorFor(Pill::Tone tone) {
    if (tone == Pill::Tone::ok) return "ok";
    if (tone == Pill::Tone::bad) return "bad";
    return "warn";
}

// Has no "bad" of its own, unlike the dot: a bad status shows a "bad" dot with a "warn" glow.
std::string TopBarLogic::glowColorFor(Pill::Tone tone) { return tone == Pill::Tone::ok ? "ok" : "warn"; }

std::string TopBarLogic::statusTipFor(const std::optional<bool>& serverHealth) {
    // A health not known yet counts as good; just an explicit false reports the server.
    if (!serverHealth || *serverHealth) return "Everything the Center needs is in place.";
    return "The server could not be reached just now.";
}

std::string TopBarLogic::avatarLetterFor(const Session& session) {
    if (!session.signedIn() || session.name.empty()) return {};
    // The name is made valid UTF-8 before its first character is cut out.
    return Unicode::firstCharacters(toValidUtf8(session.name), 1);
}

std::string TopBarLogic::accountTipFor(const Session& session) {
    if (!session.signedIn()) return "Sign in to your Quellon account";
    return "Account \u00B7 " + session.name;
}

bool TopBarLogic::opensSearch(const std::string& query, const Route& shown) {
    // While search is already shown, further typing must not open it again.
    return !query.empty() && shown.kind() != Route::Kind::search;
}

TopBarLogic TopBarLogic::of(const AppModel& model) {
    TopBarLogic t;
    t.backEnabled = !model.back().empty();
    t.forwardEnabled = !model.forward().empty();
    t.clearVisible = !model.query().empty();
    const auto [text, tone] = model.systemStatus();
    t.statusText = text;
    t.tone = tone;
    t.dotColor = dotColorFor(tone);
    t.glowColor = glowColorFor(tone);
    t.statusTip = statusTipFor(model.serverHealth());
    t.progress = model.overallProgress();
    t.avatarLetter = avatarLetterFor(model.session());
    t.accountTip = accountTipFor(model.session());
    return t;
}

}  // namespace ql
