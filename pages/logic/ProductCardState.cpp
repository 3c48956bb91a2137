/*
 * Derives a product tile from the model's job, update and install state, then carries out its
 * button. The footer branches run from most to least urgent, and the first match decides text,
 * colour and button. The action stored there is what press expects back.
 */
#include "pages/logic/ProductCardState.h"

#include "pages/logic/PageText.h"

namespace ql {

ProductCardState ProductCardState::of(const AppModel& m, const Product& p) {
    ProductCardState s;
    s.id = p.id;
    s.name = p.name;
    std::string kind = p.kindLabel();
    for (char& c : kind)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    s.kind = kind;
    s.tagline = p.tagline;
    // Read before the branches, so the badge stays on while a job fills the footer.
    const bool update = m.hasUpdate(p);
    s.badge = update;
    const InstalledProduct* inst = m.inst(p);
    if (const auto job = m.job(p)) {
        s.footer = Footer::job;
        s.text = std::string(job->phase.text());
        s.progress = job->progress;
        // No button is set here, so a running job leaves the action at none.
        s.textColor = "ink2";
    } else if (update && inst) {
        s.footer = Footer::update;
        s.dot = "warn";
        s.text = "Update" + std::string(PageText::dot) + inst->version() + std::string(PageText::arrow) + p.latest;
        s.textColor = "warn";
        s.button = "Update";
        s.buttonKind = "primary";
        // The button stays visible but disabled when the download is not available.
        s.buttonEnabled = m.canDownload(p);
        s.action = Action::update;
    } else if (inst) {
        s.footer = Footer::installed;
        s.dot = "ok";
        s.text = "Installed" + std::string(PageText::dot) + inst->version();
        s.textColor = "ink2";
    } else {
        s.footer = Footer::offer;
        s.text = p.priceText();
        s.textColor = "ink";
        if (m.canDownload(p)) {
            s.button = "Get";
            s.buttonKind = "ghost";
            s.buttonEnabled = true;
            s.action = Action::get;
        } else {
            // With no download the price text remains, and this flag stands in for the button.
            s.comingSoon = true;
        }
    }
    return s;
}

void ProductCardState::press(AppModel& m, const Product& p, Action action) {
    switch (action) {
    case Action::update: m.update(p); break;
    case Action::get: m.get(p); break;
    case Action::none: break;
    }
}

}  // namespace ql
