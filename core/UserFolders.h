#pragma once

#include <filesystem>

namespace ql::UserFolders {

// The user's home folder: HOME, or the account's home when HOME is not set.
std::filesystem::path home();

// The value of an environment variable that is set and not empty.
const char* nonEmptyEnv(const char* name);

}  // namespace ql::UserFolders
