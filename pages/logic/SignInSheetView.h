#pragma once

#include <optional>
#include <string>

#include "model/AppModel.h"
#include "pages/logic/ButtonSpec.h"

namespace ql {

// What the sign-in sheet shows for each state of the device-code sign-in.
struct SignInSheetView {
    // The longest host name there is.
    static constexpr size_t hostCharacters = 253;

    // "asking" (idle and starting alike), "waiting" or "failed".
    std::string panel;
    std::optional<std::string> creatingNotice;
    std::string lead;
    std::string code;
    std::string expires;
    ButtonSpec open;
    bool createShown = false;
    std::string failure;
    // What Return does: the sheet's primary button when it shows one, else nothing ("").
    std::string defaultAction;

    static SignInSheetView make(const AppModel& model);
    static SignInSheetView make(const AppModel& model, const std::string& expiresTime);

    // The sheet's actions on the model and the desktop.
    static void openPage(AppModel& model);
    static void createAccount(AppModel& model);
    static void copyCode(AppModel& model);
    static void tryAgain(AppModel& model);
    static void cancel(AppModel& model);
};

}  // namespace ql
