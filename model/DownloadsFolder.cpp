/*
 * Finds the user's Downloads folder and checks who may write to it. current locates and reads the
 * user-dirs file, then leaves its text to fromUserDirs, which uses readValue on each matching line
 * and falls back to the home folder's "Downloads". Finding the folder checks neither that it
 * exists nor whose it is; that is left to requirePrivate, which throws.
 */
#include "model/DownloadsFolder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>
#include <sstream>
#include <string>

#include "core/CenterError.h"
#include "core/OwnFile.h"
#include "core/UserFolders.h"

namespace ql::DownloadsFolder {
namespace {

constexpr size_t kUserDirsLimit = 64 * 1024;

// One value: "$HOME/relative" or "/absolute", in double quotes, with shell
// backslash escapes. Nothing is ever run or expanded beyond $HOME.
std::optional<std::filesystem::path> readValue(std::string_view v, const std::filesystem::path& home) {
    if (v.size() < 2 || v.front() != '"') return std::nullopt;
    std::string raw;
    size_t i = 1;
    for (; i < v.size() && v[i] != '"'; ++i) {
        // The backslash is dropped and the next character taken as it is, so an escaped quote does
        // not end the value.
        if (v[i] == '\\' && i + 1 < v.size()) ++i;
        raw += v[i];
    }
    // The closing quote is missing. Below, only blanks may follow it; the carriage return is
    // allowed for files with CRLF line ends.
    if (i >= v.size()) return std::nullopt;
    const std::string_view rest = v.substr(i + 1);
    if (rest.find_first_not_of(" \t\r") != std::string_view::npos) return std::nullopt;
    if (raw.starts_with("$HOME")) {
        const std::string after = raw.substr(5);
        if (after.empty()) return home;
        if (after.front() != '/') return std::nullopt;
        // The leading slash has to go: joining an absolute path would discard home. "$HOME/Music"
        // gives home / "Music", while "$HOMEWORK" was refused above.
        return home / after.substr(1);
    }
    if (raw.starts_with("/")) return std::filesystem::path(raw);
    return std::nullopt;
}

}  // namespace

std::filesystem::path fromUserDirs(std::string_view text, const std::filesystem::path& home) {
    std::optional<std::filesystem::path> found;
    std::istringstream lines{std::string(text)};
    std::string line;
    while (std::getline(lines, line)) {
        std::string_view l(line);
        const size_t start = l.find_first_not_of(" \t");
        if (start == std::string_view::npos) continue;
        l.remove_prefix(start);
        constexpr std::string_view key = "XDG_DOWNLOAD_DIR=";
        // Commented-out entries fail here too, since they begin with "#". A matching line whose
        // value cannot be read leaves an earlier good one in place.
        if (!l.starts_with(key)) continue;
        // A later line wins, as when the file is sourced.
        if (auto value = readValue(l.substr(key.size()), home)) found = value;
    }
    const std::filesystem::path fallback = home / "Downloads";
    if (!found) return fallback;
    // Two comparisons are needed because normalising keeps a trailing slash: "$HOME" gives
    // /home/u, but "$HOME/" gives /home/u/.
    if (found->lexically_normal() == home.lexically_normal() ||
        found->lexically_normal() == (home / "").lexically_normal())
        return fallback;
    return *found;
}

std::filesystem::path current() {
    const std::filesystem::path home = UserFolders::home();
    std::filesystem::path config = home / ".config";
    // A relative XDG_CONFIG_HOME is ignored, as the XDG base directory rules ask.
    if (const char* xdg = UserFolders::nonEmptyEnv("XDG_CONFIG_HOME"); xdg && xdg[0] == '/') config = xdg;
    // A link is followed (dotfiles are often linked), but only to a plain file.
    const auto contents = OwnFile::read(config / "user-dirs.dirs", kUserDirsLimit, false);
    if (!contents.ok()) return home / "Downloads";
    return fromUserDirs(contents.bytes, home);
}

void requirePrivate(const std::filesystem::path& folder) {
    struct stat st {};
    // stat follows links, so a linked Downloads folder is judged by the folder it leads to. The
    // folder must already exist, or this throws.
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        throw CenterError("Could not open the Downloads folder " + folder.string() + ".");
    if (st.st_uid != ::geteuid() || (st.st_mode & S_IWOTH))
        throw CenterError("The Downloads folder " + folder.string() +
                          " can be changed by other users of this computer, so the Center does not download into "
                          "it. Make it yours alone, or choose another Downloads folder, then try again.");
}

}  // namespace ql::DownloadsFolder
