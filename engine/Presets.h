#pragma once

#include <cstdint>
#include <filesystem>

#include "core/Catalogue.h"

namespace ql::Presets {

// home/Library/Audio/Presets/Quellon/<bundleName>, whether or not it exists.
std::filesystem::path folder(const Product& product, const std::filesystem::path& home);

// Regular files at any depth whose own name does not start with ".".
int64_t count(const Product& product, const std::filesystem::path& home);

}  // namespace ql::Presets
