#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ql {

// The account's e-mail marketing preference.
struct MarketingPref {
    std::string state = "off";  // "off", "pending" or "on"
    std::optional<std::string> since;
    std::optional<std::string> consentVersion;

    // The "marketing" object of a preference reply; an unknown state reads as "off".
    static MarketingPref parse(const nlohmann::json& reply);

    bool on() const { return state == "on"; }
    bool pending() const { return state == "pending"; }
    bool operator==(const MarketingPref&) const = default;
};

}  // namespace ql
