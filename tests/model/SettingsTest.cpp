/*
 * Checks how settings get their defaults, how a stored file is read and what is written back. Each
 * test points the environment at a temporary folder before it touches the settings, because the
 * file's path and the default download folder both follow environment variables. Reading is
 * forgiving: an unusable document gives the defaults, and an unusable value costs only its own
 * key.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "TestEnv.h"
#include "support/EndsWithin.h"
#include "model/Settings.h"

using nlohmann::json;
using ql::Format;
using ql::Settings;
using ql::test::ScopedEnv;
using ql::test::TempDir;

TEST(Settings, DefaultsAndDownloadFolder) {
    TempDir home;
    ScopedEnv h("HOME", home.path().string());
    {
        // This override ends with the inner block, so the later one starts from a restored
        // environment.
        ScopedEnv c("QL_CENTER_CACHE", "");
        EXPECT_EQ(Settings::defaultDownloads(), (home / "Library/Caches/com.quellon.center/Downloads").string());
    }
    ScopedEnv c("QL_CENTER_CACHE", "/tmp/qlcache");
    // Constructed after the override, since the default download folder is worked out from the
    // environment.
    const Settings s;
    EXPECT_EQ(s.downloadFolder, "/tmp/qlcache/Downloads");
    EXPECT_EQ(s.scope, "user");
    EXPECT_EQ(s.formats, (std::vector<Format>{Format::vst3, Format::au}));
    EXPECT_TRUE(s.checkUpdatesOnLaunch && s.keepDownloads && s.notifyUpdates);
    EXPECT_EQ(s.appearance, "system");
}

TEST(Settings, LenientKeyByKeyReading) {
    // Lists are taken whole or not at all: "au" with the unknown "aax" falls back to the default
    // vst3, au, and a number among the notified strings empties that list. A valid formats list
    // keeps its own order, and an empty one is accepted rather than replaced.
    struct Row {
        const char* file;
        std::function<void(const Settings&)> check;
    } rows[] = {
        {"[1,2]", [](const Settings& s) { EXPECT_EQ(s, Settings()); }},
        {"\"text\"", [](const Settings& s) { EXPECT_EQ(s, Settings()); }},
        {"not json", [](const Settings& s) { EXPECT_EQ(s, Settings()); }},
        {"{}", [](const Settings& s) { EXPECT_EQ(s, Settings()); }},
        {R"({"scope":"all"})", [](const Settings& s) {
             // The stored word "all" is another spelling of the system scope and is converted
             // while loading.
             EXPECT_EQ(s.scope, "system");
             EXPECT_EQ(s.installScope(), ql::InstalledBundle::Scope::system);
         }},
        {R"({"scope":"System"})", [](const Settings& s) {
             // Matching is case-sensitive: an unknown word is kept as written, but installs then
             // go to the user scope.
             EXPECT_EQ(s.scope, "System");
             EXPECT_EQ(s.installScope(), ql::InstalledBundle::Scope::user);
         }},
        {R"({"scope":5})", [](const Settings& s) { EXPECT_EQ(s.scope, "user"); }},
        {R"({"scope":null})", [](const Settings& s) { EXPECT_EQ(s.scope, "user"); }},
        {R"({"formats":["au","vst3"]})",
         [](const Settings& s) { EXPECT_EQ(s.formats, (std::vector<Format>{Format::au, Format::vst3})); }},
        {R"({"formats":["au","aax"]})",
         [](const Settings& s) { EXPECT_EQ(s.formats, (std::vector<Format>{Format::vst3, Format::au})); }},
        {R"({"formats":[]})", [](const Settings& s) { EXPECT_TRUE(s.formats.empty()); }},
        {R"({"checkUpdatesOnLaunch":"no","keepDownloads":false})", [](const Settings& s) {
             // A string is not accepted as a boolean, so this key keeps its default of true while
             // its valid neighbour is still applied.
             EXPECT_TRUE(s.checkUpdatesOnLaunch);
             EXPECT_FALSE(s.keepDownloads);
         }},
        {R"({"checkUpdatesOnLaunch":0})", [](const Settings& s) { EXPECT_TRUE(s.checkUpdatesOnLaunch); }},
        {R"({"notified":["a@1",2]})", [](const Settings& s) { EXPECT_TRUE(s.notified.empty()); }},
        {R"({"notified":["a@1"],"downloadFolder":"","appearance":"dark"})", [](const Settings& s) {
             EXPECT_EQ(s.notified, std::vector<std::string>{"a@1"});
             EXPECT_EQ(s.downloadFolder, "");
             EXPECT_EQ(s.appearance, "dark");
         }},
    };
    TempDir dir;
    ScopedEnv center("QL_CENTER_DIR", dir.path().string());
    for (const Row& r : rows) {
        // The rows share one folder, and each overwrites the file before loading, so no row sees
        // the previous one's values.
        ql::test::writeFile(Settings::url(), r.file);
        SCOPED_TRACE(r.file);
        r.check(Settings::load());
    }
}

TEST(Settings, SaveWritesCompactJsonAndDropsUnknownKeys) {
    TempDir dir;
    ScopedEnv center("QL_CENTER_DIR", (dir / "Center").string());
    // No settings file has been written yet, and loading must give the defaults instead of
    // failing.
    EXPECT_EQ(Settings::load(), Settings());
    ql::test::writeFile(Settings::url(), R"({"scope":"all","mystery":1})");
    Settings s = Settings::load();
    s.notified.push_back("tessera@2.0");
    s.save();
    const std::string text = ql::test::readFile(Settings::url());
    // These three searches establish the compact form: no space after a key's colon, none between
    // members, and no line break.
    EXPECT_EQ(text.find("\": "), std::string::npos);
    EXPECT_EQ(text.find(", \""), std::string::npos);
    EXPECT_EQ(text.find('\n'), std::string::npos);
    const json j = json::parse(text);
    // The file said "all"; saving writes the converted word, so the older spelling disappears
    // after one load and save.
    EXPECT_EQ(j["scope"], "system");
    EXPECT_FALSE(j.contains("mystery"));
    EXPECT_EQ(Settings::load(), s);
}

// A fifo planted where the settings file belongs is no file: the defaults, at once.
TEST(Settings, AFifoInPlaceOfTheFileHangsNothing) {
    // Opening a fifo for reading normally blocks until a writer appears, and none ever does here,
    // so the time limit turns a hang into a failure.
    ql::test::endsWithin(std::chrono::seconds(10), [] {
        TempDir dir;
        ScopedEnv center("QL_CENTER_DIR", dir.path().string());
        ASSERT_EQ(::mkfifo((dir / "settings.json").c_str(), 0600), 0);
        EXPECT_EQ(Settings::load(), Settings());
    });
}
