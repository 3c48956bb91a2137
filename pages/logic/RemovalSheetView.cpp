/*
 * Words the uninstall sheet for a pending removal request and passes the user's answer back to the
 * model. Scope decides the wording of the scope line and the confirm button, and the plan supplies
 * files and preset count. The view carries the request's id, which confirmRemove needs to tell
 * whether the same request is still pending.
 */
#include "pages/logic/RemovalSheetView.h"

#include "core/UserFolders.h"
#include "pages/logic/ManageText.h"

namespace ql {

RemovalSheetView RemovalSheetView::make(const AppModel& model) {
    // Tested before the dereference below; the empty view has an empty requestId.
    if (!model.removal()) return {};
    return make(*model.removal(), UserFolders::home().string());
}

RemovalSheetView RemovalSheetView::make(const RemovalRequest& r, const std::string& home) {
    RemovalSheetView v;
    const bool user = r.plan.scope == InstalledBundle::Scope::user;
    v.requestId = r.id;
    v.productId = r.product.id;
    v.title = "Uninstall " + r.product.bundleName + "?";
    v.scopeLine = user ? "For you only \u00B7 goes to the Trash" : "For all users \u00B7 asks for your Mac password";
    // The home folder is passed in, so paths are shortened without looking it up here.
    for (const auto& item : r.plan.items)
        v.items.push_back({std::string(item.format.badge()), ManageText::tilde(item.url.string(), home), item.why});
    if (v.items.empty()) v.emptyText = "The files are already gone; the Center only tidies its records.";
    const int64_t n = r.plan.presetCount;
    v.presetsChoice = n > 0;
    if (v.presetsChoice) {
        // One preset reads "(1 file)", three read "(3 files)".
        v.presetsLabel = "Also move my presets to the Trash (" + std::to_string(n) + " file" + (n == 1 ? "" : "s") + ")";
        v.presetsNote = "Off: your presets stay in ~/Library/Audio/Presets/Quellon and come back if you reinstall.";
    } else {
        v.noPresets = "You have no saved presets for it.";
    }
    v.confirm = user ? "Move to Trash" : "Remove for all users";
    return v;
}

void RemovalSheetView::cancel(AppModel& model) { model.setRemoval(std::nullopt); }

void RemovalSheetView::confirmRemove(AppModel& model, const std::string& requestId, bool presets) {
    // A request that was replaced while the sheet was up is not the one the user saw.
    if (!model.removal() || model.removal()->id != requestId) return;
    // A copy keeps the argument valid even if the model clears or replaces its pending request
    // during the call.
    const RemovalRequest request = *model.removal();
    model.confirmRemove(request, presets);
}

}  // namespace ql
