#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "EngineServer.h"
#include "ProgramEnv.h"
#include "TestEnv.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;

namespace {

// The windowed program, started as a person would start it again and again.
class OneCenter : public ::testing::Test {
protected:
    ql::test::TempDir dir;
    fs::path home = dir / "home";
    fs::path runtime = dir / "run";
    fs::path log = dir / "Center.log";
    pid_t first = -1;

    void SetUp() override {
        fs::create_directories(home);
        fs::create_directories(runtime);
        ::chmod(runtime.c_str(), 0700);
    }
    void TearDown() override {
        if (first > 0) {
            ::kill(first, SIGKILL);
            ::waitpid(first, nullptr, 0);
        }
    }

    pid_t start(const std::vector<std::string>& args) const {
        std::vector<std::string> full = {"/usr/bin/env", "-i"};
        for (const auto& e : ql::test::programEnv(home, dir.path())) full.push_back(e);
        full.push_back("QT_QPA_PLATFORM=offscreen");
        full.push_back("XDG_RUNTIME_DIR=" + runtime.string());
        // A local server that is not there: nothing leaves this computer.
        full.push_back("QL_CENTER_SERVER=http://127.0.0.1:1");
        full.push_back("QL_SHARED_DIR=" + (dir / "shared").string());
        full.push_back((fs::path(QL_BINARY_DIR) / "bin/qlcenter").string());
        full.insert(full.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : full) argv.push_back(a.data());
        argv.push_back(nullptr);
        pid_t pid = -1;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        EXPECT_EQ(::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), nullptr), 0);
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }
    // The exit status, or -1 when it had not ended within `limit` (it is killed then).
    static int finish(pid_t pid, std::chrono::seconds limit) {
        int status = 0;
        const bool ended = ql::test::waitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, limit);
        if (!ended) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    bool alive(pid_t pid) const { return ::waitpid(pid, nullptr, WNOHANG) == 0; }
    bool logHas(const std::string& line) const {
        return ql::test::waitUntil([&] { return ql::test::readFile(log).find(line) != std::string::npos; }, 10s);
    }
};

}  // namespace

// Every later start goes to the Center that runs: without a link it asks for
// the window, with one it hands the link over (cut when over-long, so the
// running Center refuses it with its own answer), and ends at once with 0.
TEST_F(OneCenter, EveryLaterStartHandsOverAndEnds) {
    first = start({});
    ASSERT_TRUE(ql::test::waitUntil([&] { return fs::exists(runtime / "quellon-center/link.sock"); }, 60s))
        << ql::test::readFile(log);

    EXPECT_EQ(finish(start({}), 30s), 0);
    EXPECT_TRUE(logHas("a later start asked for the window"));

    const std::string longLink = "quellon-center://get/" + std::string(6000, 'a');
    EXPECT_EQ(finish(start({"--", longLink}), 30s), 0);
    EXPECT_TRUE(logHas("link refused: " + longLink.substr(0, 120) + "\n"));

    EXPECT_EQ(finish(start({"--", "quellon-center://get/m-strip"}), 30s), 0);
    EXPECT_TRUE(logHas("a later start handed over a link"));
    EXPECT_TRUE(alive(first));
}
