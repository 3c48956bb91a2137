#pragma once

#include <filesystem>
#include <string>

namespace ql::Hashing {

// Lower-case hex SHA-256 of the file's contents; a big file is read ahead on a
// second thread while it is hashed.
// Throws std::filesystem::filesystem_error when the file cannot be opened or read.
std::string sha256(const std::filesystem::path& file);

}  // namespace ql::Hashing
