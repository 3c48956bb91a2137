#pragma once

#include <filesystem>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json.hpp>

namespace ql {

// The server base in use, and a health probe of one server.
struct ServerProbe {
    struct Reply {
        bool reached = false;
        nlohmann::json json = nlohmann::json::object();
    };

    // The maker's service; a reserved name, so no stranger's host is ever asked.
    static constexpr std::string_view builtInServer = "https://apis.quellon.example";

    std::string server;

    // QL_SHARED_DIR when set and not empty, else ~/Library/Application Support/Quellon/Shared.
    static std::filesystem::path defaultSharedFolder();

    // The built-in base, overridden in turn by the developer server,
    // QL_SERVER_URL and server.txt in `folder`; trimmed, without trailing
    // slashes, and empty when it is not an acceptable base.
    static std::string serverInUse(const std::filesystem::path& folder);

    // True when the text is an acceptable server base as it stands.
    static bool isAcceptableBase(std::string_view base);

    // Healthy, and a detail text ("not reached", or the reply's JSON).
    std::pair<bool, std::string> health(std::stop_token stop = {}) const;

    // A plain GET of server + path with no headers of its own; never fails.
    Reply get(std::string_view path, std::stop_token stop = {}) const;
};

}  // namespace ql
