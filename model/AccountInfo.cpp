/*
 * Reads a profile reply leniently: without an account object the result is a default AccountInfo,
 * and each key is taken only when present with the right type.
 */
#include "model/AccountInfo.h"

#include <nlohmann/json.hpp>

#include "core/Session.h"
#include "core/Unicode.h"

namespace ql {

AccountInfo AccountInfo::parse(const nlohmann::json& reply) {
    AccountInfo info;
    if (!reply.is_object()) return info;
    const auto account = reply.find("account");
    if (account == reply.end() || !account->is_object()) return info;
    auto text = [&](const char* key, std::string& field) {
        const auto it = account->find(key);
        if (it != account->end() && it->is_string()) field = it->get<std::string>();
    };
    text("id", info.id);
    text("name", info.name);
    text("email", info.email);
    // Must come after the fields are filled: name and email leave here as shownText returns them,
    // while id stays as sent.
    info.name = Unicode::shownText(info.name, Session::shownCharacters);
    info.email = Unicode::shownText(info.email, Session::shownCharacters);
    // Without a boolean here, verified keeps its default of true.
    if (const auto it = account->find("verified"); it != account->end() && it->is_boolean())
        info.verified = it->get<bool>();
    return info;
}

}  // namespace ql
