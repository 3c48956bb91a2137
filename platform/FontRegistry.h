#pragma once

#include <cstddef>
#include <filesystem>

namespace ql::FontRegistry {

// Makes every ".ttf" file of `folder` available to this process's text
// drawing (fontconfig's application fonts, which Qt reads), without any
// display. Returns how many files were taken.
size_t registerFolder(const std::filesystem::path& folder);

}  // namespace ql::FontRegistry
