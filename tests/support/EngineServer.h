#pragma once

// A loopback HTTP/1.1 server for download tests that says exactly what the
// test tells it: any status and Content-Range, no Content-Length, a body cut
// off after some bytes, or held part-way until the test lets it go. Library
// servers answer Range requests on their own, which is just what these tests
// must be able to get wrong on purpose.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace ql::test {

// Waits for something another thread or process brings about, checking every
// millisecond; false when it has not happened within `limit`.
template <typename Pred>
bool waitUntil(Pred&& pred, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!pred()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class EngineServer {
public:
    struct Request {
        std::string method;
        std::string target;  // path and query, as sent
        std::vector<std::pair<std::string, std::string>> headers;

        std::optional<std::string> header(std::string_view name) const {
            for (const auto& [n, v] : headers)
                if (sameName(n, name)) return v;
            return std::nullopt;
        }
        std::string path() const { return target.substr(0, target.find('?')); }
    };

    struct Reply {
        int status = 200;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string body;
        // Content-Length is sent unless false; then the body ends when the connection closes.
        bool contentLength = true;
        // Only this many body bytes go out, then the connection closes.
        std::optional<size_t> cutAfter;
        // After this many body bytes the reply waits until release() (or the server goes).
        std::optional<size_t> holdAfter;
        // Body pieces and a pause between them, so a client sees many pieces over time.
        size_t piece = 16384;
        std::chrono::microseconds pause{0};
    };

    using Handler = std::function<Reply(const Request&)>;

    explicit EngineServer(Handler handler) : handler_(std::move(handler)) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof addr;
        if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd_, 16) != 0 ||
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
            throw std::runtime_error("could not listen on loopback");
        port_ = ntohs(addr.sin_port);
        acceptor_ = std::thread([this] { acceptLoop(); });
    }

    ~EngineServer() {
        {
            std::lock_guard lock(m_);
            stopping_ = true;
            released_ = true;
        }
        cv_.notify_all();
        ::shutdown(fd_, SHUT_RDWR);
        acceptor_.join();
        ::close(fd_);
        std::vector<std::thread> workers;
        {
            std::lock_guard lock(m_);
            for (int c : open_) ::shutdown(c, SHUT_RDWR);
            workers.swap(workers_);
        }
        for (auto& t : workers) t.join();
    }

    EngineServer(const EngineServer&) = delete;
    EngineServer& operator=(const EngineServer&) = delete;

    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Every request so far, in arrival order.
    std::vector<Request> requests() const {
        std::lock_guard lock(m_);
        return requests_;
    }
    size_t count(std::string_view pathPrefix) const {
        std::lock_guard lock(m_);
        return static_cast<size_t>(std::count_if(requests_.begin(), requests_.end(),
                                                 [&](const Request& r) { return r.target.starts_with(pathPrefix); }));
    }

    // Lets every held reply go on.
    void release() {
        {
            std::lock_guard lock(m_);
            released_ = true;
        }
        cv_.notify_all();
    }

    static bool sameName(std::string_view a, std::string_view b) {
        return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                   return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
               });
    }

private:
    void acceptLoop() {
        for (;;) {
            const int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) return;
            std::lock_guard lock(m_);
            if (stopping_) {
                ::close(c);
                return;
            }
            open_.push_back(c);
            workers_.emplace_back([this, c] { serve(c); });
        }
    }

    void serve(int c) {
        std::string got;
        char buf[16384];
        size_t end = std::string::npos;
        while (end == std::string::npos && got.size() < 65536) {
            const ssize_t n = ::recv(c, buf, sizeof buf, 0);
            if (n <= 0) break;
            got.append(buf, static_cast<size_t>(n));
            end = got.find("\r\n\r\n");
        }
        if (end != std::string::npos) {
            const Request request = parse(got.substr(0, end));
            {
                std::lock_guard lock(m_);
                requests_.push_back(request);
            }
            answer(c, request);
        }
        std::lock_guard lock(m_);
        open_.erase(std::remove(open_.begin(), open_.end(), c), open_.end());
        ::shutdown(c, SHUT_RDWR);
        ::close(c);
    }

    void answer(int c, const Request& request) {
        const Reply reply = handler_(request);
        std::string head = "HTTP/1.1 " + std::to_string(reply.status) + " Reply\r\nConnection: close\r\n";
        for (const auto& [n, v] : reply.headers) head += n + ": " + v + "\r\n";
        if (reply.contentLength) head += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        head += "\r\n";
        if (!sendAll(c, head)) return;
        if (request.method == "HEAD") return;
        const size_t goal = std::min(reply.body.size(), reply.cutAfter.value_or(reply.body.size()));
        size_t sent = 0;
        bool held = false;
        while (sent < goal) {
            size_t step = std::min(reply.piece, goal - sent);
            if (reply.holdAfter && !held && sent < *reply.holdAfter) step = std::min(step, *reply.holdAfter - sent);
            if (!sendAll(c, std::string_view(reply.body).substr(sent, step))) return;
            sent += step;
            if (reply.holdAfter && !held && sent >= *reply.holdAfter) {
                held = true;
                std::unique_lock lock(m_);
                cv_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
                if (stopping_) return;
            }
            if (reply.pause.count() > 0) std::this_thread::sleep_for(reply.pause);
        }
    }

    static bool sendAll(int c, std::string_view data) {
        while (!data.empty()) {
            const ssize_t n = ::send(c, data.data(), data.size(), MSG_NOSIGNAL);
            if (n <= 0) return false;
            data.remove_prefix(static_cast<size_t>(n));
        }
        return true;
    }

    static Request parse(const std::string& head) {
        Request r;
        size_t lineEnd = head.find("\r\n");
        const std::string first = head.substr(0, lineEnd);
        const size_t s1 = first.find(' ');
        const size_t s2 = first.find(' ', s1 + 1);
        r.method = first.substr(0, s1);
        r.target = first.substr(s1 + 1, s2 - s1 - 1);
        size_t at = lineEnd == std::string::npos ? head.size() : lineEnd + 2;
        while (at < head.size()) {
            size_t next = head.find("\r\n", at);
            if (next == std::string::npos) next = head.size();
            const std::string line = head.substr(at, next - at);
            const size_t colon = line.find(':');
            if (colon != std::string::npos) {
                std::string value = line.substr(colon + 1);
                value.erase(0, value.find_first_not_of(' '));
                r.headers.emplace_back(line.substr(0, colon), value);
            }
            at = next + 2;
        }
        return r;
    }

    Handler handler_;
    int fd_ = -1;
    int port_ = 0;
    std::thread acceptor_;
    mutable std::mutex m_;
    std::condition_variable cv_;
    std::vector<std::thread> workers_;
    std::vector<int> open_;
    std::vector<Request> requests_;
    bool released_ = false;
    bool stopping_ = false;
};

}  // namespace ql::test
