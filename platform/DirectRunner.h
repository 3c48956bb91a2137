#pragma once

#include <string>

#include "platform/PrivilegeRunner.h"

namespace ql {

// Runs the script as the current user, without asking: the command line,
// the self-test and test roots.
class DirectRunner : public PrivilegeRunner {
public:
    bool needsPassword() const override { return false; }
    void run(const std::string& script, const std::string& reason, Purpose purpose,
             std::stop_token stop = {}) const override;
};

}  // namespace ql
