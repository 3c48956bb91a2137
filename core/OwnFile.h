#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace ql::OwnFile {

enum class Status { read, missing, unreadable };

struct Contents {
    Status status = Status::missing;
    std::string bytes;  // only when read
    int error = 0;      // errno of the failure, or EFBIG, EINVAL (not a regular file), ELOOP (a link)

    bool ok() const { return status == Status::read; }
};

// Reads a whole file of the Center's own without ever waiting on it: opened
// non-blocking, so a fifo planted in its place neither hangs the program nor
// is read; only a regular file of at most `maxBytes` is read. A private file
// (in the Center's folders) is read only when its own name is not a link.
Contents read(const std::filesystem::path& file, size_t maxBytes, bool privateFile);

}  // namespace ql::OwnFile
