#pragma once

#include <filesystem>
#include <string_view>

namespace ql::DownloadsFolder {

// The user's Downloads folder as `xdg-user-dir DOWNLOAD` finds it in
// $XDG_CONFIG_HOME/user-dirs.dirs; the home folder + "Downloads" when none is
// set, when the entry cannot be read, or when it points at the home folder
// itself (which marks it switched off). The file is read as the Center reads
// its own: never waiting on it, a plain file of at most a few KiB.
std::filesystem::path current();

// Throws CenterError unless `folder` is a folder of this user's that no
// other user may write into: others could plant links and fifos there.
void requirePrivate(const std::filesystem::path& folder);

// The same, from the text of a user-dirs.dirs file and a home folder.
std::filesystem::path fromUserDirs(std::string_view fileText, const std::filesystem::path& home);

}  // namespace ql::DownloadsFolder
