#include "ModelFixture.h"

#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "EngineServer.h"
#include "Unprivileged.h"
#include "engine/MockService.h"
#include "core/ApiError.h"
#include "core/Log.h"
#include "model/Diagnostics.h"

using namespace std::chrono_literals;
using ql::AppModel;
using ql::Format;
using ql::InstalledBundle;
using ql::InstalledProduct;
using ql::Job;
using ql::Product;
using ql::test::EngineServer;
using Scope = ql::InstalledBundle::Scope;
namespace fs = std::filesystem;

namespace {

EngineServer::Reply replyOf(int status, std::string body) {
    EngineServer::Reply r;
    r.status = status;
    r.body = std::move(body);
    return r;
}

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

std::string feedFor(const std::string& version, const std::string& url, const std::string& notes = "<li>New</li>") {
    return "<rss><channel><item><sparkle:shortVersionString>" + version +
           "</sparkle:shortVersionString><description><![CDATA[<ul>" + notes + "</ul>]]></description>" +
           (url.empty() ? "" : "<enclosure url=\"" + url + "\" length=\"10\"/>") + "</item></channel></rss>";
}

Product product(const std::string& id, const std::string& latest, std::vector<std::string> notes = {}) {
    Product p;
    p.id = id;
    p.name = "Name " + id;
    p.latest = latest;
    p.notes = std::move(notes);
    return p;
}

InstalledProduct installed(std::vector<std::pair<Format, Scope>> bundles, const std::string& version = "1.0.0") {
    InstalledProduct out;
    for (auto [f, s] : bundles) out.bundles.push_back({"/x/B", "com.quellon.b", version, f, s});
    return out;
}

}  // namespace

// A feed server whose answer each test sets.
class FeedCheckTest : public ql::test::ModelFixture {
protected:
    std::mutex m;
    EngineServer::Reply reply;
    EngineServer server{[this](const EngineServer::Request& r) {
        std::lock_guard lock(m);
        if (r.path() != "/center/appcast.xml") return replyOf(404, "{}");
        return reply;
    }};
    void answer(int status, std::string body) {
        std::lock_guard lock(m);
        reply = replyOf(status, std::move(body));
    }
    std::shared_ptr<AppModel> model = [this] {
        auto m = makeModel();
        m->setServer(server.base());
        return m;
    }();
    void check(bool quiet) { await(model->checkCenterUpdate(quiet)); }
};

TEST_F(FeedCheckTest, OutcomesOfACheck) {
    const std::string url = server.base() + "/c.zip";
    answer(200, feedFor("2.1.0", url));
    check(true);
    ASSERT_TRUE(model->centerUpdate());
    EXPECT_EQ(model->centerUpdate()->version, "2.1.0");
    EXPECT_EQ(model->centerUpdate()->notes, std::vector<std::string>{"New"});
    EXPECT_FALSE(model->centerUpdateNote());
    EXPECT_FALSE(model->toast());

    // What cannot be read keeps the earlier offer, quietly.
    struct Case {
        std::string name;
        int status;
        std::string body;
    } unreadable[] = {
        {"no url", 200, feedFor("3.0.0", "")},
        {"another host", 200, feedFor("3.0.0", "https://evil.example/c.zip")},
        {"a version that cannot name a file", 200, feedFor("3.0/../x", url)},
        {"not UTF-8", 200, feedFor("3.0.0", url, "<li>\xff</li>")},
        {"no item", 200, "<rss></rss>"},
        {"another status", 500, feedFor("3.0.0", url)},
    };
    for (const auto& c : unreadable) {
        answer(c.status, c.body);
        check(false);
        EXPECT_EQ(model->centerUpdateNote(), "The update feed could not be read.") << c.name;
        EXPECT_EQ(model->centerUpdate()->version, "2.1.0") << c.name;
        EXPECT_FALSE(model->toast()) << c.name;
    }

    answer(404, "");
    check(false);
    EXPECT_EQ(model->centerUpdateNote(), "Self-update is not online yet.");
    EXPECT_FALSE(model->toast());
    EXPECT_TRUE(model->centerUpdate());

    // Our own version: no offer, and a loud check says so.
    answer(200, feedFor("1.0.0", url));
    check(false);
    EXPECT_FALSE(model->centerUpdate());
    EXPECT_EQ(model->centerUpdateNote(), "The Center is up to date (1.0.0).");
    EXPECT_EQ(model->toast(), "The Center is up to date.");
}

TEST_F(FeedCheckTest, AnOversizedFeedOrNoServiceShowsTheClientsSentenceOnlyWhenLoud) {
    answer(200, feedFor("2.0.0", server.base() + "/c.zip") + std::string(1'048'577, ' '));
    check(true);
    EXPECT_EQ(model->centerUpdateNote(), ql::ApiError::odd(413).message);
    EXPECT_FALSE(model->toast());
    check(false);
    EXPECT_EQ(model->toast(), ql::ApiError::odd(413).message);

    auto offline = makeModel();
    offline->setServer("http://127.0.0.1:1");
    await(offline->checkCenterUpdate(false));
    EXPECT_EQ(offline->centerUpdateNote(), ql::ApiError::offline().message);
    EXPECT_EQ(offline->toast(), ql::ApiError::offline().message);

    auto none = makeModel();
    none->setServer("");
    const auto told = none->objectWillChange.count();
    await(none->checkCenterUpdate(false));
    EXPECT_EQ(none->objectWillChange.count(), told);
    EXPECT_FALSE(none->centerUpdateNote());
    EXPECT_FALSE(none->toast());
}

TEST_F(FeedCheckTest, StartChecksQuietlyOnlyWhenTheSettingIsOn) {
    answer(200, feedFor("2.1.0", server.base() + "/c.zip"));
    auto countFeeds = [&] {
        size_t n = 0;
        for (const auto& r : server.requests())
            if (r.path() == "/center/appcast.xml") ++n;
        return n;
    };
    model->updateSettings([](ql::Settings& s) { s.checkUpdatesOnLaunch = false; });
    model->start();
    ASSERT_TRUE(ql::test::waitUntil([&] {
        pump();
        return !model->checking();
    }));
    EXPECT_EQ(countFeeds(), 0u);
    EXPECT_FALSE(model->centerUpdateNote());

    auto on = makeModel();
    on->setServer(server.base());
    on->updateSettings([](ql::Settings& s) { s.checkUpdatesOnLaunch = true; });
    on->start();
    ASSERT_TRUE(ql::test::waitUntil([&] {
        pump();
        return on->centerUpdate().has_value();
    }));
    EXPECT_EQ(countFeeds(), 1u);
    EXPECT_FALSE(on->toast());
    // Starting never touches the login item.
    EXPECT_EQ(platform->count("login"), 0u);
}

// --- Against the mock service ---

class FeedMockTest : public ql::test::ModelFixture {
protected:
    static void SetUpTestSuite() { mock = std::make_unique<ql::test::MockService>(); }
    static void TearDownTestSuite() { mock.reset(); }
    static inline std::unique_ptr<ql::test::MockService> mock;

    ql::test::ScopedEnv home{"HOME", (dirs / "home").string()};
    ql::test::ScopedEnv config{"XDG_CONFIG_HOME", (dirs / "home/.config").string()};
    std::shared_ptr<AppModel> model = [this] {
        auto m = makeModel();
        m->setServer(mock->base());
        return m;
    }();
};

TEST_F(FeedMockTest, TheServicesFeedIsOfferedAndDownloadsWithResume) {
    await(model->checkCenterUpdate(false));
    ASSERT_TRUE(model->centerUpdate()) << model->centerUpdateNote().value_or("");
    const auto update = *model->centerUpdate();
    EXPECT_EQ(update.version, "1.1.0");
    EXPECT_FALSE(update.notes.empty());
    EXPECT_GT(update.bytes, 0);

    // The whole archive as the service has it, for comparison.
    ql::HttpRequest request;
    request.url = update.url;
    const std::string whole = ql::HttpTransport().exchange(request).body;
    ASSERT_EQ(static_cast<int64_t>(whole.size()), update.bytes);

    // An earlier try left half of it; a file of the same name is replaced.
    const fs::path downloads = dirs / "home/Downloads";
    fs::create_directories(downloads);
    const fs::path destination = downloads / "Quellon-Center-1.1.0.zip";
    std::ofstream(downloads / "Quellon-Center-1.1.0.zip.part", std::ios::binary) << whole.substr(0, whole.size() / 2);
    std::ofstream(destination) << "old";

    auto first = model->downloadCenterUpdate();
    EXPECT_EQ(model->toast(), "Downloading Quellon Center 1.1.0\u2026");
    auto second = model->downloadCenterUpdate();
    EXPECT_EQ(model->toast(), "Quellon Center is downloading already.");
    await(first);
    await(second);
    EXPECT_EQ(model->toast(), "Downloaded. Quit the Center, then open the new one.");
    EXPECT_EQ(slurp(destination), whole);
    EXPECT_FALSE(fs::exists(downloads / "Quellon-Center-1.1.0.zip.part"));
    EXPECT_EQ(platform->calls.back(), "reveal " + destination.string());

    bool resumed = false;
    for (const auto& entry : mock->log())
        if (entry.value("path", "").starts_with("/center/Quellon-Center-") && entry.contains("range"))
            resumed = entry["range"] == "bytes=" + std::to_string(whole.size() / 2) + "-";
    EXPECT_TRUE(resumed);

    // A link planted at the part's place is not written through.
    const fs::path outside = dirs / "outside.txt";
    std::ofstream(outside) << "keep";
    fs::create_symlink(outside, downloads / "Quellon-Center-1.1.0.zip.part");
    await(model->downloadCenterUpdate());
    EXPECT_EQ(slurp(outside), "keep");
    EXPECT_EQ(slurp(destination), whole);
    EXPECT_EQ(model->toast(), "Something that is not a download of the Center is in the way at " +
                                  (downloads / "Quellon-Center-1.1.0.zip.part").string() +
                                  ". Move it away, then try again.");
}

TEST_F(FeedMockTest, DownloadsFollowTheUserDirsAndReportFailures) {
    await(model->checkCenterUpdate(true));
    ASSERT_TRUE(model->centerUpdate());
    fs::create_directories(dirs / "home/.config");
    std::ofstream(dirs / "home/.config/user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n";
    await(model->downloadCenterUpdate());
    EXPECT_TRUE(fs::is_regular_file(dirs / "home/Fetched/Quellon-Center-1.1.0.zip"));

    // A folder in the way: the rename fails, the part stays, the sentence is shown.
    fs::remove(dirs / "home/Fetched/Quellon-Center-1.1.0.zip");
    fs::create_directories(dirs / "home/Fetched/Quellon-Center-1.1.0.zip/inside");
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(),
              "Could not move the download to " + (dirs / "home/Fetched/Quellon-Center-1.1.0.zip").string() + ".");
    EXPECT_TRUE(fs::is_regular_file(dirs / "home/Fetched/Quellon-Center-1.1.0.zip.part"));
    EXPECT_TRUE(fs::exists(dirs / "home/Fetched/Quellon-Center-1.1.0.zip/inside"));
}

TEST_F(FeedMockTest, SendingPutsTheReportIdOnTheClipboard) {
    await(model->sendDiagnostics());
    ASSERT_EQ(platform->count("copy "), 1u);
    EXPECT_TRUE(platform->clipboard.starts_with("QL-")) << platform->clipboard;
    EXPECT_EQ(model->toast(), "Sent. Your report number is " + platform->clipboard +
                                  " (copied). Mention it when you write to Quellon.");
}

// --- The Center download against a server each test sets up ---

class CenterDownloadTest : public ql::test::ModelFixture {
protected:
    ql::test::ScopedEnv home{"HOME", (dirs / "home").string()};
    ql::test::ScopedEnv config{"XDG_CONFIG_HOME", (dirs / "home/.config").string()};
    std::mutex m;
    std::string length = "length=\"1000\"";
    std::string archive = std::string(1000, 'z');
    std::string file = "/c.zip";
    EngineServer server{[this](const EngineServer::Request& r) {
        std::lock_guard lock(m);
        if (r.path() == "/center/appcast.xml")
            return replyOf(200, "<rss><channel><item><sparkle:shortVersionString>2.0.0</sparkle:shortVersionString>"
                                "<enclosure url=\"" + server.base() + file + "\" " + length + "/></item></channel></rss>");
        if (r.path() == "/away.zip") {
            EngineServer::Reply away = replyOf(302, "");
            away.headers = {{"Location", "http://downloads.example.com/c.zip"}};
            return away;
        }
        if (r.path() == "/c.zip") return replyOf(200, archive);
        return replyOf(404, "{}");
    }};
    const fs::path downloads = dirs / "home/Downloads";
    const fs::path destination = downloads / "Quellon-Center-2.0.0.zip";
    const fs::path part = downloads / "Quellon-Center-2.0.0.zip.part";
    std::shared_ptr<AppModel> model = [this] {
        auto made = makeModel();
        made->setServer(server.base());
        return made;
    }();

    void offer(std::string lengthAttribute, std::string body) {
        {
            std::lock_guard lock(m);
            length = std::move(lengthAttribute);
            archive = std::move(body);
        }
        await(model->checkCenterUpdate(true));
        ASSERT_TRUE(model->centerUpdate()) << model->centerUpdateNote().value_or("");
    }
};

// The feed's length is the most that is loaded; without one, a fixed cap.
TEST_F(CenterDownloadTest, ADownloadStopsAtTheFeedsLengthAndGoes) {
    struct Case {
        const char* what;
        std::string length;
        size_t body;
        bool whole;
    } cases[] = {
        {"larger than stated", "length=\"1000\"", 400 * 1024, false},
        {"as stated", "length=\"1000\"", 1000, true},
        {"no length", "", 400 * 1024, true},
        {"a length below zero", "length=\"-5\"", 4096, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(downloads);
        offer(c.length, std::string(c.body, 'z'));
        await(model->downloadCenterUpdate());
        EXPECT_FALSE(fs::exists(part));
        if (c.whole) {
            EXPECT_EQ(model->toast(), "Downloaded. Quit the Center, then open the new one.");
            EXPECT_EQ(fs::file_size(destination), c.body);
        } else {
            EXPECT_EQ(model->toast(), "The download was larger than the update feed announced, so it was stopped and "
                                      "deleted. Try again later.");
            EXPECT_FALSE(fs::exists(destination));
        }
    }
}

TEST_F(CenterDownloadTest, AFifoAtThePartNeitherHangsTheDownloadNorBlocksTheNext) {
    offer("length=\"1000\"", std::string(1000, 'z'));
    fs::create_directories(downloads);
    ASSERT_EQ(::mkfifo(part.c_str(), 0644), 0);
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(), "Something that is not a download of the Center is in the way at " + part.string() +
                                  ". Move it away, then try again.");
    fs::remove(part);
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(), "Downloaded. Quit the Center, then open the new one.");
}

// Others could plant links there between any check and the write.
TEST_F(CenterDownloadTest, ADownloadsFolderOthersCanWriteIsRefused) {
    offer("length=\"1000\"", std::string(1000, 'z'));
    const std::string refused = "The Downloads folder " + downloads.string() +
                                " can be changed by other users of this computer, so the Center does not download "
                                "into it. Make it yours alone, or choose another Downloads folder, then try again.";
    fs::create_directories(downloads);
    ::chmod(downloads.c_str(), 01777);
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(), refused);
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(destination));
    if (::geteuid() == 0) {
        ::chmod(downloads.c_str(), 0755);
        ASSERT_EQ(::chown(downloads.c_str(), ql::test::kNobody, ql::test::kNobody), 0);
        await(model->downloadCenterUpdate());
        EXPECT_EQ(model->toast(), refused);
        EXPECT_FALSE(fs::exists(part));
    }
    // A folder of the user's own is fine, also through a link to it.
    fs::remove_all(downloads);
    fs::create_directories(dirs / "home/Elsewhere");
    fs::create_directory_symlink(dirs / "home/Elsewhere", downloads);
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(), "Downloaded. Quit the Center, then open the new one.");
    EXPECT_TRUE(fs::is_regular_file(dirs / "home/Elsewhere/Quellon-Center-2.0.0.zip"));
}

TEST_F(CenterDownloadTest, ARefusedRedirectLeavesNoPart) {
    {
        std::lock_guard lock(m);
        file = "/away.zip";
    }
    offer("length=\"1000\"", std::string(1000, 'z'));
    await(model->downloadCenterUpdate());
    EXPECT_EQ(model->toast(), "The download stopped (the server redirected to an address the Center does not use).");
    EXPECT_FALSE(fs::exists(part));
    EXPECT_FALSE(fs::exists(destination));
}

// --- Diagnostics ---

class DiagnosticsTest : public ql::test::ModelFixture {
protected:
    std::shared_ptr<AppModel> model = [this] {
        auto m = makeModel();
        m->setServer("");
        return m;
    }();
};

TEST_F(DiagnosticsTest, ReportDescribesTheModel) {
    auto r = ql::Diagnostics::report(*model);
    EXPECT_EQ(r.size(), 17u);
    EXPECT_TRUE(r["serverReachable"].is_null());
    EXPECT_EQ(r["signedIn"], false);
    EXPECT_EQ(r["account"], "");
    EXPECT_EQ(r["jobs"], nlohmann::json::array());
    EXPECT_EQ(r["machine"], "test-machine");
    EXPECT_EQ(r["server"], "");

    model->setInstalled({{"zeta", installed({{Format::vst3, Scope::user}})},
                         {"alpha", installed({{Format::vst3, Scope::user},
                                              {Format::au, Scope::user},
                                              {Format::vst3, Scope::system},
                                              {Format::au, Scope::system}}, "1.2.0")}});
    model->receipts.record("p", Scope::user, "1.2.0",
                           {{"/a", Format::vst3, "com.quellon.p", "1.2.0"},
                            {"/b", Format::au, "com.quellon.p", "1.2.0"},
                            {"/c", Format::app, "com.quellon.p", "1.2.0"}},
                           "cdn", std::string(64, 'a'));
    model->updateSettings([](ql::Settings& s) { s.formats = {Format::au, Format::vst3}; });
    std::vector<Job> jobs;
    for (int i = 0; i < 25; ++i) jobs.push_back(Job::make("p" + std::to_string(i), Job::Kind::install, {}, Scope::user, wallNow()));
    model->setJobs(jobs);
    model->setUnknownBundles({{"/x/Odd.vst3", "com.other.odd\xff", "1", Format::vst3, Scope::user}});

    r = ql::Diagnostics::report(*model);
    ASSERT_EQ(r["plugins"].size(), 2u);
    EXPECT_EQ(r["plugins"][0], (nlohmann::json{{"id", "alpha"}, {"version", "1.2.0"},
                                                {"formats", {"au", "vst3"}}, {"scope", {"system", "user"}}}));
    EXPECT_EQ(r["plugins"][1]["id"], "zeta");
    EXPECT_EQ(r["receipts"], nlohmann::json::array({"p 1.2.0 user 3 file(s)"}));
    EXPECT_EQ(r["settings"]["formats"], nlohmann::json::array({"au", "vst3"}));
    ASSERT_EQ(r["jobs"].size(), 20u);
    EXPECT_EQ(r["jobs"][0]["product"], "p5");
    EXPECT_EQ(r["jobs"][19]["product"], "p24");
    EXPECT_EQ(r["jobs"][0]["phase"], "Waiting");
    EXPECT_EQ(r["jobs"][0]["kind"], "Install");
    // A bundle identifier that is not UTF-8 still gives a report that can be written.
    EXPECT_EQ(r["notInCatalogue"][0], "com.other.odd\xEF\xBF\xBD");
    EXPECT_NO_THROW(ql::Diagnostics::text(*model));
}

TEST_F(DiagnosticsTest, SecretsNeverReachTheReport) {
    ql::Session s;
    s.access = "acc-short-1";
    s.refresh = "ref-short-2";
    s.accountId = "acct-1";
    model->setSession(s);
    auto job = Job::make("p", Job::Kind::install, {}, Scope::user, wallNow());
    job.note = "failed: Authorization: Bearer abcdefghijKLMNOPQRST; kept acc-short-1 ref-short-2 \xfe";
    model->setJobs({job});
    ql::Log::write("poll device_code=ABCDEFGHIJKLMNOPQRSTUV \"refresh_token\": \"0123456789abcdefXYZ\"");

    const auto r = ql::Diagnostics::report(*model);
    const std::string sent = r.dump();
    const std::string saved = ql::Diagnostics::text(*model);
    for (const std::string& text : {sent, saved}) {
        for (const char* secret : {"abcdefghijKLMNOPQRST", "acc-short-1", "ref-short-2", "ABCDEFGHIJKLMNOPQRSTUV",
                                   "0123456789abcdefXYZ"})
            EXPECT_EQ(text.find(secret), std::string::npos) << secret;
        EXPECT_NE(text.find("Bearer <hidden>"), std::string::npos);
        EXPECT_NE(text.find("device_code=<hidden>"), std::string::npos);
    }
    EXPECT_EQ(r["signedIn"], true);
    EXPECT_EQ(r["account"], "acct-1");
    EXPECT_EQ(r["jobs"][0]["note"], "failed: Authorization: Bearer <hidden>; kept <hidden> <hidden> \xEF\xBF\xBD");
}

TEST_F(DiagnosticsTest, ExportWritesTheMaskedTextWhereTheUserChose) {
    // Cancelled: nothing written, nothing said.
    await(model->exportDiagnostics());
    EXPECT_EQ(platform->calls, std::vector<std::string>{"save Quellon Center diagnostics 2026-12-01.json"});
    EXPECT_FALSE(model->toast());

    platform->saveAnswer = dirs / "report.json";
    await(model->exportDiagnostics());
    EXPECT_EQ(slurp(dirs / "report.json"), ql::Diagnostics::text(*model));
    EXPECT_EQ(nlohmann::json::parse(slurp(dirs / "report.json"))["center"], "1.0.0");
    EXPECT_EQ(platform->calls.back(), "reveal " + (dirs / "report.json").string());
    EXPECT_EQ(model->toast(), "Diagnostics saved. Attach the file to your message to Quellon.");

    platform->saveAnswer = dirs / "missing/report.json";
    await(model->exportDiagnostics());
    EXPECT_EQ(model->toast(), "Could not save: Could not write " + (dirs / "missing/report.json").string() + ".");
}

TEST_F(DiagnosticsTest, ReportIdsArePlainAndShort) {
    std::mutex m;
    nlohmann::json answer = {{"ok", true}};
    EngineServer server([&](const EngineServer::Request&) {
        std::lock_guard lock(m);
        return replyOf(200, answer.dump());
    });
    model->setServer(server.base());
    await(model->sendDiagnostics());
    EXPECT_EQ(platform->clipboard, "");
    EXPECT_EQ(model->toast(), "Sent. Your report number is  (copied). Mention it when you write to Quellon.");
    ASSERT_EQ(server.requests().size(), 1u);
    EXPECT_EQ(server.requests()[0].header("Authorization"), std::nullopt);

    {
        std::lock_guard lock(m);
        answer["id"] = "QL-\n<b>" + std::string(100, 'x');
    }
    await(model->sendDiagnostics());
    EXPECT_EQ(platform->clipboard, "QL-<b>" + std::string(58, 'x'));

    model->setServer("http://127.0.0.1:1");
    model->setApi(nullptr);
    await(model->sendDiagnostics());
    EXPECT_EQ(model->toast(), ql::ApiError::offline().message);
}

// --- Product-update notifications ---

class NotifyTest : public ql::test::ModelFixture {
protected:
    std::shared_ptr<AppModel> model = makeModel();
    void offer(int n, bool withNotes = false) {
        ql::Catalogue c = ql::Catalogue::empty();
        std::map<std::string, InstalledProduct> inst;
        for (int i = 0; i < n; ++i) {
            const std::string id = "p" + std::to_string(i);
            c.products.push_back(product(id, "2.0.0", withNotes ? std::vector<std::string>{"Note <b>one</b>", "two"}
                                                                : std::vector<std::string>{}));
            inst[id] = installed({{Format::vst3, Scope::user}});
        }
        c.products.push_back(product("current", "1.0.0"));
        inst["current"] = installed({{Format::vst3, Scope::user}});
        model->setCatalogue(c);
        model->setInstalled(inst);
    }
};

TEST_F(NotifyTest, OneNotificationPerBatchAndVersion) {
    struct Case {
        int n;
        bool notes;
        std::string title, body;
    } cases[] = {
        {1, false, "Name p0 2.0.0 is ready", "Open the Quellon Center to update."},
        {1, true, "Name p0 2.0.0 is ready", "Note <b>one</b>"},
        {3, false, "3 Quellon updates are ready", "Name p0, Name p1, Name p2"},
        {4, false, "4 Quellon updates are ready", "Name p0, Name p1, Name p2, Name p3"},
        {5, false, "5 Quellon updates are ready", "Name p0, Name p1, Name p2, Name p3\u2026"},
    };
    for (const auto& c : cases) {
        model->updateSettings([](ql::Settings& s) { s.notified.clear(); });
        platform->calls.clear();
        offer(c.n, c.notes);
        model->notifyUpdatesIfNeeded();
        model->notifyUpdatesIfNeeded();
        ASSERT_EQ(platform->count("permission"), 1u) << c.n;
        ASSERT_EQ(platform->count("notify "), 1u) << c.n;
        const std::string& call = platform->calls.back();
        EXPECT_TRUE(call.starts_with("notify updates-")) << call;
        EXPECT_TRUE(call.ends_with(" | " + c.title + " | " + c.body)) << call;
        EXPECT_EQ(model->settings().notified.size(), static_cast<size_t>(c.n));
        EXPECT_EQ(model->settings().notified.front(), "p0@2.0.0");
    }
    EXPECT_EQ(ql::Settings::load().notified.size(), 5u);
}

TEST_F(NotifyTest, TheListKeepsTheNewest400AndRefusalsStillCount) {
    model->updateSettings([](ql::Settings& s) {
        for (int i = 0; i < 399; ++i) s.notified.push_back("old" + std::to_string(i) + "@1");
    });
    platform->permission = false;
    offer(3);
    model->notifyUpdatesIfNeeded();
    const auto& kept = model->settings().notified;
    ASSERT_EQ(kept.size(), 400u);
    EXPECT_EQ(kept.front(), "old2@1");
    EXPECT_EQ(kept.back(), "p2@2.0.0");
    EXPECT_EQ(platform->count("permission"), 1u);
    EXPECT_EQ(platform->count("notify "), 0u);
}

TEST_F(NotifyTest, NothingIsRecordedOrAskedWhenSwitchedOffOrWithoutADesktop) {
    offer(2);
    model->updateSettings([](ql::Settings& s) { s.notifyUpdates = false; });
    model->notifyUpdatesIfNeeded();
    model->updateSettings([](ql::Settings& s) { s.notifyUpdates = true; });
    platform->notifications = false;
    model->notifyUpdatesIfNeeded();
    EXPECT_TRUE(model->settings().notified.empty());
    EXPECT_EQ(platform->count("permission"), 0u);

    // A newer latest version is a new announcement.
    platform->notifications = true;
    model->notifyUpdatesIfNeeded();
    auto c = model->catalogue();
    c.products[0].latest = "2.0.1";
    model->setCatalogue(c);
    model->notifyUpdatesIfNeeded();
    EXPECT_EQ(platform->count("notify "), 2u);
    EXPECT_TRUE(platform->calls.back().ends_with(" | Name p0 2.0.1 is ready | Open the Quellon Center to update."));
}

// --- Open at login ---

TEST_F(NotifyTest, OpenAtLoginIsTheDesktopsAnswer) {
    EXPECT_FALSE(model->openAtLogin());
    auto told = model->objectWillChange.count();
    model->setOpenAtLogin(true);
    EXPECT_TRUE(model->openAtLogin());
    EXPECT_GT(model->objectWillChange.count(), told);
    EXPECT_FALSE(model->toast());

    platform->loginItemRefusal = "Could not remove /x.";
    told = model->objectWillChange.count();
    model->setOpenAtLogin(false);
    EXPECT_TRUE(model->openAtLogin());
    EXPECT_EQ(model->toast(), "macOS did not allow that: Could not remove /x.");
    EXPECT_GT(model->objectWillChange.count(), told);
    EXPECT_EQ(platform->calls, (std::vector<std::string>{"login on", "login off"}));
}
