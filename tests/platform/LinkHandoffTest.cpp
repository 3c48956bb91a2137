#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "TestEnv.h"
#include "Unprivileged.h"
#include "platform/LinkHandoff.h"

using ql::LinkHandoff;
using Result = ql::LinkHandoff::Result;
using namespace std::chrono_literals;

namespace {

// The messages the listener took, in arrival order.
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
    std::vector<std::string> all() {
        std::lock_guard lock(mutex);
        return links;
    }
};

bool dropToNobody() {
    return ::setgroups(0, nullptr) == 0 && ::setresgid(ql::test::kNobody, ql::test::kNobody, ql::test::kNobody) == 0 &&
           ::setresuid(ql::test::kNobody, ql::test::kNobody, ql::test::kNobody) == 0;
}

// Runs `body` in a child process, optionally as the unprivileged user; its exit status.
int inChild(const std::function<bool()>& body, bool asNobody = false) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (asNobody && !dropToNobody()) ::_exit(3);
        ::_exit(body() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A child that runs `body` while the test goes on: `body` gets a pipe end to
// say it is ready on, and runs until the test calls finish().
class Background {
public:
    explicit Background(const std::function<int(int ready, int done)>& body, bool asNobody = false) {
        int ready[2], done[2];
        if (::pipe(ready) != 0 || ::pipe(done) != 0) throw std::runtime_error("pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(ready[0]);
            ::close(done[1]);
            if (asNobody && !dropToNobody()) ::_exit(3);
            ::_exit(body(ready[1], done[0]));
        }
        ::close(ready[1]);
        ::close(done[0]);
        done_ = done[1];
        char c = 0;
        pollfd p{ready[0], POLLIN, 0};
        ready_ = ::poll(&p, 1, 10000) == 1 && ::read(ready[0], &c, 1) == 1 && c == 'r';
        ::close(ready[0]);
    }
    ~Background() {
        if (pid_ > 0) finish();
    }
    bool ready() const { return ready_; }
    bool alive() const {
        int status = 0;
        return ::waitpid(pid_, &status, WNOHANG) == 0;
    }
    // The child's exit status; -1 when a signal ended it.
    int finish() {
        ::close(done_);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // For bodies: blocks until the test calls finish().
    static void awaitFinish(int done) {
        char c;
        while (::read(done, &c, 1) < 0 && errno == EINTR) {
        }
    }

private:
    pid_t pid_ = -1;
    int done_ = -1;
    bool ready_ = false;
};

int rawConnect(const std::filesystem::path& socket) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// A listener that takes whatever comes from anyone and says "ok", as one
// planted by another user would; exits 1 when it received anything.
int hostileListener(const std::filesystem::path& socket, int ready, int done) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::chmod(socket.c_str(), 0777) != 0 ||
        ::listen(fd, 8) != 0)
        return 4;
    (void)!::write(ready, "r", 1);
    bool got = false;
    for (;;) {
        pollfd p[2] = {{fd, POLLIN, 0}, {done, POLLIN, 0}};
        if (::poll(p, 2, 10000) <= 0 || p[1].revents) break;
        const int client = ::accept(fd, nullptr, nullptr);
        char buf[256];
        if (::read(client, buf, sizeof buf) > 0) got = true;
        (void)!::send(client, "ok", 2, MSG_NOSIGNAL);
        ::close(client);
    }
    return got ? 1 : 0;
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

    auto handOver = [&](std::string link) { return LinkHandoff::handOver(link, socket) == Result::taken; };
    EXPECT_EQ(inChild([&] { return handOver("quellon-center://get/m-strip"); }), 0);
    EXPECT_EQ(inChild([&] { return handOver("quellon-center://get/sweep-mini"); }), 0);
    // A start without a link asks the running one to come forward.
    EXPECT_EQ(inChild([&] { return handOver(""); }), 0);
    ASSERT_TRUE(got.waitFor(3));
    EXPECT_EQ(got.all(), (std::vector<std::string>{"quellon-center://get/m-strip", "quellon-center://get/sweep-mini", ""}));

    // A second instance cannot take the socket over while the first listens.
    LinkHandoff second;
    EXPECT_FALSE(second.listen(socket, got.sink()));
    first.stop();
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::noListener);
}

TEST_F(LinkHandoffTest, OverlongLinksArriveCutAndOtherUsersAndOpenFoldersAreRefused) {
    Received got;
    LinkHandoff listener;
    ASSERT_TRUE(listener.listen(socket, got.sink()));

    // Cut, so that the running Center refuses it in its own words.
    EXPECT_EQ(LinkHandoff::handOver(std::string(5000, 'a'), socket), Result::taken);
    // Sent raw, past the client's own cut: the listener stops reading and drops it.
    EXPECT_EQ(inChild([&] {
                  const int fd = rawConnect(socket);
                  if (fd < 0) return false;
                  const std::string big(5000, 'b');
                  (void)!::send(fd, big.data(), big.size(), MSG_NOSIGNAL);
                  ::shutdown(fd, SHUT_WR);
                  char c;
                  return ::read(fd, &c, 1) > 0;  // an answer would mean it was taken
              }),
              1);
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_EQ(got.all(), std::vector<std::string>{std::string(4096, 'a')});

    // Another user cannot reach the socket at all.
    if (::geteuid() == 0) {
        EXPECT_EQ(inChild([&] { return LinkHandoff::handOver("x", socket) == Result::taken; }, true), 1);
    }
    EXPECT_EQ(got.all().size(), 1u);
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
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::noListener);
    Received got;
    LinkHandoff next;
    ASSERT_TRUE(next.listen(socket, got.sink()));
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::taken);
    EXPECT_TRUE(got.waitFor(1));
}

// A client that hangs up before the answer (a start that gave up) must not
// take the running Center with it: the answer may not raise SIGPIPE.
TEST_F(LinkHandoffTest, AClientThatClosesEarlyLeavesTheListenerRunning) {
    Background center([&](int ready, int done) {
        Received got;
        LinkHandoff listener;
        if (!listener.listen(socket, got.sink())) return 4;
        (void)!::write(ready, "r", 1);
        Background::awaitFinish(done);
        return 0;
    });
    ASSERT_TRUE(center.ready());
    for (int i = 0; i < 5; ++i) {
        const int fd = rawConnect(socket);
        ASSERT_GE(fd, 0);
        const std::string link = "quellon-center://get/m-strip";
        ASSERT_EQ(::send(fd, link.data(), link.size(), MSG_NOSIGNAL), static_cast<ssize_t>(link.size()));
        ::close(fd);
    }
    // The listener has answered into closed sockets by the time it takes the next one.
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::taken);
    EXPECT_TRUE(center.alive());
    EXPECT_EQ(center.finish(), 0);
}

// One deadline for the whole connection, and connections served side by
// side: a client sending a byte now and then neither holds the listener nor
// lasts past the deadline.
TEST_F(LinkHandoffTest, ATricklingClientHoldsNobodyElseUp) {
    Received got;
    LinkHandoff listener;
    ASSERT_TRUE(listener.listen(socket, got.sink()));

    std::atomic<bool> trickling{false}, cutOff{false}, answered{false};
    std::thread slow([&] {
        const int fd = rawConnect(socket);
        if (fd < 0) return;
        trickling = true;
        for (int i = 0; i < 100; ++i) {
            if (::send(fd, "q", 1, MSG_NOSIGNAL) != 1) {
                cutOff = true;
                break;
            }
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 100) == 1) {
                char buf[4];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0) answered = true;
                cutOff = n <= 0;
                break;
            }
        }
        ::close(fd);
    });
    while (!trickling) std::this_thread::yield();
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::taken);
    ASSERT_TRUE(got.waitFor(1));
    EXPECT_TRUE(trickling);
    slow.join();
    // Ended by the listener long before its 100 bytes, and never taken.
    EXPECT_TRUE(cutOff);
    EXPECT_FALSE(answered);
    EXPECT_EQ(got.all(), std::vector<std::string>{"quellon-center://get/m-strip"});
}

// A listener of ours that takes the connection but never answers: the start
// is told so within the deadline, rather than waiting or running alongside.
TEST_F(LinkHandoffTest, AListenerThatNeverAnswersIsReportedAsSuch) {
    std::filesystem::create_directories(socket.parent_path());
    ::chmod(socket.parent_path().c_str(), 0700);
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::strncpy(addr.sun_path, socket.c_str(), sizeof addr.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", socket), Result::noAnswer);
    ::close(fd);
}

// Someone else's folder, or someone else listening in ours, gets nothing.
TEST_F(LinkHandoffTest, AnotherUsersFolderOrListenerGetsNothing) {
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as a second user";
    // Open to all, as a runtime folder may be on a careless system.
    ::chmod(dir.path().c_str(), 0755);
    const auto shared = dir / "shared";
    std::filesystem::create_directories(shared);
    ::chmod(shared.c_str(), 01777);
    const auto planted = shared / "quellon-center" / "link.sock";
    {
        Background other(
            [&](int ready, int done) {
                if (::mkdir(planted.parent_path().c_str(), 0700) != 0) return 5;
                return hostileListener(planted, ready, done);
            },
            true);
        ASSERT_TRUE(other.ready());
        EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", planted), Result::noListener);
        EXPECT_EQ(other.finish(), 0) << "the other user received the link";
    }
    // Even a socket of ours is not trusted in their folder: they could swap it.
    {
        const auto theirs = shared / "theirs";
        ASSERT_EQ(inChild([&] { return ::mkdir(theirs.c_str(), 0777) == 0 && ::chmod(theirs.c_str(), 0777) == 0; }, true), 0);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        std::strncpy(addr.sun_path, (theirs / "link.sock").c_str(), sizeof addr.sun_path - 1);
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        ASSERT_EQ(::listen(fd, 4), 0);
        EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", theirs / "link.sock"), Result::noListener);
        ::close(fd);
    }

    // Our own private folder, but the socket in it is another user's.
    const auto ours = dir / "ours";
    std::filesystem::create_directories(ours);
    ::chmod(ours.c_str(), 0777);
    const auto inOurs = ours / "link.sock";
    Background other([&](int ready, int done) { return hostileListener(inOurs, ready, done); }, true);
    ASSERT_TRUE(other.ready());
    ::chmod(ours.c_str(), 0700);
    EXPECT_EQ(LinkHandoff::handOver("quellon-center://get/m-strip", inOurs), Result::noListener);
    EXPECT_EQ(other.finish(), 0) << "the other user received the link";
}
