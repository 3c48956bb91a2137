#pragma once

#include <stop_token>
#include <string>

namespace ql {

// Runs one whole all-users script with the rights the system folders need.
// `run` returns only when every line succeeded and throws otherwise
// (CenterError with a sentence for the user, or the file system's error).
class PrivilegeRunner {
public:
    virtual ~PrivilegeRunner() = default;

    // True when `run` shows the administrator prompt.
    virtual bool needsPassword() const = 0;

    // What the script does, so that a failure names it.
    enum class Purpose { install, remove };

    // Blocks until the script has ended; `reason` is the prompt's sentence.
    // A stop request while the prompt waits ends it with Cancelled.
    virtual void run(const std::string& script, const std::string& reason, Purpose purpose,
                     std::stop_token stop = {}) const = 0;
};

}  // namespace ql
