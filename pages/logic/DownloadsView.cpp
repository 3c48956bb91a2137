/*
 * Turns the job queue, the server base and the download folder into the texts and flags of the
 * Downloads page. The short make fills in the model's server and the user's home folder, then
 * hands over to the longer one, which only reads the model. Jobs are passed on as ids, not copies.
 * Pressing "cancel all" goes the other way, from the page into the model.
 */
#include "pages/logic/DownloadsView.h"

#include <algorithm>

#include "core/UserFolders.h"
#include "engine/LocalFileSource.h"
#include "engine/SigningPolicy.h"
#include "pages/logic/ManageText.h"

namespace ql {

DownloadsView DownloadsView::make(AppModel& model) {
    return make(model, model.server(), UserFolders::home().string());
}

DownloadsView DownloadsView::make(const AppModel& model, const std::string& server, const std::string& home) {
    DownloadsView v;
    const auto& jobs = model.jobs();
    v.cancelAllShown = !model.activeJobs().empty();
    // One finished job is enough to enable clearing; an empty queue gives false.
    v.clearEnabled = std::any_of(jobs.begin(), jobs.end(), [](const Job& j) { return j.phase.finished(); });
    // Newest first comes from walking the model's list backwards, so it relies on new jobs being
    // added at the end.
    for (auto it = jobs.rbegin(); it != jobs.rend(); ++it) v.jobs.push_back(it->id);
    v.steps = {
        {"1", "The file's SHA-256 must match the catalogue, or it is thrown away. A stopped download continues "
              "where it stopped."},
        {"2", signatureStep(SigningPolicy::requiredTeamID.has_value())},
        {"3", "Only Quellon bundles are replaced. An older copy goes to the Trash, never deleted."},
        {"4", "After an Audio Unit install, the AU list is refreshed. If a music app is open, the Center waits "
              "until it closes."},
    };
    v.source = sourceText(server);
    v.folder = ManageText::tilde(model.settings().downloadFolder, home);
    return v;
}

std::string DownloadsView::signatureStep(bool teamRequired) {
    return std::string("Every plugin must pass Apple's code signature check (codesign --verify --deep --strict)") +
           (teamRequired ? " and carry the Quellon Team ID" : "") + ".";
}

std::string DownloadsView::sourceText(const std::string& server) {
    if (server.empty()) return LocalFileSource::standard().label();
    std::string out = server;
    const std::string scheme = "https://";
    // Erasing pulls the rest of the text back to the same position, so the search resumes there
    // and not further on. Any occurrence is removed, not just a leading one; a base with another
    // scheme stays whole.
    for (size_t at = out.find(scheme); at != std::string::npos; at = out.find(scheme, at)) out.erase(at, scheme.size());
    return out;
}

void DownloadsView::cancelAll(AppModel& model) {
    for (const Job& job : model.activeJobs()) model.cancel(job);
}

}  // namespace ql
