#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/PrivilegeRunner.h"

namespace ql {

// Runs the script as root after the system's administrator prompt (pkexec).
// Root is handed the script text itself, never a file that the user, or
// anything running as the user, could rewrite while the prompt is up.
class AdminPromptRunner : public PrivilegeRunner {
public:
    AdminPromptRunner();
    // With another prompt program in place of pkexec (tests).
    explicit AdminPromptRunner(std::filesystem::path prompter);
    // And with the folder of the tools the scripts call (tests).
    AdminPromptRunner(std::filesystem::path prompter, std::filesystem::path toolFolder);

    // The first of the tools the scripts call, or of the folders above them
    // (links followed), that someone other than root could change; none
    // when only root can. Root must never run what a user may have rewritten.
    static std::optional<std::filesystem::path> changeableTool(const std::filesystem::path& toolFolder);

    bool needsPassword() const override { return true; }
    void run(const std::string& script, const std::string& reason, Purpose purpose,
             std::stop_token stop = {}) const override;

    // pkexec's own exit statuses; a script's failure never shows as either.
    static constexpr int dismissedStatus = 126;
    static constexpr int notAllowedStatus = 127;

private:
    std::filesystem::path prompter_;
    std::filesystem::path toolFolder_;
};

}  // namespace ql
