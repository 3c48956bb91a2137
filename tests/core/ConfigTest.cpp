/*
 * Checks which server address the app uses, how that address is validated, and how ServerProbe
 * judges a server's health reply. The ConfigTest fixture redirects both configuration folders and
 * clears the overrides, so a test adds one source at a time and calls inUse() to see which wins.
 * The sources are read again on each call, so files and variables can change within a test. The
 * probe tests use a small server whose reply is set before each request.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "core/AppInfo.h"
#include "core/DeveloperConfig.h"
#include "core/HttpConfig.h"
#include "core/SecretFile.h"
#include "core/ServerProbe.h"
#include "support/LocalServer.h"
#include "support/TestEnv.h"

using namespace ql;
using ql::test::LocalServer;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

// A private Center folder and shared folder, and none of the overrides set.
class ConfigTest : public ::testing::Test {
protected:
    // Declared before the overrides because their initialisers build paths from it.
    TempDir dir;
    ScopedEnv center{"QL_CENTER_DIR", (dir / "center").string()};
    ScopedEnv shared{"QL_SHARED_DIR", (dir / "shared").string()};
    // nullopt removes the variable, while an empty string would set it to nothing. Clearing it
    // keeps a value from the developer's own shell out of the results.
    ScopedEnv devServer{"QL_CENTER_SERVER", std::nullopt};
    ScopedEnv serverUrl{"QL_SERVER_URL", std::nullopt};

    // Resolves the address from scratch, with the shared folder passed in explicitly. An empty
    // result means that no server is to be used.
    std::string inUse() { return ServerProbe::serverInUse(dir / "shared"); }
    void developerFile(std::string_view text) { writeFile(dir / "center/developer.json", text); }
    void serverFile(std::string_view text) { writeFile(dir / "shared/server.txt", text); }
};

}  // namespace

TEST(AppInfoTest, VersionComesFromTheBuild) { EXPECT_EQ(AppInfo::version(), "1.0.0"); }

TEST(HttpConfigTest, EphemeralLimits) {
    const HttpConfig c = HttpConfig::qlEphemeral();
    EXPECT_EQ(c.requestTimeout, std::chrono::seconds(8));
    EXPECT_EQ(c.resourceTimeout, std::chrono::seconds(20));
}

TEST_F(ConfigTest, FoldersFollowTheEnvironmentAndIgnoreEmptyValues) {
    EXPECT_EQ(SecretFile::centerFolder(), dir / "center");
    EXPECT_EQ(ServerProbe::defaultSharedFolder(), dir / "shared");
    // These overrides sit on top of the fixture's. The empty values are treated as unset, so both
    // folders move to their places under HOME.
    ScopedEnv home("HOME", dir.path().string());
    ScopedEnv emptyCenter("QL_CENTER_DIR", "");
    ScopedEnv emptyShared("QL_SHARED_DIR", "");
    EXPECT_EQ(SecretFile::centerFolder(), dir / "Library/Application Support/Quellon/Center");
    EXPECT_EQ(ServerProbe::defaultSharedFolder(), dir / "Library/Application Support/Quellon/Shared");
}

TEST_F(ConfigTest, BuiltInServerIsAReservedHttpsName) {
    // Length, scheme and ending are checked without spelling out the name. The top-level domain
    // .example is reserved, so such a name cannot be registered by anyone.
    EXPECT_EQ(ServerProbe::builtInServer.size(), 28u);
    EXPECT_TRUE(ServerProbe::builtInServer.starts_with("https://"));
    EXPECT_TRUE(ServerProbe::builtInServer.ends_with(".example"));
    EXPECT_EQ(inUse(), ServerProbe::builtInServer);
}

TEST_F(ConfigTest, DeveloperFileIsAllStringsOrNothing) {
    // A missing file gives an empty map and is not an error.
    EXPECT_TRUE(DeveloperConfig::file().empty());
    EXPECT_FALSE(DeveloperConfig::active());

    developerFile(R"({"server": "https://dev.example", "other": "x"})");
    EXPECT_EQ(DeveloperConfig::file().size(), 2u);
    EXPECT_EQ(DeveloperConfig::server(), "https://dev.example");
    EXPECT_TRUE(DeveloperConfig::active());

    // The first text has a valid server next to a number, and still nothing of it is used.
    // Accepting the valid half would hide a mistake in the file.
    for (const char* bad : {R"({"server": "https://dev.example", "n": 1})", "[]", "not json", "\"text\"",
                            "{\"server\": \"\xff\"}"}) {
        developerFile(bad);
        EXPECT_TRUE(DeveloperConfig::file().empty()) << bad;
        EXPECT_FALSE(DeveloperConfig::server()) << bad;
    }
}

TEST_F(ConfigTest, ServerBaseOrderOfPrecedence) {
    // An empty "server" counts: no server at all, not the built-in one.
    developerFile(R"({"server": ""})");
    EXPECT_EQ(DeveloperConfig::server(), "");
    EXPECT_EQ(inUse(), "");

    // From here on each step adds a stronger source and leaves the weaker ones in place. The
    // order, strongest first, is server.txt, QL_SERVER_URL, QL_CENTER_SERVER, developer.json and
    // the built-in address.
    developerFile(R"({"server": "https://dev.example"})");
    EXPECT_EQ(inUse(), "https://dev.example");
    {
        ScopedEnv empty("QL_CENTER_SERVER", "");  // empty: the file stays in charge
        EXPECT_EQ(inUse(), "https://dev.example");
    }
    ScopedEnv dev("QL_CENTER_SERVER", "https://env-dev.example");
    EXPECT_EQ(inUse(), "https://env-dev.example");
    ScopedEnv url("QL_SERVER_URL", "https://server-url.example");
    EXPECT_EQ(inUse(), "https://server-url.example");
    // The trailing slashes and the line break are removed, so a path can be appended without
    // doubling the slash.
    serverFile("https://from-file.example///\n");
    EXPECT_EQ(inUse(), "https://from-file.example");
}

TEST_F(ConfigTest, ServerFileIsUsedOnlyWhenSmallUtf8AndNotBlank) {
    const std::string base = "https://from-file.example";
    // The base has 25 characters, so 274 spaces bring the file to 299 bytes, the largest accepted
    // size. One more space makes 300 and the file is ignored, which shows that the size is taken
    // before trimming.
    serverFile(base + std::string(299 - base.size(), ' '));
    EXPECT_EQ(inUse(), base);
    serverFile(base + std::string(300 - base.size(), ' '));
    EXPECT_EQ(inUse(), ServerProbe::builtInServer);

    serverFile(" \n\t \r\n");
    EXPECT_EQ(inUse(), ServerProbe::builtInServer);
    // One invalid byte makes the whole file unusable. As with a blank or oversized file, the next
    // source is then used.
    serverFile("https://x.example\xff");
    EXPECT_EQ(inUse(), ServerProbe::builtInServer);
    // Unicode spaces and line separators trim too.
    serverFile("\xC2\xA0https://nbsp.example\xE2\x80\xA8\n");
    EXPECT_EQ(inUse(), "https://nbsp.example");
    // A file that reads but holds a bad base empties the base.
    serverFile("http://192.168.1.5:8080");
    EXPECT_EQ(inUse(), "");
}

TEST_F(ConfigTest, ServerBaseValidation) {
    struct Case {
        std::string base;
        std::string expected;
    };
    const std::string host180(180, 'a');
    const std::vector<Case> cases = {
        {"https://ok.example", "https://ok.example"},
        {"  https://ok.example/// \n", "https://ok.example"},
        {"https://ok.example/api/", "https://ok.example/api"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.0.0.1:5000", "http://127.0.0.1:5000"},
        {"http://localhost", "http://localhost"},
        {"http://192.168.1.5:8080", ""},
        {"http://localhost.example.net", ""},
        {"http://127.0.0.1.nip.io", ""},
        {"http://localhost_x", ""},
        {"http://example.com", ""},
        {"https://bad host.example", ""},
        {"https://q.example/?x", ""},
        {"https://caf\xC3\xA9.example", ""},
        {"https://", ""},
        {"ftp://files.example", ""},
        {"https://" + std::string(191, 'a'), "https://" + std::string(191, 'a')},  // 199 characters
        {"https://" + std::string(192, 'a'), ""},                                   // 200 characters
    };
    for (const Case& c : cases) {
        // The variable is set for one round. A refused value gives an empty base and does not fall
        // back to the built-in server.
        ScopedEnv url("QL_SERVER_URL", c.base);
        EXPECT_EQ(inUse(), c.expected) << c.base;
    }
}

TEST(DeveloperConfigTest, IsLocalUsesTheParsedHost) {
    struct Case {
        const char* base;
        bool local;
    };
    // The host must match exactly and the scheme must be http. In the row with an @ sign,
    // localhost is just the user part of the address and the real host comes after it, so a prefix
    // comparison would give the wrong answer.
    for (const Case& c : std::vector<Case>{
             {"http://localhost", true},
             {"http://localhost:8080", true},
             {"http://localhost:8080/api", true},
             {"http://127.0.0.1", true},
             {"http://127.0.0.1:9/x", true},
             {"http://localhost.example.net", false},
             {"http://localhost@evil.example", false},
             {"http://127.0.0.1.evil.example", false},
             {"http://localhostx:80", false},
             {"https://localhost", false},
             {"http://[::1]:80", false},  // not one of the two written forms
             {"", false},
         })
        EXPECT_EQ(DeveloperConfig::isLocal(c.base), c.local) << c.base;
}

namespace {

// A server with one route whose status and body can be changed while it runs. The mutex guards
// those two, since the handler runs on the server's thread; the counter and the flag are atomic
// instead.
struct ProbeServer {
    LocalServer server;
    std::atomic<int> hits = 0;
    std::atomic<bool> sawOwnHeaders = false;
    std::mutex m;
    std::string body;
    int status = 200;

    ProbeServer() {
        server.http().Get("/health", [this](const httplib::Request& req, httplib::Response& res) {
            ++hits;
            // Once set, the flag is not cleared, so a single check at the end of a test covers all
            // the requests before it.
            if (req.has_header("User-Agent") || req.has_header("Accept") || req.has_header("X-QL-Machine"))
                sawOwnHeaders = true;
            std::lock_guard lock(m);
            res.status = status;
            res.set_content(body, "application/json");
        });
        server.start();
    }
    void serve(int s, std::string b) {
        std::lock_guard lock(m);
        status = s;
        body = std::move(b);
    }
};

}  // namespace

TEST(ServerProbeTest, HealthFromTheReplyBody) {
    ProbeServer p;
    struct Case {
        int status;
        std::string body;
        bool healthy;
        std::string detail;
    };
    // Healthy means a JSON object whose ok is true or a number equal to 1; 2 and the text "true"
    // do not count. Bodies that are not valid JSON objects give "not reached" even though the
    // server answered. The row with a NUL passes its length, 24, because the string would
    // otherwise end at that character.
    const std::vector<Case> cases = {
        {200, R"({"ok": true})", true, R"({"ok":true})"},
        {500, R"({"ok": true})", true, R"({"ok":true})"},  // the status is not looked at
        {200, R"({"ok": 1})", true, R"({"ok":1})"},
        {200, R"({"ok": 1.0})", true, R"({"ok":1.0})"},
        {200, R"({"ok": false, "why": "x"})", false, R"({"ok":false,"why":"x"})"},
        {200, R"({"ok": "true"})", false, R"({"ok":"true"})"},
        {200, R"({"ok": 2})", false, R"({"ok":2})"},
        {200, "", false, "not reached"},
        {200, "[true]", false, "not reached"},
        {200, std::string("{\"ok\": true, \"x\": \"a\0b\"}", 24), false, "not reached"},
        {200, "{\"ok\": true, \"x\": \"\xC0\xAF\"}", false, "not reached"},
        {200, "{\"ok\": true", false, "not reached"},
    };
    for (const Case& c : cases) {
        p.serve(c.status, c.body);
        const auto [healthy, detail] = ServerProbe{p.server.base()}.health();
        EXPECT_EQ(healthy, c.healthy) << c.body;
        // The detail is the parsed reply written out again without spaces, not the original bytes.
        EXPECT_EQ(detail, c.detail) << c.body;
    }
    EXPECT_FALSE(p.sawOwnHeaders);
}

TEST(ServerProbeTest, BodySizeLimits) {
    ProbeServer p;
    const std::string head = R"({"ok": true, "pad": ")";
    const std::string tail = "\"}";
    // The padding makes the total exact: 21 characters of head, 2 of tail and 16,360 of filling
    // give 16,383, which is accepted. The next body is 16,384 bytes, or 16 KiB, and is refused
    // although its JSON is equally valid.
    p.serve(200, head + std::string(16383 - head.size() - tail.size(), 'p') + tail);
    EXPECT_TRUE(ServerProbe{p.server.base()}.get("/health").reached);
    p.serve(200, head + std::string(16384 - head.size() - tail.size(), 'p') + tail);
    EXPECT_FALSE(ServerProbe{p.server.base()}.get("/health").reached);
}

TEST(ServerProbeTest, NoServerAndNoReply) {
    ProbeServer p;
    // An empty base is what inUse() returns when no server is to be used, so health() must cope
    // with it and report unhealthy.
    const auto [healthy, detail] = ServerProbe{""}.health();
    EXPECT_FALSE(healthy);
    EXPECT_EQ(p.hits, 0);

    const std::string closed = "http://127.0.0.1:" + std::to_string(ql::test::unusedPort());
    // The name reached holds the first value of health(), the same flag that is called healthy
    // above.
    const auto [reached, why] = ServerProbe{closed}.health();
    EXPECT_FALSE(reached);
    EXPECT_EQ(why, "not reached");

    // The server is running, but a path with a space in it is not accepted. The next line applies
    // the http host rule inside the probe as well, so a base that did not come through
    // serverInUse() is still checked.
    EXPECT_FALSE(ServerProbe{p.server.base()}.get("/not here").reached);
    EXPECT_FALSE(ServerProbe{"http://localhost.example.net"}.get("/health").reached);
}
