#pragma once

#include <string>

namespace ql {

// The signed-in account's profile as the service describes it.
struct AccountInfo {
    std::string id;
    std::string name;
    std::string email;
    bool verified = true;

    bool operator==(const AccountInfo&) const = default;
};

}  // namespace ql
