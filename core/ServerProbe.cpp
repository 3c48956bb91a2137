/*
 * Chooses the server's base address and asks it for its health. serverInUse takes the last source
 * that is set, tidies it and returns an empty string if it is not acceptable; health treats an
 * empty server as none. get folds network failures, cancellation and unusable bodies into one "not
 * reached" reply, so health reports a result instead of passing those exceptions on.
 */
#include "core/ServerProbe.h"

#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include "core/Cancelled.h"
#include "core/DeveloperConfig.h"
#include "core/HttpTransport.h"
#include "core/OwnFile.h"
#include "core/TransportError.h"
#include "core/Url.h"
#include "core/UserFolders.h"
#include "core/Utf8.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// These limits are inclusive: a file of 299 bytes is read, one of 300 is refused.
constexpr size_t kMaxServerFile = 299;
constexpr size_t kMaxBase = 199;
constexpr size_t kMaxProbeBody = 16383;

// Trims Unicode white space and line breaks from both ends; an ill-formed
// sequence stops the trim on its side.
std::string_view trimWhite(std::string_view s) {
    const auto* p = reinterpret_cast<const uint8_t*>(s.data());
    int32_t start = 0;
    const auto length = static_cast<int32_t>(s.size());
    while (start < length) {
        int32_t i = start;
        UChar32 c;
        // Moves i past one character and sets c below zero for an ill-formed sequence. start
        // follows only once the character proves to be white space.
        U8_NEXT(p, i, length, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        start = i;
    }
    int32_t end = length;
    while (end > start) {
        int32_t i = end;
        UChar32 c;
        // The same step backwards. It never goes below start, so text made only of white space
        // ends as an empty view.
        U8_PREV(p, start, i, c);
        if (c < 0 || !u_isUWhiteSpace(c)) break;
        end = i;
    }
    return s.substr(static_cast<size_t>(start), static_cast<size_t>(end - start));
}

// A narrow ASCII set: white space, "@", "?", "#", "%" and brackets are refused, which rules out
// user names, queries and bracketed IPv6 hosts in a base.
bool isBaseChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ':' || c == '/' ||
           c == '.' || c == '-' || c == '_';
}

// The base from server.txt, when the file is small, UTF-8 and not blank.
std::optional<std::string> serverFile(const fs::path& folder) {
    // A shared folder: a link there may be the user's own doing, a fifo never is.
    const OwnFile::Contents file = OwnFile::read(folder / "server.txt", kMaxServerFile, /*privateFile=*/false);
    if (!file.ok()) return std::nullopt;
    const std::string& text = file.bytes;
    if (toValidUtf8(text) != text) return std::nullopt;
    const std::string_view trimmed = trimWhite(text);
    if (trimmed.empty()) return std::nullopt;
    return std::string(trimmed);
}

// Accepts true and the numbers 1 and 1.0; the strings "true" and "1" do not count.
bool isTrue(const nlohmann::json& v) {
    if (v.is_boolean()) return v.get<bool>();
    if (v.is_number()) return v.get<double>() == 1.0;
    return false;
}

}  // namespace

fs::path ServerProbe::defaultSharedFolder() {
    if (const char* dir = UserFolders::nonEmptyEnv("QL_SHARED_DIR")) return dir;
    return UserFolders::home() / "Library/Application Support/Quellon/Shared";
}

bool ServerProbe::isAcceptableBase(std::string_view base) {
    if (base.size() > kMaxBase) return false;
    for (char c : base)
        if (!isBaseChar(c)) return false;
    // The comparison is case-sensitive, so a base with "HTTPS" in capitals has to pass the local
    // test instead.
    if (base.starts_with("https://")) return true;
    // Plain http only to this computer, judged by the parsed host, not by the prefix alone.
    return DeveloperConfig::isLocal(base);
}

std::string ServerProbe::serverInUse(const fs::path& folder) {
    // Later sources win: the built-in value gives way to the developer setting, that to
    // QL_SERVER_URL, and that to server.txt. An unacceptable winner gives an empty result, with no
    // return to an earlier source.
    std::string base(builtInServer);
    if (auto dev = DeveloperConfig::server()) base = *dev;
    if (const char* env = UserFolders::nonEmptyEnv("QL_SERVER_URL")) base = env;
    if (auto fromFile = serverFile(folder)) base = *fromFile;

    // White space goes first, since a line break after the last slash would hide it. The slashes
    // go because get appends a path such as "/health" directly.
    std::string_view v = trimWhite(base);
    while (!v.empty() && v.back() == '/') v.remove_suffix(1);
    return isAcceptableBase(v) ? std::string(v) : std::string();
}

ServerProbe::Reply ServerProbe::get(std::string_view path, std::stop_token stop) const {
    HttpRequest request;
    request.url = server + std::string(path);
    if (!Url::parse(request.url)) return {};
    request.redirects = HttpRequest::Redirects::sameOrigin;
    HttpResponse response;
    try {
        // A longer body comes back marked bodyOverLimit and is refused below, so a wrong server
        // cannot make the probe hold a large reply.
        response = HttpTransport(HttpConfig::qlEphemeral()).exchange(request, stop, kMaxProbeBody);
    } catch (const TransportError&) {
        return {};
    } catch (const Cancelled&) {
        return {};
    }
    // Checked before parsing, so the JSON returned holds valid text and health can dump it again
    // without an encoding error.
    if (response.bodyOverLimit || response.body.empty() || !isStrictUtf8(response.body)) return {};
    nlohmann::json j = nlohmann::json::parse(response.body, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return {};
    // The HTTP status is not consulted: an error reply whose body is a JSON object also counts as
    // reached.
    return Reply{true, std::move(j)};
}

std::pair<bool, std::string> ServerProbe::health(std::stop_token stop) const {
    if (server.empty()) return {false, "no server"};
    const Reply reply = get("/health", stop);
    if (!reply.reached) return {false, "not reached"};
    const auto ok = reply.json.find("ok");
    // The end test must come first, as a missing "ok" leaves nothing to read. The second part
    // carries the full reply even when the first is false.
    return {ok != reply.json.end() && isTrue(*ok), reply.json.dump()};
}

}  // namespace ql
