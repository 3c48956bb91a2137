#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace ql::test {

// The environment of the real program started by a test: a private home,
// the Center's folders under `dir` and the build's distribution files.
inline std::vector<std::string> programEnv(const std::filesystem::path& home, const std::filesystem::path& dir) {
    const std::filesystem::path build = QL_BINARY_DIR;
    return {"HOME=" + home.string(),
            "XDG_DATA_HOME=" + (home / ".local/share").string(),
            "XDG_CONFIG_HOME=" + (home / ".config").string(),
            "XDG_CACHE_HOME=" + (home / ".cache").string(),
            "QL_CENTER_DIR=" + (dir / "center").string(),
            "QL_CENTER_LOG=" + (dir / "Center.log").string(),
            "QL_CENTER_CACHE=" + (dir / "cache").string(),
            "QL_CENTER_DIST=" + (build / "dist/dist").string(),
            "QL_CENTER_STAGED=" + (build / "dist/staged").string(),
            "PATH=/usr/bin:/bin"};
}

// The program's output split at newlines; a last line without one is dropped.
inline std::vector<std::string> lines(const std::string& out) {
    std::vector<std::string> v;
    for (size_t s = 0, e; (e = out.find('\n', s)) != std::string::npos; s = e + 1) v.push_back(out.substr(s, e - s));
    return v;
}

}  // namespace ql::test
