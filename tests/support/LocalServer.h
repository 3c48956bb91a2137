#pragma once

// Real HTTP servers on 127.0.0.1 for tests: an in-process cpp-httplib server
// for ordinary replies, and a raw one-connection server for what httplib
// hides (the exact request bytes, header order) or will not do (a reply cut
// off mid-body).

// The packaged library is built with these; the header must see the same.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#include <httplib.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace ql::test {

// A gate that handlers wait on, so that a test can hold a reply for as long
// as it needs and a stalled handler never outlives its server.
class Gate {
public:
    // Signals while holding the lock: a waiter that returns may destroy the
    // gate at once, and nothing here touches it after the unlock.
    void open() {
        std::lock_guard lock(m_);
        open_ = true;
        cv_.notify_all();
    }
    // True when opened before `limit` passed.
    bool wait(std::chrono::milliseconds limit = std::chrono::seconds(30)) {
        std::unique_lock lock(m_);
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }
    bool isOpen() {
        std::lock_guard lock(m_);
        return open_;
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool open_ = false;
};

class LocalServer {
public:
    LocalServer() {
        port_ = server_.bind_to_any_port("127.0.0.1");
        if (port_ <= 0) throw std::runtime_error("could not bind a loopback port");
    }
    ~LocalServer() {
        release.open();
        // The listening socket closes only through stop(), which needs the loop running.
        if (!thread_.joinable()) start();
        server_.stop();
        thread_.join();
    }
    LocalServer(const LocalServer&) = delete;
    LocalServer& operator=(const LocalServer&) = delete;

    // Register handlers here, then start().
    httplib::Server& http() { return server_; }

    void start() {
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        // stop() does nothing until the loop runs, so wait for it.
        while (!server_.is_running()) std::this_thread::yield();
    }

    int port() const { return port_; }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Opened when the server goes; handlers that stall wait on it.
    Gate release;

private:
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// A loopback port that nothing listens on (it was free a moment ago).
inline int unusedPort() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return ntohs(addr.sin_port);
}

// A socket listening on a free loopback port; `port` gets the port.
inline int listenOnLoopback(int backlog, int& port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, backlog) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
        if (fd >= 0) ::close(fd);
        throw std::runtime_error("could not listen on loopback");
    }
    port = ntohs(addr.sin_port);
    return fd;
}

// Accepts one connection, keeps the request's bytes, sends `reply` as given
// and closes the connection.
class RawServer {
public:
    explicit RawServer(std::string reply) : reply_(std::move(reply)) {
        fd_ = listenOnLoopback(4, port_);
        thread_ = std::thread([this] { serve(); });
    }
    ~RawServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        thread_.join();
    }

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // The request as it arrived; complete once the reply has gone.
    std::string request() {
        std::unique_lock lock(m_);
        cv_.wait_for(lock, std::chrono::seconds(30), [&] { return done_; });
        return request_;
    }

private:
    void serve() {
        const int c = ::accept(fd_, nullptr, nullptr);
        if (c >= 0) {
            std::string got;
            char buf[65536];
            size_t need = std::string::npos;
            while (true) {
                const ssize_t n = ::recv(c, buf, sizeof buf, 0);
                if (n <= 0) break;
                got.append(buf, static_cast<size_t>(n));
                const size_t end = got.find("\r\n\r\n");
                if (end == std::string::npos) continue;
                if (need == std::string::npos) need = end + 4 + contentLength(got.substr(0, end));
                if (got.size() >= need) break;
            }
            size_t sent = 0;
            while (sent < reply_.size()) {
                const ssize_t n = ::send(c, reply_.data() + sent, reply_.size() - sent, MSG_NOSIGNAL);
                if (n <= 0) break;
                sent += static_cast<size_t>(n);
            }
            ::shutdown(c, SHUT_RDWR);
            ::close(c);
            std::lock_guard lock(m_);
            request_ = std::move(got);
        }
        {
            std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
    }

    static size_t contentLength(const std::string& head) {
        std::string lower = head;
        for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        const size_t at = lower.find("\r\ncontent-length:");
        if (at == std::string::npos) return 0;
        return static_cast<size_t>(std::stoul(head.substr(at + 17)));
    }

    std::string reply_;
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::mutex m_;
    std::condition_variable cv_;
    std::string request_;
    bool done_ = false;
};

// Header lines of a raw request, without the request line.
inline std::vector<std::string> headerLines(const std::string& request) {
    std::vector<std::string> out;
    const size_t end = request.find("\r\n\r\n");
    size_t at = request.find("\r\n") + 2;
    while (at < end) {
        const size_t next = request.find("\r\n", at);
        out.push_back(request.substr(at, next - at));
        at = next + 2;
    }
    return out;
}

}  // namespace ql::test
