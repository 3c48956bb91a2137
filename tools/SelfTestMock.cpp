/*
 * Runs a Python web server as a child process and gives the checks a small HTTP client to talk to
 * it. startMock spawns the script with its standard output on a pipe; a detached reader thread
 * picks the announced address out of that pipe and hands it over through a slot both threads own.
 * The resulting Mock carries that address, which callers put in front of the paths they pass to
 * http and hook. MockProcess guards the child's pid with a mutex, so the pid is not signalled
 * again once the child has been reaped.
 */
#include "tools/SelfTestMock.h"

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "core/HttpConfig.h"
#include "core/HttpTransport.h"
#include "core/Url.h"
#include "core/UserFolders.h"
#include "core/Utf8.h"

extern char** environ;

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql::SelfTest {

// The lock is held for the whole wait, so a second caller blocks here until the first has finished
// and then returns at once.
void MockProcess::stop() {
    std::lock_guard lock(mutex_);
    if (reaped_) return;
    if (!exitedLocked()) ::kill(pid_, SIGTERM);
    // 250 polls 20 ms apart give the child about 5 s to leave after SIGTERM.
    for (int i = 0; i < 250 && !exitedLocked(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!reaped_) {
        ::kill(pid_, SIGKILL);
        int status = 0;
        // SIGKILL cannot be caught, so this wait may block; it is repeated only when a signal
        // interrupts it.
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        reaped_ = true;
    }
}

// The caller must hold mutex_. WNOHANG makes waitpid return 0 while the child runs. ECHILD means
// there is no such child left to wait for; it counts as reaped, because the system may give that
// pid to another process.
bool MockProcess::exitedLocked() {
    if (reaped_) return true;
    int status = 0;
    const pid_t r = ::waitpid(pid_, &status, WNOHANG);
    if (r == pid_ || (r < 0 && errno == ECHILD)) reaped_ = true;
    return reaped_;
}

void Mock::stop() const {
    if (process) process->stop();
}

namespace {

constexpr std::string_view kMarker = "QL MOCK LISTENING ";
constexpr auto kStartLimit = std::chrono::seconds(300);

// Written by the reader before it signals; read by the caller only after a
// wait that did not time out.
struct ListeningSlot {
    std::mutex mutex;
    std::condition_variable signalled;
    // Set when the address has arrived and also when the output ends without one, so a child that
    // dies early ends the wait at once. An empty base tells the two apart.
    bool ended = false;
    std::string base;
};

std::string trimmedSpacesAndTabs(std::string_view text) {
    size_t start = 0, end = text.size();
    while (start < end && (text[start] == ' ' || text[start] == '\t')) ++start;
    while (end > start && (text[end - 1] == ' ' || text[end - 1] == '\t')) --end;
    return std::string(text.substr(start, end - start));
}

// Looks for the listening line; afterwards keeps reading the child's output
// to its end, so a child that writes again never blocks on a full pipe.
void readListeningLine(int fd, std::shared_ptr<ListeningSlot> slot) {
    std::string buffer;
    bool found = false;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        // The address is already handed over; from here on the bytes are only drained.
        if (found) continue;
        buffer.append(chunk, static_cast<size_t>(n));
        // A read can stop in the middle of a multi-byte character, so the search waits until the
        // bytes collected so far are valid as a whole.
        if (!isStrictUtf8(buffer)) continue;
        const size_t at = buffer.find(kMarker);
        if (at == std::string::npos) continue;
        const size_t from = at + kMarker.size();
        const size_t lf = buffer.find('\n', from);
        {
            std::lock_guard lock(slot->mutex);
            slot->base = trimmedSpacesAndTabs(
                std::string_view(buffer).substr(from, lf == std::string::npos ? std::string::npos : lf - from));
            slot->ended = true;
        }
        slot->signalled.notify_all();
        found = true;
        buffer.clear();
    }
    ::close(fd);
    if (!found) {
        {
            std::lock_guard lock(slot->mutex);
            slot->ended = true;
        }
        slot->signalled.notify_all();
    }
}

fs::path mockScript() {
    // A variable that is set but empty still wins; startMock then turns the empty path down.
    if (const char* given = std::getenv("QL_CENTER_MOCK")) return given;
    return UserFolders::home() / "QLCenter/server/mock/mock_server.py";
}

}  // namespace

std::optional<Mock> startMock(const fs::path& state) {
    const fs::path script = mockScript();
    std::error_code ec;
    if (script.empty() || !fs::exists(script, ec)) return std::nullopt;

    int out[2];
    // Close-on-exec keeps the original descriptors out of the child; the dup2 action below gives
    // it a copy without that flag. This process must also close its own write end after the spawn,
    // or the reader would never see the end of the output.
    if (::pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
    int err = ::open((state / "mock.log").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (err < 0) err = ::open("/dev/null", O_WRONLY | O_CLOEXEC);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    if (err >= 0) posix_spawn_file_actions_adddup2(&actions, err, STDERR_FILENO);

    // Default signal handling in the child, whatever this process ignores or blocks.
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    sigset_t none, defaults;
    sigemptyset(&none);
    sigemptyset(&defaults);
    // Ignored and blocked signals are passed on through exec. A child that inherited an ignored
    // SIGTERM could sit out the whole grace period in MockProcess::stop.
    for (int sig : {SIGPIPE, SIGINT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setsigdefault(&attr, &defaults);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    // env looks python3 up in PATH, and -I keeps Python's environment variables and the user's
    // site-packages out. Port 0 is the usual request for any free port, which is why the address
    // has to be read back.
    const std::vector<std::string> args = {"/usr/bin/env", "python3",  "-I",          script.string(),
                                           "--port",       "0",        "--state",     state.string(),
                                           "--fixtures",   "--fast",   "--parent-pid", std::to_string(::getpid())};
    std::vector<char*> argv;
    // The pointers lead into the strings of args, so args must stay alive and unchanged until the
    // spawn returns.
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, &attr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    ::close(out[1]);
    if (err >= 0) ::close(err);
    if (spawned != 0) {
        ::close(out[0]);
        return std::nullopt;
    }

    // From here on the child has an owner: dropping the last reference stops and reaps it.
    auto process = std::make_shared<MockProcess>(pid);
    auto slot = std::make_shared<ListeningSlot>();
    // The thread owns the read end and closes it. It can outlive this function, so the slot is
    // shared rather than local.
    std::thread(readListeningLine, out[0], slot).detach();

    std::string base;
    {
        std::unique_lock lock(slot->mutex);
        // The predicate covers a line that arrived before the wait began as well as spurious
        // wake-ups. After a timeout base stays empty, and the child is stopped below.
        if (slot->signalled.wait_for(lock, kStartLimit, [&] { return slot->ended; })) base = slot->base;
    }
    if (base.empty()) {
        process->stop();
        return std::nullopt;
    }
    return Mock{base, process};
}

HttpReply http(std::string_view method, const std::string& url, const std::optional<json>& body,
               const std::optional<std::string>& form, const std::map<std::string, std::string>& headers) {
    if (!Url::parse(url)) return {};
    HttpRequest request;
    request.url = url;
    request.method = std::string(method);
    request.timeout = std::chrono::seconds(60);
    if (body) {
        try {
            // dump throws on a string that is not valid UTF-8; the request then goes out without a
            // body.
            request.body = body->dump();
        } catch (const std::exception&) {
            request.body.reset();
        }
        request.headers.set("Content-Type", "application/json");
    }
    if (form) {
        request.body = *form;
        request.headers.set("Content-Type", "application/x-www-form-urlencoded");
    }
    for (const auto& [name, value] : headers) request.headers.set(name, value);
    try {
        const HttpResponse reply = HttpTransport(HttpConfig::qlEphemeral()).exchange(request);
        return {static_cast<int>(reply.status), reply.body};
    } catch (...) {
        return {};
    }
}

json obj(std::string_view body) {
    // With exceptions off, a parse error gives a discarded value, which is not an object and so
    // ends as the empty one.
    json value = json::parse(body, nullptr, false);
    return value.is_object() ? value : json::object();
}

void hook(const std::string& base, std::string_view name, const json& body) {
    http("POST", base + "/_mock/" + std::string(name), body);
}

}  // namespace ql::SelfTest
