#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Session.h"
#include "model/AppModel.h"

namespace ql {

// The sidebar's rows in their groups and the account card at its foot.
struct SidebarLogic {
    struct Row {
        Route route;
        std::string symbol;
        std::string title;
        std::optional<std::string> badge;
        std::optional<std::string> pill;
        bool brassBadge = false;
        bool active = false;
        // The caption above this row, when it opens a group ("Content", "Account").
        std::string group;
    };
    struct AccountCard {
        std::string name;
        bool signedIn = false;
        std::string status;
    };

    std::vector<Row> rows;
    AccountCard card;

    static SidebarLogic of(const AppModel& model, const std::string& computerName);

    // The Library row also stands for every product page; Search has no row.
    static bool isActive(const Route& row, const Route& shown);
    static AccountCard accountCard(const Session& session, const std::string& computerName);
};

}  // namespace ql
