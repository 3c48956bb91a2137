/*
 * Takes exclusive flock locks and ties each to an open descriptor, whose closing gives the lock
 * up. flock holds the opened inode, not its name, so a lock is handed out only after isAt finds
 * that same inode at the path. When it doesn't, acquire starts over, while the others return no
 * value.
 */
#include "platform/FileLock.h"

#include <cerrno>
#include <chrono>
#include <system_error>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Cancelled.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

[[noreturn]] void fail(const char* what, const fs::path& p, int err) {
    throw fs::filesystem_error(what, p, std::error_code(err, std::generic_category()));
}

int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// On false, errno is left for the caller: EWOULDBLOCK means someone else holds the lock, anything
// else is a real failure.
bool lockNow(int fd) {
    int rc;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

FileLock& FileLock::operator=(FileLock&& other) noexcept {
    // Without this test, assigning an object to itself would close its descriptor and drop the
    // lock.
    if (this != &other) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

FileLock::~FileLock() {
    if (fd_ >= 0) ::close(fd_);
}

FileLock FileLock::acquire(const fs::path& path, std::stop_token stop) {
    for (;;) {
        const int fd = openRetrying(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
        if (fd < 0) fail("cannot open the lock file", path, errno);
        // Owns `fd` from here, so the throws below and another round of the loop close it.
        // O_NONBLOCK above keeps the open from waiting on a fifo.
        FileLock lock(fd);
        struct stat st {};
        if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) fail("cannot use the lock file", path, EINVAL);
        while (!lockNow(fd)) {
            if (errno != EWOULDBLOCK) fail("cannot lock", path, errno);
            sleepFor(std::chrono::milliseconds(50), stop);
        }
        // A lock file is never removed by the Center; should someone have
        // replaced it meanwhile, the lock is on the new one.
        if (lock.isAt(path)) return lock;
    }
}

// A missing path, a held lock and a replaced file all give no value; `lock` closes the descriptor.
std::optional<FileLock> FileLock::tryOpened(const fs::path& path, int flags) {
    const int fd = openRetrying(path.c_str(), flags | O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return std::nullopt;
    FileLock lock(fd);
    if (!lockNow(fd) || !lock.isAt(path)) return std::nullopt;
    return lock;
}

std::optional<FileLock> FileLock::tryFile(const fs::path& path) { return tryOpened(path, O_NONBLOCK); }

std::optional<FileLock> FileLock::tryFolder(const fs::path& folder) { return tryOpened(folder, O_DIRECTORY); }

std::optional<FileLock> FileLock::makeLockedFolder(const fs::path& folder) {
    if (::mkdir(folder.c_str(), 0700) != 0) {
        if (errno == EEXIST) return std::nullopt;
        fail("cannot create the folder", folder, errno);
    }
    const int fd = openRetrying(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) fail("cannot open the folder", folder, errno);
    FileLock lock(fd);
    // Someone clearing out abandoned folders may hold it for a moment, and
    // may have removed it by the time it is ours.
    while (!lockNow(fd)) {
        if (errno != EWOULDBLOCK) fail("cannot lock", folder, errno);
        ::usleep(1000);
    }
    // A folder removed before the lock came can still be locked through its descriptor, so the
    // name has to be checked again.
    if (!lock.isAt(folder)) return std::nullopt;
    return lock;
}

// The open descriptor keeps its inode number from being reused, so equal numbers mean the same
// file. lstat makes a link at `path` count as a different one.
bool FileLock::isAt(const fs::path& path) const {
    struct stat held {}, there {};
    return ::fstat(fd_, &held) == 0 && ::lstat(path.c_str(), &there) == 0 && held.st_dev == there.st_dev &&
           held.st_ino == there.st_ino;
}

}  // namespace ql
