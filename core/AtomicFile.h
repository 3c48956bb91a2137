#pragma once

#include <filesystem>
#include <optional>
#include <string_view>

#include <sys/types.h>

namespace ql::AtomicFile {

// Replaces `target` with `data` in one step: a reader sees the old file or the
// new one, never a part. The bytes go to a new hidden file beside the target
// (".name.UUID", created exclusively, never through a symlink), are flushed to
// disk, and the file is then renamed over the target.
//
// With `mode`, the file has exactly those permissions from the moment it
// exists; without, the default permissions (0666 less the umask).
// Throws CenterError "Could not write <target>." on failure; no temporary
// file is left behind.
void write(const std::filesystem::path& target, std::string_view data, std::optional<mode_t> mode = std::nullopt);

}  // namespace ql::AtomicFile
