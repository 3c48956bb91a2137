/*
 * Runs a model's start, its periodic tick and its catalogue refresh against a mock server, with
 * time moved by advance() and queued work run by pump(), await() or runOne(). What happened is
 * read from two counters: the catalogue requests in the mock's log, and the host queries of the
 * platform, which rise with ticks and rescans. Both keep growing through a test, so most checks
 * compare them with a value read just before the step. Environment variables are set through
 * scoped objects, which must be alive when the model reads them.
 */
#include "ModelFixture.h"
#include "tests/engine/MockService.h"

#include "core/CatalogueLoader.h"
#include "engine/Installer.h"
#include "platform/DirectRunner.h"

using namespace std::chrono_literals;
using ql::Format;
using Kind = ql::CatalogueLoader::Origin::Kind;
namespace fs = std::filesystem;

// Start-up, the tick and the catalogue refresh against the real mock service.
class Startup : public ql::test::WithMock<ql::test::ModelFixture> {
protected:

    // Status 0 counts every catalogue request, another value only those answered with that HTTP
    // status, so 304 picks out the refreshes that found nothing new. An entry without a path reads
    // as "" and is not counted.
    size_t catalogueRequests(long status = 0) const {
        size_t n = 0;
        for (const auto& e : mock_->log())
            if (e.value("path", "") == "/api/catalogue" && (status == 0 || e.value("status", 0) == status)) ++n;
        return n;
    }

    // The address is read while the fixture object is being constructed, so the mock must exist by
    // then; one made in SetUp() would come too late.
    ql::test::ScopedEnv serverEnv{"QL_CENTER_SERVER", mock_->base()};
    ql::test::ScopedEnv dist{"QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string()};
};

TEST_F(Startup, OfflineStartLoadsTheShippedCatalogueAndScansOnly) {
    auto model = makeModel();
    model->start(false);
    EXPECT_GE(model->products().size(), 80u);
    EXPECT_EQ(platform->hostQueries, 1);
    const auto before = catalogueRequests();
    // Thirty seconds is well past the 4 s at which a live start ticks, so an unchanged query count
    // shows that no timer was armed.
    advance(30s);
    pump();
    EXPECT_TRUE(platform->calls.empty());  // no appearance, nothing else
    EXPECT_EQ(platform->hostQueries, 1);   // no tick
    EXPECT_EQ(catalogueRequests(), before);
    EXPECT_FALSE(model->serverHealth());
}

TEST_F(Startup, LiveStartProbesRefreshesAndTicks) {
    auto model = makeModel();
    const auto before = catalogueRequests();
    model->start();
    EXPECT_EQ(platform->calls, std::vector<std::string>{"appearance system"});
    EXPECT_TRUE(model->checking());
    await(model->whenIdle());
    // The probe and the refresh were started by start(); wait for both to land.
    while (!model->serverHealth() || model->checking()) queue.runOne(100ms);
    EXPECT_EQ(model->serverHealth(), true);
    EXPECT_EQ(model->catalogueOrigin().kind, Kind::live);
    EXPECT_TRUE(model->product("selftest-zip"));
    ASSERT_TRUE(model->lastCheck());
    EXPECT_FALSE(model->catalogueNote());
    EXPECT_EQ(catalogueRequests(), before + 1);

    // A second refresh finds the saved copy unchanged.
    await(model->refreshCatalogue());
    EXPECT_EQ(catalogueRequests(304), 1u);
    EXPECT_EQ(model->catalogueOrigin().kind, Kind::live);

    // The first tick comes after 4 s: a fresh catalogue is not refreshed again.
    const int queries = platform->hostQueries;
    // The two steps pin the tick to exactly 4 s: nothing at 3999 ms, two queries one millisecond
    // later.
    advance(3999ms);
    EXPECT_EQ(platform->hostQueries, queries);
    advance(1ms);
    EXPECT_EQ(platform->hostQueries, queries + 2);  // the tick's own look and its rescan's
    pump();
    // One request came from start() and one from the explicit refresh, so the tick has added none.
    EXPECT_EQ(catalogueRequests(), before + 2);

    // A second start leaves one timer.
    model->start();
    while (model->checking() || !model->serverHealth()) queue.runOne(100ms);
    const int again = platform->hostQueries;
    advance(4s);
    // A timer left over from the first start would add its own queries to these two.
    EXPECT_EQ(platform->hostQueries, again + 2);
}

TEST_F(Startup, FailedRefreshKeepsTheCatalogueAndSaysWhy) {
    auto model = makeModel();
    model->start(false);
    // auto drops any reference, so this is a copy that the failed refresh can't change.
    const auto shown = model->catalogue();
    model->setServer("http://127.0.0.1:9");
    model->setApi(std::make_shared<ql::ApiClient>("http://127.0.0.1:9", "m"));
    // The refresh must find no fallback either. One variable names a file that does not exist and
    // the other a cache folder nothing has filled, so no bundled or saved copy can hide the
    // failure.
    ql::test::ScopedEnv noBundled("QL_CENTER_CATALOGUE", (dirs / "missing.json").string());
    ql::test::ScopedEnv emptyCache("QL_CENTER_CACHE", (dirs / "empty-cache").string());
    await(model->refreshCatalogue());
    EXPECT_EQ(model->catalogue().products, shown.products);
    ASSERT_TRUE(model->catalogueError());
    EXPECT_EQ(model->catalogueNote(), model->catalogueError());
    // A value here is no sign of success: it stands beside an error.
    EXPECT_TRUE(model->lastCheck());
    EXPECT_EQ(model->systemStatus().first, "Catalogue missing");

    // Back online: products again, and the error is gone.
    model->setApi(std::make_shared<ql::ApiClient>(mock_->base(), "m"));
    model->setServer(mock_->base());
    await(model->refreshCatalogue());
    EXPECT_FALSE(model->catalogueError());
    EXPECT_TRUE(model->product("selftest-zip"));
}

TEST_F(Startup, TestRootsOnlyForALocalServerAndRealFolders) {
    const std::string user = (dirs / "user").string(), system = (dirs / "sys").string();
    const struct {
        const char* server;
        std::optional<std::string> user, system;
        bool taken;
    } rows[] = {
        {"local", user, system, true},
        {"local", user, std::nullopt, false},
        {"local", user, "", false},  // empty is refused, not the working directory
        {"local", "relative", system, false},
        {"https://apis.quellon.example", user, system, false},
    };
    // Both roots are taken together or not at all. In the "relative" row the system root is good,
    // yet systemRoot stays "/" because the user root is not an absolute path.
    for (const auto& row : rows) {
        ql::test::ScopedEnv u("QL_CENTER_USER_ROOT", row.user);
        ql::test::ScopedEnv s("QL_CENTER_SYSTEM_ROOT", row.system);
        auto model = makeModel();
        // The mock's address is known only at run time, so the table holds the word "local" and it
        // is swapped in here.
        model->setServer(std::string(row.server) == "local" ? mock_->base() : row.server);
        // The default root depends on the environment, so it is read before start() and serves as
        // the expected value for the refused rows.
        const auto home = model->installRoot;
        model->start(false);
        if (row.taken) {
            EXPECT_EQ(model->installRoot, user);
            EXPECT_EQ(model->systemRoot, system);
            EXPECT_TRUE(std::dynamic_pointer_cast<const ql::DirectRunner>(model->runnerOverride));
        } else {
            EXPECT_EQ(model->installRoot, home) << row.server;
            EXPECT_EQ(model->systemRoot, "/");
            EXPECT_FALSE(model->runnerOverride);
        }
    }
}

TEST_F(Startup, IdleTickRescansAndAnnouncesWhatChanged) {
    ql::test::ScopedEnv u("QL_CENTER_USER_ROOT", (dirs / "user").string());
    ql::test::ScopedEnv s("QL_CENTER_SYSTEM_ROOT", (dirs / "sys").string());
    auto model = makeModel();
    // With automatic refreshes off, only the tick's rescan can be what finds the new bundle.
    model->updateSettings([](ql::Settings& st) { st.checkUpdatesOnLaunch = false; });
    model->start();
    while (model->checking() || !model->serverHealth()) queue.runOne(100ms);
    const ql::Product product = *model->product("selftest-zip");
    ASSERT_FALSE(model->inst(product));

    // Installed behind the model's back; the next tick sees it.
    model->installer().install(product, product.downloadable(), ql::InstalledBundle::Scope::user, nullptr);
    const auto told = model->objectWillChange.count();
    advance(4s);
    EXPECT_TRUE(model->inst(product));
    EXPECT_GT(model->objectWillChange.count(), told);
    // With the setting off, ticks never refresh the catalogue.
    const auto requests = catalogueRequests();
    // pump() must run before the count is read, or a request that a tick had queued would go
    // unnoticed.
    advance(40s);
    pump();
    EXPECT_EQ(catalogueRequests(), requests);
}

TEST_F(Startup, AutomaticRefreshWaitsForAgeAndSpacing) {
    auto model = makeModel();
    model->start(false);
    model->updateSettings([](ql::Settings& st) { st.checkUpdatesOnLaunch = true; });
    // This refresh sets the moment from which the age of the catalogue is measured below.
    await(model->refreshCatalogue());
    const auto requests = catalogueRequests();
    // Six hours is not yet "more than" six hours.
    advance(6h - 4s);
    model->tick();
    pump();
    EXPECT_EQ(catalogueRequests(), requests);
    // 6 h - 4 s + 5 s makes the catalogue 6 h and 1 s old, past the limit, so the next tick sends
    // exactly one request.
    advance(5s);
    model->tick();
    while (model->checking()) queue.runOne(100ms);
    EXPECT_EQ(catalogueRequests(), requests + 1);
}
