/*
 * Copies one artifact out of a named root folder in chunks, reporting progress and honouring a
 * stop request between chunks. `fetch` works out the destination inside a folder and hands over to
 * `copy`, which finds the source, takes the lock, opens both files and moves the bytes. Failures
 * are thrown as CenterError, and a partly written destination is not removed here.
 */
#include "engine/LocalFileSource.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/Cancelled.h"
#include "core/CenterError.h"
#include "core/UserFolders.h"
#include "engine/DownloadCache.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// Owns one file descriptor and closes it on every way out, including the throws in `copy`. Copying
// is deleted because two owners would close the same number twice.
class Fd {
public:
    explicit Fd(int fd) : fd_(fd) {}
    ~Fd() { close(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    // Resetting to -1 makes a second call, or the destructor after it, do nothing.
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_;
};

// A signal can interrupt open() before it finishes; EINTR is therefore tried again, while any
// other error comes back as -1 with errno set.
int openRetrying(const char* path, int flags, mode_t mode = 0) {
    int fd;
    do {
        fd = ::open(path, flags, mode);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

fs::path rootFolder(const char* variable, const char* fallback) {
    if (const char* value = UserFolders::nonEmptyEnv(variable)) return fs::path(value);
    return UserFolders::home() / "QuellonMac" / fallback;
}

}  // namespace

LocalFileSource LocalFileSource::standard() {
    return LocalFileSource({
        {"dist", rootFolder("QL_CENTER_DIST", "dist")},
        {"staged", rootFolder("QL_CENTER_STAGED", "staged")},
    });
}

std::string LocalFileSource::label() const {
    std::string out = "Local files: ";
    bool first = true;
    for (const auto& [name, folder] : roots) {  // std::map keeps the names in ascending order
        if (!first) out += ", ";
        out += name;
        first = false;
    }
    return out;
}

fs::path LocalFileSource::fetch(const Artifact& artifact, const fs::path& folder, const Progress& progress,
                                std::stop_token stop) const {
    // Checked before the folder is made, as copy() does again.
    if (!roots.count(artifact.root)) throw CenterError("No download source called \u201C" + artifact.root + "\u201D.");
    // `fetch` lets the lock that `copy` returns go at once, so the finished file is no longer
    // locked when the caller gets its path.
    const fs::path destination = DownloadCache::inside(folder, artifact.file);
    copy(artifact, destination, progress, stop);
    return destination;
}

FileLock LocalFileSource::copy(const Artifact& artifact, const fs::path& destination, const Progress& progress,
                               std::stop_token stop) const {
    const auto root = roots.find(artifact.root);
    if (root == roots.end()) throw CenterError("No download source called \u201C" + artifact.root + "\u201D.");

    const fs::path source = DownloadCache::inside(root->second, artifact.file);
    std::error_code ec;
    if (!fs::exists(source, ec)) throw CenterError(artifact.file + " is not on the download source yet.");

    fs::create_directories(destination.parent_path());
    // Whatever an earlier run left under this name goes first, so the lock is taken on the path
    // after the old file is unlinked.
    fs::remove(destination, ec);
    FileLock lock = FileLock::acquire(destination, stop);

    // Non-blocking open and a type check: a fifo in the folder must not hang the install.
    Fd in(openRetrying(source.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    struct stat st {};
    if (!in.valid()) throw CenterError("Could not read " + artifact.file + ".");
    if (::fstat(in.get(), &st) != 0 || !S_ISREG(st.st_mode)) throw CenterError("Reading " + artifact.file + " failed.");
    // There is no O_CREAT, so a file must already be at this path once the lock is held.
    // O_NOFOLLOW makes the open fail if the last path component is a symbolic link.
    Fd out(openRetrying(destination.c_str(), O_WRONLY | O_TRUNC | O_NOFOLLOW | O_CLOEXEC));
    if (!out.valid()) throw CenterError("Could not read " + artifact.file + ".");
    const int64_t size = static_cast<int64_t>(st.st_size);
    // At least 1, so an empty file cannot lead to a division by zero.
    const double divisor = static_cast<double>(std::max<int64_t>(size, 1));

    const std::unique_ptr<char[]> buffer(new char[kChunk]);
    throwIfStopped(stop);

    int64_t copied = 0;
    for (;;) {
        const ssize_t n = ::read(in.get(), buffer.get(), kChunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw CenterError("Reading " + artifact.file + " failed.");
        }
        // End of file is the only normal way out. An empty source gets here on the first read,
        // without a single progress call.
        if (n == 0) return lock;
        // write() may take fewer bytes than offered, so the rest is offered again from `written`
        // until the chunk is out.
        for (ssize_t written = 0; written < n;) {
            const ssize_t w = ::write(out.get(), buffer.get() + written, static_cast<size_t>(n - written));
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) throw CenterError("Writing the download failed (disk full?).");
            written += w;
        }
        copied += n;
        // With full reads, a file of 2,621,440 bytes reports 0.4, 0.8 and then 1.0.
        if (progress) progress(static_cast<double>(copied) / divisor);
        throwIfStopped(stop);
    }
}

}  // namespace ql
