// What a service that sends odd values makes of the model: refusals that
// read as failures in the user's words, never as numbers or codes to draw.

#include "ModelFixture.h"

#include <atomic>
#include <fstream>
#include <sstream>

#include "LocalServer.h"
#include "core/ApiError.h"

using namespace std::chrono_literals;
using nlohmann::json;
using Kind = ql::SignInState::Kind;

namespace {

// Parses the file afresh on each call, so a test may alter its copy freely. A missing file yields
// empty text, at which json::parse throws and the test fails.
json shipped() {
    std::ifstream in(std::string(QL_SOURCE_DIR) + "/resources/catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    return json::parse(text.str());
}

}  // namespace

class HostileReplies : public ql::test::ModelFixture {};

TEST_F(HostileReplies, AUserCodeThatIsNoShortCodeFailsTheSignInWithoutAPoll) {
    // Far too long, broken by a newline, and empty: the trace shows these as 60000, 9 and 0.
    for (const std::string& code : {std::string(60'000, 'W'), std::string("ABCD\nEFGH"), std::string("")}) {
        SCOPED_TRACE(code.size());
        ql::test::LocalServer server;
        std::atomic<int> polls{0};
        server.http().Post("/api/auth/device", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(json{{"ok", true}, {"device_code", "d"}, {"user_code", code}, {"interval", 1}}.dump(),
                            "application/json");
        });
        server.http().Post("/api/auth/token", [&](const httplib::Request&, httplib::Response& res) {
            ++polls;
            res.status = 400;
            res.set_content(R"({"ok": false, "code": "authorization_pending", "error": "Waiting."})", "application/json");
        });
        server.start();
        auto model = makeModel();
        model->setServer(server.base());
        auto signIn = model->startSignIn(false);
        // Bounded, so that a sign-in stuck in starting fails the expectation below instead of
        // hanging the test.
        for (int i = 0; i < 2000 && model->signIn().kind() == Kind::starting; ++i) {
            queue.runOne(5ms);
            pump();
        }
        EXPECT_EQ(model->signIn().kind(), Kind::failed);
        // The status is 200 because the reply itself succeeded; only its contents are refused.
        EXPECT_EQ(model->signIn().message(), ql::ApiError::odd(200).message);
        EXPECT_TRUE(model->showSignIn());
        // Five seconds is well past the reply's interval of 1, so a poll that had been scheduled
        // would be due by now.
        advance(5s);
        pump();
        EXPECT_EQ(polls.load(), 0);
        EXPECT_FALSE(model->session().signedIn());
        model->cancelSignIn();
    }
}

TEST_F(HostileReplies, APriceOutOfRangeIsACatalogueErrorNotAPrice) {
    // One price below zero and one far too large. Both fit a signed 64-bit integer, so it is their
    // range that has to be refused.
    for (const json& price : {json(-5), json(int64_t(1) << 62)}) {
        SCOPED_TRACE(price.dump());
        json doc = shipped();
        // The marker sits on the first product and the bad price on the second. Finding no
        // "from-live" later shows that one bad price refuses the whole document, not just its own
        // product.
        doc["products"][0]["id"] = "from-live";
        doc["products"][1]["price"] = price;
        // Declared after doc, which the handler reads by reference, so the server is destroyed
        // first.
        ql::test::LocalServer server;
        server.http().Get("/api/catalogue", [&](const httplib::Request&, httplib::Response& res) {
            res.set_content(doc.dump(), "application/json");
        });
        server.start();
        auto model = makeModel();
        model->setServer(server.base());
        await(model->refreshCatalogue());
        EXPECT_FALSE(model->product("from-live"));
        // The app's own copy stands in, with the note that says why.
        EXPECT_EQ(model->catalogueNote(), "The online catalogue could not be read (200).");
        EXPECT_EQ(model->catalogueOrigin().kind, ql::CatalogueLoader::Origin::Kind::bundled);
        EXPECT_FALSE(model->products().empty());
        for (const ql::Product& p : model->products()) {
            EXPECT_GE(p.price, 0) << p.id;
            EXPECT_EQ(p.priceText().find('-'), std::string::npos) << p.id;
        }
    }
}
