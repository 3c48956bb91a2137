/*
 * Turns the model's state into plain strings, flags and button specs for one page, and carries the
 * page's edits back to the model. The two directions are separate: make builds a fresh value from
 * the settings, session and update state, while the setters hand a small change to updateSettings
 * and leave views already built as they were. A page has to call make again to show what a setter
 * changed. The cache size is passed in rather than read by make, and clearCache returns a new
 * reading for the next call.
 */
#include "pages/logic/SettingsView.h"

#include <algorithm>

#include "core/AppInfo.h"
#include "core/DeveloperConfig.h"
#include "core/UserFolders.h"
#include "pages/logic/ManageText.h"

namespace ql {

namespace {

// Marks the entry whose value equals the stored one. A stored value that matches no entry leaves
// all of them off; there is no fallback to a default.
std::vector<SettingsView::Option> options(const std::vector<std::pair<std::string, std::string>>& list,
                                          const std::string& current) {
    std::vector<SettingsView::Option> out;
    for (const auto& [value, label] : list) out.push_back({value, label, value == current});
    return out;
}

}  // namespace

// Supplies the two inputs taken from the surroundings, so the longer overload works with whatever
// developer flag and home folder it is given.
SettingsView SettingsView::make(AppModel& model, int64_t cacheBytes) {
    return make(model, cacheBytes, DeveloperConfig::active(), UserFolders::home().string());
}

SettingsView SettingsView::make(AppModel& model, int64_t cacheBytes, bool developer, const std::string& home) {
    const Settings& s = model.settings();
    // The subtitle and the folder paths follow installScope(), while the option marks compare the
    // s.scope string itself.
    const bool user = s.installScope() == InstalledBundle::Scope::user;
    SettingsView v;
    v.scopes = options({{"system", "All users"}, {"user", "Only me"}}, s.scope);
    v.installForSubtitle = user ? "Only me: your Library folder, no password."
                                : "All users: /Library, macOS asks for your Mac password each time.";
    // Walks the formats in the order of allCases, so rows and boxes keep their places whatever
    // order s.formats has. The settings decide only the ticks.
    for (Format f : Format::allCases()) {
        FolderRow row;
        row.title = std::string(f.title());
        row.subtitle = f == Format::app ? std::string(f.hosts()) : "Read by " + std::string(f.hosts());
        // One subpath serves both scopes: "Library/X" becomes "~/Library/X" for one user and
        // "/Library/X" for all. It must therefore come without a leading slash.
        row.path = (user ? "~/" : "/") + std::string(f.userSubpath());
        v.folders.push_back(row);
        const bool ticked = std::find(s.formats.begin(), s.formats.end(), f) != s.formats.end();
        v.formats.push_back({f, f == Format::app ? "Standalone" : std::string(f.badge()), ticked});
    }

    v.cacheSubtitle = "Checked installers wait here. " + ManageText::fileSize(cacheBytes) + " in use";
    v.downloadFolder = ManageText::tilde(s.downloadFolder, home);
    // An empty cache or a single active job is enough to turn the button off. clearCache repeats
    // neither test, so the page has to honour this flag.
    v.clearEnabled = cacheBytes != 0 && model.activeJobs().empty();
    v.keepDownloads = s.keepDownloads;

    v.checkUpdatesOnLaunch = s.checkUpdatesOnLaunch;
    v.notifyUpdates = s.notifyUpdates;
    v.centerTitle = "Quellon Center " + AppInfo::version();
    // A found update comes before the note. The note shows only without one, and the fixed
    // sentence only when there is no note either.
    if (const auto& update = model.centerUpdate()) {
        v.centerSubtitle = "Version " + update->version + " is available";
        v.centerButton = {"Download", "primary", "downloadCenterUpdate"};
    } else {
        v.centerSubtitle = model.centerUpdateNote().value_or("Checks the update feed when it opens");
        v.centerButton = {"Check now", "ghost", "checkCenterUpdate"};
    }

    v.openAtLogin = model.openAtLogin();
    v.appearances = options({{"system", "System"}, {"light", "Light"}, {"dark", "Dark"}}, s.appearance);

    const Session& session = model.session();
    if (session.signedIn()) {
        v.accountSubtitle = "Signed in as " + session.name + " " + session.email;
        v.accountButton = {"Sign out", "quiet", "signOut"};
    } else {
        v.accountSubtitle = "Sign in with your shop account (a code, no password in the app)";
        v.accountButton = {"Sign in", "primary", "signIn"};
    }

    v.developer = developer;
    // server and serverSubtitle stay empty without the developer flag, so a page should look at
    // the flag before showing them.
    if (developer) {
        v.server = model.server();
        v.serverSubtitle = DeveloperConfig::isLocal(v.server) ? "Local test server"
                                                              : "Set by developer.json or the environment";
    }
    return v;
}

// Takes the format out first and adds it back only when ticked, so ticking twice cannot add it
// twice. Ticking au in {au, app} gives {app}, then {app, au}, and the last pass puts these in the
// order of allCases.
std::vector<Format> SettingsView::withFormat(const std::vector<Format>& formats, Format format, bool on) {
    std::vector<Format> list;
    for (Format f : formats)
        if (f != format) list.push_back(f);
    if (on) list.push_back(format);
    std::vector<Format> ordered;
    for (Format f : Format::allCases())
        if (std::find(list.begin(), list.end(), f) != list.end()) ordered.push_back(f);
    return ordered;
}

void SettingsView::setFormat(AppModel& model, Format format, bool on) {
    // The old list is read from the record being edited, so the tick applies to the current
    // formats and not to those the page last drew.
    model.updateSettings([&](Settings& s) { s.formats = withFormat(s.formats, format, on); });
}

// Expects one of the option values offered by make, "system" or "user"; with another string no
// option would be marked.
void SettingsView::setScope(AppModel& model, const std::string& value) {
    model.updateSettings([&](Settings& s) { s.scope = value; });
}

void SettingsView::setAppearance(AppModel& model, const std::string& value) {
    model.updateSettings([&](Settings& s) { s.appearance = value; });
}

void SettingsView::setDownloadFolder(AppModel& model, const std::string& path) {
    // An empty path keeps the earlier folder.
    if (path.empty()) return;
    model.updateSettings([&](Settings& s) { s.downloadFolder = path; });
}

void SettingsView::setKeepDownloads(AppModel& model, bool on) {
    model.updateSettings([&](Settings& s) { s.keepDownloads = on; });
}

void SettingsView::setCheckUpdatesOnLaunch(AppModel& model, bool on) {
    model.updateSettings([&](Settings& s) { s.checkUpdatesOnLaunch = on; });
}

void SettingsView::setNotifyUpdates(AppModel& model, bool on) {
    model.updateSettings([&](Settings& s) { s.notifyUpdates = on; });
}

void SettingsView::chooseDownloadFolder(AppModel& model) {
    // The chooser may answer after the model is gone, so the callback holds a weak pointer and
    // does not keep the model alive. This needs a model owned by a shared_ptr; otherwise the weak
    // pointer is empty and the choice is dropped.
    std::weak_ptr<AppModel> weak = model.weak_from_this();
    const bool shown = model.platform().chooseFolder(
        model.settings().downloadFolder, [weak](std::optional<std::filesystem::path> folder) {
            auto m = weak.lock();
            if (m && folder) setDownloadFolder(*m, folder->string());
        });
    if (!shown) model.flash(noFolderChooser);
}

int64_t SettingsView::clearCache(AppModel& model) {
    model.cache().clear();
    // Read again after clearing instead of assumed to be zero, so anything still in the cache is
    // counted.
    const int64_t bytes = model.cache().bytes();
    model.flash("Download cache cleared.");
    return bytes;
}

}  // namespace ql
