#include "platform/Shell.h"

#include "core/Unicode.h"

#include <chrono>
#include <functional>
#include <optional>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/wait.h>
#include <unistd.h>


#include "core/Utf8.h"

extern char** environ;

namespace ql::Shell {

namespace {

// The bytes as text: what is not UTF-8 is repaired (U+FFFD), never dropped,
// so a failure still says why; NUL bytes are the tools' business and stay.
std::string decoded(const std::string& bytes) { return toValidUtf8(bytes); }

Result startFailure(const std::string& path, int err) {
    return Result{-1, "The tool " + path + " could not be started: " + std::strerror(err) + "."};
}

}  // namespace

Result run(const std::string& path, const std::vector<std::string>& arguments) { return run(path, arguments, {}); }

Result run(const std::string& path, const std::vector<std::string>& arguments, std::stop_token stop) {
    try {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) return startFailure(path, errno);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);

        // The child starts with default signal handling whatever this
        // process ignores or blocks (a GUI may ignore SIGPIPE).
        posix_spawnattr_t attr;
        posix_spawnattr_init(&attr);
        sigset_t none, defaults;
        sigemptyset(&none);
        sigemptyset(&defaults);
        for (int sig : {SIGPIPE, SIGINT, SIGQUIT, SIGTERM, SIGCHLD, SIGHUP}) sigaddset(&defaults, sig);
        posix_spawnattr_setsigmask(&attr, &none);
        posix_spawnattr_setsigdefault(&attr, &defaults);
        posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

        std::vector<char*> argv;
        argv.reserve(arguments.size() + 2);
        argv.push_back(const_cast<char*>(path.c_str()));
        for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);

        pid_t pid = 0;
        int err = posix_spawn(&pid, path.c_str(), &actions, &attr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attr);
        close(fds[1]);
        if (err != 0) {
            close(fds[0]);
            return startFailure(path, err);
        }

        // A stop request wakes the reading loop below through this.
        const int wake = stop.stop_possible() ? eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK) : -1;
        std::optional<std::stop_callback<std::function<void()>>> onStop;
        if (wake >= 0)
            onStop.emplace(stop, std::function<void()>([wake] {
                const uint64_t one = 1;
                [[maybe_unused]] auto n = write(wake, &one, sizeof one);
            }));
        bool watching = wake >= 0;
        bool stopped = false;
        bool killed = false;
        bool reaped = false;
        int status = 0;
        std::chrono::steady_clock::time_point killAt;
        // Both streams share the one pipe, so reading it to its end cannot
        // leave the tool blocked on the other.
        std::string bytes;
        char buf[65536];
        for (;;) {
            pollfd watched[2] = {{fds[0], POLLIN, 0}, {wake, POLLIN, 0}};
            const int ready = poll(watched, watching ? 2 : 1, stopped ? 100 : -1);
            if (ready < 0) {
                if (errno == EINTR) continue;
                break;
            }
            if (stopped) {
                // What it started may hold the pipe open after it has gone.
                if (waitpid(pid, &status, WNOHANG) == pid) {
                    reaped = true;
                    break;
                }
                if (!killed && std::chrono::steady_clock::now() >= killAt) {
                    // It ignored the polite request.
                    killed = true;
                    kill(pid, SIGKILL);
                }
                if (ready == 0) continue;
            }
            if (watching && (watched[1].revents & POLLIN)) {
                watching = false;
                // Refused when it is no longer ours to signal: then it ends by itself.
                stopped = kill(pid, SIGTERM) == 0;
                killAt = std::chrono::steady_clock::now() + std::chrono::seconds(2);
                continue;
            }
            ssize_t n = read(fds[0], buf, sizeof buf);
            if (n > 0) {
                bytes.append(buf, static_cast<size_t>(n));
            } else if (n == 0) {
                break;
            } else if (errno != EINTR) {
                break;
            }
        }
        onStop.reset();
        if (wake >= 0) close(wake);
        close(fds[0]);

        while (!reaped && waitpid(pid, &status, 0) < 0) {
            if (errno != EINTR) return Result{-1, decoded(bytes), stopped};
        }
        int32_t code = WIFEXITED(status) ? WEXITSTATUS(status)
                       : WIFSIGNALED(status) ? 128 + WTERMSIG(status)
                                             : -1;
        return Result{code, decoded(bytes), stopped};
    } catch (const std::exception& e) {
        return Result{-1, e.what()};
    }
}

std::string trimmed(std::string_view text) { return Unicode::trimmingWhitespaceAndNewlines(text); }

}  // namespace ql::Shell
