#pragma once

#include <filesystem>

namespace ql::TreeCopy {

// An exact copy of `src` at `dest`: files with their bytes, modes and times,
// links as links, folders merged into an existing folder; `dest`'s parents are
// created. Nothing is ever written through a link at the destination: a link
// there is replaced. Throws CenterError with a one-line reason.
void copy(const std::filesystem::path& src, const std::filesystem::path& dest);

// Moves `src` to `dest`, where nothing may be, in one step; false, with both
// as they were, when that cannot be done (another file system, a folder whose
// parent link may not change, something at `dest`).
bool move(const std::filesystem::path& src, const std::filesystem::path& dest);

}  // namespace ql::TreeCopy
