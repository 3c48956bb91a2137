/*
 * Turns the macOS path of a tool into the path to run on this platform. On macOS it passes
 * through; elsewhere five tools resolve into the tool folder, chown gets its own path and the rest
 * come back as given. scriptWord builds on path, quoting its result when a shell could misread it.
 */
#include "platform/ToolPaths.h"

#include <system_error>

#include "platform/Sh.h"

namespace ql::ToolPaths {

namespace {

bool isOurs(std::string_view macPath) {
    return macPath == ditto || macPath == codesign || macPath == pkgutil || macPath == xattr ||
           macPath == auval;
}

std::filesystem::path findToolFolder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // A program at /opt/q/bin/app looks in /opt/q/libexec/qlcenter; a regular file named ditto
    // marks that folder as usable.
    if (!ec) {
        auto beside = self.parent_path().parent_path() / "libexec" / "qlcenter";
        if (std::filesystem::is_regular_file(beside / "ditto", ec)) return beside;
    }
#ifdef QL_TOOL_DIR
    return std::filesystem::path(QL_TOOL_DIR);
#else
    return self.parent_path().parent_path() / "libexec" / "qlcenter";
#endif
}

}  // namespace

std::string path(std::string_view macPath) {
#ifdef __APPLE__
    return std::string(macPath);
#else
    if (isOurs(macPath)) {
        auto name = std::filesystem::path(macPath).filename();
        return (toolFolder() / name).string();
    }
    if (macPath == chown) return "/bin/chown";
    return std::string(macPath);
#endif
}

std::string scriptWord(std::string_view macPath) {
    std::string p = path(macPath);
    for (char c : p) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '/' ||
                     c == '.' || c == '_' || c == '-' || c == '+';
        if (!plain) return Sh::q(p);
    }
    return p;
}

std::string chownToRoot() {
#ifdef __APPLE__
    return "/usr/sbin/chown -R root:wheel";
#else
    return "/bin/chown -R 0:0";
#endif
}

const std::filesystem::path& toolFolder() {
    // Searched for on the first call only; a folder that appears later is not noticed.
    static const std::filesystem::path folder = findToolFolder();
    return folder;
}

}  // namespace ql::ToolPaths
