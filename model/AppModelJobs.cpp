// The job queue of AppModel: one job body at a time, on a worker thread.

#include <algorithm>

#include "core/Cancelled.h"
#include "core/Log.h"
#include "model/AppModel.h"

namespace ql {

namespace {

std::string scopeWords(InstalledBundle::Scope scope) {
    return scope == InstalledBundle::Scope::user ? "for you only" : "for all users";
}

// The closing sentence for a job that succeeded. For a removal the scope picks the first half and
// the presets choice the second, such as "Moved to the Trash. Your presets are kept."
std::string successNote(const Job& job) {
    switch (job.kind) {
        case Job::Kind::install: return "Installed " + scopeWords(job.scope) + ".";
        case Job::Kind::update: return "Updated " + scopeWords(job.scope) + ". Your presets and settings are kept.";
        case Job::Kind::repair: return "Reinstalled " + scopeWords(job.scope) + ".";
        case Job::Kind::remove:
            return std::string(job.scope == InstalledBundle::Scope::user ? "Moved to the Trash" : "Removed for all users") +
                   (job.removePresets ? ", with your presets." : ". Your presets are kept.");
    }
    return "";
}

std::string joined(const std::vector<std::string>& items, const std::string& sep) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) out += (i ? sep : "") + items[i];
    return out;
}

}  // namespace

// Points into jobs_, so the result must not be kept across anything that adds or erases jobs.
Job* AppModel::findJob(const std::string& id) {
    for (auto& j : jobs_)
        if (j.id == id) return &j;
    return nullptr;
}

void AppModel::install(const Product& productIn, std::optional<std::vector<Format>> formats,
                       std::optional<Job::Kind> kind, std::optional<Scope> scope) {
    // A copy: observers told of the changes below may replace the catalogue.
    const Product product = productIn;
    const std::vector<Format> asked = formats ? *formats : defaultFormats(product);
    std::vector<Format> kept;
    // Formats without an artifact are dropped silently, and the request is refused only when none
    // is left.
    for (Format f : asked)
        if (product.artifact(f)) kept.push_back(f);
    if (kept.empty()) {
        flash(product.name + " is not on the download server yet.");
        return;
    }
    // A product that already has a job found here gets no second one.
    if (job(product)) return;
    // An explicit scope wins, then the one the product is installed in, then the setting. This
    // keeps an update from landing beside the existing copy.
    Scope where = settings_.installScope();
    if (scope)
        where = *scope;
    else if (const auto* found = inst(product))
        where = found->mainScope();
    const Job::Kind what = kind ? *kind : Job::Kind(hasUpdate(product) ? Job::Kind::update : Job::Kind::install);
    // Announced before the list changes, as at the other changes to jobs_.
    willChange();
    jobs_.push_back(Job::make(product.id, what, std::move(kept), where, now()));
    runNext();
}

void AppModel::update(const Product& productIn) {
    const Product product = productIn;
    if (const auto* found = inst(product)) {
        const Scope main = found->mainScope();
        auto formats = found->formats(main);
        // An empty list becomes no list, so install falls back on the default formats. Passed as
        // it is, it would be reported as missing from the server.
        install(product, formats.empty() ? std::nullopt : std::optional(formats), Job::Kind::update, main);
    } else {
        install(product, std::nullopt, Job::Kind::update, settings_.installScope());
    }
}

void AppModel::repair(const Product& productIn) {
    const Product product = productIn;
    const auto* found = inst(product);
    if (!found) return;
    const Scope main = found->mainScope();
    // Reinstalls the formats found in the main scope, not the defaults, so a repair adds nothing
    // new.
    install(product, found->formats(main), Job::Kind::repair, main);
}

void AppModel::updateAll() {
    std::vector<Product> candidates;
    // Collected in full before the first update is queued, since queuing may start a job and
    // change the state being read.
    for (auto& p : updates())
        if (canDownload(p)) candidates.push_back(std::move(p));
    if (candidates.empty()) return;
    for (const auto& p : candidates) update(p);
    const size_t n = candidates.size();
    flash("Updating " + std::to_string(n) + " plugin" + (n == 1 ? "" : "s") + ". Your presets stay as they are.");
}

void AppModel::askRemove(const Product& productIn, const std::vector<Format>& formats, std::optional<Scope> scope) {
    const Product product = productIn;
    Scope where = Scope::user;
    if (scope)
        where = *scope;
    else if (const auto* found = inst(product))
        where = found->mainScope();
    // Only plans and asks; nothing is removed here. The request goes to the user, and
    // confirmRemove queues the job.
    auto plan = installer().plan(product, formats, where);
    // Stale items alone are reason enough to ask, even with no current item left.
    if (!plan.items.empty() || !plan.stale.empty()) {
        setRemoval(RemovalRequest(product, std::move(plan)));
        return;
    }
    flash(product.name + " is not installed there.");
    // The offer to remove didn't match what is on disk, so the installed state is read again.
    rescan();
}

void AppModel::confirmRemove(const RemovalRequest& requestIn, bool presets) {
    // Copied first, because the caller may pass the stored request itself, which the next line
    // clears.
    const RemovalRequest request = requestIn;
    setRemoval(std::nullopt);
    if (job(request.product)) return;
    std::vector<Format> formats;
    // Each format once, in the order met: items in formats A, B, A give A, B.
    for (const auto& item : request.plan.items)
        if (std::find(formats.begin(), formats.end(), item.format) == formats.end()) formats.push_back(item.format);
    Job j = Job::make(request.product.id, Job::Kind::remove, std::move(formats), request.plan.scope, now());
    // The job carries the plan the user confirmed, so the worker removes that and doesn't work out
    // a new one.
    j.plan = request.plan;
    j.removePresets = presets;
    willChange();
    jobs_.push_back(std::move(j));
    runNext();
}

void AppModel::runNext() {
    // The single gate that keeps it to one job at a time. Everything that queues or ends a job
    // calls here, and finish opens the gate again.
    if (running_) return;
    // The first queued entry in list order, so jobs run in the order they were added.
    auto next = std::find_if(jobs_.begin(), jobs_.end(),
                             [](const Job& j) { return j.phase.kind() == JobPhase::Kind::queued; });
    if (next == jobs_.end()) {
        settleIdleWaiters();
        return;
    }
    running_ = true;
    const std::string id = next->id;
    const Product* found = product(next->productId);
    if (!found) {
        willChange();
        next->phase = JobPhase::failed("Unknown product");
        next->note = "This product is no longer in the catalogue.";
        next->finished = now();
        running_ = false;
        // Moves on to the next job. This one is now failed and no longer queued, so the calls come
        // to an end.
        runNext();
        return;
    }
    // The job keeps this installer and these copies whatever changes later.
    const Installer worker = installer();
    const Job job = *next;
    const Product product = *found;
    std::weak_ptr<AppModel> weak = weak_from_this();
    MainQueue queue = env_.queue;

    // Called on the worker, so it only posts to the main queue. The model is touched there, and
    // only if it still exists.
    Installer::Progress progress = [weak, queue, id](const JobPhase& phase, double fraction) {
        queue.post([weak, id, phase, fraction] {
            if (auto model = weak.lock()) model->set(id, phase, fraction);
        });
    };
    auto task = spawn<Installer::Result>(
        [worker, job, product, progress, weak, queue, id](std::stop_token stop) {
            if (job.kind == Job::Kind::remove) {
                queue.post([weak, id] {
                    if (auto model = weak.lock()) model->set(id, JobPhase::removing(), 0.5);
                });
                const auto plan = job.plan ? *job.plan : worker.plan(product, job.formats, job.scope);
                // The last stop check here before files are removed, as planning may have taken a
                // while.
                throwIfStopped(stop);
                return worker.remove(plan, product, job.removePresets, stop);
            }
            return worker.install(product, job.formats, job.scope, progress, stop);
        });
    // This entry marks the job as started: cancel looks for it to choose between stopping a task
    // and dropping a queued job.
    tasks_.emplace(id, task);
    task.onDone([weak, id](const Task<Installer::Result>& done) {
        auto model = weak.lock();
        if (!model) return;
        // Reading the result rethrows the worker's exception, so each ending goes through finish
        // exactly once, with a result, a failure or a cancellation.
        try {
            model->finish(id, done.get(), std::nullopt, false);
        } catch (const Cancelled&) {
            model->finish(id, std::nullopt, std::nullopt, true);
        } catch (const std::exception& e) {
            model->finish(id, std::nullopt, ql::FailureNote::of(e), false);
        } catch (...) {
            model->finish(id, std::nullopt, ql::FailureNote::unknown(), false);
        }
    });
}

void AppModel::set(const std::string& id, const JobPhase& phase, double fraction) {
    Job* j = findJob(id);
    // Progress posted by the worker may arrive after the job has ended, and must not bring a
    // finished job back to life.
    if (!j || j->phase.finished()) return;
    willChange();
    j->phase = phase;
    // Progress never runs backwards and never passes 1: after 0.6, a report of 0.4 leaves 0.6, and
    // 1.2 becomes 1.
    j->progress = std::max(j->progress, std::min(fraction, 1.0));
}

void AppModel::finish(const std::string& id, const std::optional<Installer::Result>& result,
                      const std::optional<FailureNote>& failure, bool cancelled) {
    // Done even if the job is gone from the list, so that no ended task can be found by cancel.
    tasks_.erase(id);
    if (Job* j = findJob(id)) {
        willChange();
        j->finished = now();
        if (cancelled) {
            j->phase = JobPhase::cancelled();
            j->note = j->kind == Job::Kind::remove
                          ? "Cancelled."
                          : "Cancelled. What was already downloaded is kept, so trying again continues from there.";
        } else if (failure) {
            j->phase = JobPhase::failed(failure->note);
            j->note = failure->note;
            // The user sees the short note, while the detail goes to the log alone.
            Log::write("job " + std::string(j->kind.rawValue()) + " " + j->productId + " failed: " + failure->detail);
        } else {
            j->phase = JobPhase::done();
            j->progress = 1;
            j->note = successNote(*j);
        }
    }
    // Only a change to Audio Units in the real home needs the system's list refreshed.
    if (result && result->auTouched && Installer::isRealHome(installRoot)) {
        assign(dawsRunning_, env_.platform->runningHosts());
        if (!dawsRunning_.empty()) {
            // The refresh is put off while hosts are running, and this flag remembers that it is
            // still due.
            setAuRefreshPending(true);
            flash("Close " + joined(dawsRunning_, ", ") +
                  " so it sees the change. The Audio Unit list refreshes as soon as it quits.");
        } else {
            env_.platform->refreshAudioUnits();
        }
    }
    // Cleared before runNext, which would otherwise return at once and leave the queue standing.
    // The rescan comes first, so the next job starts from the new state on disk.
    running_ = false;
    rescan();
    runNext();
}

void AppModel::cancel(const Job& handedIn) {
    // Decided by the job as it stands now: a job whose body has started has a
    // task, even while its phase still reads "queued".
    if (auto it = tasks_.find(handedIn.id); it != tasks_.end()) {
        // Only asks the task to stop. The phase changes when the task ends and finish runs, which
        // may still report success if the work was already complete.
        it->second.cancel();
        return;
    }
    Job* j = findJob(handedIn.id);
    // The job handed in may be an old copy, so the listed one decides. A finished job is left
    // alone.
    if (!j || j->phase.kind() != JobPhase::Kind::queued) return;
    willChange();
    j->phase = JobPhase::cancelled();
    j->finished = now();
    j->note = "Cancelled before it started.";
    // With nothing running, this lets waiters go if the cancelled job was the last one queued.
    if (!running_) runNext();
}

void AppModel::retry(const Job& job) {
    const Product* found = product(job.productId);
    if (!found) return;
    const Product product = *found;
    // A removal is planned and confirmed anew, because the files may have changed since. Other
    // kinds are queued again with the same formats and scope.
    if (job.kind == Job::Kind::remove)
        askRemove(product, job.formats, job.scope);
    else
        install(product, job.formats, job.kind, job.scope);
}

void AppModel::clearFinished() {
    willChange();
    // Queued and running jobs stay, as runNext and finish still have to find them.
    std::erase_if(jobs_, [](const Job& j) { return j.phase.finished(); });
}

Task<void> AppModel::whenIdle() {
    Promise<void> promise(env_.queue);
    const bool waiting = std::any_of(jobs_.begin(), jobs_.end(),
                                     [](const Job& j) { return j.phase.kind() == JobPhase::Kind::queued; });
    // Both are needed: a job may be queued before it runs, and the running one no longer reads as
    // queued.
    if (!running_ && !waiting)
        promise.resolve();
    else
        idleWaiters_.push_back(promise);
    return promise.task();
}

void AppModel::settleIdleWaiters() {
    // Taken out first, so a waiter that calls whenIdle again while being resolved joins a new list
    // and doesn't disturb this loop.
    auto waiters = std::move(idleWaiters_);
    idleWaiters_.clear();
    for (auto& w : waiters) w.resolve();
}

}  // namespace ql
