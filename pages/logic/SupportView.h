#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/AppModel.h"

namespace ql {

// What the Support page shows: the report's summary rows and the cards.
struct SupportView {
    struct Row {
        std::string label;
        std::string value;
        bool operator==(const Row&) const = default;
    };
    struct Facts {
        std::string version;
        std::string bundleId;
        std::string machine;
        std::string os;
        std::string log;
    };

    std::vector<Row> rows;

    // The application's identifier on this desktop.
    static constexpr const char* bundleIdentifier = "com.quellon.center";

    static SupportView make(AppModel& model);
    static SupportView make(AppModel& model, const Facts& facts);

    static std::string pluginsFound(const AppModel& model);
    static std::string health(const std::optional<bool>& health);
};

}  // namespace ql
