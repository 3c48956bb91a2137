#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "platform/PrivilegeRunner.h"

namespace ql {

// Runs the script as root after the system's administrator prompt (pkexec).
// Root is handed the script text itself, never a file that the user, or
// anything running as the user, could rewrite while the prompt is up. With the
// Center installed system-wide, pkexec runs the Center's own helper, whose
// polkit action gives the prompt the Center's reason; otherwise a plain shell.
class AdminPromptRunner : public PrivilegeRunner {
public:
    AdminPromptRunner();
    // With another prompt program in place of pkexec (tests).
    explicit AdminPromptRunner(std::filesystem::path prompter);
    // And with the folder of the tools the scripts call (tests).
    AdminPromptRunner(std::filesystem::path prompter, std::filesystem::path toolFolder);
    // And with the folder that polkit reads its actions from (tests).
    AdminPromptRunner(std::filesystem::path prompter, std::filesystem::path toolFolder,
                      std::filesystem::path actionFolder);

    // The helper in the tool folder, when polkit has the Center's action for
    // it (the action names the helper's path); none in a build tree.
    std::optional<std::filesystem::path> helper() const;

    // The first of the tools the scripts call, or of the folders above them
    // (links followed), that someone other than root could change; none
    // when only root can. Root must never run what a user may have rewritten.
    static std::optional<std::filesystem::path> changeableTool(const std::filesystem::path& toolFolder);

    bool needsPassword() const override { return true; }
    void run(const std::string& script, const std::string& reason, Purpose purpose,
             std::stop_token stop = {}) const override;

    // The helper's file name in the tool folder.
    static constexpr const char* helperName = "qlcenter-admin";

    // pkexec's own exit statuses; a script's failure never shows as either.
    static constexpr int dismissedStatus = 126;
    static constexpr int notAllowedStatus = 127;

private:
    std::filesystem::path prompter_;
    std::filesystem::path toolFolder_;
    std::filesystem::path actionFolder_;
};

}  // namespace ql
