/*
 * Reads the marketing preference out of a service reply, starting from the defaults and taking
 * over only what has the expected type, so a malformed reply gives "off" without dates or version.
 */
#include "model/MarketingPref.h"

#include <nlohmann/json.hpp>

namespace ql {

MarketingPref MarketingPref::parse(const nlohmann::json& reply) {
    MarketingPref pref;
    if (!reply.is_object()) return pref;
    const auto marketing = reply.find("marketing");
    if (marketing == reply.end() || !marketing->is_object()) return pref;
    // Missing and non-string values both give none; the type check comes first because get() would
    // throw on another type.
    auto text = [&](const char* key) -> std::optional<std::string> {
        const auto it = marketing->find(key);
        if (it != marketing->end() && it->is_string()) return it->get<std::string>();
        return std::nullopt;
    };
    if (const auto state = text("state"); state && (*state == "off" || *state == "pending" || *state == "on"))
        pref.state = *state;
    pref.since = text("since");
    pref.consentVersion = text("consentVersion");
    return pref;
}

}  // namespace ql
