#include "engine/Installer.h"

#include <cerrno>
#include <cstring>
#include <fts.h>

#include "core/CenterError.h"
#include "engine/SigningPolicy.h"
#include "engine/Scanner.h"
#include "platform/Shell.h"
#include "platform/ToolPaths.h"

namespace ql {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view makerPrefix = "com.quellon.";

// Whether the signing details name the team: a whole "TeamIdentifier=" line,
// so that a team whose identifier merely begins with the required one does
// not pass.
bool namesTeam(const std::string& out, const std::string& team) {
    const std::string line = "TeamIdentifier=" + team;
    size_t pos = 0;
    while ((pos = out.find(line, pos)) != std::string::npos) {
        bool starts = pos == 0 || out[pos - 1] == '\n';
        size_t end = pos + line.size();
        bool ends = end == out.size() || out[end] == '\n' || out[end] == '\r';
        if (starts && ends) return true;
        pos = end;
    }
    return false;
}

}  // namespace

// --- Bundle check and the find rule ---

void Installer::check(const fs::path& bundle, const Product& product) {
    check(bundle, product, SigningPolicy::requiredTeamID, ToolPaths::path(ToolPaths::codesign));
}

void Installer::check(const fs::path& bundle, const Product& product, const std::optional<std::string>& requiredTeamID,
                      const std::string& codesignTool) {
    const std::string name = bundle.filename().string();
    auto info = Scanner::info(bundle);
    if (!info) throw CenterError(name + " has no Info.plist.");
    if (info->id != product.bundleId || info->id.rfind(makerPrefix, 0) != 0)
        throw CenterError(name + " is " + info->id + ", not " + product.bundleId + ".");

    Shell::Result verify = Shell::run(codesignTool, {"--verify", "--deep", "--strict", bundle.string()});
    if (verify.status != 0)
        throw CenterError(name + " did not pass Apple's signature check, so it was not installed: " +
                          Shell::trimmed(verify.out));

    if (!requiredTeamID) return;
    Shell::Result details = Shell::run(codesignTool, {"-dv", "--verbose=2", bundle.string()});
    if (!namesTeam(details.out, *requiredTeamID))
        throw CenterError(name + " is not signed by Quellon (Team " + *requiredTeamID + ").");
}

std::optional<fs::path> Installer::find(std::string_view name, const fs::path& folder) {
    std::string root = folder.string();
    char* roots[] = {root.data(), nullptr};
    // Physical walk: links are reported as links and never entered; no
    // sorting, so siblings come in the file system's order.
    FTS* fts = ::fts_open(roots, FTS_PHYSICAL | FTS_NOCHDIR, nullptr);
    if (!fts) return std::nullopt;
    std::optional<fs::path> found;
    while (FTSENT* e = ::fts_read(fts)) {
        if (e->fts_level == 0) {
            if (e->fts_info != FTS_D) break;  // not a readable folder
            continue;
        }
        if (e->fts_info == FTS_D && std::string_view(e->fts_name, e->fts_namelen) == name) {
            found = fs::path(e->fts_path);
            break;
        }
    }
    ::fts_close(fts);
    return found;
}

}  // namespace ql
