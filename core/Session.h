#pragma once

#include <cstddef>
#include <string>

namespace ql {

// A signed-in user: the service's two tokens, the access token's expiry and
// the account. The default value is the signed-out session.
struct Session {
    // Names and addresses are cut to this many characters where they are read,
    // so no view ever lays out a page-long name.
    static constexpr size_t shownCharacters = 256;

    std::string access;
    std::string refresh;
    double expires = 0;  // seconds since 1970-01-01 UTC
    std::string accountId;
    std::string name;
    std::string email;

    // Only the refresh token counts: an expired access token is renewed on the next signed call.
    bool signedIn() const { return !refresh.empty(); }

    bool operator==(const Session&) const = default;
};

}  // namespace ql
