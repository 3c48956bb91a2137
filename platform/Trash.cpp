#include "platform/Trash.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace ql::Trash {

namespace fs = std::filesystem;

namespace {

[[noreturn]] void fail(const std::string& what, const fs::path& p, int err) {
    throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

// Path is RFC 2396-escaped in freedesktop trash info; "/" stays.
std::string escapePath(const std::string& p) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : p) {
        bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    std::string_view("-_.!~*'()/").find(static_cast<char>(c)) != std::string_view::npos;
        if (keep) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 0x0F];
        }
    }
    return out;
}

std::string deletionDate() {
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &local);
    return buf;
}

// A trash folder the user owns and nobody else can have planted: a real
// folder (not a link), owned by this user. Created at 0700 when missing.
bool ensurePrivateFolder(const fs::path& p) {
    if (::mkdir(p.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode) && st.st_uid == ::getuid()) return true;
    errno = EACCES;
    return false;
}

void prepare(const fs::path& trash) {
    if (!ensurePrivateFolder(trash)) fail("cannot use the trash folder", trash, errno);
    for (const char* sub : {"files", "info"})
        if (!ensurePrivateFolder(trash / sub)) fail("cannot use the trash folder", trash / sub, errno);
}

bool writeAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

enum class Outcome { moved, otherDevice };

// Claims a name with its .trashinfo (O_EXCL, so two trashers never share
// one), then moves the item in without replacing anything there.
Outcome moveInto(const fs::path& trash, const fs::path& item, const std::string& base, const std::string& infoPath,
                 fs::path& where) {
    const std::string info = "[Trash Info]\nPath=" + escapePath(infoPath) + "\nDeletionDate=" + deletionDate() + "\n";
    for (int n = 1;; ++n) {
        if (n > 100000) fail("no free name in the trash", trash, EEXIST);
        std::string name = n == 1 ? base : base + "." + std::to_string(n);
        fs::path infoFile = trash / "info" / (name + ".trashinfo");
        int fd = ::open(infoFile.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) {
            if (errno == EEXIST) continue;
            fail("cannot write the trash information", infoFile, errno);
        }
        bool written = writeAll(fd, info);
        int err = errno;
        if (::close(fd) != 0 && written) {
            written = false;
            err = errno;
        }
        if (!written) {
            ::unlink(infoFile.c_str());
            fail("cannot write the trash information", infoFile, err ? err : EIO);
        }
        fs::path target = trash / "files" / name;
        int rc = ::renameat2(AT_FDCWD, item.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without RENAME_NOREPLACE: the name is ours by its
            // info file, so only a stray leftover can be in the way.
            struct stat st {};
            if (::lstat(target.c_str(), &st) == 0) {
                errno = EEXIST;
            } else {
                rc = ::rename(item.c_str(), target.c_str());
            }
        }
        if (rc == 0) {
            where = target;
            return Outcome::moved;
        }
        err = errno;
        ::unlink(infoFile.c_str());
        if (err == EEXIST || err == ENOTEMPTY) continue;
        if (err == EXDEV) return Outcome::otherDevice;
        fail("cannot move to the trash", item, err);
    }
}

// The top of the file system that holds `dir`: the last folder upwards that
// is on the same device.
fs::path topDirectory(const fs::path& dir, dev_t dev) {
    fs::path top = dir;
    while (top.has_relative_path()) {
        fs::path up = top.parent_path();
        struct stat st {};
        if (::stat(up.c_str(), &st) != 0 || st.st_dev != dev) break;
        top = up;
    }
    return top;
}

// $topdir/.Trash/$uid when an administrator made $topdir/.Trash (a real
// folder with the sticky bit), else $topdir/.Trash-$uid.
fs::path topDirTrash(const fs::path& top) {
    const std::string uid = std::to_string(::getuid());
    fs::path shared = top / ".Trash";
    struct stat st {};
    if (::lstat(shared.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && (st.st_mode & S_ISVTX)) {
        fs::path mine = shared / uid;
        if (ensurePrivateFolder(mine)) return mine;
    }
    return top / (".Trash-" + uid);
}

fs::path normalized(const fs::path& p) {
    fs::path n = fs::absolute(p).lexically_normal();
    if (!n.has_filename()) n = n.parent_path();
    return n;
}

// <trash>/info/<name>.trashinfo for the item at <trash>/files/<name>.
fs::path infoFileOf(const fs::path& location) {
    const fs::path n = normalized(location);
    if (n.parent_path().filename() != "files") fail("not in a trash folder", location, EINVAL);
    return n.parent_path().parent_path() / "info" / (n.filename().string() + ".trashinfo");
}

}  // namespace

fs::path homeTrash() {
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data && *data && fs::path(data).is_absolute()) return fs::path(data) / "Trash";
    const char* home = std::getenv("HOME");
    if (!home || !*home) fail("no home folder for the trash", "", ENOENT);
    return fs::path(home) / ".local" / "share" / "Trash";
}

fs::path moveToTrash(const fs::path& item) { return moveToTrash(item, item); }

fs::path moveToTrash(const fs::path& itemIn, const fs::path& originalIn) {
    fs::path item = normalized(itemIn);
    const fs::path original = normalized(originalIn);
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0) fail("cannot move to the trash", item, errno);
    if (!item.has_relative_path() || !original.has_relative_path()) fail("cannot move to the trash", item, EINVAL);
    const std::string base = original.filename().string();

    fs::path home = homeTrash();
    fs::create_directories(home.parent_path());
    prepare(home);
    fs::path where;
    if (moveInto(home, item, base, original.string(), where) == Outcome::moved) return where;

    // The item is on another file system: its own top-level trash, where
    // Path is relative to the top folder.
    fs::path parent = item.parent_path();
    fs::path top = topDirectory(parent, st.st_dev);
    fs::path trash = topDirTrash(top);
    prepare(trash);
    std::string rel = original.lexically_relative(top).string();
    if (moveInto(trash, item, base, rel, where) == Outcome::moved) return where;
    fail("cannot move to the trash", item, EXDEV);
}

fs::path replace(const fs::path& itemIn, const fs::path& replacementIn) {
    const fs::path item = normalized(itemIn);
    const fs::path replacement = normalized(replacementIn);
    if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, item.c_str(), RENAME_EXCHANGE) == 0) {
        // The new one is in place; the old one lies where the new one was.
        try {
            return moveToTrash(replacement, item);
        } catch (...) {
            ::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, item.c_str(), RENAME_EXCHANGE);
            throw;
        }
    }
    if (errno != EINVAL && errno != ENOSYS) fail("cannot replace", item, errno);
    // A file system that cannot exchange two names: old one out, new one in,
    // and the old one back should the new one not go in.
    const fs::path where = moveToTrash(item);
    if (::renameat2(AT_FDCWD, replacement.c_str(), AT_FDCWD, item.c_str(), RENAME_NOREPLACE) != 0 &&
        (errno != EINVAL || ::rename(replacement.c_str(), item.c_str()) != 0)) {
        const int err = errno;
        if (::rename(where.c_str(), item.c_str()) == 0) ::unlink(infoFileOf(where).c_str());
        fail("cannot replace", item, err);
    }
    return where;
}

void erase(const fs::path& location) {
    const fs::path info = infoFileOf(location);
    std::error_code ec;
    fs::remove_all(location, ec);
    if (ec) throw fs::filesystem_error("cannot delete from the trash", location, ec);
    if (::unlink(info.c_str()) != 0 && errno != ENOENT) fail("cannot delete the trash information", info, errno);
}

}  // namespace ql::Trash
