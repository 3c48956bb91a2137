/*
 * Checks how SelfTest starts and stops a mock server process, and how its HTTP client and JSON
 * reader treat odd input. The driver tests write a small Python script, point QL_CENTER_MOCK at it
 * and call startMock(), which takes the base address from the child's output. The HTTP tests talk
 * to an in-process loopback server that echoes what it received.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "LocalServer.h"
#include "TestEnv.h"
#include "tools/SelfTestMock.h"

namespace fs = std::filesystem;
using nlohmann::json;
using ql::test::readFile;
using ql::test::ScopedEnv;
using ql::test::TempDir;
using ql::test::writeFile;

namespace {

// The child has been reaped: it is no child of ours any more.
bool reaped(int pid) {
    int status = 0;
    // For a child still running waitpid() gives 0 here, and for one that ended uncollected its
    // pid; only ECHILD shows that somebody has already waited for it.
    return ::waitpid(pid, &status, WNOHANG) < 0 && errno == ECHILD;
}

class MockDriver : public ::testing::Test {
protected:
    TempDir dir;
    // Built from `dir`, so it must be declared after it.
    fs::path state = dir / "state";

    void SetUp() override { fs::create_directories(state); }

    // A stand-in mock: Python run the way the real one is; `state` is its state folder.
    fs::path script(const std::string& body) {
        const fs::path file = dir / "fake_mock.py";
        // The two lines in front give every body its imports and `state`, the argument after
        // --state. Each call overwrites the same file, so a test has one script at a time.
        writeFile(file, "import os, sys, time\nstate = sys.argv[sys.argv.index('--state') + 1]\n" + body);
        return file;
    }
};

TEST_F(MockDriver, MissingScriptStartsNothing) {
    ScopedEnv mock("QL_CENTER_MOCK", (dir / "nothing-here.py").string());
    EXPECT_FALSE(ql::SelfTest::startMock(state));
    // The log's absence shows that the missing script was noticed before anything was written to
    // the state folder.
    EXPECT_FALSE(fs::exists(state / "mock.log"));
}

TEST_F(MockDriver, ListeningLineGivesTheBase) {
    struct Case {
        const char* name;
        std::string output;  // what the child writes before it waits
        std::optional<std::string> base;
        // A child that stays alive keeps its output open, so the address must be found without
        // waiting for the end; the last case exits instead, so the output ends with no valid
        // marker.
        const char* then = "time.sleep(60)";  // the child stays until it is stopped
    } cases[] = {
        {"marker after other text and lines", "hello\\nnoise QL MOCK LISTENING http://127.0.0.1:1234 \\t\\nmore\\n",
         "http://127.0.0.1:1234"},
        {"line not ended yet", "QL MOCK LISTENING http://127.0.0.1:77", "http://127.0.0.1:77"},
        {"only spaces after the marker", "QL MOCK LISTENING   \\n", std::nullopt},
        {"marker without its space", "QL MOCK LISTENINGhttp://127.0.0.1:1\\n", std::nullopt, "sys.exit(0)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A doubled backslash in the cases reaches Python as its own \n escape and becomes a
        // newline in the child's output; the single \n here ends a line of the script.
        ScopedEnv mock("QL_CENTER_MOCK",
                       script("sys.stdout.write('" + c.output + "')\nsys.stdout.flush()\n" + c.then + "\n").string());
        auto started = ql::SelfTest::startMock(state);
        if (!c.base) {
            EXPECT_FALSE(started);
            continue;
        }
        ASSERT_TRUE(started);
        EXPECT_EQ(started->base, *c.base);
        // Kept so that reaped() can ask about the same process after stop().
        const int pid = started->process->pid();
        started->stop();
        EXPECT_TRUE(reaped(pid));
    }
}

TEST_F(MockDriver, EndOfOutputWithoutMarkerFailsAtOnce) {
    ScopedEnv mock("QL_CENTER_MOCK", script("print('starting')\nsys.exit(3)\n").string());
    EXPECT_FALSE(ql::SelfTest::startMock(state));
}

TEST_F(MockDriver, CommandLineAndErrorOutput) {
    // Old text that must be gone later: the log is compared as a whole with the new child's single
    // line.
    writeFile(state / "mock.log", "left from an earlier run\n");
    ScopedEnv mock("QL_CENTER_MOCK", script(
        "import json\n"
        "open(os.path.join(state, 'args.json'), 'w').write(json.dumps(sys.argv[1:]))\n"
        "sys.stderr.write('to the log\\n')\nsys.stderr.flush()\n"
        "print('QL MOCK LISTENING http://127.0.0.1:5', flush=True)\ntime.sleep(60)\n").string());
    auto started = ql::SelfTest::startMock(state);
    ASSERT_TRUE(started);
    const json args = json::parse(readFile(state / "args.json"));
    // A braced list of plain strings becomes a JSON array, so the comparison covers the order and
    // number of arguments too.
    EXPECT_EQ(args, json({"--port", "0", "--state", state.string(), "--fixtures", "--fast", "--parent-pid",
                          std::to_string(::getpid())}));
    // The child flushes its error output before it prints the listening line, so the text is
    // already there once startMock() has returned.
    EXPECT_EQ(readFile(state / "mock.log"), "to the log\n");
    started->stop();
}

// A child that writes a lot after its listening line is never left blocked on a full pipe.
TEST_F(MockDriver, OutputAfterTheListeningLineIsDrained) {
    // Four million characters are far more than a pipe holds by default, so the child creates
    // `done` only if somebody keeps reading its output.
    ScopedEnv mock("QL_CENTER_MOCK", script(
        "print('QL MOCK LISTENING http://127.0.0.1:5', flush=True)\n"
        "sys.stdout.write('x' * 4000000)\nsys.stdout.flush()\n"
        "open(os.path.join(state, 'done'), 'w').close()\n"
        "time.sleep(60)\n").string());
    auto started = ql::SelfTest::startMock(state);
    ASSERT_TRUE(started);
    // Waits at most 600 * 50 ms = 30 s, well within the 60 s that the child sleeps after creating
    // the file.
    for (int i = 0; i < 600 && !fs::exists(state / "done"); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(fs::exists(state / "done"));
    const int pid = started->process->pid();
    // Stopping through a copy must end the same child, and the original must then cope with a
    // process that is already gone.
    ql::SelfTest::Mock copy = *started;
    copy.stop();
    started->stop();  // a second stop does nothing
    EXPECT_TRUE(reaped(pid));
}

TEST(MockHttp, BodiesAndHeaders) {
    ql::test::LocalServer server;
    // Sends the received content type and body back as JSON, so each case can compare what really
    // went over the wire.
    server.http().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(json{{"type", req.get_header_value("Content-Type")}, {"body", req.body}}.dump(),
                        "application/json");
    });
    server.start();
    const std::string echo = server.base() + "/echo";
    using ql::SelfTest::http;
    using ql::SelfTest::obj;

    struct Case {
        const char* name;
        std::optional<json> body;
        std::optional<std::string> form;
        std::map<std::string, std::string> headers;
        // What the server must have received. In the last case the byte 0xff is not valid UTF-8,
        // so the JSON cannot be serialised; the request still goes out, with the JSON content type
        // and an empty body.
        json seen;
    } cases[] = {
        {"json", json{{"a", 1}}, std::nullopt, {}, {{"type", "application/json"}, {"body", "{\"a\":1}"}}},
        {"form wins over json", json{{"a", 1}}, "x=1&y=2", {},
         {{"type", "application/x-www-form-urlencoded"}, {"body", "x=1&y=2"}}},
        {"caller's content type wins", json::object(), std::nullopt, {{"Content-Type", "text/plain"}},
         {{"type", "text/plain"}, {"body", "{}"}}},
        {"json that cannot be written sends no body", json("\xff"), std::nullopt, {},
         {{"type", "application/json"}, {"body", ""}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto reply = http("POST", echo, c.body, c.form, c.headers);
        EXPECT_EQ(reply.status, 200);
        EXPECT_EQ(obj(reply.body), c.seen);
    }

    // One address cannot be parsed and the other is well formed but has no listener; both must
    // give status 0 and an empty body, not an exception.
    for (const std::string& url : {std::string("not an address"), std::string("http://127.0.0.1:") +
                                                                      std::to_string(ql::test::unusedPort()) + "/"}) {
        SCOPED_TRACE(url);
        const auto reply = http("GET", url);
        EXPECT_EQ(reply.status, 0);
        EXPECT_EQ(reply.body, "");
    }
}

TEST(MockHttp, ObjectReader) {
    using ql::SelfTest::obj;
    EXPECT_EQ(obj(R"({"log": [1]})"), json({{"log", {1}}}));
    // Valid JSON that is no object, empty text and broken or cut-off JSON all have to come back as
    // an empty object, so a caller can look up keys without checking first.
    for (const char* body : {"[1, 2]", "3", "\"text\"", "", "not json", "{\"a\":"}) {
        SCOPED_TRACE(body);
        EXPECT_EQ(obj(body), json::object());
    }
}

}  // namespace
