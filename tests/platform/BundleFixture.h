#pragma once

// Bundles, archives and tool paths for the platform and engine tests.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/CodeSeal.h"
#include "platform/Shell.h"
#include "support/TestEnv.h"

namespace ql::test {

inline std::filesystem::path toolDir() { return std::filesystem::path(QL_BINARY_DIR) / "libexec" / "qlcenter"; }
inline std::string tool(const char* name) { return (toolDir() / name).string(); }

inline std::string xmlEscape(const std::string& s) {
    std::string out;
    for (char c : s) {
        if (c == '&') out += "&amp;";
        else if (c == '<') out += "&lt;";
        else if (c == '>') out += "&gt;";
        else out += c;
    }
    return out;
}

// Contents/Info.plist with the given identifier (none: no key) and extra XML.
inline void writeInfoPlist(const std::filesystem::path& bundle, const std::string* id, const std::string& extra = "") {
    std::string body = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    if (id) body += "<key>CFBundleIdentifier</key><string>" + xmlEscape(*id) + "</string>\n";
    body += "<key>CFBundleExecutable</key><string>Main</string>\n"
            "<key>CFBundleShortVersionString</key><string>1.2.0</string>\n"
            "<key>CFBundleVersion</key><string>120</string>\n" +
            extra + "</dict>\n</plist>\n";
    writeFile(bundle / "Contents" / "Info.plist", body);
}

// A small bundle: Info.plist, an executable, a resource and a link inside.
inline std::filesystem::path makeBundle(const std::filesystem::path& at, const std::string& id,
                                        const std::string& extraPlist = "") {
    writeInfoPlist(at, &id, extraPlist);
    writeFile(at / "Contents" / "MacOS" / "Main", "inert executable bytes");
    ::chmod((at / "Contents" / "MacOS" / "Main").c_str(), 0755);
    writeFile(at / "Contents" / "Resources" / "preset.txt", "gain=3\n");
    std::filesystem::create_directory_symlink("../MacOS", at / "Contents" / "Resources" / "bin");
    return at;
}

inline std::filesystem::path makeSealedBundle(const std::filesystem::path& at, const std::string& id,
                                              const std::optional<std::string>& team = std::nullopt) {
    makeBundle(at, id);
    CodeSeal::sign(at, team);
    return at;
}

// A chain of 25 folders with 200-character names below `root`, made from held
// folders so that its whole path is longer than any path the system takes.
// Returns the chain, relative, and sets `fd` to its last folder (the caller
// closes it). removeBeyondPathMax deletes the chain again.
inline std::filesystem::path foldersBeyondPathMax(const std::filesystem::path& root, int& fd) {
    fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const std::string name(200, 'd');
    std::filesystem::path rel;
    for (int i = 0; i < 25; ++i) {
        ::mkdirat(fd, name.c_str(), 0755);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        ::close(fd);
        fd = next;
        rel /= name;
    }
    return rel;
}

// Something is there, a dangling link included.
inline bool present(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Runs a command through /bin/sh for fixture building (zip, bsdtar, python3).
inline Shell::Result sh(const std::string& script) { return Shell::run("/bin/sh", {"-c", script}); }

inline void removeBeyondPathMax(const std::filesystem::path& root) {
    sh("cd '" + root.string() + "' && rm -rf " + std::string(200, 'd'));
}

}  // namespace ql::test
