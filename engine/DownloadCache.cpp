/*
 * Keeps verified downloads in one folder and decides which entries there belong to the cache.
 * final() and part() turn an artifact into paths after checking its name and checksum. A writer
 * fills the part file, seal() hashes it and renames it into place, and cached() hashes the sealed
 * file again before handing it out. bytes() and clear() walk the same folder with shared ownership
 * tests, since other files may live beside the cache's own. The folder path is the only state;
 * everything else is read from disk on each call.
 */
#include "engine/DownloadCache.h"

#include "core/PathName.h"

#include <cerrno>
#include <string>
#include <vector>
#include <system_error>

#include "core/CenterError.h"
#include "core/Log.h"
#include "engine/Hashing.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// finalName() writes this many digits and isCacheName() expects them. Changing the value would
// make bytes() and clear() overlook files named under the old one.
constexpr size_t kPrefix = 12;
constexpr std::string_view kStaging = ".staging";
constexpr std::string_view kLocal = ".local";

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string lowerAscii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

// A SHA-256 has 32 bytes, hence 64 digits. Either letter case passes, because the comparisons
// later lower both sides.
bool isChecksum(std::string_view s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!isHex(c)) return false;
    return true;
}

std::string finalName(const Artifact& artifact) {
    if (!isChecksum(artifact.sha256))
        throw CenterError("The catalogue gives a checksum that the Center cannot use, so nothing was downloaded. "
                          "Check for updates, then try again.");
    // A checksum starting "0123456789ab" and the file "Synth.zip" give "0123456789ab-Synth.zip",
    // so a new build under the same file name normally gets a path of its own.
    return artifact.sha256.substr(0, kPrefix) + "-" + artifact.file;
}

CenterError badFileName() {
    return CenterError("The catalogue gives a file name that the Center cannot use, so nothing was downloaded. "
                       "Check for updates, then try again.");
}

bool isRealFolder(const fs::path& p) {
    // symlink_status() does not follow links, so a link to a folder is refused and the walks below
    // stay inside the cache. A missing path is refused too.
    std::error_code ec;
    return fs::symlink_status(p, ec).type() == fs::file_type::directory;
}

bool isRegularFile(const fs::directory_entry& entry) {
    std::error_code ec;
    return entry.symlink_status(ec).type() == fs::file_type::regular;
}

// The local fetcher only ever leaves plain files in ".local". A folder of
// that name holding anything else is not ours: a download folder may be the
// user's home, where ".local" holds the user's own data.
bool isOwnLocalFolder(const fs::path& p) {
    if (!isRealFolder(p)) return false;
    std::error_code ec;
    fs::directory_iterator it(p, ec), end;
    if (ec) return false;
    for (; it != end; it.increment(ec)) {
        if (ec) return false;
        if (!isRegularFile(*it)) return false;
    }
    // A failed increment turns the iterator into the end, so its error surfaces here rather than
    // in the loop. An empty folder counts as ours.
    return !ec;
}

int64_t treeBytes(const fs::path& folder) {
    int64_t total = 0;
    std::error_code ec;
    // Linked folders are not entered by default. If the walk breaks off, the sum so far is
    // returned.
    fs::recursive_directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end;
    if (ec) return 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        if (!isRegularFile(*it)) continue;
        std::error_code sizeError;
        const auto size = it->file_size(sizeError);
        if (!sizeError) total += static_cast<int64_t>(size);
    }
    return total;
}

}  // namespace

bool DownloadCache::isPlainFileName(std::string_view name) { return isPlainName(name); }

fs::path DownloadCache::inside(const fs::path& folder, std::string_view name) {
    if (!isPlainFileName(name)) throw badFileName();
    fs::path base = folder.lexically_normal();
    if (base.has_relative_path() && base.filename().empty()) base = base.parent_path();  // "a/b/" -> "a/b"
    const fs::path leaf{std::string(name)};
    const fs::path joined = base / leaf;
    // Second barrier after the name check: the normalised parent of "/d" plus "x" is "/d" again,
    // while a name leading elsewhere would give a different parent.
    if (joined.lexically_normal().parent_path() != base || joined.filename() != leaf) throw badFileName();
    return joined;
}

bool DownloadCache::isCacheName(std::string_view name) {
    // The shortest valid name has 14 characters. Testing the size first keeps name[kPrefix] in
    // range.
    if (name.size() < kPrefix + 2 || name[kPrefix] != '-') return false;
    for (size_t i = 0; i < kPrefix; ++i)
        if (!isHex(name[i])) return false;
    return true;
}

fs::path DownloadCache::final(const Artifact& artifact) const {
    // Checked before the prefix is added, since the prefix would hide a bad name: ".." would
    // become "0123456789ab-..", which is a plain name.
    if (!isPlainFileName(artifact.file)) throw badFileName();
    return inside(folder, finalName(artifact));
}

fs::path DownloadCache::part(const Artifact& artifact) const {
    fs::path p = final(artifact);
    // The name still passes isCacheName(), so leftover part files are counted and cleared. Lying
    // beside the final file, it can be renamed without crossing folders.
    p += ".part";
    return p;
}

std::optional<fs::path> DownloadCache::cached(const Artifact& artifact) const {
    const fs::path file = final(artifact);
    std::error_code ec;
    if (!fs::exists(file, ec)) return std::nullopt;
    std::string hash;
    try {
        hash = Hashing::sha256(file);
    } catch (const fs::filesystem_error& e) {
        // The file vanished between the existence test and the hashing, which is an ordinary cache
        // miss.
        if (e.code() == std::errc::no_such_file_or_directory) return std::nullopt;
        // A read error says nothing about the file's contents: keep it.
        Log::write("reading cached " + artifact.file + " failed: " + e.code().message());
        throw CenterError("Reading " + artifact.file +
                          " from the download cache failed. Try again; if it keeps failing, clear the download cache.");
    }
    if (lowerAscii(hash) == lowerAscii(artifact.sha256)) return file;
    fs::remove(file, ec);
    return std::nullopt;
}

fs::path DownloadCache::seal(const Artifact& artifact) const { return seal(artifact, part(artifact)); }

fs::path DownloadCache::seal(const Artifact& artifact, const fs::path& source) const {
    const fs::path target = final(artifact);
    // Hashed before the rename, so a missing, unreadable or damaged source leaves an existing
    // final file untouched.
    const std::string hash = Hashing::sha256(source);
    if (lowerAscii(hash) != lowerAscii(artifact.sha256)) {
        std::error_code ec;
        // Removed so that the next attempt cannot build on the bad bytes.
        fs::remove(source, ec);
        Log::write("checksum mismatch " + artifact.file + ": expected " + artifact.sha256.substr(0, kPrefix) + " got " +
                   hash.substr(0, kPrefix));
        throw CenterError("The download of " + artifact.file +
                          " was damaged on the way (its checksum did not match), so nothing was installed. "
                          "Try again; it starts over.");
    }
    // rename() replaces an older final file atomically: there is never a moment without one.
    fs::rename(source, target);
    return target;
}

int64_t DownloadCache::bytes() const {
    int64_t total = 0;
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return 0;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name == kStaging) {
            // Counted here although clear() skips it, so the size may stay above zero after
            // clearing.
            if (isRealFolder(it->path())) total += treeBytes(it->path());
        } else if (name == kLocal) {
            if (isOwnLocalFolder(it->path())) total += treeBytes(it->path());
        } else if (isCacheName(name) && isRegularFile(*it)) {
            std::error_code sizeError;
            const auto size = it->file_size(sizeError);
            if (!sizeError) total += static_cast<int64_t>(size);
        }
    }
    return total;
}

void DownloadCache::clear() const {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    if (ec) return;
    // Paths are gathered first and deleted afterwards, because whether a running directory
    // iterator notices removals is unspecified.
    std::vector<fs::path> doomed;
    for (; it != end; it.increment(ec)) {
        if (ec) break;
        const std::string name = it->path().filename().string();
        if (name == kStaging) continue;
        // && binds tighter than ?:, so a regular file is demanded only in the second branch.
        if (name == kLocal ? isOwnLocalFolder(it->path()) : isCacheName(name) && isRegularFile(*it))
            doomed.push_back(it->path());
    }
    for (const auto& p : doomed) {
        std::error_code removeError;
        // Each removal has its own error code, so one failure does not stop the rest.
        fs::remove_all(p, removeError);
    }
}

}  // namespace ql
