#pragma once

#include <filesystem>

namespace ql::SafeExtract {

enum class Kind { zip, cpio, xar };

// Unpacks an archive (a cpio archive may be compressed) into the existing
// folder `dest`, keeping modes, times and symbolic links. Throws CenterError
// naming the entry when an entry has an absolute path or "..", would be
// written through a link, is a link leading out of `dest` (alone or through
// other links of the archive), or is a device, fifo or socket. Set-user-ID
// and set-group-ID bits are cleared. After a failure, entries already
// written stay, except links, which are all removed. Works inside `dest`
// while it runs (the working folder is the process's own).
void unpack(const std::filesystem::path& archive, const std::filesystem::path& dest, Kind kind);

}  // namespace ql::SafeExtract
