/*
 * Keeps the user's settings in one JSON file in the Center folder. Loading reads the bytes, parses
 * them and lays the valid keys over the defaults; saving writes every field back. Both directions
 * treat failure as harmless: an unreadable file gives defaults, and a failed write leaves the
 * values in memory.
 */
#include "model/Settings.h"

#include <fstream>
#include <sstream>

#include "core/AtomicFile.h"
#include "core/OwnFile.h"
#include "core/SecretFile.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace ql {

std::string Settings::defaultDownloads() {
    // An environment variable set to a non-empty value moves the cache; "Downloads" is added to
    // it, so the given folder itself is not the download folder.
    if (const char* cache = UserFolders::nonEmptyEnv("QL_CENTER_CACHE")) return (fs::path(cache) / "Downloads").string();
    return (UserFolders::home() / "Library/Caches/com.quellon.center/Downloads").string();
}

fs::path Settings::usableDownloadFolder() const {
    // A NUL would cut the path short at the system's door, and the cache clears
    // what it holds: only an absolute folder other than the root itself.
    const fs::path folder(downloadFolder);
    // The path is normalized for the comparison, so "/tmp/.." is refused like "/". A relative
    // "Music" or an empty text also falls back. An accepted folder is returned as written, not
    // normalized.
    if (downloadFolder.empty() || downloadFolder.find('\0') != std::string::npos || !folder.is_absolute() ||
        folder.lexically_normal() == folder.root_path())
        return defaultDownloads();
    return folder;
}

fs::path Settings::url() { return SecretFile::centerFolder() / "settings.json"; }

// Each key stands alone: one that is missing or has the wrong type keeps its default and does not
// affect the others.
Settings Settings::fromJson(const json& j) {
    Settings s;
    if (!j.is_object()) return s;
    auto get = [&](const char* key) -> const json* {
        auto it = j.find(key);
        return it == j.end() ? nullptr : &*it;
    };
    if (auto v = get("scope"); v && v->is_string()) {
        // Any string is accepted here; installScope() later treats everything except "system" as
        // the user's scope.
        s.scope = v->get<std::string>();
        if (s.scope == "all") s.scope = "system";  // older files
    }
    if (auto v = get("formats"); v && v->is_array()) {
        std::vector<Format> formats;
        // The list is taken whole or not at all: one unknown format or non-string entry keeps the
        // default formats. An empty array is valid and leaves no formats selected.
        bool ok = true;
        for (const json& e : *v) {
            auto f = e.is_string() ? Format::fromRaw(e.get<std::string>()) : std::nullopt;
            if (!f) {
                ok = false;
                break;
            }
            formats.push_back(*f);
        }
        if (ok) s.formats = std::move(formats);
    }
    if (auto v = get("downloadFolder"); v && v->is_string()) s.downloadFolder = v->get<std::string>();
    if (auto v = get("checkUpdatesOnLaunch"); v && v->is_boolean()) s.checkUpdatesOnLaunch = v->get<bool>();
    if (auto v = get("keepDownloads"); v && v->is_boolean()) s.keepDownloads = v->get<bool>();
    if (auto v = get("appearance"); v && v->is_string()) s.appearance = v->get<std::string>();
    if (auto v = get("notifyUpdates"); v && v->is_boolean()) s.notifyUpdates = v->get<bool>();
    // The same all-or-nothing rule as for the formats; a single entry that is not a string leaves
    // this list empty.
    if (auto v = get("notified"); v && v->is_array()) {
        std::vector<std::string> notified;
        bool ok = true;
        for (const json& e : *v) {
            if (!e.is_string()) {
                ok = false;
                break;
            }
            notified.push_back(e.get<std::string>());
        }
        if (ok) s.notified = std::move(notified);
    }
    return s;
}

nlohmann::ordered_json Settings::toJson() const {
    // The ordered type writes keys in the order they are set here, where plain json would sort
    // them.
    nlohmann::ordered_json o;
    o["scope"] = scope;
    // Within this function the local `fs` hides the namespace alias of that name.
    nlohmann::ordered_json fs = nlohmann::ordered_json::array();
    for (Format f : formats) fs.push_back(std::string(f.rawValue()));
    o["formats"] = fs;
    o["downloadFolder"] = downloadFolder;
    o["checkUpdatesOnLaunch"] = checkUpdatesOnLaunch;
    o["keepDownloads"] = keepDownloads;
    o["appearance"] = appearance;
    o["notifyUpdates"] = notifyUpdates;
    o["notified"] = notified;
    return o;
}

Settings Settings::load() {
    // Never waits on what lies there: a fifo or a link reads as no file.
    const auto contents = OwnFile::read(url(), SecretFile::kMaxFileBytes, true);
    if (!contents.ok()) return Settings();
    // The last argument turns off exceptions: malformed text comes back as a discarded value,
    // tested next.
    json j = json::parse(contents.bytes, nullptr, false);
    if (j.is_discarded()) return Settings();
    return fromJson(j);
}

void Settings::save() const {
    const fs::path file = url();
    try {
        SecretFile::createPrivateFolders(file.parent_path(), file);
        // Strings such as the download folder may hold bytes that are not UTF-8. They are replaced
        // in the output, since the default handler would throw and the whole save would be lost.
        // The -1 writes the JSON on one line.
        AtomicFile::write(file, toJson().dump(-1, ' ', false, json::error_handler_t::replace));
    } catch (const std::exception&) {
        // Settings keep working in memory; nothing to tell the user.
    }
}

}  // namespace ql
