#pragma once

#include <filesystem>

namespace ql::Package {

// Writes the entries of the installer package (a xar archive) into the new
// folder `dest`. With `full`, each component package's Payload (a
// compressed cpio archive) is unpacked into a folder of that name in place
// of the file. Fails when `dest` exists; refuses what the safe unpacking
// refuses. Throws CenterError; after a failure `dest` is gone again.
void expand(const std::filesystem::path& pkg, const std::filesystem::path& dest, bool full);

}  // namespace ql::Package
