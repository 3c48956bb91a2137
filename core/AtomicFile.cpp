/*
 * Writes a complete temporary file, then renames it over the target; any failed step skips the
 * rest and ends in one cleanup and one exception.
 */
#include "core/AtomicFile.h"

#include <cerrno>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/CenterError.h"
#include "core/Uuid.h"

namespace ql::AtomicFile {

namespace {

// write() may take only part of the data, so the loop goes on with the remainder, and repeats a
// call that a signal interrupted.
bool writeAll(int fd, std::string_view data) {
    while (!data.empty()) {
        const ssize_t n = ::write(fd, data.data(), data.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
}

}  // namespace

void write(const std::filesystem::path& target, std::string_view data, std::optional<mode_t> mode) {
    const CenterError failure("Could not write " + target.string() + ".");
    // The same folder means the same file system, which rename() needs.
    const std::filesystem::path temp = target.parent_path() / ("." + target.filename().string() + "." + Uuid::make());

    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode ? *mode : 0666);
    if (fd < 0) throw failure;
    bool ok = true;
    if (mode && ::fchmod(fd, *mode) != 0) ok = false;  // the umask may have taken bits away
    if (ok) ok = writeAll(fd, data);
    // Flushed before the rename, so that a crash cannot leave the target's name on unwritten data.
    if (ok) ok = ::fsync(fd) == 0;
    if (::close(fd) != 0) ok = false;
    if (ok) ok = std::rename(temp.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temp.c_str());
        throw failure;
    }
}

}  // namespace ql::AtomicFile
