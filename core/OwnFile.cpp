/*
 * Reads a small regular file whole, or reports why not. The checks of type and size run on the
 * opened descriptor rather than on the name, so they describe the very file that is then read.
 */
#include "core/OwnFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace ql::OwnFile {

namespace {

Contents failed(int error) { return {error == ENOENT ? Status::missing : Status::unreadable, {}, error}; }

}  // namespace

Contents read(const std::filesystem::path& file, size_t maxBytes, bool privateFile) {
    int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // With this flag, open fails with ELOOP if the last path component is a link; links among the
    // parent folders are still followed.
    if (privateFile) flags |= O_NOFOLLOW;
    int fd;
    do {
        fd = ::open(file.c_str(), flags);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) return failed(errno);

    struct stat st {};
    Contents out;
    if (::fstat(fd, &st) != 0) {
        out = failed(errno);
    } else if (!S_ISREG(st.st_mode)) {
        out = failed(EINVAL);
    } else if (static_cast<uint64_t>(st.st_size) > maxBytes) {
        // Refuses a file known to be too large before anything is read or reserved. Exactly
        // `maxBytes` is allowed.
        out = failed(EFBIG);
    } else {
        out.status = Status::read;
        out.bytes.reserve(static_cast<size_t>(st.st_size));
        char buffer[65536];
        for (;;) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n < 0) {
                // Replacing `out` drops the bytes gathered so far, so a caller never sees half a
                // file.
                out = failed(errno);
                break;
            }
            if (n == 0) break;
            out.bytes.append(buffer, static_cast<size_t>(n));
            if (out.bytes.size() > maxBytes) {  // grew while being read
                out = failed(EFBIG);
                break;
            }
        }
    }
    ::close(fd);
    return out;
}

}  // namespace ql::OwnFile
