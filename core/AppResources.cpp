/*
 * Tries a fixed list of folders in order and returns the first path that exists.
 */
#include "core/AppResources.h"

#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace ql::AppResources {

namespace {

std::vector<fs::path> folders() {
    std::vector<fs::path> out;
    std::error_code ec;
    // Linux's link to the running program makes the search independent of the working directory.
    // If it cannot be read, the folders relative to it are skipped.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back(exe.parent_path() / "../share/qlcenter/resources");
        out.push_back(exe.parent_path() / "../resources");
        out.push_back(exe.parent_path() / "../../resources");
    }
#ifdef QL_RESOURCE_DIR
    out.emplace_back(QL_RESOURCE_DIR);
#endif
    return out;
}

}  // namespace

std::optional<fs::path> find(const fs::path& relative) {
    for (const fs::path& folder : folders()) {
        std::error_code ec;
        const fs::path candidate = folder / relative;
        // With the error code, a failed lookup counts as not found instead of throwing.
        if (fs::exists(candidate, ec)) return candidate.lexically_normal();
    }
    return std::nullopt;
}

}  // namespace ql::AppResources
