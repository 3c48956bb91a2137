#pragma once

#include <atomic>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>

namespace ql {

// Hands a link from a second start of the Center to the running one, over a
// local socket in a folder only this user can enter ($XDG_RUNTIME_DIR). The
// listener takes one link per connection, at most 4 KiB, from the same user only.
class LinkHandoff {
public:
    static constexpr size_t maxLink = 4096;

    // $XDG_RUNTIME_DIR/quellon-center/link.sock; none without a usable runtime folder.
    static std::optional<std::filesystem::path> defaultSocket();

    // The second start: true once the running instance has taken the link.
    static bool handOver(const std::string& link, const std::filesystem::path& socket);

    // The running instance: `onLink` runs on the listener's thread for each link.
    // Fails (false) when the folder is not private or another instance listens.
    bool listen(const std::filesystem::path& socket, std::function<void(std::string)> onLink);
    void stop();

    LinkHandoff() = default;
    ~LinkHandoff() { stop(); }
    LinkHandoff(const LinkHandoff&) = delete;
    LinkHandoff& operator=(const LinkHandoff&) = delete;

private:
    void serve(std::function<void(std::string)> onLink);

    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::filesystem::path socket_;
    std::thread thread_;
};

}  // namespace ql
