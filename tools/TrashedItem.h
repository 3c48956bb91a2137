#pragma once

#include <filesystem>
#include <vector>

namespace ql::TrashedItem {

// The item lies directly in the files folder of a freedesktop Trash: the
// home trash, or a top-directory ".Trash-<uid>" or ".Trash/<uid>".
bool isInTrash(const std::filesystem::path& item);

// The item is in a Trash as a file manager sees it: it lies in the files
// folder (isInTrash), something is there, and the info folder beside it
// holds its .trashinfo with the "[Trash Info]" group and a Path= line.
bool isTrashed(const std::filesystem::path& item);
// At least one item, and every one isTrashed.
bool allTrashed(const std::vector<std::filesystem::path>& items);

// Deletes an item that lies in a Trash, and its .trashinfo beside it;
// anything elsewhere is left alone. Never throws.
void remove(const std::filesystem::path& item);

}  // namespace ql::TrashedItem
