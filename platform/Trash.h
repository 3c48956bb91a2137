#pragma once

#include <filesystem>

namespace ql::Trash {

// Moves the file, folder or link at `item` to the user's Trash (the
// freedesktop Trash: $XDG_DATA_HOME/Trash, or the trash folder at the top of
// the item's own file system when it lies on another one) and returns where
// it went. Throws std::filesystem::filesystem_error when it cannot.
std::filesystem::path moveToTrash(const std::filesystem::path& item);

// The same for an item that stands in for another: it goes to the Trash, and
// is recorded there, under the name and place of `originalPlace`.
std::filesystem::path moveToTrash(const std::filesystem::path& item, const std::filesystem::path& originalPlace);

// Puts `replacement` in the place of `item` in one step, so that something
// complete is there at every moment, then moves the old `item` to the Trash,
// recorded as having been at `item`, and returns where it went. Both lie on
// one file system (side by side). When it fails, `item` and `replacement`
// are as they were, and the error is thrown.
std::filesystem::path replace(const std::filesystem::path& item, const std::filesystem::path& replacement);

// Deletes an item that moveToTrash put at `location` for good, with its
// .trashinfo (a trashed item without one is a stray that file managers
// show with no way back). Throws std::filesystem::filesystem_error.
void erase(const std::filesystem::path& location);

// The home trash: $XDG_DATA_HOME/Trash, else ~/.local/share/Trash.
std::filesystem::path homeTrash();

}  // namespace ql::Trash
