#include "platform/AdminPromptRunner.h"

#include <string_view>
#include <vector>
#include <system_error>

#include <sys/stat.h>

#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/Log.h"
#include "core/OwnFile.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"

namespace ql {

namespace fs = std::filesystem;

namespace {

// Root's shell runs the script text, given as an argument, in a shell of its
// own (so the script's "set -e" holds) and turns any failure of it into
// status 1, which pkexec never uses: a script that ends with 126 or 127
// cannot pass for a dismissed or refused prompt.
constexpr const char* wrapper = "/bin/sh -c \"$1\" qlcenter-admin || exit 1";

// Only root may change it: owned by root, and writable by nobody else (a
// sticky folder lets others add names, never replace root's).
bool onlyRootChanges(const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0 || st.st_uid != 0) return false;
    return (st.st_mode & (S_IWGRP | S_IWOTH)) == 0 || (S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX));
}

// `p` and every folder above it, after resolving links.
std::optional<fs::path> firstChangeable(const fs::path& p) {
    std::error_code ec;
    const fs::path real = fs::canonical(p, ec);
    if (ec) return p;
    for (fs::path at = real;; at = at.parent_path()) {
        if (!onlyRootChanges(at)) return at;
        if (at == at.root_path() || at.empty()) return std::nullopt;
    }
}

}  // namespace

AdminPromptRunner::AdminPromptRunner() : AdminPromptRunner("/usr/bin/pkexec") {}

AdminPromptRunner::AdminPromptRunner(fs::path prompter)
    : AdminPromptRunner(std::move(prompter), ToolPaths::toolFolder()) {}

AdminPromptRunner::AdminPromptRunner(fs::path prompter, fs::path toolFolder)
    : AdminPromptRunner(std::move(prompter), std::move(toolFolder), "/usr/share/polkit-1/actions") {}

AdminPromptRunner::AdminPromptRunner(fs::path prompter, fs::path toolFolder, fs::path actionFolder)
    : prompter_(std::move(prompter)), toolFolder_(std::move(toolFolder)), actionFolder_(std::move(actionFolder)) {}

std::optional<fs::path> AdminPromptRunner::helper() const {
    // pkexec finds the action by the program's path as written in it: the
    // installed, link-free one.
    std::error_code ec;
    const fs::path program = fs::canonical(toolFolder_ / helperName, ec);
    if (ec || !fs::is_regular_file(program, ec)) return std::nullopt;
    const OwnFile::Contents policy = OwnFile::read(actionFolder_ / "com.quellon.center.policy", 64 * 1024, false);
    if (!policy.ok()) return std::nullopt;
    const std::string& text = policy.bytes;
    std::string written;
    for (char ch : program.string()) {
        if (ch == '&') written += "&amp;";
        else if (ch == '<') written += "&lt;";
        else if (ch == '>') written += "&gt;";
        else written += ch;
    }
    const std::string named = "<annotate key=\"org.freedesktop.policykit.exec.path\">" + written + "</annotate>";
    if (text.find(named) == std::string::npos) return std::nullopt;
    return program;
}

std::optional<fs::path> AdminPromptRunner::changeableTool(const fs::path& toolFolder) {
#ifdef __APPLE__
    return std::nullopt;  // the system's own tools
#else
    if (auto p = firstChangeable(toolFolder)) return p;
    for (std::string_view mac : {ToolPaths::ditto, ToolPaths::codesign, ToolPaths::xattr, ToolPaths::pkgutil,
                                 std::string_view(helperName)}) {
        const fs::path tool = toolFolder / fs::path(mac).filename();
        struct stat st {};
        if (::lstat(tool.c_str(), &st) != 0) continue;  // a missing tool fails the script by itself
        if (auto p = firstChangeable(tool)) return p;
    }
    return std::nullopt;
#endif
}

void AdminPromptRunner::run(const std::string& script, const std::string& /*reason*/, Purpose purpose,
                            std::stop_token stop) const {
    if (const auto changeable = changeableTool(toolFolder_)) {
        Log::write("admin script refused: " + changeable->string() + " can be changed by others than root");
        throw CenterError(std::string(purpose == Purpose::remove ? "Removing" : "Installing") +
                          " for all users needs the Center installed system-wide (cmake --install): its tools could "
                          "be changed without administrator rights (" +
                          changeable->string() + "), so nothing was run as root.");
    }
    // pkexec takes no prompt text: the reason comes from the helper's polkit
    // action, one sentence per kind of run; without it pkexec shows its own.
    std::vector<std::string> arguments;
    if (const auto program = helper()) {
        arguments = {program->string(), purpose == Purpose::remove ? "remove" : "install", script};
    } else {
        arguments = {ToolPaths::path(ToolPaths::sh), "-c", wrapper, "qlcenter-admin", script};
    }
    Shell::Result r = Shell::run(prompter_.string(), arguments, stop);
    if (r.status == 0) return;
    if (r.stopped) throw Cancelled();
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
