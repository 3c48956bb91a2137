#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace ql::SelfTest {

// The mock's child process; reaped once, by whoever stops it first.
class MockProcess {
public:
    explicit MockProcess(int pid) : pid_(pid) {}
    ~MockProcess() { stop(); }
    MockProcess(const MockProcess&) = delete;
    MockProcess& operator=(const MockProcess&) = delete;

    int pid() const { return pid_; }
    // Asks the child to end when it still runs, then waits for it (killing
    // it when it has not gone within a few seconds).
    void stop();

private:
    bool exitedLocked();

    std::mutex mutex_;
    const int pid_;
    bool reaped_ = false;
};

// A running local mock of the web service, started by startMock. A plain
// value: copies share the one child process.
struct Mock {
    // As the mock announced it, e.g. "http://127.0.0.1:54321".
    std::string base;
    std::shared_ptr<MockProcess> process;

    // Ends the mock when it still runs and reaps it.
    void stop() const;
};

// Starts the mock script (QL_CENTER_MOCK, else ~/QLCenter/server/mock/mock_server.py)
// with `state` as its state folder and its error output in state/mock.log,
// and waits up to 300 s for its listening line. None when the script is
// missing, does not start or announces no base.
std::optional<Mock> startMock(const std::filesystem::path& state);

struct HttpReply {
    int status = 0;
    std::string body;
};

// One request, synchronously: a JSON value or a form as the body (the form
// wins), then `headers` on top. Status 0 for an address that is not one or a
// failed transfer; never throws.
HttpReply http(std::string_view method, const std::string& url,
               const std::optional<nlohmann::json>& json = std::nullopt,
               const std::optional<std::string>& form = std::nullopt,
               const std::map<std::string, std::string>& headers = {});

// The body's top-level JSON object; an empty object for anything else.
nlohmann::json obj(std::string_view body);

// Posts `body` to the mock's control `name` under "/_mock/"; the answer is dropped.
void hook(const std::string& base, std::string_view name, const nlohmann::json& body = nlohmann::json::object());

}  // namespace ql::SelfTest
