#pragma once

#include <string>

#include "core/IsoDate.h"

namespace ql {

// The start of one device-code sign-in.
struct DeviceCode {
    std::string device;        // sent back with every poll; never shown
    std::string user;          // the code the user confirms on the approval page
    std::string page;          // the approval page
    std::string pageWithCode;  // the approval page with the code filled in
    double interval = 5;       // seconds between polls, as the service asked
    Date expires{};            // when the code stops being valid

    bool operator==(const DeviceCode&) const = default;
};

}  // namespace ql
