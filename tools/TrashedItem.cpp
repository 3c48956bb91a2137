#include "tools/TrashedItem.h"

#include <string>
#include <system_error>

#include <unistd.h>

#include "platform/Trash.h"

namespace fs = std::filesystem;

namespace ql::TrashedItem {

namespace {

fs::path normal(const fs::path& p) {
    std::error_code ec;
    fs::path c = fs::weakly_canonical(p, ec);
    return (ec ? p : c).lexically_normal();
}

}  // namespace

bool isInTrash(const fs::path& item) {
    const fs::path path = fs::absolute(item).lexically_normal();
    if (!path.has_filename() || path.filename() == "..") return false;
    const fs::path files = path.parent_path();
    if (files.filename() != "files") return false;
    const fs::path trash = normal(files.parent_path());
    if (trash == normal(Trash::homeTrash())) return true;
    const std::string uid = std::to_string(::getuid());
    if (trash.filename() == ".Trash-" + uid) return true;
    return trash.filename() == uid && trash.parent_path().filename() == ".Trash";
}

void remove(const fs::path& item) {
    if (!isInTrash(item)) return;
    const fs::path path = fs::absolute(item).lexically_normal();
    std::error_code ec;
    fs::remove_all(path, ec);
    fs::remove(path.parent_path().parent_path() / "info" / (path.filename().string() + ".trashinfo"), ec);
}

}  // namespace ql::TrashedItem
