/*
 * Turns a Session into the string object kept in the secret file and back. Loading reads a missing
 * key as an empty text, so an object without a refresh token gives a session that counts as signed
 * out; saving hands over all six fields at once. The expiry travels as decimal text, written in
 * whole seconds and read back as a double.
 */
#include "core/SessionStore.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string_view>

#include "core/Unicode.h"

namespace ql {

namespace {

std::string value(const SecretFile::Object& o, const char* key) {
    auto it = o.find(key);
    return it == o.end() ? std::string() : it->second;
}

// A decimal number that fills the whole text; 0 otherwise.
double parseExpiry(std::string_view s) {
    // from_chars takes no leading plus, so one is removed here. A second sign is refused, or "+-5"
    // would be read as -5.
    if (!s.empty() && s.front() == '+') {
        s.remove_prefix(1);
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) return 0;
    }
    double out = 0;
    const auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), out, std::chars_format::general);
    if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return 0;
    return out;
}

// Whole seconds, the fraction dropped; an expiry that cannot be written as
// digits is held to the nearest value that can.
std::string formatExpiry(double expires) {
    if (std::isnan(expires) || expires <= 0) return "0";
    // Just under 2^63 (about 9.22e18), from where the cast to int64_t would be undefined; infinity
    // ends here too.
    if (expires >= 9.2e18) return std::to_string(std::numeric_limits<int64_t>::max());
    return std::to_string(static_cast<int64_t>(std::trunc(expires)));
}

}  // namespace

Session SessionStore::load() const {
    const SecretFile::Object o = file.read();
    Session s;
    s.access = value(o, "access_token");
    s.refresh = value(o, "refresh_token");
    s.accountId = value(o, "account_id");
    s.name = Unicode::shownText(value(o, "name"), Session::shownCharacters);
    s.email = Unicode::shownText(value(o, "email"), Session::shownCharacters);
    s.expires = parseExpiry(value(o, "expires_at"));
    return s;
}

void SessionStore::save(const Session& s) const {
    file.write({
        {"access_token", s.access},
        {"account_id", s.accountId},
        {"email", s.email},
        {"expires_at", formatExpiry(s.expires)},
        {"name", s.name},
        {"refresh_token", s.refresh},
    });
}

void SessionStore::clear() const { file.clear(); }

}  // namespace ql
