/*
 * Runs the signed-in side of the model: device sign-in, sign-out, the profile, the marketing
 * preference and incoming links. Network calls run on workers through spawn, using an
 * AccountService copied into each job, and their results come back to the model through a weak
 * pointer. Two counters decide whether a late result still counts: signInAttempt_ marks the newest
 * sign-in, accountEpoch_ the account a load was started for. A completed sign-in sets the session
 * and then calls loadMe, which in turn calls loadPreferences, so the session must be in place
 * before either runs.
 */
#include <condition_variable>
#include <mutex>

#include "core/ApiError.h"
#include "core/Cancelled.h"
#include "core/DeveloperConfig.h"
#include "core/Log.h"
#include "core/Url.h"
#include "model/AppModel.h"
#include "model/CenterLink.h"

namespace ql {

namespace {

// The poll's sleep on the model's clock: virtual time in tests, where the
// scheduler's timer wakes it; a cancellation wakes it at once either way.
AccountService::Sleep sleepOn(std::shared_ptr<Scheduler> scheduler) {
    return [scheduler](Clock::duration d, const std::stop_token& stop) {
        if (scheduler->clock().isReal()) {
            sleepFor(d, stop);
            return;
        }
        struct Wake {
            std::mutex mutex;
            std::condition_variable_any cv;
            bool fired = false;
        };
        // Shared between this call and the timer's callback, because a cancelled wait leaves this
        // function while the callback may still hold the state.
        auto wake = std::make_shared<Wake>();
        const auto id = scheduler->postAfter(d, [wake] {
            {
                // The flag changes under the mutex, so the waiter can't test it, miss the notify
                // and then sleep on.
                std::lock_guard lock(wake->mutex);
                wake->fired = true;
            }
            wake->cv.notify_all();
        });
        std::unique_lock lock(wake->mutex);
        // Returns when the timer fired or a stop was requested. The predicate keeps a spurious
        // wake from ending the sleep early.
        wake->cv.wait(lock, stop, [&] { return wake->fired; });
        // Still unset means the stop ended the wait. If both happened, the timer wins and the
        // sleep ends normally.
        if (!wake->fired) {
            // Released before calling into the scheduler, since the timer's callback needs the
            // same mutex.
            lock.unlock();
            scheduler->cancel(id);
            throw Cancelled();
        }
    };
}

// A task that is already finished, so early returns hand callers the same kind of result as real
// work.
Task<void> resolved(const MainQueue& queue) {
    Promise<void> done(queue);
    done.resolve();
    return done.task();
}

// Treats a cancellation like any other exception, so a caller that wants to keep quiet about one
// must catch Cancelled first, as startSignIn does.
std::string describe(const std::exception_ptr& e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return x.what();
    } catch (...) {
        return "Something went wrong.";
    }
}

bool hasControlOrSpace(const std::string& text) {
    for (char ch : text) {
        // Without the cast, bytes above 0x7F would be negative where char is signed and count as
        // control characters: 0xC3 would read as -61 instead of 195.
        const auto c = static_cast<unsigned char>(ch);
        if (c <= 0x20 || c == 0x7F) return true;
    }
    return false;
}

// Changes A to Z only and ignores the locale, which is enough for comparing host names.
std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

// Gathers what the account calls need into one value, so worker lambdas can copy it and never
// touch the model from another thread.
AccountService AppModel::accountService() {
    AccountService service;
    service.api = api();
    service.machine = machine();
    service.now = env_.now;
    service.sleep = sleepOn(env_.scheduler);
    return service;
}

std::string AppModel::webBase() {
    const std::string& base = server();
    return DeveloperConfig::isLocal(base) ? base : std::string(AccountService::webSite);
}

// Only the maker's site over https, or the local server itself over http:
// the reply names the page, and it must not send the browser elsewhere.
bool AppModel::pageIsExpected(const std::string& page) {
    // Checked on the raw text, before parsing can normalise anything away.
    if (hasControlOrSpace(page)) return false;
    const auto url = Url::parse(page);
    const auto site = Url::parse(webBase());
    // User info before the host can make an address look like it leads to another site, so such a
    // page is refused outright.
    if (!url || !site || url->hasUserInfo) return false;
    // Host names ignore case, hence the lowering. Port and path are not compared here.
    if (url->scheme == "https") return lowerAscii(url->host) == lowerAscii(site->host);
    // Plain http passes only when both sides are loopback and share one origin, so another port on
    // this machine is refused too.
    if (url->scheme == "http") return site->isLoopbackHttp() && url->isLoopbackHttp() && url->sameOrigin(*site);
    return false;
}

Task<void> AppModel::startSignIn(bool openPage) {
    if (signInTask_) signInTask_->cancel();
    // Every callback below carries this number. If attempt 4 starts while 3 is polling, a late
    // answer to 3 no longer matches and changes nothing.
    const uint64_t attempt = ++signInAttempt_;
    setSignIn(SignInState::starting());
    setShowSignIn(true);

    const AccountService service = accountService();
    const MainQueue queue = env_.queue;
    std::weak_ptr<AppModel> weak = weak_from_this();
    // The model of this attempt, or Cancelled when a newer one took over.
    auto current = [weak, attempt] {
        auto model = weak.lock();
        if (!model || !model->isCurrentSignIn(attempt)) throw Cancelled();
        return model;
    };

    // Three steps: fetch the device code, poll until it is approved, then take over the session.
    // Each step calls current() first, so a superseded attempt stops at its next step.
    Task<void> task =
        spawn<DeviceCode>([service](std::stop_token stop) { return service.startDevice(stop); })
            .then([current, service, openPage](const DeviceCode& code) {
                auto model = current();
                model->setSignIn(SignInState::waiting(code.user, code.page, code.pageWithCode, code.expires));
                // A page that fails the check is just not opened. The waiting state set above
                // still carries the code and its addresses.
                if (openPage && model->pageIsExpected(code.pageWithCode)) model->platform().openURL(code.pageWithCode);
                return model->spawn<Session>(
                    [service, code](std::stop_token stop) { return service.waitForApproval(code, stop); });
            })
            .then([current](const Session& session) {
                auto model = current();
                // Raised before the session changes, so loads begun for the previous account are
                // dropped when they return.
                ++model->accountEpoch_;
                model->setSession(session);
                model->setSignIn(SignInState::idle());
                model->setShowSignIn(false);
                model->flash("Signed in as " + (session.name.empty() ? std::string("your account") : session.name) + ".");
                Log::write("signed in " + session.accountId);
                // Returning the task makes the chain wait for the profile, so the last step runs
                // after it has loaded.
                return model->loadMe();
            })
            .then([current] { current()->setCreatingAccount(false); });
    // Kept so that a newer attempt or cancelSignIn can stop this one.
    signInTask_ = task;

    Promise<void> ended(queue);
    task.onDone([weak, attempt, ended](const Task<void>& done) {
        auto model = weak.lock();
        // A superseded attempt must not overwrite the state of the one that replaced it.
        if (model && model->isCurrentSignIn(attempt)) {
            if (const auto e = done.error()) {
                try {
                    std::rethrow_exception(e);
                } catch (const Cancelled&) {
                    // A cancelled attempt goes back to idle without a message, while other errors
                    // stay visible as a failed state.
                    model->setSignIn(SignInState::idle());
                } catch (...) {
                    model->setSignIn(SignInState::failed(describe(e)));
                }
            }
        }
        // Resolved on success, failure and cancellation alike. Callers learn the outcome from the
        // sign-in state, not from this task.
        ended.resolve();
    });
    return ended.task();
}

void AppModel::cancelSignIn() {
    if (signInTask_) signInTask_->cancel();
    signInTask_.reset();
    // Cancelling only requests a stop. The new number makes sure that an answer already on its way
    // is ignored.
    ++signInAttempt_;
    setSignIn(SignInState::idle());
    setShowSignIn(false);
    setCreatingAccount(false);
}

Task<void> AppModel::signOut() {
    // Raised at once, so a profile or preference load already under way can't bring the old
    // account back during the sign-out.
    ++accountEpoch_;
    const AccountService service = accountService();
    std::weak_ptr<AppModel> weak = weak_from_this();
    // Not stopped when the model goes: the local session must go all the same.
    return spawn<void>([service](std::stop_token) { service.signOut(); }).then([weak] {
        auto model = weak.lock();
        if (!model) return;
        // Raised again for loads begun while the sign-out ran. With the epoch at 5, the first step
        // makes it 6, a load started then carries 6, and this 7 discards it.
        ++model->accountEpoch_;
        model->setSession(Session{});
        model->setMe(std::nullopt);
        model->setMarketingPref(std::nullopt);
        model->flash("Signed out.");
        Log::write("signed out");
    });
}

void AppModel::createFreeAccount() {
    const std::string page = registerURL();
    if (Url::parse(page)) platform().openURL(page);
    setCreatingAccount(true);
    // False, because the registration page was the one to open. The sign-in waits alongside it and
    // its own page stays closed.
    startSignIn(false);
}

Task<void> AppModel::loadMe() {
    if (!session_.signedIn()) {
        setMe(std::nullopt);
        return resolved(env_.queue);
    }
    setLoadingMe(true);
    // Remembered now and compared when the reply arrives, to tell whether the account changed in
    // between.
    const uint64_t epoch = accountEpoch_;
    const AccountService service = accountService();
    std::weak_ptr<AppModel> weak = weak_from_this();
    Promise<void> done(env_.queue);
    spawn<AccountInfo>([service](std::stop_token stop) { return service.me(stop); })
        .onDone([weak, epoch, done](const Task<AccountInfo>& loaded) {
            auto model = weak.lock();
            if (!model) return done.resolve();
            // A profile of an account signed out meanwhile is not shown.
            if (epoch != model->accountEpoch_) {
                // Cleared on this path too, or the loading mark would stay on after an account
                // change.
                model->setLoadingMe(false);
                return done.resolve();
            }
            if (const auto e = loaded.error()) {
                // The profile loaded earlier stays in place; only the error is added.
                model->setMeError(describe(e));
            } else {
                model->setMe(loaded.get());
                model->setMeError(std::nullopt);
            }
            // Runs after a failed profile load as well. The loading mark covers both requests and
            // goes off when the second one ends.
            model->loadPreferences().onDone([weak, done](const Task<void>&) {
                if (auto m = weak.lock()) m->setLoadingMe(false);
                done.resolve();
            });
        });
    return done.task();
}

Task<void> AppModel::loadPreferences() {
    if (!session_.signedIn()) {
        setMarketingPref(std::nullopt);
        return resolved(env_.queue);
    }
    // The worker returns failures as data instead of throwing, so losing one of the two replies
    // doesn't lose the other.
    struct Loaded {
        std::optional<ConsentText> consent;
        std::optional<MarketingPref> pref;
        bool notAvailable = false;
        std::optional<std::string> error;
    };
    const uint64_t epoch = accountEpoch_;
    const AccountService service = accountService();
    std::weak_ptr<AppModel> weak = weak_from_this();
    return spawn<Loaded>(
               [service](std::stop_token stop) {
                   Loaded out;
                   try {
                       out.consent = service.consentText(stop);
                   } catch (const std::exception&) {
                       // The wording shown stays; nothing to report.
                   }
                   try {
                       out.pref = service.preferences(stop);
                   } catch (const ApiError& e) {
                       // The server not offering preferences is no error to show: the preference
                       // is cleared and no message is set.
                       if (e.code == "not_available")
                           out.notAvailable = true;
                       else
                           out.error = e.message;
                   } catch (const std::exception& e) {
                       out.error = e.what();
                   }
                   return out;
               })
        .then([weak, epoch](const Loaded& got) {
            auto model = weak.lock();
            if (!model) return;
            // Applied before the epoch check, because the wording doesn't belong to an account.
            if (got.consent) model->setConsent(*got.consent);
            if (epoch != model->accountEpoch_) return;
            if (got.pref) {
                model->setMarketingPref(got.pref);
                model->setMarketingError(std::nullopt);
            } else if (got.notAvailable) {
                model->setMarketingPref(std::nullopt);
                model->setMarketingError(std::nullopt);
            } else if (got.error) {
                // The preference last shown is kept beside the error.
                model->setMarketingError(got.error);
            }
        });
}

Task<void> AppModel::setMarketing(bool on) {
    // One change at a time: a second switch while the first is being sent is ignored.
    if (!session_.signedIn() || marketingBusy_) return resolved(env_.queue);
    // Consent needs the server's own wording on screen. Turning the preference off needs none, so
    // it goes through regardless.
    if (on && !consent_.fromServer) {
        setMarketingError(
            "The wording could not be loaded from Quellon, so this can't be turned on right now. Try Refresh.");
        return resolved(env_.queue);
    }
    setMarketingBusy(true);
    setMarketingError(std::nullopt);
    struct Sent {
        std::optional<MarketingPref> pref;
        std::optional<std::string> error;
        std::optional<ConsentText> newer;
    };
    // The version of the wording shown at the moment of the choice, which goes to the server with
    // it.
    const std::string version = consent_.version;
    const uint64_t epoch = accountEpoch_;
    const AccountService service = accountService();
    std::weak_ptr<AppModel> weak = weak_from_this();
    return spawn<Sent>(
               [service, on, version](std::stop_token stop) {
                   Sent out;
                   try {
                       out.pref = service.setMarketing(on, version, stop);
                   } catch (const ApiError& e) {
                       out.error = e.message;
                       // The wording changed since it was loaded. The new text is fetched for
                       // another try, but this change is not resent, since the user hasn't seen
                       // that text.
                       if (e.code == "consent_outdated") {
                           try {
                               out.newer = service.consentText(stop);
                           } catch (const std::exception&) {
                           }
                       }
                   } catch (const std::exception& e) {
                       out.error = e.what();
                   }
                   return out;
               })
        .then([weak, epoch](const Sent& got) {
            auto model = weak.lock();
            if (!model) return;
            if (got.newer) model->setConsent(*got.newer);
            if (epoch == model->accountEpoch_) {
                if (got.pref) model->setMarketingPref(got.pref);
                if (got.error) model->setMarketingError(got.error);
            }
            // Cleared even when the account has changed, otherwise the guard at the top would
            // refuse each later change.
            model->setMarketingBusy(false);
        });
}

void AppModel::handleLink(const std::string& url) {
    if (catalogue_.products.empty()) start(true);
    const Product* found = CenterLink::product(url, catalogue_);
    if (!found) {
        Log::write("link refused: " + CenterLink::forLog(url));
        flash("That link is not one the Quellon Center knows.");
        return;
    }
    // Copied because found points into the catalogue, which the calls below might replace.
    const std::string id = found->id;
    platform().activate();
    open(id);
}

}  // namespace ql
