#pragma once

#include <filesystem>

namespace ql::TrashedItem {

// The item lies directly in the files folder of a freedesktop Trash: the
// home trash, or a top-directory ".Trash-<uid>" or ".Trash/<uid>".
bool isInTrash(const std::filesystem::path& item);

// Deletes an item that lies in a Trash, and its .trashinfo beside it;
// anything elsewhere is left alone. Never throws.
void remove(const std::filesystem::path& item);

}  // namespace ql::TrashedItem
