// The update feed and the Center download, product-update notifications,
// the login item and the diagnostics report.

#include <algorithm>
#include <system_error>

#include "core/AppInfo.h"
#include "core/AtomicFile.h"
#include "core/CenterError.h"
#include "core/Utf8.h"
#include "core/Uuid.h"
#include "core/Version.h"
#include "engine/RangeFetch.h"
#include "model/AppModel.h"
#include "model/Diagnostics.h"
#include "model/DownloadsFolder.h"

namespace ql {
namespace {

// One mebibyte, the most the feed request accepts as a reply.
constexpr size_t kFeedLimit = 1'048'576;
// Caps the remembered product and version pairs, so the settings don't grow with every release.
constexpr size_t kNotifiedLimit = 400;
// A download of the Center whose feed states no length stops here.
constexpr int64_t kCenterBuildLimit = int64_t(512) << 20;
const std::string kFeedUnreadable = "The update feed could not be read.";

// The sentence a failure shows, or none for a cancellation.
std::optional<std::string> sentence(const std::exception_ptr& error) {
    // Rethrowing is the way to learn the type behind an exception_ptr. Cancelled has to come
    // first, before the general handlers turn it into a message.
    try {
        std::rethrow_exception(error);
    } catch (const Cancelled&) {
        return std::nullopt;
    } catch (const std::exception& e) {
        return std::string(e.what());
    } catch (...) {
        return std::string("Something went wrong.");
    }
}

// An already finished task for the early returns below.
Task<void> done(const MainQueue& queue) {
    Promise<void> promise(queue);
    promise.resolve();
    return promise.task();
}

}  // namespace

// --- Update feed ---

Task<void> AppModel::checkCenterUpdate(bool quiet) {
    if (server().empty()) return done(env_.queue);
    auto client = api();
    // The address is kept with the request, so the reply is judged against the server that was
    // asked, even if the setting changes meanwhile.
    const std::string base = server();
    std::weak_ptr<AppModel> weak = weak_from_this();
    auto fetch = spawn<ApiClient::RawReply>(
        [client](std::stop_token stop) { return client->raw("/center/appcast.xml", {}, kFeedLimit, stop); });
    Promise<void> finished(env_.queue);
    fetch.onDone([weak, quiet, base, finished](const Task<ApiClient::RawReply>& reply) {
        // Resolved before anything else, so each early return still ends the caller's task. It
        // never carries an error; the result is in the note and the found update.
        finished.resolve();
        auto model = weak.lock();
        if (!model) return;
        if (auto error = reply.error()) {
            const auto text = sentence(error);
            // A cancelled check leaves the previous note as it was.
            if (!text) return;
            model->assign(model->centerUpdateNote_, std::optional<std::string>(*text));
            // The note is set either way. A quiet check just leaves out the message that would
            // interrupt the user.
            if (!quiet) model->flash(*text);
            return;
        }
        const auto& got = reply.getRef();
        // A missing feed is an expected answer and not a failure, so it gets its own note and no
        // flash.
        if (got.status == 404) {
            model->assign(model->centerUpdateNote_, std::optional<std::string>("Self-update is not online yet."));
            return;
        }
        std::optional<CenterUpdate> item;
        // Bytes that aren't strict UTF-8 never reach the parser. Any status but 200 leaves the
        // item empty and ends up as unreadable below.
        if (got.status == 200 && isStrictUtf8(got.body)) item = CenterUpdate::parse(got.body);
        // An item we could not fetch or name safely counts as unreadable.
        if (!item || !item->usableWith(base)) {
            // An update found by an earlier check stays on offer; only the note changes.
            model->assign(model->centerUpdateNote_, std::optional<std::string>(kFeedUnreadable));
            return;
        }
        const std::string mine = AppInfo::version();
        // Strictly older only. With 1.4 here and 1.4 in the feed, neither is less, so the Center
        // counts as up to date, as it does when it is newer than the feed.
        if (Version::less(mine, item->version)) {
            model->assign(model->centerUpdate_, std::optional<CenterUpdate>(*item));
            model->assign(model->centerUpdateNote_, std::optional<std::string>());
        } else {
            // Withdraws an offer left from an earlier check.
            model->assign(model->centerUpdate_, std::optional<CenterUpdate>());
            model->assign(model->centerUpdateNote_,
                          std::optional<std::string>("The Center is up to date (" + mine + ")."));
            if (!quiet) model->flash("The Center is up to date.");
        }
    });
    return finished.task();
}

Task<void> AppModel::downloadCenterUpdate() {
    if (!centerUpdate_) return done(env_.queue);
    // Two downloads would write one part file at once.
    if (centerDownloading_) {
        flash("Quellon Center is downloading already.");
        return done(env_.queue);
    }
    // The worker gets this copy, so a check that replaces centerUpdate_ can't change the address
    // or name halfway through.
    const CenterUpdate update = *centerUpdate_;
    // Tested again because the server may have been changed since the feed was read.
    if (!update.usableWith(server())) {
        flash(kFeedUnreadable);
        return done(env_.queue);
    }
    flash("Downloading Quellon Center " + update.version + "\u2026");
    // Set before the worker starts, so a second request meets the guard above.
    centerDownloading_ = true;
    std::weak_ptr<AppModel> weak = weak_from_this();
    auto work = spawn<std::filesystem::path>(
        [update](std::stop_token stop) {
            // Found here, not on the main queue: the user's folder file is outside text.
            const std::filesystem::path folder = DownloadsFolder::current();
            const std::filesystem::path destination = folder / update.fileName();
            // The part file sits beside its destination, which keeps the rename within one folder.
            // The += adds to the name without a separator: A.zip becomes A.zip.part.
            std::filesystem::path part = destination;
            part += ".part";
            // The folder must exist before it can be checked, and both come before the first byte
            // is written.
            RangeFetch::makeFolder(folder);
            DownloadsFolder::requirePrivate(folder);
            // The feed's length, or what no build of the Center comes near.
            const int64_t most = update.bytes > 0 ? update.bytes : kCenterBuildLimit;
            try {
                // The empty callback discards progress, as this download shows none.
                RangeFetch(part, [](int64_t, int64_t) {}, most).run(update.url, stop);
            } catch (const RangeFetch::TooLarge&) {
                // Only the size limit is reworded here. Other failures pass through and are shown
                // with their own text.
                throw CenterError(update.bytes > 0
                                      ? "The download was larger than the update feed announced, so it was stopped "
                                        "and deleted. Try again later."
                                      : "The download was larger than any build of the Center, so it was stopped "
                                        "and deleted. Try again later.");
            }
            // One rename: the old file stays whole until the new one takes its name.
            std::error_code ec;
            // The error_code form doesn't throw, so the failure can be reported with the
            // destination in it.
            std::filesystem::rename(part, destination, ec);
            if (ec) throw CenterError("Could not move the download to " + destination.string() + ".");
            return destination;
        });
    Promise<void> finished(env_.queue);
    work.onDone([weak, finished](const Task<std::filesystem::path>& result) {
        finished.resolve();
        auto model = weak.lock();
        if (!model) return;
        // Cleared before the result is looked at. After a failure it would otherwise block later
        // downloads.
        model->centerDownloading_ = false;
        if (auto error = result.error()) {
            if (auto text = sentence(error)) model->flash(*text);
            return;
        }
        model->platform().reveal(result.getRef());
        model->flash("Downloaded. Quit the Center, then open the new one.");
    });
    return finished.task();
}

// --- Product-update notifications ---

void AppModel::notifyUpdatesIfNeeded() {
    if (!settings_.notifyUpdates || !env_.platform->canNotify()) return;
    std::vector<Product> fresh;
    for (const auto& p : updates()) {
        const std::string key = p.id + "@" + p.latest;
        if (std::find(settings_.notified.begin(), settings_.notified.end(), key) == settings_.notified.end())
            fresh.push_back(p);
    }
    if (fresh.empty()) return;
    // Recorded before asking, so a refusal still counts as told.
    updateSettings([&](Settings& s) {
        for (const auto& p : fresh) s.notified.push_back(p.id + "@" + p.latest);
        // New keys go to the end, so the oldest are dropped from the front: 403 entries lose their
        // first 3.
        if (s.notified.size() > kNotifiedLimit)
            s.notified.erase(s.notified.begin(), s.notified.end() - static_cast<std::ptrdiff_t>(kNotifiedLimit));
    });
    // The callback holds the platform and the list themselves, so the notification doesn't depend
    // on the model still being there.
    std::shared_ptr<Platform> desktop = env_.platform;
    desktop->requestNotificationPermission([desktop, fresh](bool granted) {
        if (!granted) return;
        std::string title;
        std::string body;
        if (fresh.size() == 1) {
            title = fresh[0].name + " " + fresh[0].latest + " is ready";
            // With a single update there is room for its first release note; without notes a
            // general sentence stands in.
            body = fresh[0].notes.empty() ? "Open the Quellon Center to update." : fresh[0].notes.front();
        } else {
            title = std::to_string(fresh.size()) + " Quellon updates are ready";
            // Names at most four products. With six updates the title says 6, and the body lists
            // four names followed by an ellipsis.
            for (size_t i = 0; i < fresh.size() && i < 4; ++i) body += (i ? ", " : "") + fresh[i].name;
            if (fresh.size() >= 5) body += "\u2026";
        }
        desktop->notify("updates-" + Uuid::make(), title, body);
    });
}

// --- Open at login ---

bool AppModel::openAtLogin() const { return env_.platform->loginItemEnabled(); }

// A refusal is shown as a message and not passed on, so the caller needs no handler of its own.
void AppModel::setOpenAtLogin(bool on) {
    try {
        env_.platform->setLoginItemEnabled(on);
    } catch (const std::exception& e) {
        flash("macOS did not allow that: " + std::string(e.what()));
    }
    // The switch reads the system's answer again, so a refusal flips it back.
    willChange();
}

// --- Diagnostics ---

Task<void> AppModel::exportDiagnostics() {
    // The first ten characters of the ISO form are the day alone, which keeps the colons of the
    // time out of the file name.
    const std::string date = IsoDate::format(now()).substr(0, 10);
    std::weak_ptr<AppModel> weak = weak_from_this();
    Promise<void> finished(env_.queue);
    env_.platform->chooseSaveLocation(
        "Quellon Center diagnostics " + date + ".json",
        [weak, finished](std::optional<std::filesystem::path> where) {
            // Ends the caller's task once the dialog is answered, whether or not a place was
            // chosen.
            finished.resolve();
            auto model = weak.lock();
            if (!model || !where) return;
            try {
                // The report is put together after the choice, so it describes the model at the
                // time of saving.
                AtomicFile::write(*where, Diagnostics::text(*model));
            } catch (const std::exception& e) {
                model->flash("Could not save: " + std::string(e.what()));
                return;
            }
            model->platform().reveal(*where);
            model->flash("Diagnostics saved. Attach the file to your message to Quellon.");
        });
    return finished.task();
}

Task<void> AppModel::sendDiagnostics() {
    // Built before the worker starts, because it reads the model. The worker then sends its own
    // copy.
    const nlohmann::json report = Diagnostics::report(*this);
    auto client = api();
    std::weak_ptr<AppModel> weak = weak_from_this();
    auto send = spawn<nlohmann::json>(
        [client, report](std::stop_token stop) {
            return client->call("POST", "/api/support/diagnostics", report, ApiClient::Auth::optional,
                                ApiClient::kCallLimit, stop);
        });
    Promise<void> finished(env_.queue);
    send.onDone([weak, finished](const Task<nlohmann::json>& reply) {
        finished.resolve();
        auto model = weak.lock();
        if (!model) return;
        if (auto error = reply.error()) {
            if (auto text = sentence(error)) model->flash(*text);
            return;
        }
        const std::string id = Diagnostics::reportId(reply.getRef());
        // Copied before the message says so.
        model->platform().copyToClipboard(id);
        model->flash("Sent. Your report number is " + id + " (copied). Mention it when you write to Quellon.");
    });
    return finished.task();
}

}  // namespace ql
