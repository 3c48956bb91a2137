#pragma once

#include <filesystem>
#include <string_view>

namespace ql::DownloadsFolder {

// The user's Downloads folder as `xdg-user-dir DOWNLOAD` finds it in
// $XDG_CONFIG_HOME/user-dirs.dirs; the home folder + "Downloads" when none is
// set, when the entry cannot be read, or when it points at the home folder
// itself (which marks it switched off).
std::filesystem::path current();

// The same, from the text of a user-dirs.dirs file and a home folder.
std::filesystem::path fromUserDirs(std::string_view fileText, const std::filesystem::path& home);

}  // namespace ql::DownloadsFolder
