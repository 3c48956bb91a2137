/*
 * Passes one short text between two processes of the same user over a Unix stream socket. The
 * sender, handOver, connects, writes the text, closes its writing half and waits for "ok"; the end
 * of stream is what marks the text as whole. The receiver, listen, binds the socket and starts a
 * thread in serve, which polls a wake pipe, the listening socket and the open connections
 * together. stop writes to that pipe and joins the thread before it closes the descriptors, so
 * serve does not lose them while it runs.
 */
#include "platform/LinkHandoff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace ql {

namespace {

using Clock = std::chrono::steady_clock;

// False for an empty path or one that leaves no room in sun_path for the closing zero byte, which
// the memset provides.
bool address(const std::filesystem::path& socket, sockaddr_un& out) {
    std::memset(&out, 0, sizeof out);
    out.sun_family = AF_UNIX;
    const std::string p = socket.string();
    if (p.empty() || p.size() >= sizeof out.sun_path) return false;
    std::memcpy(out.sun_path, p.data(), p.size());
    return true;
}

// A real folder of ours that nobody else may enter. Both sides ask it: the
// listener of the folder it binds in, a second start of the folder it sends to.
bool isPrivateFolder(const std::filesystem::path& folder) {
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    // lstat does not follow links, so a link to a private folder is refused as well. The mask
    // finds any right of group or others: 0700 passes, 0750 does not.
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

bool makePrivateFolder(const std::filesystem::path& folder) {
    // A folder that exists already is not repaired but must pass the same check. Only the last
    // level is made, so its parent has to be there.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    return isPrivateFolder(folder);
}

// Milliseconds left, for poll: 0 once the time is past, because a negative timeout would make poll
// wait without end, and at most a minute, so the value fits an int.
int remainingMs(Clock::time_point until) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    return left <= 0 ? 0 : static_cast<int>(std::min<long long>(left, 60'000));
}

// busy means that the time ran out while the connection could only be retried. It must stay apart
// from nobody, on which listen replaces the socket file.
enum class Connect { connected, nobody, busy };

// Non-blocking, so a full backlog of a stuck listener cannot hold a start.
Connect connectTo(const std::filesystem::path& socket, int& fd, Clock::time_point until) {
    fd = -1;
    sockaddr_un addr;
    if (!address(socket, addr)) return Connect::nobody;
    for (;;) {
        fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (fd < 0) return Connect::nobody;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return Connect::connected;
        const int error = errno;
        ::close(fd);
        fd = -1;
        // A non-blocking connect on a Unix socket gives EAGAIN when the listener's backlog is
        // full, so someone is there and a new try follows after 20 ms. Other errors, such as a
        // missing file or a refused connection, count as nobody.
        if (error != EAGAIN && error != EINTR) return Connect::nobody;
        if (remainingMs(until) == 0) return Connect::busy;
        ::poll(nullptr, 0, 20);
    }
}

// The kernel records these credentials, the peer does not send them. A failed query gives -1,
// which matches no real user, so the callers' comparison with getuid fails.
uid_t peerUid(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) != 0) return static_cast<uid_t>(-1);
    return peer.uid;
}

// Also true when poll reports only an error or a hang-up; the caller's next read or send then
// finds out which. After a signal the wait resumes with the time that is left.
bool waitFor(int fd, short events, Clock::time_point until) {
    for (;;) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, remainingMs(until));
        if (n < 0 && errno == EINTR) continue;
        return n > 0;
    }
}

bool sendAll(int fd, std::string_view data, Clock::time_point until) {
    while (!data.empty()) {
        // Without MSG_NOSIGNAL, a peer that has closed its end would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
        if (n > 0) {
            data.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN && waitFor(fd, POLLOUT, until)) continue;
        return false;
    }
    return true;
}

// The peer's answer up to its end of stream; none past `limit` or the deadline.
std::optional<std::string> readAnswer(int fd, size_t limit, Clock::time_point until) {
    std::string got;
    char buf[64];
    for (;;) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n == 0) return got;
        if (n > 0) {
            got.append(buf, static_cast<size_t>(n));
            if (got.size() > limit) return std::nullopt;
            continue;
        }
        if (errno == EINTR) continue;
        if (errno != EAGAIN || !waitFor(fd, POLLIN, until)) return std::nullopt;
    }
}

}  // namespace

std::optional<std::filesystem::path> LinkHandoff::defaultSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || runtime[0] != '/') return std::nullopt;
    return std::filesystem::path(runtime) / "quellon-center" / "link.sock";
}

LinkHandoff::Result LinkHandoff::handOver(std::string_view message, const std::filesystem::path& socket) {
    // Cut rather than dropped: the running Center refuses it with its toast.
    message = message.substr(0, maxLink);
    // Someone else's folder, or a listener of another user, gets nothing.
    if (!isPrivateFolder(socket.parent_path())) return Result::noListener;
    const auto until = Clock::now() + deadline;
    int fd = -1;
    switch (connectTo(socket, fd, until)) {
        case Connect::nobody: return Result::noListener;
        case Connect::busy: return Result::noAnswer;
        case Connect::connected: break;
    }
    if (peerUid(fd) != ::getuid()) {
        ::close(fd);
        return Result::noListener;
    }
    // Closing the writing half gives serve its end of stream. Without it the listener would go on
    // waiting for more, and no "ok" would come. Connecting, sending and reading share the one
    // deadline in `until`.
    const bool sent = sendAll(fd, message, until) && ::shutdown(fd, SHUT_WR) == 0;
    const auto answer = sent ? readAnswer(fd, 16, until) : std::nullopt;
    ::close(fd);
    return answer && *answer == "ok" ? Result::taken : Result::noAnswer;
}

// An earlier listener of this object is stopped first, so a repeated call moves to the new socket.
// The members that stop cleans up by are set only once everything has succeeded.
bool LinkHandoff::listen(const std::filesystem::path& socket, std::function<void(std::string)> onMessage) {
    stop();
    sockaddr_un addr;
    if (!address(socket, addr) || !makePrivateFolder(socket.parent_path())) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A socket left by an instance that is gone may be replaced; a live one may not.
        int live = -1;
        // errno still belongs to bind here, as it is read before connectTo runs. A busy listener
        // is not gone: it has a full backlog, so its socket stays.
        const bool gone = errno == EADDRINUSE &&
                          connectTo(socket, live, Clock::now() + std::chrono::milliseconds(200)) == Connect::nobody;
        if (live >= 0) ::close(live);
        struct stat st {};
        // Only a socket is ever unlinked. An ordinary file of that name also refuses the
        // connection, but it is left alone and listen fails.
        if (!gone || ::lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::unlink(socket.c_str()) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::chmod(socket.c_str(), 0600);
    if (::listen(fd, 16) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(socket.c_str());
        return false;
    }
    listener_ = fd;
    socket_ = socket;
    // The thread starts last, because serve reads listener_ and wake_ from its first round on.
    thread_ = std::thread([this, onMessage = std::move(onMessage)] { serve(onMessage); });
    return true;
}

// One thread watches every connection at once, each with its own deadline,
// so a client that trickles or stalls holds nobody else up.
void LinkHandoff::serve(const std::function<void(std::string)>& onMessage) {
    struct Client {
        int fd;
        std::string got;
        Clock::time_point until;
    };
    std::vector<Client> clients;
    std::vector<pollfd> polled;
    auto drop = [&](size_t i) {
        ::close(clients[i].fd);
        clients.erase(clients.begin() + static_cast<std::ptrdiff_t>(i));
    };
    for (;;) {
        polled.clear();
        polled.push_back({wake_[0], POLLIN, 0});
        // poll skips a negative descriptor, so while maxClients connections are open new ones wait
        // in the backlog. The slot itself stays, which keeps client i at index i + 2.
        polled.push_back({clients.size() < maxClients ? listener_ : -1, POLLIN, 0});
        // Without clients the wait has no limit; otherwise it ends at the earliest deadline among
        // them.
        int timeout = -1;
        for (const auto& c : clients) {
            polled.push_back({c.fd, POLLIN, 0});
            const int left = remainingMs(c.until);
            timeout = timeout < 0 ? left : std::min(timeout, left);
        }
        if (::poll(polled.data(), polled.size(), timeout) < 0 && errno != EINTR) break;
        // stop has written to the pipe. Connections still open are closed below, without an "ok"
        // and without a call of onMessage.
        if (polled[0].revents) break;

        // Clients first, from the back, so erasing keeps the indices of the rest.
        for (size_t i = clients.size(); i-- > 0;) {
            Client& c = clients[i];
            if (polled[i + 2].revents) {
                char buf[1024];
                ssize_t n;
                while ((n = ::read(c.fd, buf, sizeof buf)) > 0) {
                    c.got.append(buf, static_cast<size_t>(n));
                    if (c.got.size() > maxLink) break;
                }
                // A message of 4096 bytes passes; at 4097 the connection is closed without an
                // answer. EAGAIN only means that nothing more has arrived yet.
                if (c.got.size() > maxLink || (n < 0 && errno != EAGAIN && errno != EINTR)) {
                    drop(i);
                    continue;
                }
                // End of stream, so the message is whole. The answer goes out and the connection
                // closes before onMessage runs, so the sender does not wait for it. The other
                // connections do, since onMessage runs on this thread.
                if (n == 0) {
                    // A client that has gone already must not take the listener with it.
                    (void)!::send(c.fd, "ok", 2, MSG_NOSIGNAL | MSG_DONTWAIT);
                    // Moved out first, because drop destroys the Client that `c` refers to.
                    std::string message = std::move(c.got);
                    drop(i);
                    onMessage(std::move(message));
                    continue;
                }
            }
            // The time counts from the accept, and bytes that trickle in do not extend it.
            if (remainingMs(c.until) == 0) drop(i);
        }

        if (polled[1].revents & POLLIN) {
            const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                if (peerUid(client) == ::getuid())
                    clients.push_back({client, {}, Clock::now() + deadline});
                else
                    ::close(client);
            }
        }
    }
    for (const auto& c : clients) ::close(c.fd);
}

// May be called repeatedly, since descriptors and path are reset. It must not be called from
// onMessage: the thread would then try to join itself.
void LinkHandoff::stop() {
    if (thread_.joinable()) {
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    // socket_ is set only by a successful listen, so a failed one does not take away the socket of
    // another instance.
    if (!socket_.empty()) ::unlink(socket_.c_str());
    socket_.clear();
}

}  // namespace ql
