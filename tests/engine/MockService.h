/*
 * Starts a Python web service as a child process and talks to it over HTTP. The MockService
 * constructor blocks until the child prints its address, and the request methods build their URLs
 * on that address. WithMock keeps one instance in a static pointer from suite setup to suite
 * teardown, so a setting changed through control() by one test is still there for the next unless
 * it is put back.
 */
#pragma once

// The mock web service as a child process for one test suite: started the way
// the self-test starts it, steered through its controls, stopped at the end.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/Catalogue.h"
#include "core/HttpTransport.h"
#include "support/TestEnv.h"

#include <gtest/gtest.h>

extern char** environ;

namespace ql::test {

class MockService {
public:
    MockService() {
        const std::string script = std::string(QL_SOURCE_DIR) + "/server/mock/mock_server.py";
        const std::string state = (state_ / "mock").string();
        const std::string parent = std::to_string(::getpid());
        int out[2];
        // O_CLOEXEC keeps both pipe ends out of the started program. The copy that adddup2 puts on
        // descriptor 1 does not carry the flag, so the child's standard output stays open.
        if (::pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], 1);
        // Port 0 lets the system choose a free port, which is why the address has to be read from
        // the child's output.
        std::vector<std::string> args = {"python3", "-I", script, "--port", "0", "--state", state,
                                         "--fixtures", "--fast", "--parent-pid", parent};
        std::vector<char*> argv;
        // argv points into the strings of args, so args must stay unchanged until the spawn call
        // has returned.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        const int rc = ::posix_spawnp(&pid_, "python3", &actions, nullptr, argv.data(), environ);
        // The parent's write end is closed next. While it stayed open, read() could not report the
        // end of the output if the child died early.
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw std::runtime_error("could not start the mock service");
        }
        base_ = readBase(out[0]);
        ::close(out[0]);
        if (base_.empty()) {
            // A constructor that throws does not run the destructor, so the child has to be ended
            // here.
            stop();
            throw std::runtime_error("the mock service did not say where it listens");
        }
    }

    ~MockService() { stop(); }
    // A copy would hold the same pid, and both would signal and wait for the one child.
    MockService(const MockService&) = delete;
    MockService& operator=(const MockService&) = delete;

    const std::string& base() const { return base_; }

    // POST /_mock/<name> with a JSON object.
    void control(const std::string& name, const nlohmann::json& body) const {
        HttpRequest request;
        request.url = base_ + "/_mock/" + name;
        request.method = "POST";
        request.headers.set("Content-Type", "application/json");
        request.body = body.dump();
        const auto reply = HttpTransport().exchange(request);
        if (reply.status != 200) throw std::runtime_error("mock control " + name + " answered " + std::to_string(reply.status));
    }

    // Resets every download setting the tests use.
    void resetDownloads() const {
        control("config", {{"drop_after", nullptr}, {"throttle", 0}, {"corrupt", ""}, {"url_ttl", 900}});
    }

    // The service's request log: path, status and range of each request.
    nlohmann::json log() const {
        HttpRequest request;
        request.url = base_ + "/_mock/log";
        const auto reply = HttpTransport().exchange(request);
        // The status is not looked at: a reply that is not JSON throws in parse(), and one without
        // "log" throws in at().
        return nlohmann::json::parse(reply.body).at("log");
    }

    Catalogue catalogue() const {
        HttpRequest request;
        request.url = base_ + "/api/catalogue";
        const auto reply = HttpTransport().exchange(request);
        return Catalogue::decode(reply.body);
    }

private:
    // Returns what follows the marker up to the end of its line: "QL MOCK LISTENING abc" and a
    // newline give "abc". The result is empty when the output ends or the deadline passes first.
    static std::string readBase(int fd) {
        const std::string marker = "QL MOCK LISTENING ";
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd, POLLIN, 0};
            // Waits a second at most, so the deadline is looked at again even when the child
            // prints nothing.
            if (::poll(&p, 1, 1000) <= 0) continue;
            char buf[512];
            const ssize_t n = ::read(fd, buf, sizeof buf);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            // A read may end inside the marker or the address, so the search runs over all the
            // text so far and waits for the newline.
            const size_t at = got.find(marker);
            if (at == std::string::npos) continue;
            const size_t end = got.find('\n', at);
            if (end == std::string::npos) continue;
            return got.substr(at + marker.size(), end - at - marker.size());
        }
        return "";
    }

    void stop() {
        // Makes a second call harmless, and keeps -1 away from kill(), which would signal every
        // process this user may signal.
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
    }

    // Destroyed after the destructor's body has run, so the child has ended before its state
    // folder goes.
    TempDir state_;
    pid_t pid_ = -1;
    std::string base_;
};

// One mock for a whole test suite: a fixture derives from this.
template <class Base = ::testing::Test>
class WithMock : public Base {
protected:
    static void SetUpTestSuite() { mock_ = new MockService(); }
    static void TearDownTestSuite() {
        delete mock_;
        mock_ = nullptr;
    }
    // There is one pointer for each Base type. Suites with the same Base share it in turn, since
    // setup and teardown of one suite finish before the next begins.
    static inline MockService* mock_ = nullptr;
};

}  // namespace ql::test
