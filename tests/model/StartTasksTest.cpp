#include "ModelFixture.h"

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "EngineServer.h"
#include "core/SessionStore.h"
#include "platform/DirectRunner.h"

using namespace std::chrono_literals;
using ql::Format;
using ql::test::EngineServer;
using ql::test::waitUntil;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string shipped() {
    std::ifstream in(std::string(QL_SOURCE_DIR) + "/resources/catalogue.json");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

EngineServer::Reply replyOf(int status, std::string body) {
    EngineServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    r.headers = {{"Content-Type", "application/json"}};
    return r;
}

// Holds the catalogue replies until the test lets them go.
class Hold {
public:
    void close() {
        std::lock_guard lock(m_);
        open_ = false;
    }
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    void pass() {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, 60s, [&] { return open_; });
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = true;
};

}  // namespace

// The work start() sets going and what the tick and a refresh start, against
// a service that answers what each test says.
class StartTasks : public ql::test::ModelFixture {
protected:
    Hold hold;
    std::mutex m;
    std::string catalogueBody = shipped();
    EngineServer server{[this](const EngineServer::Request& r) {
        const std::string path = r.path();
        if (path == "/health") return replyOf(200, R"({"ok": true})");
        if (path == "/api/catalogue") {
            hold.pass();
            std::lock_guard lock(m);
            return replyOf(200, catalogueBody);
        }
        if (path == "/api/me")
            return replyOf(200, R"({"ok": true, "account": {"id": "acc-1", "name": "Ada", "email": "a@example.org",
                                   "verified": true}})");
        return replyOf(404, R"({"ok": false, "code": "not_found", "error": "There is nothing at that address."})");
    }};
    // Destroyed before the server, so no held reply keeps it waiting.
    struct Opener {
        Hold& h;
        ~Opener() { h.open(); }
    } opener{hold};

    size_t requests(const std::string& path) const {
        size_t n = 0;
        for (const auto& r : server.requests())
            if (r.path() == path) ++n;
        return n;
    }
    std::vector<std::string> order() const {
        std::vector<std::string> out;
        for (const auto& r : server.requests()) out.push_back(r.path());
        return out;
    }
    // Turns the main queue until `done` holds (what the workers bring back lands there).
    bool until(const std::function<bool()>& done) {
        return waitUntil([&] {
            pump();
            return done();
        });
    }

    std::shared_ptr<ql::AppModel> model(bool signedIn, bool checkOnLaunch) {
        if (signedIn) {
            ql::Session s;
            s.access = "access-token-of-ada";
            s.refresh = "refresh-token-of-ada";
            s.expires = 4e9;
            s.accountId = "acc-1";
            s.name = "Ada";
            ql::SessionStore().save(s);
        } else {
            ql::SessionStore().save(ql::Session{});
        }
        auto made = makeModel();
        made->setServer(server.base());
        made->updateSettings([&](ql::Settings& st) { st.checkUpdatesOnLaunch = checkOnLaunch; });
        return made;
    }
};

TEST_F(StartTasks, StartProbesRefreshesThenLoadsTheProfileAndChecksTheFeedWhenAllowed) {
    const struct {
        bool signedIn, checkOnLaunch;
    } rows[] = {{false, false}, {true, false}, {false, true}, {true, true}};
    for (const auto& row : rows) {
        SCOPED_TRACE(::testing::Message() << "signed in " << row.signedIn << ", check on launch " << row.checkOnLaunch);
        const size_t before = server.requests().size();
        auto since = [&](const std::string& path) {
            const auto all = order();
            return static_cast<size_t>(std::count(all.begin() + static_cast<long>(before), all.end(), path));
        };
        hold.close();
        auto app = model(row.signedIn, row.checkOnLaunch);
        app->start();
        EXPECT_TRUE(app->checking());
        ASSERT_TRUE(until([&] { return since("/api/catalogue") == 1 && app->serverHealth().has_value(); }));
        if (row.checkOnLaunch) ASSERT_TRUE(until([&] { return app->centerUpdateNote().has_value(); }));
        // The profile waits for the refresh to end.
        EXPECT_EQ(since("/api/me"), 0u);
        EXPECT_FALSE(app->loadingMe());
        hold.open();
        ASSERT_TRUE(until([&] { return !app->checking(); }));
        if (row.signedIn) ASSERT_TRUE(until([&] { return app->me().has_value() && !app->loadingMe(); }));

        EXPECT_EQ(app->serverHealth(), true);
        EXPECT_EQ(since("/health"), 1u);
        EXPECT_EQ(since("/api/catalogue"), 1u);
        EXPECT_EQ(app->catalogueOrigin().kind, ql::CatalogueLoader::Origin::Kind::live);
        EXPECT_EQ(since("/api/me"), row.signedIn ? 1u : 0u);
        if (row.signedIn) EXPECT_EQ(app->me()->name, "Ada");
        if (!row.signedIn) EXPECT_FALSE(app->me());
        // Quiet: a note for the settings page, never a toast.
        EXPECT_EQ(since("/center/appcast.xml"), row.checkOnLaunch ? 1u : 0u);
        if (row.checkOnLaunch)
            EXPECT_EQ(app->centerUpdateNote(), "Self-update is not online yet.");
        else
            EXPECT_FALSE(app->centerUpdateNote());
        EXPECT_FALSE(app->toast());
    }
}

TEST_F(StartTasks, LoadCatalogueReturnsAtOnceAndTheRefreshLandsLater) {
    auto app = model(false, false);
    app->start(false);
    ASSERT_FALSE(app->lastCheck());
    hold.close();
    app->loadCatalogue();
    EXPECT_TRUE(app->checking());
    ASSERT_TRUE(until([&] { return requests("/api/catalogue") == 1; }));
    pump();
    EXPECT_TRUE(app->checking());
    EXPECT_FALSE(app->lastCheck());
    hold.open();
    ASSERT_TRUE(until([&] { return !app->checking(); }));
    EXPECT_EQ(app->lastCheck(), wallNow());
    EXPECT_EQ(app->catalogueOrigin().kind, ql::CatalogueLoader::Origin::Kind::live);
}

// The tick's refresh: the first tick comes while the start-up refresh still
// waits, and starts a second one; after that, one more only once more than
// 600 s have passed since, while the catalogue is still not checked.
TEST_F(StartTasks, TheFirstTickDuringAnUnfinishedRefreshStartsAnotherAndThenWaits600Seconds) {
    auto app = model(false, true);
    hold.close();
    app->start();
    ASSERT_TRUE(until([&] { return requests("/api/catalogue") == 1; }));
    advance(3999ms);
    EXPECT_FALSE(waitUntil([&] { return requests("/api/catalogue") > 1; }, 300ms));
    advance(1ms);  // the first tick, at 4 s: nothing checked yet
    ASSERT_TRUE(until([&] { return requests("/api/catalogue") == 2; }));
    EXPECT_FALSE(app->lastCheck());

    // 600 s after that tick is not yet "more than" 600 s.
    advance(600s);
    EXPECT_FALSE(waitUntil([&] { return requests("/api/catalogue") > 2; }, 300ms));
    advance(4s);  // the tick at 608 s
    ASSERT_TRUE(until([&] { return requests("/api/catalogue") == 3; }));
    EXPECT_FALSE(app->lastCheck());

    // Once a refresh has landed, the catalogue is fresh and the ticks leave it.
    hold.open();
    ASSERT_TRUE(until([&] { return !app->checking(); }));
    ASSERT_TRUE(app->lastCheck());
    advance(1h);
    EXPECT_FALSE(waitUntil([&] { return requests("/api/catalogue") > 3; }, 300ms));
}

// A refresh that reveals newer versions of installed products tells the user once.
TEST_F(StartTasks, ARefreshAnnouncesTheUpdatesItReveals) {
    ql::test::ScopedEnv dist{"QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string()};
    ql::test::TempDir userRoot, sysRoot;
    auto app = model(false, false);
    app->setServer("");
    app->start(false);
    app->installRoot = userRoot.path();
    app->systemRoot = sysRoot.path();
    app->runnerOverride = std::make_shared<ql::DirectRunner>();
    const ql::Product mstrip = *app->product("mstrip");
    app->installer().install(mstrip, {Format::vst3}, ql::InstalledBundle::Scope::user, nullptr);
    app->setServer(server.base());

    // The service's catalogue as it is: nothing new, nothing said.
    await(app->refreshCatalogue());
    ASSERT_TRUE(app->isInstalled(mstrip));
    EXPECT_EQ(platform->count("permission"), 0u);

    json doc = json::parse(shipped());
    for (auto& p : doc["products"])
        if (p["id"] == "mstrip") p["latest"] = "9.0.0";
    {
        std::lock_guard lock(m);
        catalogueBody = doc.dump();
    }
    await(app->refreshCatalogue());
    EXPECT_EQ(platform->count("permission"), 1u);
    ASSERT_EQ(platform->count("notify "), 1u);
    EXPECT_TRUE(platform->calls.back().find(" | M-Strip 9.0.0 is ready | ") != std::string::npos)
        << platform->calls.back();
    EXPECT_EQ(app->settings().notified, std::vector<std::string>{"mstrip@9.0.0"});

    // The same versions again: announced already.
    await(app->refreshCatalogue());
    EXPECT_EQ(platform->count("permission"), 1u);
}
