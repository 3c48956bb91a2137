#pragma once

#include <filesystem>
#include <optional>
#include <stop_token>

namespace ql {

// An exclusive advisory lock (flock) on a file or folder, held for as long as
// the object lives. Other processes of the Center see it; the system drops it
// when the holder dies, however it dies.
class FileLock {
public:
    FileLock(FileLock&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Waits for the lock on the file `path` (made, empty, when missing),
    // looking again every 50 ms; throws Cancelled on a stop request, and the
    // file system's error when the file cannot be made or opened.
    static FileLock acquire(const std::filesystem::path& path, std::stop_token stop = {});

    // The lock on the existing file `path` (not a link) when nobody holds it;
    // none otherwise.
    static std::optional<FileLock> tryFile(const std::filesystem::path& path);

    // The lock on the real folder `folder` (a link is refused) when nobody
    // holds it; none otherwise.
    static std::optional<FileLock> tryFolder(const std::filesystem::path& folder);

    // Makes the new folder `folder` (0700) and locks it; none when the name
    // exists already, or the folder was cleared away before the lock came.
    // Throws the file system's error.
    static std::optional<FileLock> makeLockedFolder(const std::filesystem::path& folder);

    // Whether the locked file or folder is still the one at `path` (it may
    // have been removed or replaced by the time the lock came).
    bool isAt(const std::filesystem::path& path) const;

private:
    explicit FileLock(int fd) : fd_(fd) {}
    static std::optional<FileLock> tryOpened(const std::filesystem::path& path, int flags);
    int fd_ = -1;
};

}  // namespace ql
