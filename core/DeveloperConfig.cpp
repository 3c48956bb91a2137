/*
 * Finds the address of a developer server, from the environment first and otherwise from a JSON
 * file. Nothing is cached: server() without the variable set reads and parses the file again at
 * each call, and so does active().
 */
#include "core/DeveloperConfig.h"

#include <nlohmann/json.hpp>

#include "core/OwnFile.h"
#include "core/SecretFile.h"
#include "core/Url.h"
#include "core/UserFolders.h"

namespace ql::DeveloperConfig {

std::map<std::string, std::string> file() {
    // The same reading as the session's: one JSON object of strings in the Center's folder.
    const OwnFile::Contents f = OwnFile::read(SecretFile::centerFolder() / "developer.json", SecretFile::kMaxFileBytes,
                                              /*privateFile=*/true);
    if (!f.ok()) return {};
    const nlohmann::json j = nlohmann::json::parse(f.bytes, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return {};
    std::map<std::string, std::string> out;
    for (const auto& [key, value] : j.items()) {
        // One value of another type voids the whole file: {"server": "x", "port": 1} gives no
        // server.
        if (!value.is_string()) return {};
        out[key] = value.get<std::string>();
    }
    return out;
}

std::optional<std::string> server() {
    if (const char* env = UserFolders::nonEmptyEnv("QL_CENTER_SERVER")) return std::string(env);
    const auto f = file();
    if (auto it = f.find("server"); it != f.end()) return it->second;
    return std::nullopt;
}

bool isLocal(std::string_view base) {
    if (!base.starts_with("http://127.0.0.1") && !base.starts_with("http://localhost")) return false;
    const auto url = Url::parse(base);
    return url && url->isLoopbackHttp();
}

// An empty "server" in the file counts too, as only its presence is tested.
bool active() { return server().has_value(); }

}  // namespace ql::DeveloperConfig
