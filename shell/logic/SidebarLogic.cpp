/*
 * Builds the sidebar from the model in one pass: a fixed list of rows with their badges and pills,
 * then the active mark, then the account card. The result is a snapshot, so it has to be built
 * again when the model changes.
 */
#include "shell/logic/SidebarLogic.h"

#include <algorithm>

#include "pages/logic/JobRowLogic.h"

namespace ql {

bool SidebarLogic::isActive(const Route& row, const Route& shown) {
    if (row == shown) return true;
    return row.kind() == Route::Kind::library && shown.kind() == Route::Kind::product;
}

SidebarLogic::AccountCard SidebarLogic::accountCard(const Session& session, const std::string& computerName) {
    AccountCard card;
    card.signedIn = session.signedIn();
    // A signed-in session without a name falls back to the computer's name, while the status below
    // still reads "Signed in".
    if (card.signedIn && !session.name.empty()) {
        card.name = session.name;
    } else {
        card.name = computerName;
        // Host names use hyphens for spaces: "studio-desk" is shown as "studio desk".
        std::replace(card.name.begin(), card.name.end(), '-', ' ');
    }
    card.status = card.signedIn ? "Signed in" : "not signed in";
    return card;
}

SidebarLogic SidebarLogic::of(const AppModel& model, const std::string& computerName) {
    auto count = [](size_t n) -> std::optional<std::string> {
        // Zero gives no text at all, so the row shows no badge instead of "0".
        if (n == 0) return std::nullopt;
        return std::to_string(n);
    };
    std::optional<std::string> progress;
    if (auto p = model.overallProgress()) progress = JobRowLogic::percentText(*p);
    const bool signedIn = model.session().signedIn();

    SidebarLogic s;
    // The values follow the field order of Row, so a field added in the middle of Row shifts them.
    // A caption is set just on the row that opens its group.
    s.rows = {
        {Route::home(), "house", "Home", {}, {}, false, false, {}},
        {Route::library(), "square.grid.2x2", "Library", count(model.installedProducts().size()), {}, false, false, {}},
        {Route::updates(), "arrow.triangle.2.circlepath", "Updates", {}, count(model.updates().size()), false, false, {}},
        {Route::downloads(), "arrow.down.circle", "Downloads", progress, {}, true, false, {}},
        {Route::presets(), "slider.horizontal.3", "Presets", {}, {}, false, false, "Content"},
        {Route::packs(), "music.note.list", "Sound packs", {}, {}, false, false, {}},
        {Route::support(), "lifepreserver", "Support", {}, {}, false, false, {}},
        {Route::account(), "person.crop.circle", "Account",
         signedIn ? std::nullopt : std::optional<std::string>("Sign in"), {}, true, false, "Account"},
        {Route::settings(), "gearshape", "Settings", {}, {}, false, false, {}},
    };
    // The rows above all start inactive; the shown route decides here, in one place.
    for (Row& r : s.rows) r.active = isActive(r.route, model.route());
    s.card = accountCard(model.session(), computerName);
    return s;
}

}  // namespace ql
