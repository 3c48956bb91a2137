/*
 * Reads and resolves web addresses with libcurl's URL parser and decides which may be used for
 * transport. parse copies scheme, host, port and the presence of a user part into a Url, and the
 * checks then work on those fields without parsing again.
 */
#include "core/Url.h"

#include <memory>

#include <curl/curl.h>

namespace ql {

namespace {

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};

// An absent component makes curl_url_get return an error, which becomes nullopt. The text is
// copied because curl's buffer must be freed with curl_free.
std::optional<std::string> part(CURLU* u, CURLUPart which, unsigned flags = 0) {
    char* value = nullptr;
    if (curl_url_get(u, which, &value, flags) != CURLUE_OK || !value) return std::nullopt;
    std::string out(value);
    curl_free(value);
    return out;
}

std::string lowerAscii(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

}  // namespace

std::optional<Url> Url::parse(std::string_view text) {
    // curl_url needs a terminated string and would stop at an embedded NUL.
    if (text.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return std::nullopt;
    const std::string s(text);
    // The flag admits schemes libcurl cannot transfer; isAllowedForTransport narrows them later.
    // No scheme is guessed, so a bare host name is refused.
    if (curl_url_set(u.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    auto scheme = part(u.get(), CURLUPART_SCHEME);
    auto host = part(u.get(), CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    Url url;
    url.scheme = lowerAscii(*scheme);
    url.host = *host;
    // With no port written, https gives 443; a scheme without a known default leaves 0.
    if (auto port = part(u.get(), CURLUPART_PORT, CURLU_DEFAULT_PORT)) url.port = std::strtol(port->c_str(), nullptr, 10);
    url.hasUserInfo = part(u.get(), CURLUPART_USER).has_value() || part(u.get(), CURLUPART_PASSWORD).has_value();
    return url;
}

std::optional<std::string> Url::resolve(std::string_view base, std::string_view reference) {
    if (base.find('\0') != std::string_view::npos || reference.find('\0') != std::string_view::npos) return std::nullopt;
    std::unique_ptr<CURLU, UrlDeleter> u(curl_url());
    if (!u) return std::nullopt;
    const std::string b(base), r(reference);
    if (curl_url_set(u.get(), CURLUPART_URL, b.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) return std::nullopt;
    // Setting a URL on a handle that already holds one resolves it against the first: "c" on a
    // base with path /a/b gives /a/c, while an absolute reference replaces the base.
    if (curl_url_set(u.get(), CURLUPART_URL, r.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;
    return part(u.get(), CURLUPART_URL);
}

bool Url::isLoopbackHost(std::string_view host) {
    return host == "localhost" || host == "127.0.0.1" || host == "[::1]";
}

bool Url::isLoopbackHttp() const { return scheme == "http" && !hasUserInfo && isLoopbackHost(host); }

bool Url::isAllowedForTransport() const { return scheme == "https" || isLoopbackHttp(); }

// Hosts are kept as written, so case is levelled here. Default ports are already filled in, so
// https with and without :443 match.
bool Url::sameOrigin(const Url& other) const {
    return scheme == other.scheme && lowerAscii(host) == lowerAscii(other.host) && port == other.port;
}

}  // namespace ql
