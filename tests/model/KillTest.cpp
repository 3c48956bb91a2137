/*
 * Kills a job child at a chosen moment and inspects what it left on disk. One helper spawns the
 * child with its standard output on a pipe and sends SIGKILL when the wanted phase line arrives;
 * the other verifies the bundles found under both roots and parses the receipts. The test runs
 * them over scope, fresh or repeated install, and phase. The child takes some folders as arguments
 * and others from the environment, so the environment must be set before the spawn.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "TestEnv.h"
#include <fstream>

#include <nlohmann/json.hpp>

#include "engine/Scanner.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"

extern char** environ;
namespace fs = std::filesystem;

namespace {

// Runs the job child and kills it with SIGKILL once it says `phase`; true
// when it was killed (false when it ended first).
bool runAndKillAt(const std::vector<std::string>& args, const std::string& phase) {
    int out[2];
    // Both ends close on exec, so the child keeps only the copy that dup2 puts on descriptor 1,
    // which does not inherit the flag.
    if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<std::string> all = {QL_JOB_CHILD};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers lead into the strings of `all`, which must stay unchanged until the spawn has
    // returned.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, QL_JOB_CHILD, &actions, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("spawn");
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    std::string got;
    bool killed = false;
    char buf[256];
    // End of file arrives only because the parent has closed its own write end; otherwise read
    // would block after the child's exit.
    for (;;) {
        const ssize_t n = ::read(out[0], buf, sizeof buf);
        if (n <= 0) break;
        got.append(buf, static_cast<size_t>(n));
        // The whole text so far is searched because a line can be split, as "phase Inst" and then
        // "alling\n". The newline demands a complete phase name, and an empty phase matches
        // nothing, so that run goes on to end of file.
        if (!phase.empty() && got.find("phase " + phase + "\n") != std::string::npos) {
            ::kill(pid, SIGKILL);
            killed = true;
            break;
        }
    }
    ::close(out[0]);
    // Reaping the child before returning means it can no longer write while the caller inspects
    // the folders.
    int status = 0;
    ::waitpid(pid, &status, 0);
    return killed;
}

// Every bundle the scan finds verifies whole; receipts stay readable.
void expectNothingHalfInstalled(const fs::path& user, const fs::path& system, const fs::path& receipts) {
    for (const auto& b : ql::Scanner(user, system).scan()) {
        const auto r = ql::Shell::run(ql::ToolPaths::path(ql::ToolPaths::codesign),
                                      {"--verify", "--deep", "--strict", b.url.string()});
        EXPECT_EQ(r.status, 0) << b.url << ": " << r.out;
    }
    // An early kill may come before any receipts exist, so a missing file passes, while an empty
    // or truncated one makes the parse throw.
    if (fs::exists(receipts)) {
        std::ifstream in(receipts);
        EXPECT_NO_THROW({
            const auto doc = nlohmann::json::parse(in);
            (void)doc;
        }) << "receipts.json is damaged";
    }
}

}  // namespace

// SIGKILL at each phase of an install and of a re-install over an old copy.
TEST(KillAtEachPhase, LeavesTheOldBundleOrTheNewOneWhole) {
    const std::vector<std::string> phases = {"Waiting",   "Downloading",        "Checking the download",
                                             "Unpacking", "Checking signature", "Installing"};
    const struct {
        const char* product;
        const char* scope;
        std::vector<std::string> formats;
    } cases[] = {{"tessera", "user", {"vst3", "au"}}, {"mstrip", "system", {"au", "vst3"}}};
    ql::test::ScopedEnv dist("QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string());
    for (const auto& c : cases) {
        for (bool over : {false, true}) {
            for (const auto& phase : phases) {
                // Each of the 24 combinations gets fresh folders, so nothing left by one kill can
                // hide or cause a failure in the next.
                ql::test::TempDir user, system, center, data, cache;
                ql::test::ScopedEnv centerEnv("QL_CENTER_DIR", center.path().string());
                ql::test::ScopedEnv dataEnv("XDG_DATA_HOME", data.path().string());
                ql::test::ScopedEnv cacheEnv("QL_CENTER_CACHE", cache.path().string());
                std::vector<std::string> args = {user.path().string(), system.path().string(), c.product, c.scope};
                args.insert(args.end(), c.formats.begin(), c.formats.end());
                if (over) {
                    ASSERT_FALSE(runAndKillAt(args, "")) << "the first install must run to its end";
                }
                const auto before = ql::Scanner(user.path(), system.path()).scan().size();
                // The result is not needed: a child that ended before its phase was seen must
                // leave the same sound state.
                runAndKillAt(args, phase);
                SCOPED_TRACE(std::string(c.product) + (over ? " over an old copy" : "") + ", killed at " + phase);
                expectNothingHalfInstalled(user.path(), system.path(), center / "receipts.json");
                if (over && std::string(c.scope) == "system") {
                    // All users: replaced in place, never missing.
                    EXPECT_EQ(ql::Scanner(user.path(), system.path()).scan().size(), before);
                }
            }
        }
    }
}
