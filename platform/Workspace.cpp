/*
 * Lists running processes from a proc folder and maps known program names to macOS bundle
 * identifiers. Each numbered entry becomes one RunningApp, without an identifier when its name is
 * not in the table. Nothing is cached, so each call scans anew.
 */
#include "platform/Workspace.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>

#include "core/Unicode.h"

namespace ql {

namespace {

// Music hosts that run on Linux (natively or under Wine), by executable name.
struct Known {
    // Must be lower case: identifierFor lowers the process name and compares it whole, so each
    // spelling needs its own row.
    const char* executable;
    const char* identifier;
};
constexpr Known kHosts[] = {
    {"reaper", "com.cockos.reaper"},
    {"bitwig-studio", "com.bitwig.BitwigStudio"},
    {"bitwigstudio", "com.bitwig.BitwigStudio"},
    {"bitwig studio", "com.bitwig.BitwigStudio"},
    {"ableton live", "com.ableton.live"},
    {"live.exe", "com.ableton.live"},
    {"ableton live 12 suite.exe", "com.ableton.live"},
    {"cubase.exe", "com.steinberg.cubase"},
    {"cubase13.exe", "com.steinberg.cubase"},
    {"nuendo.exe", "com.steinberg.nuendo"},
    {"studio one.exe", "com.presonus.studioone"},
    {"studioone", "com.presonus.studioone"},
};

std::string firstLine(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::string line;
    // cmdline separates its words with NUL, so this reads the first one; comm ends in a newline,
    // which is cut next. An unreadable file gives an empty string.
    std::getline(in, line, '\0');
    if (auto nl = line.find('\n'); nl != std::string::npos) line.resize(nl);
    return line;
}

std::string baseName(const std::string& path) {
    // Both separators count: "C:\Live\Live.exe" gives "Live.exe", which matches the "live.exe" row
    // once lowered.
    const auto slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace

const Workspace& Workspace::shared() {
    static const ProcWorkspace workspace;
    return workspace;
}

std::optional<std::string> ProcWorkspace::identifierFor(const std::string& executableName) {
    const std::string lower = Unicode::lowercased(executableName);
    for (const Known& k : kHosts)
        if (lower == k.executable) return std::string(k.identifier);
    return std::nullopt;
}

std::vector<Workspace::RunningApp> ProcWorkspace::runningApplications() const {
    std::vector<long> pids;
    if (DIR* dir = ::opendir(procRoot_.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            char* end = nullptr;
            const long pid = std::strtol(e->d_name, &end, 10);
            // The whole name must be a number: "12" is taken, "self" is not.
            if (end != e->d_name && *end == '\0') pids.push_back(pid);
        }
        ::closedir(dir);
    }
    std::sort(pids.begin(), pids.end());
    std::vector<RunningApp> apps;
    for (long pid : pids) {
        const std::string base = procRoot_ + "/" + std::to_string(pid);
        // The first word of the command line names the program (Wine keeps
        // the Windows path there); comm is cut at 15 characters.
        std::string program = baseName(firstLine(base + "/cmdline"));
        // Kernel threads have an empty cmdline. A process that ended since the scan may yield
        // neither name and is still listed, without an identifier.
        if (program.empty()) program = firstLine(base + "/comm");
        apps.push_back(RunningApp{identifierFor(program)});
    }
    return apps;
}

}  // namespace ql
