// Nothing the model starts outlives it: each kind of work is stopped and
// awaited before the model is gone, and what it would report is dropped.

#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "LocalServer.h"
#include "ModelFixture.h"
#include "core/SessionStore.h"
#include "platform/AdminPromptRunner.h"
#include "platform/Sh.h"
#include "tests/engine/MockService.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Takes every connection and answers none: each stays open until its client
// closes it, so a test sees exactly when a worker has let go.
class HoldingServer {
public:
    HoldingServer() {
        fd_ = ql::test::listenOnLoopback(16, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~HoldingServer() {
        done_ = true;
        thread_.join();
        ::close(fd_);
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    int opened() const { return opened_; }

    // True once `n` connections were taken (within a bound, so a fault fails and does not hang).
    bool waitOpened(int n) const { return within(10s, [&] { return opened_ >= n; }); }
    // True once every connection taken has been closed by its client: at
    // once, give or take this server's own turn, and well before any time-out
    // of the client's would close it.
    bool waitAllClosed() const { return within(2s, [&] { return opened_ == closed_; }); }

private:
    static bool within(std::chrono::milliseconds limit, const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!done()) {
            if (std::chrono::steady_clock::now() > until) return false;
            std::this_thread::yield();
        }
        return true;
    }

    void serve() {
        std::vector<pollfd> fds{{fd_, POLLIN, 0}};
        while (!done_) {
            if (::poll(fds.data(), fds.size(), 20) <= 0) continue;
            for (size_t i = 1; i < fds.size(); ++i) {
                if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
                char buf[4096];
                if (::recv(fds[i].fd, buf, sizeof buf, 0) > 0) continue;  // the request: never answered
                ::close(fds[i].fd);
                fds[i].fd = -1;
                ++closed_;
            }
            if (fds[0].revents & POLLIN) {
                const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
                if (c >= 0) {
                    fds.push_back({c, POLLIN, 0});
                    ++opened_;
                }
            }
            std::erase_if(fds, [](const pollfd& p) { return p.fd < 0; });
            for (auto& p : fds) p.revents = 0;
        }
        for (size_t i = 1; i < fds.size(); ++i) ::close(fds[i].fd);
    }

    int fd_ = -1;
    int port_ = 0;
    std::atomic<bool> done_{false};
    std::atomic<int> opened_{0};
    std::atomic<int> closed_{0};
    std::thread thread_;
};

}  // namespace

class Lifetime : public ql::test::ModelFixture {
protected:
    HoldingServer held;
};

// The probe, the refresh, the feed, the Center download, the sign-in's code
// request and the diagnostics: each holds a connection that the server never
// answers; when the model goes, each has let go of it.
TEST_F(Lifetime, EveryWorkerIsStoppedAndAwaitedBeforeTheModelIsGone) {
    const std::vector<std::pair<const char*, std::function<void(ql::AppModel&)>>> kinds = {
        {"health probe", [](ql::AppModel& m) { m.checkServer(); }},
        {"catalogue refresh", [](ql::AppModel& m) { m.refreshCatalogue(); }},
        {"update feed", [](ql::AppModel& m) { m.checkCenterUpdate(true); }},
        {"Center download",
         [this](ql::AppModel& m) {
             ql::AppModelTestAccess::setCenterUpdate(m, ql::CenterUpdate{"9.0.0", held.base() + "/c.zip", 0, {}});
             m.downloadCenterUpdate();
         }},
        {"sign-in", [](ql::AppModel& m) { m.startSignIn(false); }},
        {"diagnostics", [](ql::AppModel& m) { m.sendDiagnostics(); }},
    };
    for (const auto& [name, begin] : kinds) {
        const int before = held.opened();
        auto model = makeModel();
        model->setServer(held.base());
        std::weak_ptr<ql::ApiClient> client = model->api();
        begin(*model);
        ASSERT_TRUE(held.waitOpened(before + 1)) << name << ": never asked";
        model.reset();
        EXPECT_TRUE(held.waitAllClosed()) << name << " still holds its connection";
        // Their late reports find no model and do nothing.
        pump();
        EXPECT_TRUE(platform->calls.empty()) << name;
        EXPECT_TRUE(client.expired()) << name << ": its worker still holds the client";
    }
}

// The sign-in's poll: gone with the model, it neither polls again nor saves
// the session the service would have approved.
TEST_F(Lifetime, TheSignInPollEndsWithTheModel) {
    ql::test::LocalServer server;
    std::atomic<int> polls{0};
    std::atomic<bool> approve{false};
    server.http().Post("/api/auth/device", [](const httplib::Request&, httplib::Response& res) {
        res.set_content(json{{"ok", true}, {"device_code", "dev"}, {"user_code", "ABCD-EFGH"}, {"interval", 5},
                             {"expires_in", 600}}
                            .dump(),
                        "application/json");
    });
    server.http().Post("/api/auth/token", [&](const httplib::Request&, httplib::Response& res) {
        ++polls;
        if (approve) {
            res.set_content(json{{"ok", true}, {"access_token", "a-token-long-enough-to-mask"},
                                 {"refresh_token", "r-token-long-enough-to-mask"}, {"expires_in", 3600},
                                 {"account", {{"id", "acc"}, {"name", "N"}, {"email", "n@example.com"}}}}
                                .dump(),
                            "application/json");
            return;
        }
        res.status = 400;
        res.set_content(json{{"ok", false}, {"code", "authorization_pending"}, {"error", "Waiting."}}.dump(),
                        "application/json");
    });
    server.start();

    auto model = makeModel();
    model->setServer(server.base());
    model->startSignIn(false);
    for (int i = 0; i < 400 && polls == 0; ++i) {
        queue.runOne(5ms);
        advance(250ms);
    }
    ASSERT_GT(polls.load(), 0);
    model.reset();
    const int seen = polls;
    approve = true;
    // Each step moves past a poll's wait and gives a worker left running
    // the moment it needs to send its poll.
    for (int i = 0; i < 50 && polls == seen; ++i) {
        advance(6s);
        queue.runOne(10ms);
    }
    pump();
    EXPECT_EQ(polls.load(), seen) << "polled on after the model was gone";
    EXPECT_FALSE(ql::SessionStore().load().signedIn()) << "stored a session for a model that is gone";
}

// Timers due after the model is gone: the tick, a toast, the poll's sleep.
TEST_F(Lifetime, ATimerDueAfterTheModelIsGoneDoesNothing) {
    auto model = makeModel();
    model->setServer("");
    model->start(true);
    model->flash("Hello");
    pump();
    const int queries = platform->hostQueries;
    const auto calls = platform->calls;
    std::weak_ptr<ql::AppModel> weak = model;
    model.reset();
    EXPECT_TRUE(weak.expired());
    advance(std::chrono::minutes(30));
    pump();
    EXPECT_EQ(platform->hostQueries, queries) << "the tick ran without its model";
    EXPECT_EQ(platform->calls, calls);
}

// A job that waits at the administrator prompt when the model goes: the
// prompt is ended at once, not left to run on for the whole wait.
class LifetimeAdmin : public ql::test::ModelFixture {
protected:
    ql::test::ScopedEnv dist{"QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string()};
    ql::test::TempDir userRoot, sysRoot, tools;
};

TEST_F(LifetimeAdmin, QuittingAtTheAllUsersStepEndsThePrompt) {
    const fs::path pidFile = tools / "pid";
    const fs::path prompter = tools / "fake-pkexec";
    ql::test::writeFile(prompter, "#!/bin/sh\necho $$ > " + ql::Sh::q(pidFile.string()) + "\nexec sleep 600\n");
    fs::permissions(prompter, fs::perms(0755));

    auto model = makeModel();
    model->setServer("");
    model->start(false);
    model->installRoot = userRoot.path();
    model->systemRoot = sysRoot.path();
    model->runnerOverride = std::make_shared<ql::AdminPromptRunner>(prompter, "/usr/bin");
    const ql::Product product = *model->product("tessera");
    model->install(product, std::nullopt, std::nullopt, ql::InstalledBundle::Scope::system);
    for (int i = 0; i < 2000 && !fs::exists(pidFile); ++i) queue.runOne(5ms);
    ASSERT_TRUE(fs::exists(pidFile)) << model->jobs().back().note;
    pid_t pid = 0;
    for (int i = 0; i < 2000 && pid == 0; ++i) {
        std::ifstream(pidFile) >> pid;
        if (pid == 0) std::this_thread::yield();
    }
    ASSERT_GT(pid, 0);
    pump();
    EXPECT_EQ(model->jobs().back().phase, ql::JobPhase::waitingForPassword());

    model.reset();
    // Ended and reaped: no such process any more.
    EXPECT_NE(::kill(pid, 0), 0) << "the prompt still runs";
    EXPECT_FALSE(fs::exists(sysRoot / "Library/Audio/Plug-Ins"));
    if (::kill(pid, 0) == 0) ::kill(pid, SIGKILL);
}
