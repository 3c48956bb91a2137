// The account records and rules that need no service: the poll loop, the
// code reply, the host name, the profile, preference and wording replies.

#include <gtest/gtest.h>

#include <chrono>
#include <deque>
#include <limits>

#include <nlohmann/json.hpp>

#include "core/ApiError.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/SessionStore.h"
#include "core/Unicode.h"
#include "model/AccountService.h"
#include "support/TestEnv.h"

using namespace std::chrono_literals;
using nlohmann::json;
using ql::AccountService;
using ql::ApiError;
using ql::Date;
using ql::DeviceCode;

namespace {

// A fixed start date keeps the expiry checks exact: a reply read at t0 that lives 30 s must give
// t0 + 30 s, whatever the real time is.
const Date t0 = std::chrono::sys_days(std::chrono::year{2026} / 12 / 1);

// With the status fixed at 400, scripted errors differ in nothing but the code and the text made
// from it.
ApiError coded(const std::string& code) { return ApiError(code, "msg " + code, 400); }

// Runs the poll loop over scripted answers on a fake clock; records each sleep.
struct PollRun {
    // Callables rather than values, because a poll may either return a reply or throw.
    std::deque<std::function<json()>> answers;
    std::vector<double> waits;
    int polls = 0;
    Date now = t0;

    // The lambdas work on this object by reference, so polls and waits still show what the loop
    // did after a run that ended in an exception.
    json run(const DeviceCode& code) {
        auto poll = [&](const std::stop_token&) {
            ++polls;
            // A script that has run out keeps answering pending, which makes the loop go on until
            // the code expires.
            if (answers.empty()) throw coded("authorization_pending");
            // The answer is copied out and dropped before it runs, since it may throw. Dropped
            // afterwards, a failing answer would stay in front and be given again on the next
            // poll.
            auto next = answers.front();
            answers.pop_front();
            return next();
        };
        auto sleep = [&](ql::Clock::duration d, const std::stop_token&) {
            const double s = std::chrono::duration<double>(d).count();
            waits.push_back(s);
            // Time moves nowhere else, so the loop meets the expiry after exactly the waits it
            // asked for.
            now += std::chrono::duration_cast<Date::duration>(d);
        };
        // The empty stop token cannot be stopped, so a run ends by a reply, an error or the
        // expiry.
        return AccountService::awaitApproval(code, poll, [&] { return now; }, sleep, {});
    }
    void fail(const std::string& code) {
        // The code is captured by value because the lambda runs after fail() has returned. The
        // return type is spelled out since a body that just throws would be deduced as void.
        answers.push_back([code]() -> json { throw coded(code); });
    }
    void approve() {
        answers.push_back([] { return json{{"ok", true}}; });
    }
};

// The life counts from t0, where the clock of PollRun also starts.
DeviceCode codeWith(double interval, std::chrono::seconds life = 600s) {
    return DeviceCode{"dev", "USER-CODE", "p", "pc", interval, t0 + life};
}

}  // namespace

// The loop sleeps before it polls, so n failures and one approval give n + 1 waits. slow_down adds
// 5 s, offline doubles the wait up to 30 s, and pending leaves it alone. From 20 s, offline would
// give 40 and is held at 30; from 3598 s, slow_down would give 3603 and is held at 3600.
TEST(DevicePollTest, WaitsFollowIntervalSlowDownAndOffline) {
    struct Case {
        const char* name;
        double interval;
        std::vector<std::string> failures;
        std::vector<double> waits;
    };
    const std::vector<Case> cases = {
        {"interval 0 polls every second", 0, {"authorization_pending"}, {1, 1}},
        {"negative interval polls every second", -7, {"authorization_pending"}, {1, 1}},
        {"interval 2", 2, {"authorization_pending", "authorization_pending"}, {2, 2, 2}},
        {"two slow_downs stay at 15", 5, {"slow_down", "slow_down", "authorization_pending"}, {5, 10, 15, 15}},
        {"offline from 20 gives 30", 20, {"offline"}, {20, 30}},
        {"offline from 40 drops to 30", 40, {"offline"}, {40, 30}},
        {"offline from 4 gives 8, kept", 4, {"offline", "authorization_pending"}, {4, 8, 8}},
        {"slow_down is capped at an hour", 3598, {"slow_down", "slow_down"}, {3598, 3600, 3600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        PollRun run;
        for (const auto& f : c.failures) run.fail(f);
        run.approve();
        // A life of 24 hours outlasts the longest row, 3598 + 3600 + 3600 = 10798 s, so no row
        // runs into the expiry. The inner parentheses keep the macro from splitting its argument
        // at the comma in the braces.
        EXPECT_EQ(run.run(codeWith(c.interval, 24h)), (json{{"ok", true}}));
        EXPECT_EQ(run.waits, c.waits);
    }
}

TEST(DevicePollTest, ExpiryOtherErrorsAndCancellation) {
    {
        SCOPED_TRACE("a code that lives 0 s fails before any poll");
        PollRun run;
        try {
            // An expiry equal to the current time already counts as expired, and that check comes
            // ahead of the first sleep.
            run.run(codeWith(5, 0s));
            FAIL() << "no error";
        } catch (const ApiError& e) {
            EXPECT_EQ(e, ApiError("expired_token", "The code has expired. Start again."));
        }
        EXPECT_EQ(run.polls, 0);
    }
    {
        SCOPED_TRACE("a sleep that crosses the expiry polls once more, then it ends");
        PollRun run;
        // The script is empty, so polls answer pending. At 8 s the code still has 2 s left and
        // another 4 s sleep begins. The poll at 12 s is still made; the next check finds 12 past
        // 10 and throws.
        EXPECT_THROW(run.run(codeWith(4, 10s)), ApiError);
        EXPECT_EQ(run.polls, 3);  // at 4, 8 and 12 s
    }
    {
        SCOPED_TRACE("a refused code passes unchanged");
        PollRun run;
        // access_denied is none of the codes that mean "try again", so the first poll ends the
        // loop and the caller gets that code.
        run.fail("access_denied");
        try {
            run.run(codeWith(1));
            FAIL();
        } catch (const ApiError& e) {
            EXPECT_EQ(e.code, "access_denied");
        }
    }
    {
        SCOPED_TRACE("an error that is no ApiError passes");
        PollRun run;
        // The retry rules go by the code of an ApiError; a failure of another type must not be
        // taken for a lost connection and polled again.
        run.answers.push_back([]() -> json { throw ql::CenterError("disk"); });
        EXPECT_THROW(run.run(codeWith(1)), ql::CenterError);
    }
    {
        SCOPED_TRACE("a stop ends the wait with Cancelled");
        std::stop_source stop;
        stop.request_stop();
        // This sleep looks at the token it is handed, so the loop has to pass on the caller's
        // token for the stop to arrive. The clock stands still at t0, which rules out expiry as
        // the reason for the end.
        auto sleep = [](ql::Clock::duration, const std::stop_token& s) { ql::throwIfStopped(s); };
        int polls = 0;
        auto poll = [&](const std::stop_token&) {
            ++polls;
            return json::object();
        };
        EXPECT_THROW(AccountService::awaitApproval(codeWith(1), poll, [] { return t0; }, sleep, stop.get_token()),
                     ql::Cancelled);
        // This poll would have approved at once, so a count of 0 shows that the stopped sleep came
        // first.
        EXPECT_EQ(polls, 0);
    }
}

// readDeviceCode takes the current time as an argument and turns the remaining seconds of the
// reply into a date. The two codes are required; the other fields have defaults.
TEST(DeviceCodeTest, ReplyDefaultsAndClamps) {
    const json full = {{"device_code", "d"},          {"user_code", "ABCD-EFGH"},
                       {"verification_uri", "https://x/activate"}, {"verification_uri_complete", "https://x/a?c=1"},
                       {"interval", 2},               {"expires_in", 30}};
    const DeviceCode c = AccountService::readDeviceCode(full, t0);
    EXPECT_EQ(c, (DeviceCode{"d", "ABCD-EFGH", "https://x/activate", "https://x/a?c=1", 2, t0 + 30s}));

    json noComplete = full;
    // Without the complete address the plain one takes its place, so pageWithCode still holds a
    // page to open.
    noComplete.erase("verification_uri_complete");
    EXPECT_EQ(AccountService::readDeviceCode(noComplete, t0).pageWithCode, "https://x/activate");

    const DeviceCode bare = AccountService::readDeviceCode({{"device_code", "d"}, {"user_code", "u"}}, t0);
    EXPECT_EQ(bare.page, "https://www.quellon.example/activate");
    EXPECT_EQ(bare.pageWithCode, bare.page);
    EXPECT_EQ(bare.interval, 5);
    EXPECT_EQ(bare.expires, t0 + 600s);

    // Of another type: the defaults.
    const DeviceCode typed = AccountService::readDeviceCode(
        {{"device_code", "d"}, {"user_code", "u"}, {"interval", "9"}, {"expires_in", 2.5}, {"verification_uri", 7}},
        t0);
    EXPECT_EQ(typed.interval, 5);
    EXPECT_EQ(typed.expires, t0 + 600s);
    EXPECT_EQ(typed.page, "https://www.quellon.example/activate");

    // A hostile reply cannot overflow a date or a sleep.
    for (const json& big : {json(std::numeric_limits<int64_t>::max()), json(std::numeric_limits<uint64_t>::max())}) {
        const DeviceCode huge = AccountService::readDeviceCode(
            {{"device_code", "d"}, {"user_code", "u"}, {"interval", big}, {"expires_in", big}}, t0);
        EXPECT_EQ(huge.interval, 3600);
        EXPECT_EQ(huge.expires, t0 + 24h);
    }
    // A negative life becomes zero, so the code has expired on arrival. The interval need only be
    // 1 or less here, because the poll loop raises smaller values to one second itself.
    const DeviceCode past = AccountService::readDeviceCode(
        {{"device_code", "d"}, {"user_code", "u"}, {"interval", std::numeric_limits<int64_t>::min()},
         {"expires_in", -5}},
        t0);
    EXPECT_EQ(past.expires, t0);
    EXPECT_LE(past.interval, 1);

    // A code that is missing or of another type has no default to fall back on, so the whole reply
    // is refused.
    for (const json& bad : {json::object(), json{{"device_code", "d"}}, json{{"user_code", "u"}},
                            json{{"device_code", 1}, {"user_code", "u"}}}) {
        try {
            AccountService::readDeviceCode(bad, t0);
            ADD_FAILURE() << bad.dump();
        } catch (const ApiError& e) {
            EXPECT_EQ(e, ApiError::odd(200));
        }
    }
}

TEST(DeviceCodeTest, OnlyAShortPrintableUserCodeIsAccepted) {
    struct Case {
        // Not a C string, since one row holds a NUL byte in the middle.
        std::string code;
        bool accepted;
    };
    // Accepted rows hold ASCII letters and digits, with a single hyphen or blank between groups
    // and at most 14 characters in all. The row with 15 is refused rather than shortened, since a
    // cut code would no longer match the one issued.
    const Case cases[] = {
        {"ABCD-EFGH", true},
        {"WDJB MJHT", true},
        {"u", true},
        {"abcd-2345-wxyz", true},  // 14 characters
        {"abcd-2345-wxyz9", false},
        {std::string(60'000, 'A'), false},
        {"", false},
        {"-ABCD", false},
        {"ABCD-", false},
        {"AB--CD", false},
        {"AB  CD", false},
        {"AB_CD", false},
        {"AB\nCD", false},
        {"AB\tCD", false},
        {std::string("AB\0CD", 5), false},
        {"\xC3\x89TUDE", false},            // a letter outside ASCII
        {"e\xCC\x81\xCC\x81\xCC\x81", false},  // combining accents
        {"\xEF\xBC\xA1\xEF\xBC\xA2", false},  // full-width letters
        {"\xE2\x80\xAEABCD", false},         // a direction override
    };
    for (const Case& c : cases) {
        // The cut keeps the row of 60,000 letters from flooding a failure report.
        SCOPED_TRACE(c.code.substr(0, 40));
        const json reply = {{"device_code", "d"}, {"user_code", c.code}};
        if (c.accepted) {
            // An accepted code comes back unchanged: neither its case nor its separators are
            // normalised.
            EXPECT_EQ(AccountService::readDeviceCode(reply, t0).user, c.code);
            continue;
        }
        try {
            AccountService::readDeviceCode(reply, t0);
            ADD_FAILURE() << "accepted";
        } catch (const ApiError& e) {
            EXPECT_EQ(e, ApiError::odd(200));
        }
    }
}

// The limit is 40 characters as a reader sees them, so the result can be longer than 40 bytes: the
// accent case keeps 39 + 3 = 42.
TEST(DeviceCodeTest, HostNameIsCutAtCharactersAndStaysValid) {
    EXPECT_EQ(AccountService::hostName("studio"), "studio");
    EXPECT_EQ(AccountService::hostName(std::string(45, 'a')), std::string(40, 'a'));
    // 39 letters and then "é" written as e + combining acute: the 40th
    // character keeps both code points; a byte cut would split it.
    const std::string accent = std::string(39, 'b') + "e\xCC\x81" + "zzz";
    EXPECT_EQ(AccountService::hostName(accent), std::string(39, 'b') + "e\xCC\x81");
    // Two code points of four bytes each form a single character, so the 40th character ends at
    // byte 39 + 8 = 47 and the x is dropped.
    const std::string flags = std::string(39, 'c') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA" + "x";  // one flag
    EXPECT_EQ(AccountService::hostName(flags), std::string(39, 'c') + "\xF0\x9F\x87\xA9\xF0\x9F\x87\xAA");
    // Bytes that are not UTF-8 are replaced, so the JSON writer never throws.
    const std::string broken = AccountService::hostName("mac\xFF\xC3");
    EXPECT_NO_THROW({ (void)json({{"host", broken}}).dump(); });
    EXPECT_TRUE(broken.starts_with("mac"));
}

TEST(AccountRepliesTest, ProfileReply) {
    EXPECT_EQ(ql::AccountInfo::parse(
                  {{"account", {{"id", "a1"}, {"name", "Ann"}, {"email", "a@x"}, {"verified", false}}}}),
              (ql::AccountInfo{"a1", "Ann", "a@x", false}));
    // An account that is missing or no object gives the default record instead of an exception.
    for (const json& r : {json::object(), json{{"account", "x"}}, json{{"account", json::array()}}, json::array()})
        EXPECT_EQ(ql::AccountInfo::parse(r), ql::AccountInfo{}) << r.dump();
    EXPECT_EQ(ql::AccountInfo::parse({{"account", {{"verified", "no"}, {"name", 3}}}}), ql::AccountInfo{});
}

// Names and addresses reach the views only through these readers: the
// token reply, the session file and the profile reply.
TEST(AccountRepliesTest, NamesAndAddressesAreCutWhereTheyAreRead) {
    // One letter with 5000 combining accents counts as one character but takes 10,001 bytes, so a
    // limit on characters alone would let it through. The expected text keeps four accents.
    std::string zalgo = "e";
    for (int i = 0; i < 5000; ++i) zalgo += "\xCC\x81";
    struct Case {
        const char* what;
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"ordinary", "Ada Lovelace", "Ada Lovelace"},
        {"90,000 letters", std::string(90'000, 'n'), std::string(ql::Session::shownCharacters, 'n')},
        {"90,000 accented letters", [] {
             std::string s;
             for (int i = 0; i < 90'000; ++i) s += "\xC3\xA9";
             return s;
         }(), [] {
             std::string s;
             for (size_t i = 0; i < ql::Session::shownCharacters; ++i) s += "\xC3\xA9";
             return s;
         }()},
        {"a stack of accents", zalgo + "x", "e\xCC\x81\xCC\x81\xCC\x81\xCC\x81x"},
    };
    ql::test::TempDir dir;
    const ql::SessionStore store{ql::SecretFile(dir / "session.json")};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const json account = {{"id", "a1"}, {"name", c.in}, {"email", c.in + "@x"}};
        const ql::Session fromReply = ql::ApiClient::session({{"refresh_token", "r"}, {"account", account}});
        EXPECT_EQ(fromReply.name, c.out);
        EXPECT_EQ(fromReply.email, ql::Unicode::shownText(c.in + "@x", ql::Session::shownCharacters));
        // The two extra bytes are the room for "@x"; in the long rows the cut removes that ending
        // as well.
        EXPECT_LE(fromReply.email.size(), c.out.size() + 2);

        // A file written before (or by hand) is cut when it is read back.
        ql::Session raw = fromReply;
        // The uncut text is put back into the record, so that load() has something to cut.
        raw.name = c.in;
        raw.email = c.in;
        store.save(raw);
        EXPECT_EQ(store.load().name, c.out);
        EXPECT_EQ(store.load().email, c.out);

        const ql::AccountInfo me = ql::AccountInfo::parse({{"account", account}});
        EXPECT_EQ(me.name, c.out);
        // The profile reply and the token reply must cut alike, or the address shown would depend
        // on where it came from.
        EXPECT_EQ(me.email, fromReply.email);
        EXPECT_EQ(me.id, "a1");
    }
}

TEST(AccountRepliesTest, PreferenceReply) {
    using P = ql::MarketingPref;
    EXPECT_EQ(P::parse({{"marketing", {{"state", "pending"}, {"since", "2026-01-01"}, {"consentVersion", "v1"}}}}),
              (P{"pending", "2026-01-01", "v1"}));
    EXPECT_EQ(P::parse({{"marketing", {{"state", "on"}}}}).on(), true);
    // States are compared exactly: another case, an unknown word or a trailing blank gives the
    // default record.
    for (const char* state : {"ON", "confirmed", "", "off "})
        EXPECT_EQ(P::parse({{"marketing", {{"state", state}}}}), P{}) << state;
    EXPECT_EQ(P::parse(json::object()), P{});
    EXPECT_EQ(P::parse({{"marketing", {{"state", 1}, {"since", 5}}}}), P{});
}

TEST(AccountRepliesTest, WordingReply) {
    auto reply = [](std::string version, std::string text) { return json{{"version", version}, {"text", text}}; };
    // 999 characters are the most that pass; the first refused row below has 1000. A longer text
    // is refused and not cut.
    EXPECT_EQ(AccountService::readConsentText(reply("v2", std::string(999, 'x'))),
              (ql::ConsentText{"v2", std::string(999, 'x'), true}));
    // Characters, not bytes: 999 two-byte letters pass.
    std::string umlauts;
    // The text reaches 1998 bytes, so a limit that counted bytes would refuse it.
    for (int i = 0; i < 999; ++i) umlauts += "\xC3\xA4";
    EXPECT_NO_THROW({ (void)AccountService::readConsentText(reply("v2", umlauts)); });
    for (const json& bad : {reply("v2", std::string(1000, 'x')), reply("", "text"), reply("v2", ""),
                            json{{"version", "v2"}}, json{{"version", 2}, {"text", "t"}}}) {
        EXPECT_THROW(AccountService::readConsentText(bad), ApiError) << bad.dump().substr(0, 40);
    }
}
