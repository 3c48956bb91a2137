#pragma once

#include <filesystem>

namespace ql::TreeCopy {

// An exact copy of `src` at `dest`: files with their bytes, modes and times,
// links as links, folders merged into an existing folder; `dest`'s parents are
// created. Nothing is ever written through a link at the destination: a link
// there is replaced. Throws CenterError with a one-line reason.
void copy(const std::filesystem::path& src, const std::filesystem::path& dest);

}  // namespace ql::TreeCopy
