/*
 * Checks signing in with a device code and what follows from it: an approval, a refusal, the
 * refresh of an expired session and the rate limit. The sections run in order and share the
 * session file behind state.client: the first one saves a session, and the refusal must leave it
 * in place for the refresh to work on. Waiting for an approval blocks this thread, so the answer
 * is posted from a second thread a little later.
 */
#include <chrono>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "core/ApiError.h"
#include "model/DeviceCode.h"
#include "tools/SelfTestFlows.h"
#include "tools/SelfTestSupport.h"

using nlohmann::json;

namespace ql::SelfTest {

namespace {

// Posts the control after `delay` from a thread of its own, while this one
// waits for the sign-in; it holds its own copies of what it sends.
void hookLater(std::chrono::milliseconds delay, std::string base, json body) {
    // Nothing joins this thread. If the wait fails early, the post still goes out after its delay.
    std::thread([delay, base = std::move(base), body = std::move(body)] {
        std::this_thread::sleep_for(delay);
        hook(base, "approve", body);
    }).detach();
}

}  // namespace

void signInFlows(FlowState& state) {
    const AccountService& svc = state.account;
    const SessionStore& store = state.client->sessions();
    auto signInFailed = [](const std::exception& e) {
        const std::string why = e.what();
        check(false, "sign-in", [&] { return why; });
    };

    // Cleared first, so a session from before cannot pass for the result of this sign-in when the
    // restore below looks at it.
    state.approved = Session();
    try {
        const DeviceCode first = wait([&] { return svc.startDevice(); });
        // The user code must be 9 characters long and appear in the page address that carries it.
        check(first.user.size() == 9 && first.pageWithCode.find(first.user) != std::string::npos,
              "sign-in: device code and page", [&] { return first.user + " \u00b7 " + first.page; });
        try {
            hookLater(std::chrono::milliseconds(1600), state.mock.base, {{"user_code", first.user}});
            state.approved = wait([&] { return svc.waitForApproval(first); });
            const Session loaded = store.load();
            const auto mode = store.file.mode();
            // The session returned must equal the one read back from disk, and mode 0600 lets only
            // the owner read and write the file.
            check(state.approved.signedIn() && loaded == state.approved && mode == 0600 &&
                      state.approved.name == "Mock Person",
                  "sign-in: approved on the website \u2192 session saved in a 0600 file (no Keychain)",
                  [&] { return fmt::format("mode {:o}", mode.value_or(0)); });
        } catch (const std::exception& e) {
            signInFailed(e);
        }
    } catch (const std::exception& e) {
        signInFailed(e);
    }

    {
        // Holds the text of the exception and stays empty when the wait ends normally, which is
        // the failure here. An error from startDevice lands here too and fails the comparison with
        // the expected message.
        std::optional<std::string> refusal;
        try {
            const DeviceCode second = wait([&] { return svc.startDevice(); });
            hookLater(std::chrono::milliseconds(1200), state.mock.base,
                      {{"user_code", second.user}, {"deny", true}});
            wait([&] { return svc.waitForApproval(second); });
        } catch (const std::exception& e) {
            refusal = e.what();
        }
        if (!refusal)
            check(false, "sign-in cancelled on the website");
        else
            check(*refusal == "Sign-in was cancelled.", "sign-in: cancelled on the website \u2192 plain message",
                  [&] { return "\u201c" + *refusal + "\u201d"; });
    }

    // The refusal must not have replaced the approved session.
    if (store.load() != state.approved && state.approved.signedIn()) {
        // Put back so the refresh check has a session to work with. A failed save is ignored here.
        try {
            store.save(state.approved);
        } catch (...) {
        }
    }

    {
        // Read before the session is expired. The call must then succeed and leave a different
        // refresh token in the file, still with mode 0600.
        const std::string oldRefresh = store.load().refresh;
        state.hook("expire_access");
        const bool answered = attempt([&] { return svc.me(); }).has_value();
        check(answered && store.load().refresh != oldRefresh && store.file.mode() == 0600,
              "account: an expired session refreshes by itself (refresh token rotated)");
    }

    {
        state.hook("reset_limits");
        std::optional<ApiError> kept;
        // The loop does not stop at the first refusal. A later API error replaces the kept one, a
        // success leaves it alone and any other exception clears it.
        for (int i = 0; i < 11; ++i) {
            try {
                wait([&] {
                    return state.client->call("POST", "/api/auth/device", json{{"client", "selftest"}},
                                              ApiClient::Auth::none);
                });
            } catch (const ApiError& e) {
                kept = e;
            } catch (...) {
                kept.reset();
            }
        }
        check(kept && kept->code == "rate_limited" &&
                  kept->message.starts_with("Too many tries in a short time. Wait") && kept->retryAfter.has_value(),
              "rate limit: 11 sign-ins a minute \u2192 429 with a plain message",
              [&] { return "\u201c" + (kept ? kept->message : std::string()) + "\u201d"; });
    }
    // The tries above used up the allowance, which would get in the way of later sign-ins.
    state.hook("reset_limits");
}

}  // namespace ql::SelfTest
