/*
 * Tests the HTTP client against servers on this machine: the bytes it sends, how replies become
 * results or errors, and how it renews a session. Tests of exact header order read the raw
 * request, while the others use a server with handlers. The renewal tests share a fixture whose
 * token endpoint replaces both tokens on each success, so a repeated or late renewal shows up as a
 * refusal or an extra count. Handlers run on server threads, so the state they share with a test
 * is behind a mutex, atomic, or read once the call has returned.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ApiClient.h"
#include "core/ApiError.h"
#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "support/LocalServer.h"
#include "support/TestEnv.h"

using namespace ql;
using namespace std::chrono_literals;
using nlohmann::json;
using ql::test::Gate;
using ql::test::LocalServer;
using ql::test::RawServer;
using ql::test::TempDir;

namespace {

// Wall-clock seconds since the epoch, the same scale as Session's expires.
double now() { return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count(); }

// The floor keeps expires a whole second, as in sessions built from a token reply, and can take
// almost a second off: 31 leaves between 30 and 31 seconds. A negative expiresIn would give a
// session already expired.
Session signedIn(const std::string& access, const std::string& refresh, double expiresIn = 3600) {
    Session s;
    s.access = access;
    s.refresh = refresh;
    s.expires = std::floor(now() + expiresIn);
    s.accountId = "acc";
    return s;
}

using ql::test::headerLines;

// Runs f and hands back its ApiError for comparison. Another exception type passes through and
// fails the test. If nothing is thrown, the failure is recorded here and the placeholder returned
// keeps the caller's comparison going.
ApiError errorOf(const std::function<void()>& f) {
    try {
        f();
    } catch (const ApiError& e) {
        return e;
    }
    ADD_FAILURE() << "no ApiError";
    return ApiError("none", "none");
}

// Searches only the newest 1000 lines. Nothing here empties the log between tests, so the texts
// looked for contain paths that belong to one test.
bool logHas(const std::string& text) {
    for (const std::string& line : Log::tail(1000))
        if (line.find(text) != std::string::npos) return true;
    return false;
}

// A service with a token endpoint that rotates tokens, and a signed endpoint
// that takes only the current access token.
class ServiceTest : public ::testing::Test {
protected:
    // Declared before the store and server, so the folder is removed only after both are
    // destroyed.
    TempDir dir;
    SessionStore store{SecretFile(dir / "center/session.json")};
    LocalServer server;

    // Guards the tokens, generation, authSeen and tokenReply, which handlers touch from server
    // threads. The two counters are atomic because they are raised before the lock is taken.
    std::mutex m;
    // These starting values match the "old-access" and "old-refresh" that tests store, so such a
    // session is accepted until the first renewal.
    std::string currentAccess = "old-access";
    std::string currentRefresh = "old-refresh";
    int generation = 0;
    std::atomic<int> tokenPosts = 0;
    std::atomic<int> meCalls = 0;
    std::vector<std::string> authSeen;
    // When set, the token endpoint answers with this instead of renewing.
    std::optional<std::pair<int, std::string>> tokenReply;
    // Not guarded by the mutex, so a test sets it before the first request that could reach the
    // token endpoint.
    std::function<void()> beforeTokenReply;

    void answerTokenWith(int status, std::string body) {
        std::lock_guard lock(m);
        tokenReply = {status, std::move(body)};
    }

    void SetUp() override {
        server.http().Post("/api/auth/token", [this](const httplib::Request& req, httplib::Response& res) {
            ++tokenPosts;
            // Called before the lock is taken: a hook may wait on a gate for seconds without
            // blocking /api/me or answerTokenWith.
            if (beforeTokenReply) beforeTokenReply();
            std::lock_guard lock(m);
            // A fixed reply leaves the tokens and generation as they are, so the stored refresh
            // token would still be good afterwards.
            if (tokenReply) {
                res.status = tokenReply->first;
                res.set_content(tokenReply->second, "application/json");
                return;
            }
            // With exceptions turned off, a malformed body parses to a discarded value, which is
            // not an object and so falls into the refusal below.
            const json body = json::parse(req.body, nullptr, false);
            if (!body.is_object() || body.value("grant", "") != "refresh" ||
                body.value("refresh_token", "") != currentRefresh) {
                res.status = 400;
                res.set_content(R"({"ok":false,"code":"invalid_grant","error":"That sign-in is no longer valid."})",
                                "application/json");
                return;
            }
            // Both tokens change together, which retires the refresh token just used. The first
            // renewal gives "access-1" and "refresh-1"; sending "old-refresh" again then gets
            // invalid_grant.
            ++generation;
            currentAccess = "access-" + std::to_string(generation);
            currentRefresh = "refresh-" + std::to_string(generation);
            res.set_content(json{{"ok", true},
                                 {"access_token", currentAccess},
                                 {"refresh_token", currentRefresh},
                                 {"expires_in", 600},
                                 {"account", {{"id", "acc"}, {"name", "Ada"}, {"email", "ada@example.com"}}}}
                                .dump(),
                            "application/json");
        });
        server.http().Get("/api/me", [this](const httplib::Request& req, httplib::Response& res) {
            ++meCalls;
            std::lock_guard lock(m);
            const std::string auth = req.get_header_value("Authorization");
            authSeen.push_back(auth);
            // A request without a token is answered normally with "signed" false. Only a token
            // that is present but not current gets a 401, so the reply tells a test whether a
            // token was sent.
            if (!auth.empty() && auth != "Bearer " + currentAccess) {
                res.status = 401;
                res.set_content(R"({"ok":false,"code":"session_expired","error":"Please sign in again."})",
                                "application/json");
                return;
            }
            res.set_content(json{{"ok", true}, {"signed", !auth.empty()}}.dump(), "application/json");
        });
        server.start();
    }

    std::unique_ptr<ApiClient> client() { return std::make_unique<ApiClient>(server.base(), "machine-1", store); }
};

}  // namespace

TEST(ApiClientTest, ApiCallsSendTheirHeadersInOrderAndACompactSortedBody) {
    TempDir dir;
    const SessionStore store{SecretFile(dir / "session.json")};
    store.save(signedIn("tok-123", "ref-456"));
    // The raw server keeps the request text as sent, which the header order check needs.
    // Content-Length 11 is the exact size of {"ok":true}.
    RawServer raw("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 11\r\n\r\n{\"ok\":true}");
    ApiClient client(raw.base(), "machine-1", store);

    // The keys are given as zeta, alpha and must leave as alpha, zeta: the JSON object keeps its
    // keys sorted.
    const json reply = client.call("POST", "/api/things?x=1", json{{"zeta", 1}, {"alpha", "a\"b"}},
                                   ApiClient::Auth::required);
    EXPECT_EQ(reply, json({{"ok", true}}));
    const std::string request = raw.request();
    EXPECT_TRUE(request.starts_with("POST /api/things?x=1 HTTP/1.1\r\n"));
    const std::string body = R"({"alpha":"a\"b","zeta":1})";
    EXPECT_EQ(headerLines(request), (std::vector<std::string>{
                                        "Host: " + raw.base().substr(7),
                                        "Accept: application/json",
                                        "User-Agent: Quellon Center/1.0.0 (Mac)",
                                        "X-QL-Machine: machine-1",
                                        "Authorization: Bearer tok-123",
                                        "Content-Type: application/json",
                                        "Content-Length: " + std::to_string(body.size()),
                                    }));
    // Skips the four bytes of the blank line that ends the headers, leaving just the body.
    EXPECT_EQ(request.substr(request.find("\r\n\r\n") + 4), body);
}

TEST(ApiClientTest, PlainGetsSendUserAgentThenTheCallersHeaders) {
    RawServer raw("HTTP/1.1 304 Not Modified\r\nETag: \"v2\"\r\n\r\n");
    // No session file exists at this path, so the client has no token to send.
    ApiClient client(raw.base(), "machine-1", SessionStore(SecretFile("/nonexistent/session.json")));
    const auto reply = client.raw("/api/catalogue", HttpHeaders{{"If-None-Match", "\"v1\""}});
    // raw hands back a status such as 304 as a reply instead of throwing, so a caller can act on
    // "not modified".
    EXPECT_EQ(reply.status, 304);
    EXPECT_EQ(reply.body, "");
    // The server wrote "ETag" and the lookup asks for "Etag": header names are matched without
    // regard to case.
    EXPECT_EQ(reply.headers.get("Etag"), "\"v2\"");
    EXPECT_EQ(headerLines(raw.request()), (std::vector<std::string>{
                                              "Host: " + raw.base().substr(7),
                                              "User-Agent: Quellon Center/1.0.0 (Mac)",
                                              "If-None-Match: \"v1\"",
                                          }));

    RawServer second("HTTP/1.1 200 OK\r\nContent-Length: 1\r\n\r\nx");
    ApiClient other(second.base(), "m", SessionStore(SecretFile("/nonexistent/session.json")));
    // The caller's lower-case "user-agent" replaces the default instead of adding a second one,
    // and goes out spelled "User-Agent".
    EXPECT_EQ(other.raw("/feed", HttpHeaders{{"user-agent", "Other/2"}}).body, "x");
    EXPECT_EQ(headerLines(second.request()),
              (std::vector<std::string>{"Host: " + second.base().substr(7), "User-Agent: Other/2"}));
}

TEST(ApiClientTest, BodyThatIsNotUtf8GoesWithoutBodyButKeepsContentType) {
    LocalServer server;
    // Starts as "unset" so that an empty value later proves the handler ran and received no body.
    std::string gotBody = "unset", gotType;
    server.http().Post("/api/x", [&](const httplib::Request& req, httplib::Response& res) {
        gotBody = req.body;
        gotType = req.get_header_value("Content-Type");
        res.set_content(R"({"ok":true})", "application/json");
    });
    server.start();
    ApiClient client(server.base(), "m", SessionStore(SecretFile("/nonexistent/session.json")));
    // The bytes FF FE cannot occur in UTF-8, so the JSON library cannot serialise this value in
    // its default strict mode. The call must still be sent and must not throw.
    client.call("POST", "/api/x", json{{"name", "\xff\xfe"}});
    EXPECT_EQ(gotBody, "");
    EXPECT_EQ(gotType, "application/json");
}

TEST(ApiClientTest, RepliesMapToResultsAndErrors) {
    LocalServer server;
    std::mutex m;
    // One handler serves the whole table: status, body and headers are replaced before each call,
    // under the lock the handler also takes.
    int status = 200;
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers;
    server.http().Get("/api/map", [&](const httplib::Request&, httplib::Response& res) {
        std::lock_guard lock(m);
        res.status = status;
        for (const auto& [k, v] : headers) res.set_header(k, v);
        res.set_content(body, "application/json");
    });
    server.start();
    ApiClient client(server.base(), "m", SessionStore(SecretFile("/nonexistent/session.json")));

    struct Case {
        int status;
        std::string body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::optional<ApiError> error;  // none: success
        // The largest body the call accepts. One row lowers it to 100 bytes so that a padded but
        // otherwise good reply is refused.
        size_t limit = ApiClient::kCallLimit;
    };
    const std::string long450(450, 'w');
    // A 2xx reply succeeds only if it is a valid JSON object whose "ok" is true or 1; "yes", an
    // array or a stray FF byte gives odd. For failures, a non-empty "error" text wins, with code
    // "error" when none is usable. Without a text the status decides: 404, 401, 429 and 5xx have
    // their own errors, the rest are odd. A 450-letter text is cut to 400. A 429 without a usable
    // Retry-After says 60 seconds in its message, yet its retryAfter stays empty.
    const std::vector<Case> cases = {
        {200, R"({"ok": true})", {}, std::nullopt},
        {201, R"({"ok": true, "id": 4})", {}, std::nullopt},
        {200, R"({"ok": 1})", {}, std::nullopt},
        {200, R"({"ok": false})", {}, ApiError::odd(200)},
        {200, R"({"ok": "yes"})", {}, ApiError::odd(200)},
        {200, "[1, 2]", {}, ApiError::odd(200)},
        {200, "{\"ok\": true, \"x\": \"\xff\"}", {}, ApiError::odd(200)},
        {200, R"({"ok": true, "pad": ")" + std::string(200, 'p') + "\"}", {}, ApiError::odd(200), 100},
        {204, "", {}, ApiError::odd(204)},
        {302, "", {}, ApiError::odd(302)},
        {404, R"({"ok": false, "code": "no_version", "error": "No such version."})", {},
         ApiError("no_version", "No such version.", 404)},
        {404, R"({"error": "Gone."})", {}, ApiError("error", "Gone.", 404)},
        {404, R"({"error": "Gone.", "code": 7})", {}, ApiError("error", "Gone.", 404)},
        {404, "", {}, ApiError::notOnline()},
        {401, "", {}, ApiError::sessionEnded()},
        {500, "<html>", {}, ApiError::server()},
        {503, R"({"ok": false, "error": ""})", {}, ApiError::server()},
        {418, "", {}, ApiError::odd(418)},
        {400, R"({"ok": false, "code": "bad", "error": ")" + long450 + "\"}", {},
         ApiError("bad", std::string(400, 'w'), 400)},
        {429, "", {{"Retry-After", "7"}},
         ApiError("rate_limited", "Too many tries in a short time. Wait 7 seconds and try again.", 429, 7)},
        {429, "", {}, ApiError("rate_limited", "Too many tries in a short time. Wait 60 seconds and try again.", 429)},
        {429, "", {{"Retry-After", "-3"}},
         ApiError("rate_limited", "Too many tries in a short time. Wait 60 seconds and try again.", 429)},
        {429, R"({"ok": false, "code": "rate_limited", "error": "Slow down."})", {{"Retry-After", "3"}},
         ApiError("rate_limited", "Slow down.", 429, 3)},
        {400, R"({"error": "Later."})", {{"retry-after", "12"}}, ApiError("error", "Later.", 400, 12)},
    };
    for (const Case& c : cases) {
        {
            std::lock_guard lock(m);
            status = c.status;
            body = c.body;
            headers = c.headers;
        }
        const std::string what = std::to_string(c.status) + " " + c.body.substr(0, 60);
        // Success rows only require that nothing is thrown; the returned JSON is not compared.
        if (!c.error) {
            EXPECT_NO_THROW(client.call("GET", "/api/map", std::nullopt, ApiClient::Auth::none, c.limit)) << what;
            continue;
        }
        try {
            client.call("GET", "/api/map", std::nullopt, ApiClient::Auth::none, c.limit);
            ADD_FAILURE() << "no error for " << what;
        } catch (const ApiError& e) {
            EXPECT_EQ(e, *c.error) << what << "\n got " << e.code << " " << e.message << " " << e.status;
        }
    }
}

TEST(ApiClientTest, CheckReadsRetryAfterAsAWholeNumberOnly) {
    struct Case {
        std::string value;
        std::optional<int64_t> seconds;
    };
    // An optional sign and digits are accepted, but the result may not be negative: "-0" is 0 and
    // "-3" is none. Spaces, fractions and the HTTP date form give none. The largest signed 64-bit
    // value passes, and one more overflows and gives none, not a clamped number.
    for (const Case& c : std::vector<Case>{
             {"7", 7},
             {"+7", 7},
             {"0", 0},
             {"-0", 0},
             {"-3", std::nullopt},
             {" 7", std::nullopt},
             {"7 ", std::nullopt},
             {"7.0", std::nullopt},
             {"", std::nullopt},
             {"+", std::nullopt},
             {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
             {"9223372036854775807", INT64_MAX},
             {"9223372036854775808", std::nullopt},
         }) {
        // check is called directly with a status, body and headers, so no server is needed.
        const ApiError e = errorOf([&] { ApiClient::check(503, json{{"error", "Busy."}}, HttpHeaders{{"Retry-After", c.value}}); });
        EXPECT_EQ(e.retryAfter, c.seconds) << "'" << c.value << "'";
    }
}

TEST(ApiClientTest, ErrorTextIsCutAtWholeCharacters) {
    // "e" and a combining acute accent are one character of three bytes.
    std::string accented;
    // CC 81 is the UTF-8 form of the combining accent, so this builds 450 characters in 1350
    // bytes.
    for (int i = 0; i < 450; ++i) accented += "e\xCC\x81";
    const ApiError e = errorOf([&] { ApiClient::check(400, json{{"error", accented}}, {}); });
    // The limit of 400 counts visible characters: 400 times 3 bytes is 1200. Counting code points
    // would stop after 200 accented letters, or 600 bytes.
    EXPECT_EQ(e.message, accented.substr(0, 1200));
    const ApiError shortOne = errorOf([&] { ApiClient::check(400, json{{"error", "Short."}}, {}); });
    EXPECT_EQ(shortOne.message, "Short.");
}

TEST(ApiClientTest, SessionFromATokenReply) {
    // Rounded down like expires itself, so the lower bound below holds even when the call falls in
    // the same second.
    const double before = std::floor(now());
    const Session s = ApiClient::session(json{{"access_token", "a"},
                                              {"refresh_token", "r"},
                                              {"account", {{"id", "i"}, {"name", "n"}, {"email", "e"}, {"extra", 1}}}});
    EXPECT_EQ(s.access, "a");
    EXPECT_EQ(s.refresh, "r");
    EXPECT_EQ(s.accountId, "i");
    EXPECT_EQ(s.name, "n");
    EXPECT_EQ(s.email, "e");
    // The reply has no expires_in, so a lifetime of 3600 seconds is assumed. The clock may tick
    // during the call, hence a range instead of one value.
    EXPECT_GE(s.expires, before + 3600);
    EXPECT_LE(s.expires, std::floor(now()) + 3600);
    EXPECT_EQ(s.expires, std::floor(s.expires));

    // 60.0 counts as the whole number 60.
    for (const json& lifetime : {json(60), json(60.0)}) {
        const Session t = ApiClient::session(json{{"expires_in", lifetime}});
        // Two seconds of slack cover the rounding down and a clock tick between the two readings.
        EXPECT_NEAR(t.expires, now() + 60, 2) << lifetime;
    }
    // A fraction, a string and null are not usable lifetimes, so each falls back to 3600 instead
    // of failing the sign-in.
    for (const json& lifetime : {json(1.5), json("60"), json(nullptr)}) {
        const Session t = ApiClient::session(json{{"expires_in", lifetime}});
        EXPECT_NEAR(t.expires, now() + 3600, 2) << lifetime;
    }
    // Fields of the wrong type become empty strings and do not throw. expires is copied from the
    // result because it depends on the clock.
    const Session empty = ApiClient::session(json{{"account", "not an object"}, {"access_token", 5}});
    EXPECT_EQ(empty, (Session{"", "", empty.expires, "", "", ""}));
}

TEST(ApiClientTest, ClientErrorsBeforeAnyRequest) {
    // With an empty server address both kinds of call fail at once, each with its own message.
    ApiClient none("", "m", SessionStore(SecretFile("/nonexistent/session.json")));
    EXPECT_EQ(errorOf([&] { none.call("GET", "/api/me"); }),
              ApiError("no_server", "This build of the Center has no Quellon server to ask."));
    EXPECT_EQ(errorOf([&] { none.raw("/api/catalogue"); }), ApiError("no_server", "No Quellon server is set."));

    // The address is well formed but the space in the path is not. The errors differ from offline,
    // which shows that the path is rejected before a connection is tried.
    ApiClient some("http://127.0.0.1:1", "m", SessionStore(SecretFile("/nonexistent/session.json")));
    EXPECT_EQ(errorOf([&] { some.call("GET", "/a b"); }),
              ApiError("bad_request", "The Center made a bad address. Update the Center."));
    EXPECT_EQ(errorOf([&] { some.raw("/a b"); }), ApiError("no_server", "No Quellon server is set."));
}

TEST(ApiClientTest, RawLimitsTheBodyAndReportsFailuresAsOffline) {
    LocalServer server;
    server.http().Get("/big", [](const httplib::Request&, httplib::Response& res) {
        // 9 << 20 is 9 MiB, more than raw's default limit; the second request below raises the
        // limit to 10 MiB and gets the whole body.
        res.set_content(std::string(9 << 20, 'b'), "application/octet-stream");
    });
    server.http().Get("/held", [&](const httplib::Request&, httplib::Response& res) { server.release.wait(); });
    server.start();
    ApiClient client(server.base(), "m", SessionStore(SecretFile("/nonexistent/session.json")));
    // The server answered 200; the 413 is the client's own way to report a body over its limit.
    EXPECT_EQ(errorOf([&] { client.raw("/big"); }), ApiError::odd(413));
    EXPECT_EQ(client.raw("/big", {}, 10 << 20).body.size(), size_t(9 << 20));

    ApiClient closed("http://127.0.0.1:" + std::to_string(ql::test::unusedPort()), "m",
                     SessionStore(SecretFile("/nonexistent/session.json")));
    EXPECT_EQ(errorOf([&] { closed.raw("/api/catalogue"); }), ApiError::offline());

    std::stop_source stop;
    // Stopped before the call starts. raw reports this as offline, whereas call throws Cancelled
    // for a stop.
    stop.request_stop();
    EXPECT_EQ(errorOf([&] { client.raw("/held", {}, ApiClient::kRawLimit, stop.get_token()); }), ApiError::offline());
}

TEST(ApiClientTest, TransportFailuresAndErrorRepliesAreLoggedCancellationIsNot) {
    LocalServer server;
    Gate arrived;
    server.http().Get("/api/gone", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content(R"({"ok":false,"code":"not_found","error":"Not here."})", "application/json");
    });
    server.http().Get("/api/plain404", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
    server.http().Get("/api/held-for-cancel", [&](const httplib::Request&, httplib::Response& res) {
        arrived.open();
        server.release.wait();
    });
    server.start();
    ApiClient client(server.base(), "m", SessionStore(SecretFile("/nonexistent/session.json")));

    EXPECT_THROW(client.call("GET", "/api/gone"), ApiError);
    EXPECT_TRUE(logHas("api GET /api/gone \u2192 404 not_found"));
    EXPECT_THROW(client.call("GET", "/api/plain404"), ApiError);
    // A reply without a code still logs the separator after the status, so the line ends in a
    // space. The search uses ends_with because a plain find could not show that nothing follows.
    const auto lines = Log::tail(1000);
    bool endsInSpace = false;
    for (const auto& l : lines) endsInSpace |= l.ends_with("api GET /api/plain404 \u2192 404 ");
    EXPECT_TRUE(endsInSpace);

    ApiClient closed("http://127.0.0.1:" + std::to_string(ql::test::unusedPort()), "m",
                     SessionStore(SecretFile("/nonexistent/session.json")));
    // Nothing listens on the port, so there is no status to log; the line has a colon and the
    // reason instead of an arrow.
    EXPECT_EQ(errorOf([&] { closed.call("POST", "/api/down", json::object()); }), ApiError::offline());
    EXPECT_TRUE(logHas("api POST /api/down: "));

    std::stop_source stop;
    std::thread canceller([&] {
        // Waits until the request is at the server, so the stop interrupts a call in progress and
        // not one that has yet to start.
        arrived.wait();
        stop.request_stop();
    });
    EXPECT_THROW(client.call("GET", "/api/held-for-cancel", std::nullopt, ApiClient::Auth::none, ApiClient::kCallLimit,
                             stop.get_token()),
                 Cancelled);
    canceller.join();
    // The caller asked for the stop, so it must leave no line that looks like a network failure.
    EXPECT_FALSE(logHas("/api/held-for-cancel"));
}

TEST_F(ServiceTest, AuthLevelsDecideWhetherTheSessionIsUsed) {
    // Signed out: optional sends no token, required sends nothing at all.
    auto c = client();
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional)["signed"], false);
    EXPECT_EQ(errorOf([&] { c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::required); }),
              ApiError::signedOut());
    // Only the optional call arrived. The required one failed before sending anything.
    EXPECT_EQ(meCalls, 1);

    // Signed in: none still never sends the token.
    store.save(signedIn("old-access", "old-refresh"));
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::none)["signed"], false);
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::required)["signed"], true);
    // The two empty entries are the optional call while signed out and the none call while signed
    // in.
    EXPECT_EQ(authSeen, (std::vector<std::string>{"", "", "Bearer old-access"}));
    // The session has an hour left, so no call had a reason to renew.
    EXPECT_EQ(tokenPosts, 0);
}

TEST_F(ServiceTest, RenewsAheadOfExpiryWithinThirtySeconds) {
    // Just outside the margin: more than 30 seconds remain when the session is made, so the stored
    // token is used as it is.
    store.save(signedIn("old-access", "old-refresh", 31));
    auto c = client();
    c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional);
    EXPECT_EQ(tokenPosts, 0);

    // Now inside the margin. The server would still take "old-access", so the renewal comes from
    // the expiry time and not from a 401.
    store.save(signedIn("old-access", "old-refresh", 29));
    std::vector<Session> told;
    c->setOnSession([&](const Session& s) { told.push_back(s); });
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional)["signed"], true);
    EXPECT_EQ(tokenPosts, 1);
    // The call that caused the renewal already carries the new token.
    EXPECT_EQ(authSeen.back(), "Bearer access-1");
    const Session stored = store.load();
    EXPECT_EQ(stored.access, "access-1");
    EXPECT_EQ(stored.refresh, "refresh-1");
    EXPECT_EQ(stored.name, "Ada");
    // 600 is the expires_in of the token endpoint's reply, not the default of 3600.
    EXPECT_NEAR(stored.expires, now() + 600, 2);
    ASSERT_EQ(told.size(), 1u);
    // The listener gets the same session that was written to the file, name and email included.
    EXPECT_EQ(told[0], stored);
}

TEST_F(ServiceTest, A401IsRenewedAndRetriedOnce) {
    {
        std::lock_guard lock(m);
        currentAccess = "server-side-newer";  // the stored access token is no longer taken
    }
    // An hour is left on the clock, so only the server's 401 can start the renewal.
    store.save(signedIn("old-access", "old-refresh"));
    auto c = client();
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::required)["signed"], true);
    EXPECT_EQ(tokenPosts, 1);
    // Exactly two requests: the refused one, then the retry with the token from the renewal.
    EXPECT_EQ(authSeen, (std::vector<std::string>{"Bearer old-access", "Bearer access-1"}));

    // A 401 on a call without a session is not retried.
    store.clear();
    EXPECT_EQ(c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional)["signed"], false);
    EXPECT_EQ(tokenPosts, 1);
}

TEST_F(ServiceTest, Concurrent401sShareOneRenewal) {
    {
        std::lock_guard lock(m);
        currentAccess = "server-side-newer";
    }
    store.save(signedIn("old-access", "old-refresh"));
    auto c = client();
    std::atomic<int> told = 0;
    c->setOnSession([&](const Session&) { ++told; });

    std::vector<std::thread> threads;
    std::atomic<int> ok = 0;
    // A thread may be refused along with the others or may start late and load the renewed
    // session. Either way one renewal must do: a second one with "old-refresh" would be refused,
    // since the first retired it.
    for (int i = 0; i < 4; ++i)
        threads.emplace_back([&] {
            if (c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::required)["signed"] == true) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 4);
    EXPECT_EQ(tokenPosts, 1);
    // The listener is told once per renewal, not once per waiting call.
    EXPECT_EQ(told, 1);
    EXPECT_EQ(store.load().refresh, "refresh-1");
}

TEST_F(ServiceTest, RenewalsInFlightAreJoinedNotRepeated) {
    Gate tokenArrived;
    beforeTokenReply = [&] {
        tokenArrived.open();
        // The wait has a limit, so a failed test cannot hold the server thread forever.
        server.release.wait(10s);
    };
    store.save(signedIn("old-access", "old-refresh"));
    auto c = client();
    const Session old = store.load();

    std::optional<Session> first, second;
    // refreshSession renews even though the session has an hour left, so the test needs neither an
    // expiry nor a 401.
    std::thread a([&] { first = c->refreshSession(old); });
    // Ensures that the first renewal is under way at the server before the second one is asked
    // for.
    ASSERT_TRUE(tokenArrived.wait());
    std::thread b([&] { second = c->refreshSession(old); });
    // Whether the second joins the renewal held at the server or comes after
    // it and finds its stored result, no second token request goes out.
    server.release.open();
    a.join();
    b.join();
    // The optionals are written by the threads and may be read only after both joins.
    ASSERT_TRUE(first && second);
    EXPECT_EQ(*first, *second);
    EXPECT_EQ(first->refresh, "refresh-1");
    EXPECT_EQ(tokenPosts, 1);
}

TEST_F(ServiceTest, AWaiterThatGivesUpDoesNotEndTheRenewalForOthers) {
    Gate tokenArrived;
    Gate letReply;
    // Holds the reply until the test opens letReply, so the renewal is surely unfinished when the
    // waiter gives up.
    beforeTokenReply = [&] {
        tokenArrived.open();
        letReply.wait(10s);
    };
    store.save(signedIn("old-access", "old-refresh"));
    auto c = client();
    const Session old = store.load();

    std::stop_source impatient;
    std::thread a([&] { EXPECT_THROW(c->refreshSession(old, impatient.get_token()), Cancelled); });
    ASSERT_TRUE(tokenArrived.wait());
    impatient.request_stop();
    // The waiter returns while the reply is still held, which shows that a stop does not wait for
    // the network.
    a.join();
    letReply.open();
    // The renewal went on and stored its session.
    const Session renewed = c->refreshSession(old);
    EXPECT_EQ(renewed.refresh, "refresh-1");
    // "old" was passed again. Had the first renewal been dropped, this call would have needed a
    // second request; it joined the running one or found its stored result.
    EXPECT_EQ(tokenPosts, 1);
}

TEST_F(ServiceTest, RefusedRenewalEndsTheSession) {
    // Five seconds left forces a renewal first, and "retired-refresh" is not the server's current
    // token, so the answer is invalid_grant.
    store.save(signedIn("old-access", "retired-refresh", 5));
    auto c = client();
    std::vector<Session> told;
    c->setOnSession([&](const Session& s) { told.push_back(s); });
    EXPECT_EQ(errorOf([&] { c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional); }),
              ApiError::sessionEnded());
    EXPECT_FALSE(std::filesystem::exists(store.file.url));
    // An empty Session is how listeners learn of the sign-out, and they are told once.
    EXPECT_EQ(told, std::vector<Session>{Session()});
    // The call ends with the failed renewal and is not sent without a token.
    EXPECT_EQ(meCalls, 0);
}

TEST_F(ServiceTest, OtherRenewalFailuresKeepTheSessionFile) {
    store.save(signedIn("old-access", "old-refresh", 5));
    const std::string before = ql::test::readFile(store.file.url);
    auto c = client();
    std::vector<Session> told;
    c->setOnSession([&](const Session& s) { told.push_back(s); });

    // The status is 400, as for a refused token, but the code is not invalid_grant. The code
    // decides whether the session ends.
    answerTokenWith(400, R"({"ok":false,"code":"busy","error":"Try again soon."})");
    EXPECT_EQ(errorOf([&] { c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional); }),
              ApiError("busy", "Try again soon.", 400));
    answerTokenWith(502, "bad gateway");
    EXPECT_EQ(errorOf([&] { c->call("GET", "/api/me", std::nullopt, ApiClient::Auth::optional); }), ApiError::server());
    // A reply without both tokens is not a session.
    answerTokenWith(200, R"({"ok":true,"access_token":"only-access"})");
    // Earlier failures left the file alone, so load still gives the old session and its refresh
    // token.
    EXPECT_EQ(errorOf([&] { c->refreshSession(store.load()); }), ApiError::odd(200));
    // Spaces are valid before JSON, but this long reply carries no tokens either and fails with
    // the same error.
    answerTokenWith(200, std::string(70000, ' ') + R"({"ok":true})");
    EXPECT_EQ(errorOf([&] { c->refreshSession(store.load()); }), ApiError::odd(200));

    // Compares the file's bytes, so even a rewrite with changed content would show.
    EXPECT_EQ(ql::test::readFile(store.file.url), before);
    EXPECT_TRUE(told.empty());
}

TEST_F(ServiceTest, ASignInMadeDuringARefusedRenewalSurvives) {
    store.save(signedIn("old-access", "retired-refresh", 5));
    const Session fresh = signedIn("fresh-access", "fresh-refresh");
    // Saves the new sign-in after the renewal request has arrived but before the refusal is sent,
    // which fixes the order without timing.
    beforeTokenReply = [&] { store.save(fresh); };
    auto c = client();
    std::vector<Session> told;
    c->setOnSession([&](const Session& s) { told.push_back(s); });
    EXPECT_EQ(errorOf([&] { c->refreshSession(signedIn("old-access", "retired-refresh")); }), ApiError::sessionEnded());
    // The caller still gets sessionEnded, but the file is cleared only if it holds the session
    // that was refused. Here it holds "fresh-refresh", so it stays, and listeners hear nothing.
    EXPECT_EQ(store.load(), fresh);
    EXPECT_TRUE(told.empty());
}

TEST_F(ServiceTest, ALateRenewalUsesTheSessionAnotherRenewalStored) {
    // The service retires a refresh token once used: renewing the old session
    // again would be refused and sign the user out.
    store.save(signedIn("old-access", "old-refresh"));
    auto c = client();
    const Session old = store.load();
    const Session renewed = c->refreshSession(old);
    // The refresh token in "old" no longer matches the stored one, so the stored session is
    // returned without a request.
    EXPECT_EQ(c->refreshSession(old), renewed);
    EXPECT_EQ(tokenPosts, 1);
    EXPECT_EQ(store.load(), renewed);
}

TEST_F(ServiceTest, FailedSaveFailsTheRenewal) {
    TempDir other;
    // "blocked" is a regular file, so session.json cannot be created beneath it and the save must
    // fail.
    ql::test::writeFile(other / "blocked", "a file where the folder should be");
    const SessionStore blocked{SecretFile(other / "blocked/session.json")};
    ApiClient c(server.base(), "m", blocked);
    // The server accepts "old-refresh" and hands out new tokens, yet the renewal throws: a session
    // that could not be stored is not reported as renewed.
    EXPECT_THROW(c.refreshSession(signedIn("old-access", "old-refresh")), CenterError);
}
