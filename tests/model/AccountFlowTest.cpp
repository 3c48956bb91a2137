// Sign-in, profile, consent, sign-out and links of the model against the mock service.

#include <fstream>
#include <regex>

#include "ModelFixture.h"
#include "core/ApiError.h"
#include "core/HttpTransport.h"
#include "core/Log.h"
#include "core/SessionStore.h"
#include "engine/MockService.h"

using namespace std::chrono_literals;
using ql::SignInState;
using Kind = ql::SignInState::Kind;
using nlohmann::json;

namespace {

// Created on first use and then shared by the tests of this process, so its state can outlive a
// single test. Checks on it should reset it first, compare before and after, or take the newest
// entry.
ql::test::MockService& mock() {
    static ql::test::MockService service;
    return service;
}

}  // namespace

// Runs the model on virtual time while its workers send real requests to the mock. Results come
// back through the queue, so a test must keep queue, pump and clock going, as until and runFor do,
// before it can see what a call led to.
class AccountFlowTest : public ql::test::ModelFixture {
protected:
    std::shared_ptr<ql::AppModel> model;

    void SetUp() override {
        // Sign-in starts count against a limit in the shared service; without the reset, earlier
        // tests could use up this one's share.
        mock().control("reset_limits", json::object());
        model = makeModel();
        model->setServer(mock().base());
    }

    // Moves virtual time on until `done`, letting the workers talk to the mock.
    template <class P>
    void until(P done, const char* what) {
        // 3000 rounds of 250 ms give up after 750 virtual seconds, so a condition that stays false
        // ends as a failure instead of a hang.
        for (int i = 0; i < 3000; ++i) {
            if (done()) return;
            queue.runOne(5ms);
            pump();
            // Checked again before the clock moves, so time stops as soon as the condition is met
            // and a toast just shown has not run out.
            if (done()) return;
            advance(250ms);
        }
        FAIL() << "never reached: " << what;
    }

    std::string waitForCode() {
        until([&] { return model->signIn().kind() != Kind::starting; }, "a code");
        // Leaving starting can also mean a refusal, hence the check and its message. ASSERT can't
        // be used here, as it needs a function returning void.
        EXPECT_EQ(model->signIn().kind(), Kind::waiting) << model->signIn().message();
        return model->signIn().userCode();
    }

    void signIn() {
        auto done = model->startSignIn();
        mock().control("approve", {{"user_code", waitForCode()}});
        until([&] { return done.isDone(); }, "signed in");
        ASSERT_TRUE(model->session().signedIn()) << model->signIn().message();
    }

    // For showing that something does not happen: it has no condition to stop it and runs its full
    // time, 20 rounds for 5 s.
    void runFor(std::chrono::milliseconds total) {
        for (auto t = 0ms; t < total; t += 250ms) {
            queue.runOne(5ms);
            pump();
            advance(250ms);
        }
    }

    std::string toast() const { return model->toast().value_or(""); }
};

TEST_F(AccountFlowTest, ApprovedSignInStoresSessionLoadsProfileAndConsent) {
    auto done = model->startSignIn();
    // The state changes inside the call, before the service answers. waitForCode relies on this,
    // or it could take an older attempt's code for the new one.
    EXPECT_EQ(model->signIn(), SignInState::starting());
    EXPECT_TRUE(model->showSignIn());
    const std::string code = waitForCode();
    EXPECT_EQ(model->signIn().pageWithCode(), mock().base() + "/activate?code=" + code);
    EXPECT_EQ(platform->calls, std::vector<std::string>{"open " + mock().base() + "/activate?code=" + code});

    mock().control("approve", {{"user_code", code}});
    until([&] { return done.isDone(); }, "signed in");
    EXPECT_EQ(model->signIn(), SignInState::idle());
    EXPECT_FALSE(model->showSignIn());
    EXPECT_EQ(model->session().name, "Mock Person");
    EXPECT_EQ(ql::SessionStore().load(), model->session());
    // No further waiting here: the task from startSignIn ends only after the profile and the
    // consent wording have been loaded.
    ASSERT_TRUE(model->me());
    EXPECT_EQ(model->me()->name, "Mock Person");
    EXPECT_FALSE(model->loadingMe());
    EXPECT_EQ(model->consent(), (ql::ConsentText{"mkt-2026-10-29", ql::ConsentText::bundled().text, true}));
    ASSERT_TRUE(model->marketing());
    EXPECT_EQ(model->marketing()->state, "off");
    EXPECT_EQ(toast(), "Signed in as Mock Person.");
}

TEST_F(AccountFlowTest, DeniedAndExpiredSignInsFailWithTheirSentence) {
    // With false no browser page is opened, which the empty call list below confirms.
    auto denied = model->startSignIn(false);
    mock().control("approve", {{"user_code", waitForCode()}, {"deny", true}});
    until([&] { return denied.isDone(); }, "denied");
    EXPECT_EQ(model->signIn(), SignInState::failed("Sign-in was cancelled."));
    EXPECT_TRUE(model->showSignIn());
    EXPECT_TRUE(platform->calls.empty());

    // Our own clock runs past the code's life: the poll gives up by itself.
    auto expired = model->startSignIn(false);
    waitForCode();
    advance(601s);
    until([&] { return expired.isDone(); }, "expired");
    EXPECT_EQ(model->signIn(), SignInState::failed("The code has expired. Start again."));
    EXPECT_FALSE(model->session().signedIn());
}

TEST_F(AccountFlowTest, RateLimitedStartShowsTheServiceSentence) {
    // Each start waits for its code, so ten of them have reached the service and used up the
    // limit; the eleventh is refused.
    for (int i = 0; i < 10; ++i) {
        auto t = model->startSignIn(false);
        waitForCode();
    }
    auto limited = model->startSignIn(false);
    until([&] { return limited.isDone(); }, "refused");
    ASSERT_EQ(model->signIn().kind(), Kind::failed);
    EXPECT_TRUE(std::regex_match(model->signIn().message(),
                                 std::regex("Too many tries in a short time\\. Wait \\d+ seconds and try again\\.")))
        << model->signIn().message();
    model->cancelSignIn();
    EXPECT_EQ(model->signIn(), SignInState::idle());
    EXPECT_FALSE(model->showSignIn());
}

TEST_F(AccountFlowTest, SupersededAttemptIsDroppedAndCancelEndsThePoll) {
    auto first = model->startSignIn(false);
    const std::string firstCode = waitForCode();
    auto second = model->startSignIn(false);
    // Starting again ends the first task without an explicit cancel, and the code read here
    // belongs to the second attempt.
    const std::string secondCode = waitForCode();
    EXPECT_NE(firstCode, secondCode);
    until([&] { return first.isDone(); }, "first ended");
    // Approving the old code signs nobody in: its poll has stopped.
    mock().control("approve", {{"user_code", firstCode}});
    runFor(5s);
    EXPECT_EQ(model->signIn().kind(), Kind::waiting);
    EXPECT_EQ(model->signIn().userCode(), secondCode);
    EXPECT_FALSE(model->session().signedIn());
    // The store is read too, since a late answer could save a session that the model doesn't show.
    EXPECT_FALSE(ql::SessionStore().load().signedIn());

    model->cancelSignIn();
    until([&] { return second.isDone(); }, "second ended");
    mock().control("approve", {{"user_code", secondCode}});
    runFor(5s);
    EXPECT_EQ(model->signIn(), SignInState::idle());
    EXPECT_FALSE(model->session().signedIn());
}

TEST_F(AccountFlowTest, CreateFreeAccountOpensOnlyTheRegistrationPage) {
    EXPECT_EQ(model->webBase(), mock().base());
    EXPECT_EQ(model->registerURL(), mock().base() + "/register?source=center");
    model->createFreeAccount();
    EXPECT_TRUE(model->creatingAccount());
    waitForCode();
    // The sign-in runs behind the registration page and gets a code, but the page for that code
    // must not open as well, so the list has one entry.
    EXPECT_EQ(platform->calls, std::vector<std::string>{"open " + mock().base() + "/register?source=center"});
    model->cancelSignIn();
    EXPECT_FALSE(model->creatingAccount());
}

TEST_F(AccountFlowTest, ProfileAndMarketingConsentRoundTrip) {
    signIn();
    // Pending after turning on; confirmed by the mailed link; off again.
    auto on = model->setMarketing(true);
    EXPECT_TRUE(model->marketingBusy());
    model->setMarketing(false);  // ignored while busy
    until([&] { return on.isDone(); }, "turned on");
    EXPECT_FALSE(model->marketingBusy());
    // Had the second call been taken, the state would not be pending.
    EXPECT_EQ(model->marketing()->state, "pending");
    EXPECT_EQ(model->marketingError(), std::nullopt);

    ql::HttpRequest mailRequest;
    mailRequest.url = mock().base() + "/_mock/mail";
    // Fetched directly, past the model. The last mail is taken as the newest, since the list may
    // hold earlier ones.
    const json mails = json::parse(ql::HttpTransport().exchange(mailRequest).body).at("mail");
    std::smatch link;
    const std::string text = mails.back().at("text").get<std::string>();
    ASSERT_TRUE(std::regex_search(text, link, std::regex("http://[^ \n]*/optin/[A-Za-z0-9_-]+")));
    ql::HttpRequest confirm;
    confirm.url = link.str();
    confirm.method = "POST";
    ASSERT_EQ(ql::HttpTransport().exchange(confirm).status, 200);
    // The link was confirmed outside the model, which learns of it by loading the profile again.
    await(model->loadMe());
    EXPECT_EQ(model->marketing()->state, "on");

    await(model->setMarketing(false));
    EXPECT_EQ(model->marketing()->state, "off");

    // A wording the service no longer takes: its message, and its newer wording.
    model->updateSettings([](ql::Settings&) {});
    // Marked true like the wording loaded from the service, so the model sends this version and
    // the refusal comes from there. The built-in wording is refused with a different message, as
    // the next test shows.
    ql::AppModelTestAccess::setConsent(*model, ql::ConsentText{"mkt-old", "Old words.", true});
    await(model->setMarketing(true));
    ASSERT_TRUE(model->marketingError());
    EXPECT_FALSE(model->marketingError()->empty());
    EXPECT_EQ(model->marketing()->state, "off");
    // The refusal also replaces the outdated wording, so another try can use the current version.
    EXPECT_EQ(model->consent().version, "mkt-2026-10-29");
    EXPECT_FALSE(model->marketingBusy());
}

TEST_F(AccountFlowTest, MarketingRefusalsBeforeTheWordingAndWhileSignedOut) {
    const auto changes = model->objectWillChange.count();
    await(model->setMarketing(true));
    EXPECT_EQ(model->objectWillChange.count(), changes);  // signed out: nothing at all
    signIn();
    // Signing in has loaded the service's wording, so the built-in one must be put back to reach
    // this refusal.
    ql::AppModelTestAccess::setConsent(*model, ql::ConsentText::bundled());
    await(model->setMarketing(true));
    EXPECT_EQ(model->marketingError(),
              "The wording could not be loaded from Quellon, so this can't be turned on right now. Try Refresh.");
    EXPECT_FALSE(model->marketingBusy());
    // Turning off is sent with the built-in version.
    await(model->setMarketing(false));
    EXPECT_EQ(model->marketingError(), std::nullopt);
    EXPECT_EQ(model->marketing()->state, "off");
}

TEST_F(AccountFlowTest, RefusedRenewalEndsTheSessionAndReportsTheLoad) {
    signIn();
    const auto before = model->me();
    mock().control("expire_access", json::object());
    // The stored refresh token is revoked behind the client's back: the renewal is refused.
    ql::Session stale = ql::SessionStore().load();
    // Only the stored copy is changed, not the model's session, so the refusal depends on the
    // client reading the store when it renews.
    stale.refresh = "revoked-" + stale.refresh;
    stale.expires = 0;
    ql::SessionStore().save(stale);
    await(model->loadMe());
    pump();
    EXPECT_EQ(model->meError(), "Your sign-in has expired. Please sign in again.");
    // The client ended the session, which cleared the profile.
    EXPECT_FALSE(model->session().signedIn());
    EXPECT_EQ(model->me(), std::nullopt);
    EXPECT_FALSE(model->loadingMe());
    EXPECT_TRUE(before);
    // Signed out now: a load sends nothing and leaves the error alone.
    await(model->loadMe());
    EXPECT_EQ(model->meError(), "Your sign-in has expired. Please sign in again.");
    EXPECT_FALSE(model->loadingMe());
}

TEST_F(AccountFlowTest, SignOutDropsEverythingEvenDuringARenewal) {
    // The outcome depends on thread timing, so the overlap is tried three times.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        signIn();
        // The next signed call renews first; sign out while it may be in flight.
        ql::Session soon = ql::SessionStore().load();
        soon.expires = 1;
        ql::SessionStore().save(soon);
        auto load = model->loadMe();
        auto out = model->signOut();
        await(out);
        // The load is awaited too, so a renewal that finishes late has had its chance to write a
        // session back before the file is checked.
        await(load);
        pump();
        EXPECT_FALSE(model->session().signedIn());
        EXPECT_EQ(model->me(), std::nullopt);
        EXPECT_EQ(model->marketing(), std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(ql::SessionStore().file.url));
        EXPECT_EQ(toast(), "Signed out.");
    }
    // Signed out already: no request, still "Signed out.".
    auto logouts = [] {
        size_t n = 0;
        for (const auto& entry : mock().log()) n += entry.at("path") == "/api/auth/logout";
        return n;
    };
    // The log already holds logouts from the rounds above, so the count is compared with itself
    // rather than with zero.
    const size_t before = logouts();
    await(model->signOut());
    EXPECT_EQ(logouts(), before);
    EXPECT_EQ(toast(), "Signed out.");
}

TEST_F(AccountFlowTest, SessionChanges) {
    signIn();
    pump();
    // Lets the sign-in toast run out, so the empty toast below shows that a renewed session is
    // taken over silently.
    advance(5s);
    ql::Session renewed = model->session();
    renewed.access = "renewed";
    model->sessionChanged(renewed);
    EXPECT_EQ(model->session(), renewed);
    EXPECT_EQ(toast(), "");
    // An empty session stands for one that has ended. The first such call clears the profile and
    // tells the user; the second, when already signed out, says nothing.
    model->sessionChanged(ql::Session{});
    EXPECT_EQ(model->me(), std::nullopt);
    EXPECT_EQ(toast(), "Your sign-in has ended. Sign in again to see your account.");
    advance(5s);
    model->sessionChanged(ql::Session{});
    EXPECT_EQ(toast(), "");
    // A renewal that ends after the sign-out does not sign the user back in.
    ql::SessionStore().save(renewed);
    model->sessionChanged(renewed);
    EXPECT_FALSE(model->session().signedIn());
    EXPECT_FALSE(ql::SessionStore().load().signedIn());
}

TEST_F(AccountFlowTest, LinksOpenProductPagesOrAreRefused) {
    model->handleLink("quellon-center://get/squeeze-mini");  // starts the model first
    EXPECT_FALSE(model->catalogue().products.empty());
    model->setCatalogue(mock().catalogue());
    // Drops the calls made so far, so the three activations counted below belong to the three
    // links.
    platform->calls.clear();
    // Link names and product ids may differ: m-strip leads to mstrip and sweep-mini to
    // autosweep-mini.
    for (const auto& [link, id] : {std::pair{"quellon-center://get/m-strip", "mstrip"},
                                   {"quellon-center://get/sweep-mini", "autosweep-mini"},
                                   {"quellon-center://get/squeeze-mini", "squeeze-mini"}}) {
        model->handleLink(link);
        EXPECT_EQ(model->route(), ql::Route::product(id)) << link;
    }
    EXPECT_EQ(platform->count("activate"), 3u);
    const auto route = model->route();
    // In turn: an unknown product, a path with extra parts, a scheme in capitals, and a line break
    // after a valid name. The last two would pass if case or trailing text were ignored.
    for (const char* bad : {"quellon-center://get/no-such-plugin", "quellon-center://get/x/../squeeze-mini",
                            "QUELLON-CENTER://get/squeeze-mini", "quellon-center://get/m-strip\nforged"}) {
        // Clears the previous toast, so each bad link must raise its own.
        advance(5s);
        model->handleLink(bad);
        EXPECT_EQ(toast(), "That link is not one the Quellon Center knows.") << bad;
        EXPECT_EQ(model->route(), route);
    }
    std::ifstream log(ql::Log::url());
    const std::string text((std::istreambuf_iterator<char>(log)), {});
    // The line break is logged as the four characters \x0a, so a link can't add a line of its own
    // to the log.
    EXPECT_NE(text.find("link refused: quellon-center://get/m-strip\\x0aforged"), std::string::npos);
    EXPECT_EQ(text.find("m-strip\nforged"), std::string::npos);
}
