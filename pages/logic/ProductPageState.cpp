/*
 * Derives the product page's header from the model and the page's own choice, and runs the action
 * behind each control. A state is a snapshot: of decides what is shown and enabled, while perform
 * looks up the install and the job again, because either may have changed since the page was
 * drawn. A running job is the shared brake, disabling the buttons that change files and stopping
 * their actions.
 */
#include "pages/logic/ProductPageState.h"

#include <algorithm>

#include "pages/logic/ManageText.h"
#include "pages/logic/PageText.h"

namespace ql {

using Scope = InstalledBundle::Scope;

ProductChoice ProductChoice::onAppear(const AppModel& m, const Product& p) {
    ProductChoice c;
    // The set drops duplicates and loses the model's order; chosenFormats restores a fixed one.
    for (Format f : m.defaultFormats(p)) c.newFormats.insert(f);
    c.scope = m.settings().installScope();
    return c;
}

std::vector<Format> ProductPageState::chosenFormats(const ProductChoice& choice) {
    std::vector<Format> out;
    // Walking allCases rather than the set makes the order independent of how the set sorts: a
    // choice of app and vst3 comes out in the order allCases lists them.
    for (Format f : Format::allCases())
        if (choice.newFormats.count(f)) out.push_back(f);
    return out;
}

std::optional<std::filesystem::path> ProductPageState::appBundle(const AppModel& m, const Product& p) {
    const InstalledProduct* inst = m.inst(p);
    if (!inst) return std::nullopt;
    const InstalledBundle* b = inst->bundle(Format::app);
    if (!b) return std::nullopt;
    return b->url;
}

ProductPageState ProductPageState::of(const AppModel& m, const Product& p, const ProductChoice& choice) {
    using PageText::dot;
    ProductPageState s;
    const InstalledProduct* inst = m.inst(p);
    const auto job = m.job(p);
    s.busy = job.has_value();
    const bool update = m.hasUpdate(p);
    const bool downloadable = m.canDownload(p);

    s.eyebrow = "Larkspur" + std::string(dot) + p.category + std::string(dot) + p.kindLabel();
    s.name = p.name;
    s.tagline = p.tagline;

    // A job hides the install state in the status line: a progress of 0.429 adds "42%" after the
    // phase label.
    if (job) {
        s.statusDot = "warn";
        s.statusColor = "warn";
        s.statusText = std::string(job->phase.text()) + std::string(dot) + PageText::percent(job->progress) + "%";
        // There is no cancelling while the password prompt is up; perform applies the same
        // condition.
        s.cancel = job->phase.kind() != JobPhase::Kind::waitingForPassword;
    } else if (inst && update) {
        s.statusDot = "warn";
        s.statusColor = "warn";
        s.statusText = "Version " + p.latest + " is ready" + std::string(dot) + "you have " + inst->version();
    } else if (inst) {
        s.statusDot = "ok";
        s.statusColor = "ok";
        s.statusText = "Installed" + std::string(dot) + inst->version() + std::string(dot) +
                       PageText::lower(inst->mainScope().label()) + std::string(dot) + "up to date";
    } else if (downloadable) {
        s.statusDot = "ink3";
        s.statusColor = "ink2";
        s.statusText = "Not installed" + std::string(dot) + p.latest + " ready to download";
    } else {
        s.statusDot = "ink3";
        s.statusColor = "ink3";
        s.statusText = "Not on the download server yet";
    }

    // An installed product without an update gets no main button.
    if (inst && update) {
        s.main = Button{"Update to " + p.latest, !s.busy && downloadable, Action::update};
    } else if (!inst) {
        // Install also needs at least one chosen format, so clearing the last one disables it.
        s.main = Button{"Install", !s.busy && downloadable && !choice.newFormats.empty(), Action::install};
    }
    if (inst) {
        if (inst->bundle(Format::app)) s.open = Button{"Open", true, Action::open};
        s.more = true;
        s.menu.push_back({"Reinstall (repair)", !s.busy && downloadable, Action::repair});
        s.menu.push_back({"Show in Finder", true, Action::reveal});
        // A divider parts the uninstall items from the rest.
        bool divided = true;
        // User scope comes first, and a scope with no formats gets no item.
        for (Scope scope : {Scope(Scope::user), Scope(Scope::system)}) {
            if (inst->formats(scope).empty()) continue;
            s.menu.push_back({"Uninstall (" + PageText::lower(scope.label()) + ")\u2026", !s.busy,
                              scope == Scope::user ? Action::uninstallUser : Action::uninstallSystem, divided});
            // Only the first uninstall item carries the divider: with just a system install, that
            // is the system item.
            divided = false;
        }
        s.uninstall = Button{"Uninstall", !s.busy, Action::uninstall};
    }
    if (!p.isPaid()) s.platformText = "Free for everyone, on Mac and Windows";

    // Zero becomes no count at all, so an empty tab shows its title without a "0".
    auto count = [](size_t n) { return n > 0 ? std::optional<size_t>(n) : std::nullopt; };
    const std::pair<std::string, std::optional<size_t>> tabs[] = {
        {"Overview", std::nullopt}, {"Features", count(p.bullets.size())}, {"Presets", std::nullopt},
        {"Release notes", count(p.notes.size())}};
    // Selection compares titles exactly; a choice.tab outside these four leaves no tab selected.
    for (const auto& [title, n] : tabs) s.tabs.push_back({title, n, title == choice.tab});
    return s;
}

void ProductPageState::perform(AppModel& m, const Product& p, const ProductChoice& choice, Action action) {
    const InstalledProduct* inst = m.inst(p);
    const auto job = m.job(p);
    switch (action) {
    case Action::cancel:
        // The job may have reached the password phase after the button was drawn, so the phase is
        // tested again.
        if (job && job->phase.kind() != JobPhase::Kind::waitingForPassword) m.cancel(*job);
        break;
    case Action::update:
        if (!job) m.update(p);
        break;
    case Action::install:
        // Repeats the conditions on job and formats that enabled the button; whether a download is
        // available is not tested again here.
        if (!job && !choice.newFormats.empty()) m.install(p, chosenFormats(choice), std::nullopt, choice.scope);
        break;
    case Action::repair:
        if (!job) m.repair(p);
        break;
    case Action::reveal:
        // An install without bundles has nothing to show, so the click does nothing.
        if (inst && !inst->bundles.empty()) {
            std::vector<std::filesystem::path> files;
            std::vector<std::string> folders;
            for (const InstalledBundle& b : inst->bundles) {
                files.push_back(b.url);
                const std::string folder = ManageText::tilde(b.url.parent_path());
                // Each folder is named once, in order of first appearance, however many bundles it
                // holds.
                if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
            }
            std::string where;
            // Two folders read "A and B", three read "A and B and C".
            for (size_t i = 0; i < folders.size(); ++i) where += (i == 0 ? "" : " and ") + folders[i];
            const std::string text = "No file manager opened the folder. " + p.name + " is in " + where + ".";
            // The callback may run after the model is gone, so it holds a weak reference and its
            // own copy of the text instead of capturing m or p.
            std::weak_ptr<AppModel> weak = m.weak_from_this();
            m.platform().reveal(files, [weak, text](bool shown) {
                if (auto model = weak.lock(); model && !shown) model->flash(text);
            });
        }
        break;
    case Action::uninstallUser:
    case Action::uninstallSystem: {
        if (!inst || job) break;
        const Scope scope = action == Action::uninstallUser ? Scope::user : Scope::system;
        m.askRemove(p, inst->formats(scope), scope);
        break;
    }
    case Action::uninstall:
        // The plain button removes from the main scope only; the menu items name a scope
        // themselves.
        if (inst && !job) m.askRemove(p, inst->formats(inst->mainScope()), inst->mainScope());
        break;
    // Nothing happens here for open: the caller has to start the app, for which appBundle gives
    // the path.
    case Action::open:
    case Action::none: break;
    }
}

}  // namespace ql
