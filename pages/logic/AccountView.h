#pragma once

#include <optional>
#include <string>

#include "model/AppModel.h"

namespace ql {

// What the Account page shows, signed out (one card) or signed in (the
// profile card, its notices and the consent card).
struct AccountView {
    bool signedIn = false;
    std::string subtitle;
    bool refreshEnabled = false;
    bool loading = false;
    std::string avatarLetter;
    std::string name;
    std::string email;
    std::optional<std::string> profileError;
    std::optional<std::string> confirmNotice;
    std::string explanation;

    static AccountView make(const AppModel& model, const std::string& webSite);
    static AccountView make(AppModel& model);

    // The signed-out card's sentence naming the maker's site.
    static std::string explanationFor(const std::string& host);
};

}  // namespace ql
