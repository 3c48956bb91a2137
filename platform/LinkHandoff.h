#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

namespace ql {

// Hands a link from a second start of the Center to the running one, over a
// local socket in a folder only this user can enter ($XDG_RUNTIME_DIR). The
// listener takes one message per connection, at most 4 KiB, from the same
// user only; an empty message asks the running Center to come forward.
class LinkHandoff {
public:
    static constexpr size_t maxLink = 4096;
    // Connections served at once; more wait in the backlog.
    static constexpr size_t maxClients = 16;
    // For the whole of one connection, on either side.
    static constexpr std::chrono::milliseconds deadline{2000};

    // $XDG_RUNTIME_DIR/quellon-center/link.sock; none without a usable runtime folder.
    static std::optional<std::filesystem::path> defaultSocket();

    enum class Result {
        taken,       // the running Center has the message
        noListener,  // nothing of ours listens there: this start is the Center
        noAnswer,    // a Center of ours listens but did not take the message in time
    };

    // The second start: sends `message` (cut to maxLink) to the Center
    // listening at `socket`. Sends nothing unless the socket's folder is ours
    // and private and the listening process runs as this user.
    static Result handOver(std::string_view message, const std::filesystem::path& socket);

    // The running instance: `onMessage` runs on the listener's thread for
    // each message. Fails (false) when the folder is not private or another
    // instance listens.
    bool listen(const std::filesystem::path& socket, std::function<void(std::string)> onMessage);
    void stop();

    LinkHandoff() = default;
    ~LinkHandoff() { stop(); }
    LinkHandoff(const LinkHandoff&) = delete;
    LinkHandoff& operator=(const LinkHandoff&) = delete;

private:
    void serve(const std::function<void(std::string)>& onMessage);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::filesystem::path socket_;
    std::thread thread_;
};

}  // namespace ql
