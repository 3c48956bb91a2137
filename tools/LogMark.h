#pragma once

#include <cstdint>
#include <string>

namespace ql::SelfTest {

// A place in the log, so that a check reads only what was written after it,
// also when the log rotated in between.
struct LogMark {
    struct File {
        bool exists = false;
        uint64_t device = 0;
        uint64_t inode = 0;
        uint64_t size = 0;
        bool same(const File& other) const {
            return exists && other.exists && device == other.device && inode == other.inode;
        }
    };
    File current;
    File older;

    // Where the log and its older file stand now.
    static LogMark now();

    // What the log gained since the mark: the rest of the marked file, wherever
    // rotation put it, and every file begun after it.
    std::string textSince() const;
};

}  // namespace ql::SelfTest
