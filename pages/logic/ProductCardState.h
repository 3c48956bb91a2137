#pragma once

#include <string>

#include "model/AppModel.h"

namespace ql {

// What one product tile shows and which model operation its button calls.
struct ProductCardState {
    enum class Footer { job, update, installed, offer };
    enum class Action { none, update, get };

    std::string id;
    std::string name;
    std::string kind;  // the kind label, upper-cased
    std::string tagline;
    // The art's "UPDATE" badge.
    bool badge = false;
    Footer footer = Footer::offer;
    // job: the phase label; update and installed: the status line;
    // offer: the price text.
    std::string text;
    double progress = 0;
    // The status dot's token ("warn", "ok"); empty for none.
    std::string dot;
    // The footer text's colour token.
    std::string textColor = "ink";
    std::string button;  // "Update", "Get" or empty
    std::string buttonKind;
    bool buttonEnabled = false;
    Action action = Action::none;
    bool comingSoon = false;

    bool operator==(const ProductCardState&) const = default;

    static ProductCardState of(const AppModel& m, const Product& p);
    // The footer button's call.
    static void press(AppModel& m, const Product& p, Action action);
};

}  // namespace ql
