#pragma once

#include <string>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// What the removal sheet shows for one request, before anything moves.
struct RemovalSheetView {
    struct Item {
        std::string badge;
        std::string path;
        std::string why;
        bool operator==(const Item&) const = default;
    };

    std::string requestId;
    std::string productId;
    std::string title;
    std::string scopeLine;
    std::vector<Item> items;
    // Shown in place of the items when only stale records are left.
    std::string emptyText;
    bool presetsChoice = false;
    std::string presetsLabel;
    std::string presetsNote;
    std::string noPresets;
    std::string confirm;

    static RemovalSheetView make(const RemovalRequest& request, const std::string& home);
    // The model's pending request, or an empty view when there is none.
    static RemovalSheetView make(const AppModel& model);

    static void cancel(AppModel& model);
    // Queues the removal of the request shown, when it is still the pending one.
    static void confirmRemove(AppModel& model, const std::string& requestId, bool presets);
};

}  // namespace ql
