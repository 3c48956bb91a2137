/*
 * Prepares one page from the model: a card for the application's own update, the counts for both
 * tabs, and the rows of a single list. The tab and the number of updates decide which list is
 * filled, and the list field tells the page which one to draw. checkForUpdates stands apart: it
 * runs a chain of steps on the model and ends in a toast, so the page needs a new make to show the
 * outcome.
 */
#include "pages/logic/UpdatesView.h"

#include <algorithm>

#include "core/AppInfo.h"
#include "pages/logic/ManageText.h"

namespace ql {

UpdatesView UpdatesView::make(const AppModel& model, const std::string& tab) {
    // Without an earlier check, the time of the last scan is shown instead.
    const Date when = model.lastCheck().value_or(model.lastScan());
    return make(model, tab, ManageText::shortTime(when));
}

UpdatesView UpdatesView::make(const AppModel& model, const std::string& tab, const std::string& time) {
    UpdatesView v;
    v.tab = tab;
    const std::vector<Product> updates = model.updates();
    const std::vector<Product> installed = model.installedProducts();
    v.checking = model.checking();
    // One product that can be downloaded is enough. With no updates at all any_of gives false, so
    // the button is off.
    v.updateAllEnabled =
        std::any_of(updates.begin(), updates.end(), [&](const Product& p) { return model.canDownload(p); });

    const std::string version = AppInfo::version();
    if (const auto& update = model.centerUpdate()) {
        v.centerAvailable = true;
        v.centerTitle = "Quellon Center " + update->version + " is available";
        // An update without notes shows the version in use instead.
        v.centerLine = update->notes.empty() ? "You have " + version + "." : ManageText::join(update->notes, " \u00B7 ");
        v.centerButton = {"Download", "primary", "downloadCenterUpdate"};
    } else {
        v.centerTitle = "Quellon Center " + version;
        v.centerLine = model.centerUpdateNote().value_or("Checks the Quellon update feed when the Center opens.");
        v.centerButton = {"Check now", "quiet", "checkCenterUpdate"};
    }

    v.availableCount = static_cast<int>(updates.size());
    v.installedCount = static_cast<int>(installed.size());
    v.status = model.catalogueOrigin().label() + " \u00B7 checked " + time;
    v.statusTip = model.catalogueNote().value_or("");

    // Any tab text other than "Available" shows the installed list, an unknown one included.
    if (tab != available) {
        v.list = List::installed;
        for (const Product& p : installed) {
            // inst can be null here. The row is still added, with an empty version and no formats.
            const InstalledProduct* inst = model.inst(p);
            InstalledRow row{p.id, p.name, formatLine(inst), inst ? inst->version() : "", "", Pill::Tone::ok};
            const bool ready = model.hasUpdate(p);
            row.pill = ready ? "Update ready" : "Up to date";
            row.tone = ready ? Pill::Tone::brass : Pill::Tone::ok;
            v.installed.push_back(row);
        }
    } else if (!updates.empty()) {
        v.list = List::updates;
        for (const Product& p : updates) {
            const InstalledProduct* inst = model.inst(p);
            UpdateRow row;
            row.id = p.id;
            row.name = p.name;
            row.installedVersion = inst ? inst->version() : "";
            row.latest = p.latest;
            row.firstNote = p.notes.empty() ? "Fixes and improvements." : p.notes.front();
            // Notes {a, b, c} give firstNote a and moreNotes {b, c}. The size test also keeps
            // begin() + 1 within the range when there are no notes.
            if (p.notes.size() > 1) row.moreNotes.assign(p.notes.begin() + 1, p.notes.end());
            row.size = std::to_string(p.sizeMB) + " MB";
            // A job comes before the download test, so a product with a job shows its progress
            // whatever canDownload says.
            if (const auto job = model.job(p)) {
                row.state = "job";
                row.phase = std::string(job->phase.text());
                row.percent = ManageText::percent(job->progress);
                row.progress = job->progress;
            } else {
                row.state = model.canDownload(p) ? "update" : "missing";
            }
            v.updates.push_back(row);
        }
    } else {
        // Reached only on the "Available" tab with no updates; both row lists stay empty.
        v.list = List::upToDate;
    }
    v.upToDateText = std::to_string(installed.size()) + " plugins on this Mac match the newest version in the catalogue.";
    return v;
}

std::string UpdatesView::formatLine(const InstalledProduct* installed) {
    if (!installed) return {};
    const auto found = installed->formats();
    // found is const, so the sort needs a copy of its own.
    std::vector<Format> formats(found.begin(), found.end());
    std::stable_sort(formats.begin(), formats.end(),
                     [](Format a, Format b) { return a.rawValue() < b.rawValue(); });
    std::vector<std::string> badges;
    for (Format f : formats) badges.emplace_back(f.badge());
    return ManageText::join(badges, " \u00B7 ");
}

std::string UpdatesView::checkedToast(size_t n) {
    if (n == 0) return "Checked. Everything is up to date.";
    // One gives "Checked. 1 update ready." and two give "Checked. 2 updates ready."
    return "Checked. " + std::to_string(n) + " update" + (n == 1 ? "" : "s") + " ready.";
}

// Each step locks the weak pointer anew, so the chain does not keep the model alive between steps
// and the later ones do nothing once it is gone.
Task<void> UpdatesView::checkForUpdates(const std::shared_ptr<AppModel>& model) {
    std::weak_ptr<AppModel> weak = model;
    return model->refreshCatalogue()
        .then([weak]() -> Task<void> {
            if (auto m = weak.lock()) return m->checkCenterUpdate(true);
            // This step has to return a task even without a model; one that is already resolved
            // lets the chain go on.
            Promise<void> gone;
            gone.resolve();
            return gone.task();
        })
        .then([weak] {
            // The updates are counted only now, after the refresh, so the toast speaks of the new
            // catalogue.
            if (auto m = weak.lock()) m->flash(checkedToast(m->updates().size()));
        });
}

}  // namespace ql
