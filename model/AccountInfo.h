#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace ql {

// The signed-in account's profile as the service describes it.
struct AccountInfo {
    std::string id;
    std::string name;
    std::string email;
    bool verified = true;

    // The "account" object of a profile reply; missing or mistyped keys keep their defaults.
    static AccountInfo parse(const nlohmann::json& reply);

    bool operator==(const AccountInfo&) const = default;
};

}  // namespace ql
