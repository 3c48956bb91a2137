#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "tools/SelfTestFlows.h"
#include "tools/SelfTestFree.h"
#include "tools/SelfTestMock.h"

namespace fs = std::filesystem;
using ql::SelfTest::hasSignedToken;
using ql::SelfTest::linksIn;
using ql::test::ScopedEnv;
using ql::test::TempDir;

namespace {

const std::string kBase = "http://127.0.0.1:5000";

TEST(MailLinks, PlainLinksOnTheMocksHostOnly) {
    struct Case {
        const char* name;
        std::string text;
        std::vector<std::string> links;
    } cases[] = {
        {"JSON-escaped slashes", R"({"text": "Confirm: http:\/\/127.0.0.1:5000\/optin\/abc"})",
         {kBase + "/optin/abc"}},
        {"HTML-escaped ampersand", "<a href=\"http://127.0.0.1:5000/u/t?a=1&amp;b=2\">x</a>", {kBase + "/u/t?a=1&b=2"}},
        {"another host", "http://127.0.0.1:5001/optin/x https://elsewhere.example/u/y", {}},
        {"a longer port is another host", "http://127.0.0.1:50001/optin/x", {}},
        {"ends before a stop character",
         kBase + "/a) " + kBase + "/b> " + kBase + "/c'" + kBase + "/d\"" + kBase + "/e<" + kBase + "/f\\x" +
             kBase + "/g\th",
         {kBase + "/a", kBase + "/b", kBase + "/c", kBase + "/d", kBase + "/e", kBase + "/f", kBase + "/g"}},
        {"nothing after the slash", kBase + "/ and " + kBase + "/", {}},
        {"in order, repeats kept", kBase + "/x " + kBase + "/y " + kBase + "/x",
         {kBase + "/x", kBase + "/y", kBase + "/x"}},
    };
    for (const auto& c : cases) EXPECT_EQ(linksIn(c.text, kBase), c.links) << c.name;
}

TEST(SignedToken, FortyCharactersAFullStopAndThreeHundred) {
    const std::string a40(40, 'a'), a39(39, 'a'), b300(300, 'b'), b299(299, 'b');
    struct Case {
        const char* name;
        std::string text;
        bool found;
    } cases[] = {
        {"exactly the limits", a40 + "." + b300, true},
        {"inside other text", "{\"x\": \"" + a40 + "." + b300 + "\"}", true},
        {"a longer first part", a40 + a40 + "." + b300 + "c", true},
        {"hyphen and underscore count", std::string(20, '-') + std::string(20, '_') + "." + b300, true},
        {"39 before the stop", a39 + "." + b300, false},
        {"299 after the stop", a40 + "." + b299, false},
        {"a character outside the set breaks the run", a40 + "." + std::string(150, 'b') + "+" + std::string(150, 'b'),
         false},
        {"no full stop", a40 + b300, false},
        {"empty", "", false},
    };
    for (const auto& c : cases) EXPECT_EQ(hasSignedToken(c.text), c.found) << c.name;
}

// The whole sign-in the screenshot tool uses, against the real mock.
TEST(MockSignIn, ApprovedAtTheMock) {
    TempDir dir;
    ScopedEnv mockScript("QL_CENTER_MOCK", std::string(QL_SOURCE_DIR) + "/server/mock/mock_server.py");
    fs::create_directories(dir / "mock");
    const auto mock = ql::SelfTest::startMock(dir / "mock");
    ASSERT_TRUE(mock);
    const auto api = std::make_shared<ql::ApiClient>(
        mock->base, "test-machine", ql::SessionStore(ql::SecretFile(dir / "session.json")));

    const auto signedIn = ql::SelfTest::mockSignIn(api, mock->base, "test-machine");
    ASSERT_TRUE(signedIn);
    const auto& [code, session, profile] = *signedIn;
    EXPECT_EQ(code.user.size(), 9u);
    EXPECT_TRUE(session.signedIn());
    EXPECT_EQ(api->sessions().load(), session);
    EXPECT_EQ(profile.name, "Mock Person");

    // A mock that is gone gives nothing.
    mock->stop();
    EXPECT_FALSE(ql::SelfTest::mockSignIn(api, mock->base, "test-machine"));
    ql::AccountService svc;
    svc.api = api;
    svc.machine = "test-machine";
    EXPECT_FALSE(ql::SelfTest::me0verified(svc));
}

}  // namespace
