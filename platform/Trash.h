#pragma once

#include <filesystem>

namespace ql::Trash {

// Moves the file, folder or link at `item` to the user's Trash (the
// freedesktop Trash: $XDG_DATA_HOME/Trash, or the trash folder at the top of
// the item's own file system when it lies on another one) and returns where
// it went. Throws std::filesystem::filesystem_error when it cannot.
std::filesystem::path moveToTrash(const std::filesystem::path& item);

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::filesystem::path homeTrash();

}  // namespace ql::Trash
