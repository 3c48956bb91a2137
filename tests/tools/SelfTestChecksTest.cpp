// The self-test's own checks fail when the behaviour they stand for is broken.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "TestEnv.h"
#include "core/Log.h"
#include "core/SecretFile.h"
#include "core/SessionStore.h"
#include "platform/Trash.h"
#include "tools/LogMark.h"
#include "tools/SelfTestFlows.h"
#include "tools/SelfTestMock.h"
#include "tools/TrashedItem.h"

namespace fs = std::filesystem;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using nlohmann::json;

namespace {

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> out;
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    return out;
}

// The line of the check `name`, or "" when it was not recorded.
std::string lineOf(const std::vector<std::string>& lines, const std::string& name) {
    for (const auto& l : lines)
        if (l.substr(std::min<size_t>(6, l.size())).starts_with(name)) return l;
    return "";
}

void append(const fs::path& file, const std::string& text) {
    std::ofstream out(file, std::ios::app | std::ios::binary);
    out << text;
}

}  // namespace

// --- The Trash checks: the item must really be there, with its record ---

TEST(TrashedItemCheck, OnlyAnItemInTheFilesFolderWithItsTrashInfoCounts) {
    TempDir dir;
    ScopedEnv data("XDG_DATA_HOME", (dir / "data").string());
    auto trashed = [&](const std::string& name) {
        fs::create_directories(dir / "plugins" / name);
        return ql::Trash::moveToTrash(dir / "plugins" / name);
    };
    auto infoOf = [](const fs::path& item) {
        return item.parent_path().parent_path() / "info" / (item.filename().string() + ".trashinfo");
    };

    const fs::path kept = trashed("Kept.vst3");
    const fs::path gone = trashed("Gone.vst3");
    fs::remove_all(gone);  // reported, but deleted rather than trashed
    const fs::path bare = trashed("Bare.vst3");
    fs::remove(infoOf(bare));  // no record: a file manager could not put it back
    const fs::path empty = trashed("Empty.vst3");
    std::ofstream(infoOf(empty), std::ios::trunc) << "[Trash Info]\n";
    fs::create_directories(dir / "plugins/Outside.vst3");

    const struct {
        const char* name;
        fs::path item;
        bool trashed;
    } rows[] = {
        {"moved to the Trash", kept, true},
        {"the reported place is empty", gone, false},
        {"no .trashinfo", bare, false},
        {"a .trashinfo without its Path", empty, false},
        {"never moved", dir / "plugins/Outside.vst3", false},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(ql::TrashedItem::isTrashed(row.item), row.trashed) << row.name;
        // The old check, by the path alone, took most of these for trashed.
        if (row.item.parent_path().filename() == "files") EXPECT_TRUE(ql::TrashedItem::isInTrash(row.item)) << row.name;
    }
    EXPECT_TRUE(ql::TrashedItem::allTrashed({kept}));
    EXPECT_FALSE(ql::TrashedItem::allTrashed({kept, bare}));
    EXPECT_FALSE(ql::TrashedItem::allTrashed({}));
}

// --- "log: tokens hidden" reads only what this run wrote ---

class LogSince : public ::testing::Test {
protected:
    TempDir dir;
    const fs::path log = ql::Log::url();
    const std::string unmasked = "2026-11-30T09:00:00Z  Authorization: Bearer abcdefghijklmnopqrstuvwxyz012345\n";

    ql::SelfTest::FlowState state() {
        ql::SelfTest::FlowState s;
        s.client = std::make_shared<ql::ApiClient>("", "m", ql::SessionStore(ql::SecretFile(dir / "session.json")));
        return s;
    }
    std::string checkLine(ql::SelfTest::FlowState& s) {
        ::testing::internal::CaptureStdout();
        ql::SelfTest::logCheck(s);
        return lineOf(linesOf(::testing::internal::GetCapturedStdout()), "log: tokens hidden");
    }
};

TEST_F(LogSince, AStaleLineOfAnOlderRunDoesNotFailThisRun) {
    ql::Log::write("started");
    append(log, unmasked);  // an older Center wrote this unmasked
    auto s = state();
    s.logStart = ql::SelfTest::LogMark::now();
    ql::Log::write("this run: Bearer should-be-hidden-abcdefghijklmnop");
    EXPECT_EQ(checkLine(s), "PASS  log: tokens hidden");
    EXPECT_EQ(s.logStart.textSince().find("Authorization"), std::string::npos);

    // The same line written during the run fails it.
    append(log, unmasked);
    EXPECT_EQ(checkLine(s), "FAIL  log: tokens hidden");
}

TEST_F(LogSince, ASessionTokenWrittenSinceTheStartFailsTheRun) {
    auto s = state();
    s.approved.refresh = "refresh-token-that-must-never-be-logged";
    s.logStart = ql::SelfTest::LogMark::now();
    EXPECT_EQ(checkLine(s), "PASS  log: tokens hidden");
    append(log, "2026-11-30T09:00:00Z  renewed with refresh-token-that-must-never-be-logged\n");
    EXPECT_EQ(checkLine(s), "FAIL  log: tokens hidden");
}

TEST_F(LogSince, ARotationInBetweenKeepsTheRestOfTheMarkedFileAndAllOfTheNewOne) {
    ql::Log::write("before the mark");
    const ql::SelfTest::LogMark mark = ql::SelfTest::LogMark::now();
    ql::Log::write("after the mark, before rotating");
    fs::rename(log, ql::Log::rotatedUrl());
    ql::Log::write("after rotating");
    const std::string text = mark.textSince();
    EXPECT_EQ(text.find("before the mark"), std::string::npos) << text;
    EXPECT_NE(text.find("after the mark, before rotating"), std::string::npos) << text;
    EXPECT_NE(text.find("after rotating"), std::string::npos) << text;

    // An older file that was there at the mark is all older lines.
    const ql::SelfTest::LogMark second = ql::SelfTest::LogMark::now();
    ql::Log::write("newest");
    EXPECT_EQ(second.textSince().find("after the mark"), std::string::npos);
    EXPECT_NE(second.textSince().find("newest"), std::string::npos);
}

// --- The download checks, against the mock as it is and with faults ---

class DownloadChecks : public ::testing::Test {
protected:
    TempDir dir;
    ScopedEnv mockScript{"QL_CENTER_MOCK", std::string(QL_SOURCE_DIR) + "/server/mock/mock_server.py"};
    ql::SelfTest::FlowState state;

    void SetUp() override {
        fs::create_directories(dir / "mock");
        const auto mock = ql::SelfTest::startMock(dir / "mock");
        ASSERT_TRUE(mock);
        state.mock = *mock;
        state.scratch = dir.path();
        state.machine = "test-machine";
        state.client = std::make_shared<ql::ApiClient>(state.mock.base, state.machine,
                                                       ql::SessionStore(ql::SecretFile(dir / "session.json")));
        ::testing::internal::CaptureStdout();
        ql::SelfTest::catalogueFlows(state);
        ::testing::internal::GetCapturedStdout();
        ASSERT_TRUE(state.live.product("mstrip"));
    }
    void TearDown() override { state.mock.stop(); }

    std::vector<std::string> downloads() {
        ::testing::internal::CaptureStdout();
        ql::SelfTest::downloadFlows(state);
        return linesOf(::testing::internal::GetCapturedStdout());
    }
};

TEST_F(DownloadChecks, ResumesMustBeAnswered206AndTheReuseMustSucceed) {
    const std::string reused = "download: a checked copy in the cache is reused (no new download)",
                      resumed = "download: resumes with Range from where it stopped, sha256 matches",
                      afterCancel = "download: resumes after cancel";
    {
        const auto lines = downloads();
        EXPECT_TRUE(lineOf(lines, reused).starts_with("PASS")) << lineOf(lines, reused);
        EXPECT_TRUE(lineOf(lines, resumed).starts_with("PASS")) << lineOf(lines, resumed);
        EXPECT_TRUE(lineOf(lines, afterCancel).starts_with("PASS")) << lineOf(lines, afterCancel);
    }
    // A service that ignores Range sends the whole file again with 200: the
    // client starts over and the hash still matches, but nothing was resumed.
    state.hook("config", {{"ignore_range", true}});
    {
        const auto lines = downloads();
        EXPECT_TRUE(lineOf(lines, resumed).starts_with("FAIL")) << lineOf(lines, resumed);
        EXPECT_NE(lineOf(lines, resumed).find("\u2192 200"), std::string::npos) << lineOf(lines, resumed);
        EXPECT_TRUE(lineOf(lines, afterCancel).starts_with("FAIL")) << lineOf(lines, afterCancel);
        EXPECT_TRUE(lineOf(lines, reused).starts_with("PASS")) << lineOf(lines, reused);
    }
    state.hook("config", {{"ignore_range", false}});

    // A fetch that fails downloads nothing either: that is no reuse.
    for (auto& p : state.live.products)
        if (p.id == "mstrip") p.artifacts.at("au").sha256 = std::string(64, '0');
    {
        const auto lines = downloads();
        EXPECT_TRUE(lineOf(lines, reused).starts_with("FAIL")) << lineOf(lines, reused);
    }
}
