#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "ProgramEnv.h"
#include "TestEnv.h"
#include "platform/Shell.h"
#include "tools/SelfTest.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ql::test::readFile;
using ql::test::TempDir;
using ql::test::lines;
using ql::test::writeFile;

namespace {

bool hasLine(const std::vector<std::string>& all, const std::string& line) {
    return std::find(all.begin(), all.end(), line) != all.end();
}

bool hasLineStarting(const std::vector<std::string>& all, const std::string& start) {
    return std::any_of(all.begin(), all.end(), [&](const std::string& l) { return l.starts_with(start); });
}

// The shipped catalogue with `count` products: those the home section and
// the install cycle name always stay, the rest are taken in catalogue order.
json shippedWith(size_t count) {
    json c = json::parse(readFile(fs::path(QL_SOURCE_DIR) / "resources/catalogue.json"));
    std::set<std::string> keep = {"mstrip", "tessera"};
    for (const auto& s : c["home"]["slides"]) keep.insert(s["id"].get<std::string>());
    for (const auto& f : c["home"]["featured"]) keep.insert(f.get<std::string>());
    size_t others = count - std::min(count, keep.size());
    json products = json::array();
    for (const auto& p : c["products"]) {
        if (keep.contains(p["id"].get<std::string>()) || (others > 0 && others--)) products.push_back(p);
    }
    c["products"] = products;
    return c;
}

size_t withArtifacts(const json& c) {
    return std::count_if(c["products"].begin(), c["products"].end(),
                         [](const json& p) { return !p["artifacts"].empty(); });
}

// Runs the real program with a private home and the build's distribution files.
class SelfTestRun : public ::testing::Test {
protected:
    TempDir dir;
    fs::path home = dir / "home";
    fs::path scratch = dir / "scratch";

    void SetUp() override { fs::create_directories(home); }

    std::vector<std::string> baseEnv() const { return ql::test::programEnv(home, dir.path()); }

    ql::Shell::Result run(std::vector<std::string> args, const std::vector<std::string>& env) const {
        std::vector<std::string> full = {"-i"};
        for (const auto& e : baseEnv()) full.push_back(e);
        full.insert(full.end(), env.begin(), env.end());
        full.push_back((fs::path(QL_BINARY_DIR) / "bin/qlcenter").string());
        full.insert(full.end(), args.begin(), args.end());
        return ql::Shell::run("/usr/bin/env", full);
    }

    // A self-test of the checks on this computer only.
    ql::Shell::Result selftest(std::vector<std::string> env) const {
        env.push_back("QL_CENTER_SKIP_MOCK=");
        env.push_back("QL_CENTER_SCRATCH=" + scratch.string());
        return run({"--selftest"}, env);
    }

    void installIntoHome(const std::string& id) const {
        const auto r = run({"--install", id}, {});
        ASSERT_EQ(r.status, 0) << r.out;
    }

    std::string catalogueFile(const json& c, const std::string& name = "catalogue.json") const {
        const fs::path file = dir / name;
        writeFile(file, c.dump());
        return "QL_CENTER_CATALOGUE=" + file.string();
    }

    std::string header(const fs::path& folder) const {
        return "Quellon Center 1.0.0 selftest \u00b7 scratch " + folder.string();
    }
};

// Every line is a header, a check, an information line or the summary.
void expectWellFormed(const std::vector<std::string>& out) {
    ASSERT_GE(out.size(), 3u);
    int64_t passes = 0, failures = 0;
    for (size_t i = 1; i + 2 < out.size(); ++i) {
        const std::string& l = out[i];
        if (l.starts_with("PASS  "))
            ++passes;
        else if (l.starts_with("FAIL  "))
            ++failures;
        else
            EXPECT_TRUE(l.starts_with("      ") || l.starts_with("\u2014 ")) << l;
        EXPECT_FALSE(l.ends_with(" \u2014 ")) << "a dash without a detail: " << l;
    }
    EXPECT_EQ(out[out.size() - 2], std::to_string(passes) + " passed, " + std::to_string(failures) + " failed");
    EXPECT_EQ(out.back(), failures ? std::to_string(failures) + " FAILED" : std::string("ALL PASS"));
}

TEST_F(SelfTestRun, EightyProductsPassAndLeftOversAreGone) {
    installIntoHome("mstrip");
    const json c = shippedWith(80);
    writeFile(scratch / "left" / "over.txt", "from an earlier run");

    const auto r = selftest({catalogueFile(c)});
    const auto out = lines(r.out);
    EXPECT_EQ(r.status, 0) << r.out;
    expectWellFormed(out);
    EXPECT_EQ(out.front(), header(scratch));
    EXPECT_EQ(out.back(), "ALL PASS");
    EXPECT_TRUE(hasLine(out, "PASS  catalogue loads \u2014 80 products, " + std::to_string(withArtifacts(c)) +
                                 " with artifacts"))
        << r.out;
    const fs::path plugins = home / "Library/Audio/Plug-Ins";
    EXPECT_TRUE(hasLine(out, "      M-Strip on this Mac: 1.0.0 AU@" + (plugins / "Components").string() + ", VST3@" +
                                 (plugins / "VST3").string()))
        << r.out;
    EXPECT_TRUE(hasLine(out, "PASS  session file round trip, mode 0600 \u2014 600"));
    EXPECT_TRUE(hasLine(out, "PASS  team-ID check is off until a Developer ID exists (SigningPolicy.requiredTeamID)"));
    // QL_CENTER_SKIP_MOCK, though empty, skips the flows against the mock.
    EXPECT_FALSE(hasLineStarting(out, "\u2014 phase 2"));
    EXPECT_FALSE(fs::exists(scratch / "left"));
    EXPECT_TRUE(fs::exists(scratch / "Center/session.json"));
    // What the cycle put in the Trash is gone again, with its trash information.
    EXPECT_TRUE(fs::is_empty(home / ".local/share/Trash/files"));
    EXPECT_TRUE(fs::is_empty(home / ".local/share/Trash/info"));
}

TEST_F(SelfTestRun, SeventyNineProductsFailOnce) {
    installIntoHome("tessera");
    const auto r = selftest({catalogueFile(shippedWith(79))});
    const auto out = lines(r.out);
    EXPECT_EQ(r.status, 1);
    expectWellFormed(out);
    EXPECT_TRUE(hasLineStarting(out, "FAIL  catalogue loads \u2014 79 products, ")) << r.out;
    EXPECT_EQ(out.back(), "1 FAILED");
}

TEST_F(SelfTestRun, EmptyScratchVariableMeansTheDefault) {
    const auto r = run({"--selftest"}, {"QL_CENTER_SKIP_MOCK=", "QL_CENTER_SCRATCH="});
    const auto out = lines(r.out);
    const fs::path expected = home / ".cache/com.quellon.center/selftest";
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), header(expected));
    struct stat st {};
    ASSERT_EQ(::lstat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(fs::exists(expected / "Center/session.json"));
}

// The scratch folder is emptied recursively: places that hold the user's files are refused.
TEST_F(SelfTestRun, ScratchThatMustNotBeEmptied) {
    writeFile(home / "keep.txt", "the user's");
    writeFile(dir / "a-file", "not a folder");
    fs::create_directories(dir / "target");
    writeFile(dir / "target/keep.txt", "behind a link");
    fs::create_directory_symlink(dir / "target", dir / "link");
    struct Case {
        fs::path scratch;
        std::string why;
    } cases[] = {
        {home, "it is the home folder."},
        {home / "sub/..", "it is the home folder."},
        {dir.path(), "the home folder is inside it."},
        {dir / "a-file", "it is not a folder."},
        {dir / "link", "it is a link."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.scratch);
        const auto r = run({"--selftest"}, {"QL_CENTER_SKIP_MOCK=", "QL_CENTER_SCRATCH=" + c.scratch.string()});
        const auto shown = fs::absolute(c.scratch).lexically_normal();
        const std::vector<std::string> expected = {
            header(shown),
            "FAIL  scratch folder \u2014 The scratch folder " + shown.string() + " was left alone: " + c.why,
            "0 passed, 1 failed", "1 FAILED"};
        EXPECT_EQ(lines(r.out), expected);
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(readFile(home / "keep.txt"), "the user's");
        EXPECT_EQ(readFile(dir / "a-file"), "not a folder");
        EXPECT_EQ(readFile(dir / "target/keep.txt"), "behind a link");
    }
}

TEST(ScratchRefusal, RootAndSafePlaces) {
    TempDir dir;
    ql::test::ScopedEnv home("HOME", (dir / "home").string());
    fs::create_directories(dir / "home");
    for (const char* root : {"/", "//", "/tmp/..", "/.."}) {
        SCOPED_TRACE(root);
        const auto why = ql::SelfTest::scratchRefusal(root);
        ASSERT_TRUE(why);
        EXPECT_TRUE(why->ends_with("was left alone: it is the root folder.")) << *why;
    }
    for (const fs::path& ok : {dir / "scratch", dir / "home/scratch", dir / "home/.cache/x/selftest"}) {
        SCOPED_TRACE(ok);
        EXPECT_FALSE(ql::SelfTest::scratchRefusal(ok));
    }
}

TEST_F(SelfTestRun, CatalogueThatCannotBeRead) {
    const auto r = selftest({"QL_CENTER_CATALOGUE=" + (dir / "missing.json").string()});
    const auto out = lines(r.out);
    EXPECT_EQ(r.status, 1);
    expectWellFormed(out);
    ASSERT_GE(out.size(), 5u);
    EXPECT_TRUE(out[1].starts_with("FAIL  catalogue loads \u2014 ")) << r.out;
    EXPECT_EQ(out[2], "FAIL  installed-state scan \u2014 0 products, 0 bundles, 0 not in catalogue");
    EXPECT_EQ(out[3], "PASS  session file round trip, mode 0600 \u2014 600");
    EXPECT_EQ(out[4], "PASS  binary has no SecItem (Keychain) symbols");
    EXPECT_EQ(out.size(), 7u) << "no cycle, refusal or team-ID lines:\n" << r.out;
}

TEST_F(SelfTestRun, FaultsOfACraftedCatalogue) {
    installIntoHome("tessera");
    json c = shippedWith(84);
    json products = json::array();
    for (json p : c["products"]) {
        const std::string id = p["id"];
        if (id == "tessera") continue;  // no refusal check of another product's bundle, and a slide that names nothing
        if (id == "mstrip") p["artifacts"]["au"]["type"] = "zip";
        if (id == "loam") p["bundleId"] = "com.quellon.cantor";
        products.push_back(p);
    }
    c["products"] = products;

    const auto r = selftest({catalogueFile(c)});
    const auto out = lines(r.out);
    expectWellFormed(out);
    EXPECT_TRUE(hasLine(out, "PASS  catalogue ids unique")) << r.out;
    EXPECT_TRUE(hasLine(out, "FAIL  catalogue bundle ids unique"));
    EXPECT_TRUE(hasLine(out, "FAIL  M-Strip artifact is the dist .pkg \u2014 M-Strip-1.0.0.pkg"));
    EXPECT_TRUE(hasLine(out, "FAIL  home slides/featured resolve"));
    // Tessera's bundles are still on disk, but no product claims them now.
    EXPECT_TRUE(hasLine(out, "FAIL  installed-state scan \u2014 0 products, 0 bundles, 2 not in catalogue"));
    EXPECT_TRUE(hasLineStarting(out, "FAIL  M-Strip install cycle \u2014 "));
    EXPECT_TRUE(hasLineStarting(out, "PASS  checksum mismatch refused \u2014 "));
    EXPECT_FALSE(hasLineStarting(out, "PASS  wrong bundle id refused"));
    EXPECT_FALSE(hasLineStarting(out, "FAIL  wrong bundle id refused"));
    EXPECT_TRUE(hasLine(out, "PASS  team-ID check is off until a Developer ID exists (SigningPolicy.requiredTeamID)"));
}

// Without a mock, the flows end after one line.
TEST_F(SelfTestRun, NoMockScript) {
    const auto r = run({"--selftest"}, {"QL_CENTER_SCRATCH=" + scratch.string(),
                                        "QL_CENTER_MOCK=" + (dir / "missing.py").string()});
    const auto out = lines(r.out);
    expectWellFormed(out);
    ASSERT_GE(out.size(), 4u);
    EXPECT_EQ(out[out.size() - 4], "\u2014 phase 2: every flow against the local mock server \u2014");
    EXPECT_EQ(out[out.size() - 3],
              "FAIL  mock server starts on 127.0.0.1 \u2014 see " + (scratch / "mock").string() + "/mock.log");
}

// A mock on another address fails its check and the flows go on; without
// M-Strip in the catalogue the downloads end in one line and the sign-in
// checks follow; only the checks that need no service pass; the mock is
// stopped at the end.
TEST_F(SelfTestRun, MockElsewhereAndNoMStrip) {
    const fs::path fake = dir / "fake_mock.py";
    writeFile(fake,
              "import os, sys, time\n"
              "open(os.path.join(sys.argv[sys.argv.index('--state') + 1], 'pid'), 'w').write(str(os.getpid()))\n"
              "print('QL MOCK LISTENING http://0.0.0.0:9', flush=True)\n"
              "time.sleep(120)\n");
    json c = shippedWith(84);
    json products = json::array();
    for (const json& p : c["products"])
        if (p["id"] != "mstrip") products.push_back(p);
    c["products"] = products;

    // A login item the person turned on.
    fs::create_directories(home / ".config/autostart");
    writeFile(home / ".config/autostart/com.quellon.center.desktop",
              "[Desktop Entry]\nType=Application\nName=Quellon Center\nExec=qlcenter\n");

    const auto r = run({"--selftest"}, {"QL_CENTER_SCRATCH=" + scratch.string(), "QL_CENTER_MOCK=" + fake.string(),
                                        catalogueFile(c)});
    const auto out = lines(r.out);
    expectWellFormed(out);
    const auto start = std::find(out.begin(), out.end(), "FAIL  mock server starts on 127.0.0.1 \u2014 http://0.0.0.0:9");
    ASSERT_NE(start, out.end()) << r.out;
    ASSERT_LT(start + 1, out.end());
    EXPECT_TRUE(start[1].starts_with("FAIL  catalogue: live from /api/catalogue")) << start[1];
    // The downloads end in one line and the sign-in checks follow it.
    const auto downloads = std::find(out.begin(), out.end(), "FAIL  download tests \u2014 M-Strip missing from the mock catalogue");
    ASSERT_NE(downloads, out.end()) << r.out;
    ASSERT_LT(downloads + 1, out.end());
    EXPECT_TRUE(downloads[1].starts_with("FAIL  sign-in \u2014 ")) << downloads[1];
    // The closing checks stop the mock at the end of the flows.
    EXPECT_EQ(out[out.size() - 3], "FAIL  sign-out: session file deleted, the server revoked the refresh token");
    // Without a service only the checks that need none may pass.
    std::vector<std::string> passed;
    for (auto line = start; line != out.end(); ++line)
        if (line->starts_with("PASS  ")) passed.push_back(line->substr(0, line->find(" \u2014 ")));
    EXPECT_EQ(passed, std::vector<std::string>({
                          "PASS  catalogue: offline, no saved copy \u2192 built-in list",
                          "PASS  link: 22 malformed or unknown links refused (catalogue ids, case, query, path "
                          "tricks, unknown ids)",
                          "PASS  link: a well-formed id that is not in the catalogue opens nothing",
                          "PASS  Center, signed out: the link opens Squeeze Mini",
                          "PASS  log: tokens hidden",
                          "PASS  settings: a phase-1 settings file still loads",
                          "PASS  admin scripts: paths are quoted safely",
                      }));
    EXPECT_TRUE(hasLine(out, "FAIL  login item: off unless the person turns it on"));
    const int pid = std::stoi(readFile(scratch / "mock/pid"));
    EXPECT_NE(::kill(pid, 0), 0) << "the mock still runs";
}

}  // namespace

namespace {

// Against the real mock: the offline load without a saved copy falls back to
// the built-in list, which needs 80 products.
TEST_F(SelfTestRun, BuiltInListOfEightyAgainstTheMock) {
    installIntoHome("tessera");
    for (size_t count : {80, 79}) {
        SCOPED_TRACE(count);
        const auto r = run({"--selftest"}, {"QL_CENTER_SCRATCH=" + scratch.string(),
                                            "QL_CENTER_MOCK=" + (fs::path(QL_SOURCE_DIR) / "server/mock/mock_server.py").string(),
                                            catalogueFile(shippedWith(count))});
        const auto out = lines(r.out);
        expectWellFormed(out);
        EXPECT_TRUE(hasLine(out, std::string(count >= 80 ? "PASS" : "FAIL") +
                                     "  catalogue: offline, no saved copy \u2192 built-in list"))
            << r.out;
        EXPECT_TRUE(hasLineStarting(out, "PASS  download: full file, sha256 matches"));
    }
}

}  // namespace
