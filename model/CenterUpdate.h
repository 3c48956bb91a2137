#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ql {

// A newer build of the Center named by the update feed.
struct CenterUpdate {
    std::string version;
    std::string url;
    int64_t bytes = 0;
    std::vector<std::string> notes;

    bool operator==(const CenterUpdate&) const = default;

    // The feed's first item, or none when it names no version or no address.
    static std::optional<CenterUpdate> parse(std::string_view feed);

    // The build may be fetched and saved: its address is https on the
    // server's host (http only when the server itself is plain http on a
    // loopback host), and its version is a short plain file-name piece:
    // letters and digits with single ".", "-" or "+" between them.
    bool usableWith(std::string_view server) const;

    // "Quellon-Center-" + version + ".zip".
    std::string fileName() const;

    static constexpr size_t kVersionLimit = 32;
};

}  // namespace ql
