#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <vector>

#include "TestEnv.h"
#include "platform/LinkHandoff.h"

using ql::LinkHandoff;
using namespace std::chrono_literals;

namespace {

// The links the listener took, in arrival order.
struct Received {
    std::mutex mutex;
    std::condition_variable cv;
    std::vector<std::string> links;

    std::function<void(std::string)> sink() {
        return [this](std::string link) {
            std::lock_guard lock(mutex);
            links.push_back(std::move(link));
            cv.notify_all();
        };
    }
    bool waitFor(size_t n) {
        std::unique_lock lock(mutex);
        return cv.wait_for(lock, 5s, [&] { return links.size() >= n; });
    }
};

// Runs `body` in a child process, optionally as the unprivileged user; its exit status.
int inChild(const std::function<bool()>& body, bool dropToNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (dropToNobody && (::setgroups(0, nullptr) != 0 || ::setresgid(65534, 65534, 65534) != 0 ||
                             ::setresuid(65534, 65534, 65534) != 0))
            ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class LinkHandoffTest : public ::testing::Test {
protected:
    ql::test::TempDir dir;
    std::filesystem::path socket = dir / "run" / "quellon-center" / "link.sock";
    void SetUp() override { std::filesystem::create_directories(dir / "run"); }
};

}  // namespace

TEST_F(LinkHandoffTest, SecondProcessHandsItsLinkToTheFirst) {
    ql::test::ScopedEnv runtime("XDG_RUNTIME_DIR", (dir / "run").string());
    ASSERT_EQ(LinkHandoff::defaultSocket(), socket);
    Received got;
    LinkHandoff first;
    ASSERT_TRUE(first.listen(socket, got.sink()));
    struct stat st {};
    ASSERT_EQ(::stat(socket.parent_path().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);

    EXPECT_EQ(inChild([&] { return LinkHandoff::handOver("quellon-center://get/m-strip", socket); }), 0);
    EXPECT_EQ(inChild([&] { return LinkHandoff::handOver("quellon-center://get/sweep-mini", socket); }), 0);
    ASSERT_TRUE(got.waitFor(2));
    EXPECT_EQ(got.links, (std::vector<std::string>{"quellon-center://get/m-strip", "quellon-center://get/sweep-mini"}));

    // A second instance cannot take the socket over while the first listens.
    LinkHandoff second;
    EXPECT_FALSE(second.listen(socket, got.sink()));
    first.stop();
    EXPECT_FALSE(LinkHandoff::handOver("quellon-center://get/m-strip", socket));
}

TEST_F(LinkHandoffTest, RefusesOverlongLinksOtherUsersAndOpenFolders) {
    Received got;
    LinkHandoff listener;
    ASSERT_TRUE(listener.listen(socket, got.sink()));

    EXPECT_FALSE(LinkHandoff::handOver(std::string(4097, 'a'), socket));
    // Sent raw, past the client's own check: the listener stops reading and drops it.
    EXPECT_EQ(inChild([&] {
                  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                  sockaddr_un addr{};
                  addr.sun_family = AF_UNIX;
                  std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
                  if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) return false;
                  const std::string big(5000, 'b');
                  (void)!::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
                  ::shutdown(fd, SHUT_WR);
                  char c;
                  return ::read(fd, &c, 1) > 0;  // an answer would mean it was taken
              }),
              1);
    EXPECT_TRUE(LinkHandoff::handOver(std::string(4096, 'c'), socket));
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.links, std::vector<std::string>{std::string(4096, 'c')});

    // Another user cannot reach the socket at all.
    EXPECT_EQ(inChild([&] { return LinkHandoff::handOver("quellon-center://get/m-strip", socket); }, true), 1);
    EXPECT_EQ(got.links.size(), 1u);
    listener.stop();

    // A folder others may enter is refused; so is a missing runtime folder.
    const auto open = dir / "open";
    std::filesystem::create_directories(open);
    ::chmod(open.c_str(), 0755);
    LinkHandoff refused;
    EXPECT_FALSE(refused.listen(open / "link.sock", got.sink()));
    ql::test::ScopedEnv noRuntime("XDG_RUNTIME_DIR", std::nullopt);
    EXPECT_EQ(LinkHandoff::defaultSocket(), std::nullopt);
}

TEST_F(LinkHandoffTest, StaleSocketOfAGoneInstanceIsReplaced) {
    {
        Received got;
        LinkHandoff gone;
        ASSERT_TRUE(gone.listen(socket, got.sink()));
    }
    // A socket file left without a listener (as after a crash).
    std::filesystem::create_directories(socket.parent_path());
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ::close(fd);
    Received got;
    LinkHandoff next;
    ASSERT_TRUE(next.listen(socket, got.sink()));
    EXPECT_TRUE(LinkHandoff::handOver("quellon-center://get/m-strip", socket));
    EXPECT_TRUE(got.waitFor(1));
}
