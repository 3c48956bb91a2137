/*
 * Tells from an item's location and its info record whether it sits in a freedesktop Trash, and
 * deletes it only if it does. isInTrash judges the location and gates both isTrashed and remove,
 * so a path outside a Trash is neither inspected nor deleted.
 */
#include "tools/TrashedItem.h"

#include <fstream>
#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace ql::TrashedItem {

namespace {

fs::path normal(const fs::path& p) {
    // Resolves symlinks so that two spellings of one trash folder compare equal; on an error the
    // path is only tidied as text.
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return (ec ? p : c).lexically_normal();
}

}  // namespace

bool isInTrash(const fs::path& item) {
    // The last component isn't resolved: a trashed symlink is judged by where the link lies, not
    // by its target.
    const fs::path path = fs::absolute(item).lexically_normal();
    if (!path.has_filename() || path.filename() == "..") return false;
    const fs::path files = path.parent_path();
    if (files.filename() != "files") return false;
    const fs::path trash = normal(files.parent_path());
    if (trash == normal(Trash::homeTrash())) return true;
    const std::string uid = std::to_string(::getuid());
    // For uid 1000, "/mnt/.Trash-1000/files/a" passes here and "/mnt/.Trash/1000/files/a" on the
    // next line.
    if (trash.filename() == ".Trash-" + uid) return true;
    return trash.filename() == uid && trash.parent_path().filename() == ".Trash";
}

bool isTrashed(const fs::path& item) {
    if (!isInTrash(item)) return false;
    const fs::path path = fs::absolute(item).lexically_normal();
    std::error_code ec;
    // symlink_status doesn't follow links, so a trashed link whose target is gone still counts as
    // present.
    if (!fs::exists(fs::symlink_status(path, ec))) return false;
    const fs::path info = path.parent_path().parent_path() / "info" / (path.filename().string() + ".trashinfo");
    if (!fs::is_regular_file(fs::symlink_status(info, ec))) return false;
    std::ifstream in(info);
    std::string line;
    bool group = false, place = false;
    while (std::getline(in, line)) {
        if (line == "[Trash Info]") group = true;
        if (group && line.starts_with("Path=") && line.size() > 5) place = true;
    }
    return group && place;
}

bool allTrashed(const std::vector<fs::path>& items) {
    if (items.empty()) return false;
    for (const auto& item : items)
        if (!isTrashed(item)) return false;
    return true;
}

void remove(const fs::path& item) {
    if (!isInTrash(item)) return;
    const fs::path path = fs::absolute(item).lexically_normal();
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove(path.parent_path().parent_path() / "info" / (path.filename().string() + ".trashinfo"), ec);
}

}  // namespace ql::TrashedItem
