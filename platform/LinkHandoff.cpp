#include "platform/LinkHandoff.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace ql {

namespace {

constexpr int kReadTimeoutMs = 2000;

bool address(const std::filesystem::path& socket, sockaddr_un& out) {
    std::memset(&out, 0, sizeof out);
    out.sun_family = AF_UNIX;
    const std::string p = socket.string();
    if (p.empty() || p.size() >= sizeof out.sun_path) return false;
    std::memcpy(out.sun_path, p.data(), p.size());
    return true;
}

// A real folder of ours that nobody else may enter; made when missing.
bool privateFolder(const std::filesystem::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(folder.c_str(), &st) != 0) return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::getuid() && (st.st_mode & 077) == 0;
}

int connectTo(const std::filesystem::path& socket) {
    sockaddr_un addr;
    if (!address(socket, addr)) return -1;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

bool sameUser(int fd) {
    ucred peer{};
    socklen_t len = sizeof peer;
    return ::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &peer, &len) == 0 && peer.uid == ::getuid();
}

// Up to `limit` bytes until the peer closes its side; none when it sends
// more, or stalls.
std::optional<std::string> readAll(int fd, size_t limit) {
    std::string got;
    char buf[1024];
    for (;;) {
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, kReadTimeoutMs) <= 0) return std::nullopt;
        const ssize_t n = ::read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return std::nullopt;
        if (n == 0) return got;
        got.append(buf, static_cast<size_t>(n));
        if (got.size() > limit) return std::nullopt;
    }
}

}  // namespace

std::optional<std::filesystem::path> LinkHandoff::defaultSocket() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || !*runtime || runtime[0] != '/') return std::nullopt;
    return std::filesystem::path(runtime) / "quellon-center" / "link.sock";
}

bool LinkHandoff::handOver(const std::string& link, const std::filesystem::path& socket) {
    if (link.size() > maxLink) return false;
    const int fd = connectTo(socket);
    if (fd < 0) return false;
    size_t sent = 0;
    while (sent < link.size()) {
        const ssize_t n = ::send(fd, link.data() + sent, link.size() - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    ::shutdown(fd, SHUT_WR);
    const auto answer = sent == link.size() ? readAll(fd, 16) : std::nullopt;
    ::close(fd);
    return answer && *answer == "ok";
}

bool LinkHandoff::listen(const std::filesystem::path& socket, std::function<void(std::string)> onLink) {
    stop();
    sockaddr_un addr;
    if (!address(socket, addr) || !privateFolder(socket.parent_path())) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        // A socket left by an instance that is gone may be replaced; a live one may not.
        const int live = errno == EADDRINUSE ? connectTo(socket) : -1;
        if (live >= 0 || errno != ECONNREFUSED) {
            if (live >= 0) ::close(live);
            ::close(fd);
            return false;
        }
        struct stat st {};
        if (::lstat(socket.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || ::unlink(socket.c_str()) != 0 ||
            ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            return false;
        }
    }
    ::chmod(socket.c_str(), 0600);
    if (::listen(fd, 8) != 0 || ::pipe2(wake_, O_CLOEXEC) != 0) {
        ::close(fd);
        ::unlink(socket.c_str());
        return false;
    }
    listener_ = fd;
    socket_ = socket;
    thread_ = std::thread([this, onLink = std::move(onLink)] { serve(onLink); });
    return true;
}

void LinkHandoff::serve(std::function<void(std::string)> onLink) {
    for (;;) {
        pollfd p[2] = {{listener_, POLLIN, 0}, {wake_[0], POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        if (p[1].revents) return;
        const int client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) continue;
        if (sameUser(client)) {
            if (auto link = readAll(client, maxLink); link && !link->empty()) {
                (void)!::write(client, "ok", 2);
                onLink(std::move(*link));
            }
        }
        ::close(client);
    }
}

void LinkHandoff::stop() {
    if (thread_.joinable()) {
        (void)!::write(wake_[1], "x", 1);
        thread_.join();
    }
    for (int* fd : {&listener_, &wake_[0], &wake_[1]}) {
        if (*fd >= 0) ::close(*fd);
        *fd = -1;
    }
    if (!socket_.empty()) ::unlink(socket_.c_str());
    socket_.clear();
}

}  // namespace ql
