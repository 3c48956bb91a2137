#include "platform/AdminPromptRunner.h"

#include "core/CenterError.h"
#include "core/Log.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"

namespace ql {

namespace {

// Root's shell runs the script text, given as an argument, in a shell of its
// own (so the script's "set -e" holds) and turns any failure of it into
// status 1, which pkexec never uses: a script that ends with 126 or 127
// cannot pass for a dismissed or refused prompt.
constexpr const char* wrapper = "/bin/sh -c \"$1\" qlcenter-admin || exit 1";

}  // namespace

AdminPromptRunner::AdminPromptRunner() : prompter_("/usr/bin/pkexec") {}

AdminPromptRunner::AdminPromptRunner(std::filesystem::path prompter) : prompter_(std::move(prompter)) {}

void AdminPromptRunner::run(const std::string& script, const std::string& /*reason*/, Purpose purpose) const {
    // pkexec shows its own sentence and the command; it takes no prompt text.
    const std::string sh = ToolPaths::path(ToolPaths::sh);
    Shell::Result r = Shell::run(prompter_.string(), {sh, "-c", wrapper, "qlcenter-admin", script});
    if (r.status == 0) return;
    if (r.status == dismissedStatus)
        throw CenterError("Nothing was changed: the administrator password was not given.");
    std::string message = Shell::trimmed(r.out);
    if (message.empty())
        message = r.status == notAllowedStatus ? "the administrator prompt refused the request"
                                               : "the script ended with an error";
    Log::write("admin script failed: " + message);
    throw CenterError((purpose == Purpose::remove ? "Removing for all users did not work: "
                                                  : "Installing for all users did not work: ") +
                      message);
}

}  // namespace ql
