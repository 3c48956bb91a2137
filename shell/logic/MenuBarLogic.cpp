/*
 * Takes a snapshot of the model as ready-made panel texts; of() gathers the values and the line
 * helpers word the counts.
 */
#include "shell/logic/MenuBarLogic.h"

namespace ql {

std::string MenuBarLogic::updatesLineFor(size_t n) {
    if (n == 0) return "Everything is up to date";
    // 1 gives "1 update ready", 2 gives "2 updates ready".
    return std::to_string(n) + " update" + (n == 1 ? "" : "s") + " ready";
}

std::string MenuBarLogic::pluginsLineFor(size_t k) {
    // Zero has no wording of its own here: "0 plugins on this Mac".
    return std::to_string(k) + " plugin" + (k == 1 ? "" : "s") + " on this Mac";
}

MenuBarLogic MenuBarLogic::of(const AppModel& model) {
    MenuBarLogic m;
    const auto [text, tone] = model.systemStatus();
    m.statusText = text;
    m.dotColor = dotColorFor(tone);
    const size_t updates = model.updates().size();
    m.updatesLine = updatesLineFor(updates);
    m.pluginsLine = pluginsLineFor(model.installedProducts().size());
    m.showUpdateAll = updates > 0;
    for (const Job& job : model.activeJobs()) {
        const Product* p = model.product(job.productId);
        // A job whose product the model cannot find is labelled with its product id.
        m.jobs.push_back({job.id, (p ? p->name : job.productId) + " \u00B7 " + std::string(job.phase.text()),
                          job.progress});
    }
    return m;
}

}  // namespace ql
