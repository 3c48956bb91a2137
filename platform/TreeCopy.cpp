/*
 * Copies a file, link or folder tree, and moves one by a plain rename. copy settles the
 * destination, refuses a folder going into itself and makes the parents; copyAny then picks a
 * routine by the source's lstat type, and copyFolder calls back into copyAny for its entries. The
 * lstat result travels along so that times, and the modes of files and folders, go on after the
 * contents. The first failure throws, and what was copied up to then stays.
 */
#include "platform/TreeCopy.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/CenterError.h"

namespace ql::TreeCopy {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const fs::path& p, const std::string& what, int err) {
    throw CenterError(p.string() + ": " + what + ": " + std::strerror(err));
}

void setTimes(const fs::path& p, const struct stat& st) {
    // The result is ignored, so a time that cannot be set does not fail the copy. The flag stamps
    // a link itself, not its target.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW);
}

// Clears the way for a new file or link: whatever is there goes, unless it
// is a folder.
void clearSpot(const fs::path& dest) {
    struct stat st {};
    // When nothing can be seen here, the caller's own create step reports any real trouble.
    if (::lstat(dest.c_str(), &st) != 0) return;
    if (S_ISDIR(st.st_mode)) fail(dest, "a folder is in the way", EISDIR);
    if (::unlink(dest.c_str()) != 0) fail(dest, "cannot replace", errno);
}

void copyFile(const fs::path& src, const fs::path& dest, const struct stat& st) {
    // Opened before clearSpot runs, so an unreadable source leaves the old destination in place.
    int in = ::open(src.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0) fail(src, "cannot read", errno);
    clearSpot(dest);
    // O_EXCL fails if something turns up after clearSpot. Mode 0600 keeps other users out until
    // the real mode is set below.
    int out = ::open(dest.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (out < 0) {
        int err = errno;
        ::close(in);
        fail(dest, "cannot create", err);
    }
    bool fallback = false;
    for (;;) {
        // Null offsets make the call advance both file positions, so the read and write fallback
        // can take over midway without losing or repeating bytes.
        ssize_t n = fallback ? 0 : ::copy_file_range(in, nullptr, out, nullptr, 1 << 30, 0);
        if (!fallback && n < 0 && (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)) {
            fallback = true;
            continue;
        }
        if (fallback) {
            char buf[1 << 16];
            n = ::read(in, buf, sizeof buf);
            if (n > 0) {
                ssize_t done = 0;
                // write may take fewer bytes than asked, so the rest is offered again.
                while (done < n) {
                    ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
                    if (w < 0 && errno == EINTR) continue;
                    if (w <= 0) {
                        n = -1;
                        break;
                    }
                    done += w;
                }
            }
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            int err = errno;
            ::close(in);
            ::close(out);
            fail(dest, "cannot write", err);
        }
        if (n == 0) break;
    }
    ::close(in);
    // fchmod is not subject to the umask, as the mode given to open is. It follows the writes
    // because writing can clear the setuid and setgid bits.
    if (::fchmod(out, st.st_mode & 07777) != 0) {
        int err = errno;
        ::close(out);
        fail(dest, "cannot set the mode", err);
    }
    // Set after the last write, which would otherwise move the modification time to now.
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    ::futimens(out, times);
    // Some file systems report a failed write only at close.
    if (::close(out) != 0) fail(dest, "cannot write", errno);
}

void copyLink(const fs::path& src, const fs::path& dest, const struct stat& st) {
    // For a link to "../a" st_size is 4, the buffer 5 and the result is trimmed to 4. Some file
    // systems report size 0 for links, hence the 4096.
    std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
    ssize_t n = ::readlink(src.c_str(), target.data(), target.size());
    if (n < 0) fail(src, "cannot read the link", errno);
    target.resize(static_cast<size_t>(n));
    clearSpot(dest);
    if (::symlink(target.c_str(), dest.c_str()) != 0) fail(dest, "cannot make the link", errno);
    setTimes(dest, st);
}

void copyAny(const fs::path& src, const fs::path& dest);

void copyFolder(const fs::path& src, const fs::path& dest, const struct stat& st) {
    struct stat d {};
    if (::lstat(dest.c_str(), &d) == 0) {
        // A file or link gives way to the folder. The second lstat then finds nothing and leads to
        // mkdir, while an existing folder is kept and made writable for its owner.
        if (!S_ISDIR(d.st_mode)) clearSpot(dest);
    }
    if (::lstat(dest.c_str(), &d) != 0) {
        // Owner-only while its contents go in; the real mode comes last.
        if (::mkdir(dest.c_str(), 0700) != 0) fail(dest, "cannot make the folder", errno);
    } else if (::chmod(dest.c_str(), (d.st_mode & 07777) | S_IRWXU) != 0) {
        fail(dest, "cannot write into the folder", errno);
    }
    DIR* dir = ::opendir(src.c_str());
    if (!dir) fail(src, "cannot read the folder", errno);
    std::vector<std::string> names;
    // readdir returns null both at the end and on failure; only errno, cleared beforehand, tells
    // them apart.
    errno = 0;
    while (dirent* e = ::readdir(dir)) {
        std::string name = e->d_name;
        if (name != "." && name != "..") names.push_back(std::move(name));
    }
    int err = errno;
    ::closedir(dir);
    if (err != 0) fail(src, "cannot read the folder", err);
    // The names are gathered and the folder closed first, so a deep tree does not hold one open
    // folder per level.
    for (const auto& name : names) copyAny(src / name, dest / name);
    // A source mode such as 0555 would keep the entries from being created, and each new entry
    // changes the folder's time, so both come last. A merged folder also takes the source's mode.
    if (::chmod(dest.c_str(), st.st_mode & 07777) != 0) fail(dest, "cannot set the mode", errno);
    setTimes(dest, st);
}

void copyAny(const fs::path& src, const fs::path& dest) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) fail(src, "cannot read", errno);
    if (S_ISREG(st.st_mode))
        copyFile(src, dest, st);
    else if (S_ISLNK(st.st_mode))
        copyLink(src, dest, st);
    else if (S_ISDIR(st.st_mode))
        copyFolder(src, dest, st);
    else
        throw CenterError(src.string() + ": a device, fifo or socket cannot be copied");
}

}  // namespace

void copy(const fs::path& src, const fs::path& destIn) {
    struct stat st {};
    if (::lstat(src.c_str(), &st) != 0) fail(src, "cannot read", errno);
    fs::path dest = destIn;
    struct stat d {};
    // A single file copied onto an existing folder goes inside it.
    if (!S_ISDIR(st.st_mode) && ::lstat(dest.c_str(), &d) == 0 && S_ISDIR(d.st_mode)) dest /= src.filename();
    std::error_code ec;
    if (S_ISDIR(st.st_mode)) {
        // A folder copied into itself would never end.
        fs::path from = fs::weakly_canonical(src, ec);
        fs::path to = fs::weakly_canonical(fs::absolute(dest), ec);
        // Compared name by name: /a/b into /a/b/c uses up all of the source path and is refused,
        // while /a/bc differs at its second name. Copying a folder onto itself is refused too.
        auto [a, b] = std::mismatch(from.begin(), from.end(), to.begin(), to.end());
        if (!ec && a == from.end())
            throw CenterError(dest.string() + ": a folder cannot be copied into itself");
    }
    if (dest.has_parent_path()) {
        fs::create_directories(dest.parent_path(), ec);
        if (ec) fail(dest.parent_path(), "cannot make the folder", ec.value());
    }
    copyAny(src, dest);
}

bool move(const fs::path& src, const fs::path& dest) {
    // A file system that does not know RENAME_NOREPLACE also gives false here; there is no second
    // try with a plain rename.
    return ::renameat2(AT_FDCWD, src.c_str(), AT_FDCWD, dest.c_str(), RENAME_NOREPLACE) == 0;
}

}  // namespace ql::TreeCopy
