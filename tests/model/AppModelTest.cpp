/*
 * Checks AppModel from the outside: a test makes a model through the fixture, puts in a catalogue,
 * installed products, jobs or settings, and reads back what the model derives from them, such as
 * updates, status, search results or default formats. Timed behaviour runs on the fixture's clock,
 * which the tests move with advance(), and the fake platform records the calls made to the
 * desktop. Two helpers build products and installed bundles with just enough data for these rules.
 * Some tests also write files below the fixture's folder or ask a small local server.
 */
#include "ModelFixture.h"

#include <fstream>

#include "EngineServer.h"
#include "engine/AnyFetcher.h"

using namespace std::chrono_literals;
using ql::AppModel;
using ql::Format;
using ql::InstalledBundle;
using ql::InstalledProduct;
using ql::Job;
using ql::JobPhase;
using ql::Product;
using ql::Route;
using Tone = ql::Pill::Tone;
using Scope = ql::InstalledBundle::Scope;
namespace fs = std::filesystem;

namespace {

// A format passed in is both listed and given an artifact, so the product counts as downloadable
// in exactly these formats. An empty list gives a product with nothing to download.
Product product(std::string id, std::vector<Format> withFiles, std::string latest = "1.0.0") {
    Product p;
    p.id = id;
    p.name = "Name " + id;
    p.category = "Dynamics";
    p.kind = "plugin";
    p.tagline = "A tagline";
    p.bundleName = "Bundle" + id;
    p.latest = std::move(latest);
    for (Format f : withFiles) {
        p.formats.push_back(f);
        ql::Artifact a;
        a.root = "dist";
        a.file = id + ".zip";
        a.type = "zip";
        a.sha256 = std::string(64, 'a');
        // Artifacts are keyed by the raw text of the format, not by the Format value, so both
        // containers have to be filled together.
        p.artifacts.emplace(std::string(f.rawValue()), a);
    }
    return p;
}

// One VST3 bundle is enough for the version rules. The path is made up, and the tests hand the
// record straight to the model without a scan.
InstalledProduct installedAt(const std::string& version, Scope scope = Scope::user) {
    InstalledBundle b{"/x/B.vst3", "com.quellon.b", version, Format::vst3, scope};
    return InstalledProduct{{b}};
}

}  // namespace

class AppModelTest : public ql::test::ModelFixture {};

// A new model shows the home page with empty lists, and its server health is unset, which differs
// from a server that failed to answer.
TEST_F(AppModelTest, CreationReadsFilesAndStartsNothing) {
    auto model = makeModel();
    EXPECT_EQ(model->route(), Route::home());
    EXPECT_TRUE(model->catalogue().products.empty());
    EXPECT_TRUE(model->installed().empty());
    EXPECT_FALSE(model->serverHealth().has_value());
    EXPECT_FALSE(model->session().signedIn());
    EXPECT_EQ(model->settings(), ql::Settings());
    EXPECT_EQ(model->machine(), "test-machine");
    EXPECT_EQ(model->lastScan(), wallNow());
    // A minute passes on the fake clock, so work put off by a timer would show up in the
    // platform's records as well.
    advance(60s);
    EXPECT_TRUE(platform->calls.empty());
    EXPECT_EQ(platform->hostQueries, 0);
}

// The address is read from the shared file once per model. Rewriting the file from port 8123 to
// 9999 must not move a running model to another server.
TEST_F(AppModelTest, ServerIsResolvedOnceAndAnAssignedOneIsKept) {
    fs::create_directories(dirs / "shared");
    std::ofstream(dirs / "shared/server.txt") << "http://127.0.0.1:8123\n";
    auto model = makeModel();
    EXPECT_EQ(model->server(), "http://127.0.0.1:8123");
    std::ofstream(dirs / "shared/server.txt") << "http://127.0.0.1:9999\n";
    EXPECT_EQ(model->server(), "http://127.0.0.1:8123");

    auto assigned = makeModel();
    // An empty address is a value like any other: it must stay and not send the model back to the
    // file, which still names a server.
    assigned->setServer("");
    EXPECT_EQ(assigned->server(), "");
}

TEST_F(AppModelTest, InstallerUsesTheServiceOnlyWithAServerAndTheCurrentDownloadFolder) {
    auto model = makeModel();
    model->setServer("");
    // The installer holds its fetcher by a more general type, so the cast is needed to look at the
    // service inside.
    auto fetcher = std::dynamic_pointer_cast<const ql::AnyFetcher>(model->installer().fetcher);
    ASSERT_TRUE(fetcher);
    EXPECT_FALSE(fetcher->service.has_value());
    model->setServer("http://127.0.0.1:1");
    // The installer is asked for again, because the fetcher obtained before the change still
    // describes the model without a server.
    fetcher = std::dynamic_pointer_cast<const ql::AnyFetcher>(model->installer().fetcher);
    ASSERT_TRUE(fetcher && fetcher->service);
    EXPECT_EQ(fetcher->service->api, model->api());

    model->updateSettings([&](ql::Settings& s) { s.downloadFolder = (dirs / "elsewhere").string(); });
    // Installer and cache are checked as a pair: if one kept the old folder, downloads would land
    // where the other does not look.
    EXPECT_EQ(model->installer().cache.folder, dirs / "elsewhere");
    EXPECT_EQ(model->cache().folder, dirs / "elsewhere");
    // A relative or empty folder would mean the working directory, a NUL would
    // cut the path to another folder, and the root is no cache: the default instead.
    const std::string cut = (dirs / "elsewhere").string() + std::string("\0/x", 3);
    // "//" and "/tmp/.." are other spellings of the root, so comparing the text with "/" would not
    // be enough to refuse them.
    for (const std::string& bad : {std::string(""), std::string("relative/folder"), cut, std::string("/"),
                                   std::string("//"), std::string("/tmp/..")}) {
        model->updateSettings([&](ql::Settings& s) { s.downloadFolder = bad; });
        EXPECT_EQ(model->cache().folder, fs::path(ql::Settings::defaultDownloads())) << bad;
        EXPECT_EQ(model->installer().cache.folder, fs::path(ql::Settings::defaultDownloads())) << bad;
    }
}

TEST_F(AppModelTest, SettingsAreSavedAndAppliedOnlyWhenTheyDiffer) {
    auto model = makeModel();
    const auto told = model->objectWillChange.count();
    model->setSettings(model->settings());
    // Assigning equal settings still tells the observers once, but writes no file and leaves the
    // desktop alone.
    EXPECT_EQ(model->objectWillChange.count(), told + 1);
    EXPECT_FALSE(fs::exists(ql::Settings::url()));
    EXPECT_TRUE(platform->calls.empty());

    model->updateSettings([](ql::Settings& s) { s.appearance = "dark"; });
    EXPECT_TRUE(fs::exists(ql::Settings::url()));
    EXPECT_EQ(ql::Settings::load().appearance, "dark");
    // The desktop hears of an appearance when that field changes; the saves that follow must leave
    // this list as it is.
    EXPECT_EQ(platform->calls, std::vector<std::string>{"appearance dark"});

    // Another field saves, but asks the desktop nothing (the record of
    // notified updates changes after every refresh that finds one).
    model->updateSettings([](ql::Settings& s) { s.notified.push_back("mstrip@2.0.0"); });
    model->updateSettings([](ql::Settings& s) { s.keepDownloads = !s.keepDownloads; });
    EXPECT_EQ(ql::Settings::load().notified, std::vector<std::string>{"mstrip@2.0.0"});
    EXPECT_EQ(platform->calls, std::vector<std::string>{"appearance dark"});
    model->updateSettings([](ql::Settings& s) { s.appearance = "system"; });
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"appearance dark", "appearance system"}));
}

// A toast lives 4.5 s. "first" would end at 4.5 s, but "second" replaced it at 2 s and must
// outlast that moment, ending at 2 + 4.5 = 6.5 s. The checks stand at 4.5, 6.499 and 6.5 s.
TEST_F(AppModelTest, ToastClearsAfterItsOwnTime) {
    auto model = makeModel();
    model->flash("first");
    advance(2s);
    model->flash("second");
    advance(2500ms);
    EXPECT_EQ(model->toast(), "second");
    advance(1999ms);
    EXPECT_EQ(model->toast(), "second");
    advance(1ms);
    EXPECT_FALSE(model->toast());

    model->flash("same");
    advance(2s);
    // An equal text gains no extra time: shown at 0 s and again at 2 s, it is gone at 4.5 s, when
    // the first showing runs out.
    model->flash("same");
    advance(2500ms);
    EXPECT_FALSE(model->toast());
}

TEST_F(AppModelTest, NavigationKeepsABrowserLikeHistory) {
    auto model = makeModel();
    // Going to the page already shown adds no history entry, otherwise goBack() would seem to do
    // nothing.
    model->go(Route::home());
    EXPECT_TRUE(model->back().empty());

    model->go(Route::library());
    model->go(Route::updates());
    model->goBack();
    EXPECT_EQ(model->route(), Route::library());
    EXPECT_EQ(model->back(), std::vector<Route>{Route::home()});
    EXPECT_EQ(model->forward(), std::vector<Route>{Route::updates()});
    // A new destination drops the forward list, since updates no longer follows from the page now
    // left.
    model->go(Route::settings());
    EXPECT_TRUE(model->forward().empty());
    EXPECT_EQ(model->back(), (std::vector<Route>{Route::home(), Route::library()}));

    // With an empty forward list the call changes nothing.
    model->goForward();
    EXPECT_EQ(model->route(), Route::settings());
    model->goBack();
    model->goBack();
    // Two entries were left, so this third step finds an empty list and stays at home.
    model->goBack();
    EXPECT_EQ(model->route(), Route::home());
    // The page left last stands at the end, so the next step forward goes to library and then to
    // settings.
    EXPECT_EQ(model->forward(), (std::vector<Route>{Route::settings(), Route::library()}));

    model->open("tessera");
    // Opening the same product again is no new step; a second entry would put tessera itself on
    // the back list.
    model->open("tessera");
    EXPECT_EQ(model->back().back(), Route::home());
    // An id that the catalogue does not know still opens a page and counts in the history.
    model->open("nowhere");
    EXPECT_EQ(model->route(), Route::product("nowhere"));
    EXPECT_EQ(model->back().back(), Route::product("tessera"));
    EXPECT_EQ(model->route().title(), "Product");
    EXPECT_EQ(Route::packs().title(), "Sound packs");
}

TEST_F(AppModelTest, OnlySearchKeepsTheQuery) {
    auto model = makeModel();
    model->setQuery("echo");
    model->go(Route::search());
    EXPECT_EQ(model->query(), "echo");
    model->go(Route::library());
    EXPECT_EQ(model->query(), "");
    // Returning to the search page does not bring the old text back; the query was dropped on
    // leaving and is not part of the history.
    model->goBack();
    EXPECT_EQ(model->route(), Route::search());
    EXPECT_EQ(model->query(), "");
}

// Versions are compared part by part as numbers: 1.2 is below 1.10 although it sorts after it as
// text, and 2.0 equals 2.0.0 because missing parts count as zero. An empty installed version
// offers no update.
TEST_F(AppModelTest, UpdateNeedsAnInstalledVersionBelowTheLatest) {
    auto model = makeModel();
    const struct {
        const char* installed;
        const char* latest;
        bool update;
    } rows[] = {{"1.2", "1.10", true}, {"2.0", "2.0.0", false}, {"", "1.0", false}, {"3.0", "2.9", false}};
    for (const auto& row : rows) {
        ql::Catalogue c;
        c.products = {product("p", {Format::vst3}, row.latest)};
        model->setCatalogue(c);
        model->setInstalled({{"p", installedAt(row.installed)}});
        EXPECT_EQ(model->hasUpdate(c.products[0]), row.update) << row.installed << " vs " << row.latest;
        EXPECT_EQ(model->updates().size(), row.update ? 1u : 0u);
    }
    // A product that is not installed has nothing to update, whatever its latest version.
    model->setInstalled({});
    EXPECT_FALSE(model->hasUpdate(model->products()[0]));
}

TEST_F(AppModelTest, ListsFollowTheCatalogueOrder) {
    auto model = makeModel();
    ql::Catalogue c;
    c.products = {product("a", {Format::vst3}, "2.0"), product("b", {Format::vst3}, "2.0"),
                  product("c", {Format::vst3}, "2.0")};
    model->setCatalogue(c);
    // "gone" is installed but not in the catalogue, and b is in the catalogue but not installed;
    // both must stay out of the two lists.
    model->setInstalled({{"c", installedAt("1.0")}, {"a", installedAt("1.0")}, {"gone", installedAt("1.0")}});
    auto ids = [](const std::vector<Product>& ps) {
        std::vector<std::string> out;
        for (const auto& p : ps) out.push_back(p.id);
        return out;
    };
    EXPECT_EQ(ids(model->installedProducts()), (std::vector<std::string>{"a", "c"}));
    EXPECT_EQ(ids(model->updates()), (std::vector<std::string>{"a", "c"}));
}

TEST_F(AppModelTest, JobsOfAProductAndTheirProgress) {
    auto model = makeModel();
    auto job = [&](const char* id, JobPhase phase, double progress) {
        Job j = Job::make(id, Job::Kind::install, {Format::vst3}, Scope::user, wallNow());
        j.phase = phase;
        j.progress = progress;
        return j;
    };
    EXPECT_FALSE(model->overallProgress());
    // The finished job comes first on purpose: job() has to pass over it and return the queued one
    // at index 1.
    model->setJobs({job("p", JobPhase::done(), 1), job("p", JobPhase::queued(), 0)});
    const auto p = product("p", {Format::vst3});
    ASSERT_TRUE(model->job(p));
    EXPECT_EQ(model->job(p)->id, model->jobs()[1].id);
    // The comparison also fails on an empty optional, so it tells progress 0 apart from having no
    // active job.
    EXPECT_EQ(model->overallProgress(), 0.0);

    model->setJobs({job("p", JobPhase::done(), 1)});
    EXPECT_FALSE(model->job(p));
    EXPECT_FALSE(model->overallProgress());

    // The mean covers active jobs alone: (0.2 + 0.6) / 2 = 0.4. Counting the failed job would give
    // about 0.57.
    model->setJobs({job("a", JobPhase::downloading(), 0.2), job("b", JobPhase::installing(), 0.6),
                    job("c", JobPhase::failed("x"), 0.9)});
    EXPECT_DOUBLE_EQ(*model->overallProgress(), 0.4);
    EXPECT_EQ(model->activeJobs().size(), 2u);
}

TEST_F(AppModelTest, SystemStatusTakesTheFirstRuleThatApplies) {
    auto model = makeModel();
    ql::Catalogue c;
    c.products = {product("a", {Format::vst3})};
    model->setCatalogue(c);
    auto job = [&](const char* id, JobPhase phase) {
        Job j = Job::make(id, Job::Kind::install, {Format::vst3}, Scope::system, wallNow());
        j.phase = phase;
        return j;
    };
    using Status = std::pair<std::string, Tone>;
    EXPECT_EQ(model->systemStatus(), (Status{"System ready", Tone::ok}));

    // The job that waits for a password wins although another job stands ahead of it, because the
    // user has to act before it can go on.
    model->setJobs({job("x", JobPhase::downloading()), job("a", JobPhase::waitingForPassword())});
    EXPECT_EQ(model->systemStatus(), (Status{"Waiting for your Mac password \u00B7 Name a", Tone::warn}));
    // x is not in the catalogue, so the name is empty and the text ends after the separator.
    model->setJobs({job("x", JobPhase::waitingForPassword())});
    EXPECT_EQ(model->systemStatus(), (Status{"Waiting for your Mac password \u00B7 ", Tone::warn}));
    model->setJobs({job("a", JobPhase::downloading())});
    EXPECT_EQ(model->systemStatus(), (Status{"Working \u00B7 1 item", Tone::warn}));
    // Four jobs, but the finished one is not counted, which leaves 3 and the plural.
    model->setJobs({job("a", JobPhase::queued()), job("b", JobPhase::queued()), job("c", JobPhase::installing()),
                    job("d", JobPhase::done())});
    EXPECT_EQ(model->systemStatus(), (Status{"Working \u00B7 3 items", Tone::warn}));

    // Jobs outrank the rules below, so the list is emptied first; the pending flag is likewise
    // reset before the catalogue error is set.
    model->setJobs({});
    model->setAuRefreshPending(true);
    EXPECT_EQ(model->systemStatus(), (Status{"AU refresh waits for your music app", Tone::warn}));
    model->setAuRefreshPending(false);
    model->setCatalogueError("gone");
    EXPECT_EQ(model->systemStatus(), (Status{"Catalogue missing", Tone::bad}));
}

// The server's answer speaks last: a job, a waiting Audio Unit refresh and a
// missing catalogue all hide it.
TEST_F(AppModelTest, SystemStatusShowsTheServersAnswerOnlyWhenNothingElseApplies) {
    // Whatever is asked, this server answers that it is well, so the health check succeeds.
    ql::test::EngineServer healthy([](const ql::test::EngineServer::Request&) {
        ql::test::EngineServer::Reply r;
        r.body = R"({"ok": true})";
        return r;
    });
    ql::Catalogue c;
    c.products = {product("a", {Format::vst3})};
    // The address has to be set before the check, and the check is awaited so that the health is
    // known when the model is returned.
    auto probed = [&](const std::string& base) {
        auto m = makeModel();
        m->setCatalogue(c);
        m->setServer(base);
        await(m->checkServer());
        return m;
    };
    const auto online = probed(healthy.base());
    const auto offline = probed("http://127.0.0.1:9");  // nothing listens there
    // A model that has not asked has no health value and would fail here too. The table below
    // means nothing unless both answers are in, so the test stops at once.
    ASSERT_EQ(online->serverHealth(), true);
    ASSERT_EQ(offline->serverHealth(), false);

    using Status = std::pair<std::string, Tone>;
    const Status ready{"System ready", Tone::ok}, away{"Offline \u00B7 your plugins still work", Tone::warn},
        missing{"Catalogue missing", Tone::bad}, au{"AU refresh waits for your music app", Tone::warn},
        working{"Working \u00B7 1 item", Tone::warn};
    const struct {
        const char* name;
        bool catalogueError, auPending, job;
        Status online, offline;
    } rows[] = {
        {"nothing else", false, false, false, ready, away},
        {"catalogue missing", true, false, false, missing, missing},
        {"Audio Unit refresh waiting", false, true, false, au, au},
        {"a job", false, false, true, working, working},
        {"all at once", true, true, true, working, working},
    };
    // The same two models serve all rows, so error, flag and job list are set on each pass, also
    // to nothing; otherwise a row would inherit the state of the one before.
    for (const auto& row : rows) {
        for (const auto& [model, expected] : {std::pair{online, row.online}, std::pair{offline, row.offline}}) {
            model->setCatalogueError(row.catalogueError ? std::optional<std::string>("gone") : std::nullopt);
            model->setAuRefreshPending(row.auPending);
            std::vector<Job> jobs;
            if (row.job) jobs.push_back(Job::make("a", Job::Kind::install, {Format::vst3}, Scope::user, wallNow()));
            model->setJobs(jobs);
            EXPECT_EQ(model->systemStatus(), expected) << row.name << (model == online ? ", online" : ", offline");
        }
    }
}

TEST_F(AppModelTest, SearchTrimsAndLowerCasesByUnicodeRules) {
    auto model = makeModel();
    ql::Catalogue c;
    auto a = product("a", {Format::vst3});
    a.name = "ÉCHO Chamber";
    auto b = product("b", {Format::vst3});
    b.name = "Plain";
    b.bundleName = "SecretBundle";
    c.products = {a, b};
    model->setCatalogue(c);
    // The ids are joined in result order, so one string shows both which products match and how
    // they are sorted.
    auto ids = [&](std::string_view q) {
        std::string out;
        for (const auto& p : model->searchResults(q)) out += p.id;
        return out;
    };
    // The query starts with a no-break space and a tab, and É must be lowered to é; rules for
    // ASCII alone would miss both the space and the letter.
    EXPECT_EQ(ids("\u00A0\t  écho "), "a");
    EXPECT_EQ(ids("ÉCHO"), "a");
    // The bundle name is searched too; the visible name "Plain" does not contain the query.
    EXPECT_EQ(ids("secretbundle"), "b");
    // The category "Dynamics" and the tagline "A tagline" are searched as one joined text, so a
    // query may run from one into the other. Both products share these fields.
    EXPECT_EQ(ids("dynamics a tag"), "ab");  // across two neighbouring fields
    // A blank query finds nothing rather than the whole catalogue.
    EXPECT_EQ(ids("   "), "");
    EXPECT_EQ(ids("echo\n"), "");  // line breaks are not trimmed
}

// The chosen formats that can be downloaded come back in the order of the settings. If none can,
// AU steps in for a missing VST3, but the standalone app does not: it is offered when the settings
// name it.
TEST_F(AppModelTest, DefaultFormatsFollowTheSettingsOrder) {
    auto model = makeModel();
    const struct {
        std::vector<Format> settings;
        std::vector<Format> downloadable;
        std::vector<Format> expected;
    } rows[] = {
        {{Format::vst3, Format::au}, {Format::au, Format::app}, {Format::au}},
        {{Format::vst3}, {Format::au, Format::app}, {Format::au}},
        {{Format::au, Format::vst3}, {Format::vst3, Format::au}, {Format::au, Format::vst3}},
        {{Format::vst3}, {Format::app}, {}},
        {{Format::app}, {Format::app}, {Format::app}},
    };
    for (const auto& row : rows) {
        model->updateSettings([&](ql::Settings& s) { s.formats = row.settings; });
        EXPECT_EQ(model->defaultFormats(product("p", row.downloadable)), row.expected);
    }
}

TEST(JobRecords, KindsAndEquality) {
    // Raw names are matched with their case, so "install" is no kind while "Install" is.
    EXPECT_FALSE(Job::Kind::fromRaw("install"));
    EXPECT_EQ(Job::Kind::fromRaw("Install"), Job::Kind::install);
    EXPECT_EQ(Job::Kind(Job::Kind::remove).rawValue(), "Remove");
    Job a = Job::make("p", Job::Kind::install, {}, Scope::user, {});
    Job b = a;
    // Equality covers the note as well, so a job whose text alone changed counts as changed.
    b.note = "x";
    EXPECT_NE(a, b);
    // Equal arguments still give separate ids, so two jobs for one product can be told apart.
    EXPECT_NE(a.id, Job::make("p", Job::Kind::install, {}, Scope::user, {}).id);
    ql::Installer::RemovalPlan plan{"p", Scope::user, {}, {}, {}, 0};
    const ql::RemovalRequest r1(product("p", {}), plan), r2(product("p", {}), plan);
    // Asking twice for the same removal gives two requests with ids of their own.
    EXPECT_NE(r1.id, r2.id);
}
