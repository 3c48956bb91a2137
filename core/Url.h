#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace ql {

// An absolute web address as libcurl's URL parser reads it.
struct Url {
    std::string scheme;  // lower case
    std::string host;    // as written; an IPv6 address keeps its brackets
    long port = 0;       // the scheme's default when none is written
    bool hasUserInfo = false;

    // None when the text is not an absolute URL with a scheme and a host.
    static std::optional<Url> parse(std::string_view text);

    // `reference` (absolute, or relative as in a Location header) resolved against `base`.
    static std::optional<std::string> resolve(std::string_view base, std::string_view reference);

    // Exactly localhost, 127.0.0.1 or [::1].
    static bool isLoopbackHost(std::string_view host);
    // A plain-http address the Center may speak to: a loopback host and no user part.
    bool isLoopbackHttp() const;
    // https anywhere, http only to a loopback host.
    bool isAllowedForTransport() const;
    bool sameOrigin(const Url& other) const;
};

}  // namespace ql
