#include "platform/Xattr.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

namespace ql::Xattr {

namespace fs = std::filesystem;

namespace {

void remove(const fs::path& p, const std::string& attr, bool recursive, std::vector<std::string>& faults) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        faults.push_back(p.string() + ": " + std::strerror(errno));
        return;
    }
    // Linux keeps no user attributes on links.
    if (S_ISLNK(st.st_mode)) return;
    if (::lremovexattr(p.c_str(), attr.c_str()) != 0 && errno != ENODATA && errno != ENOTSUP)
        faults.push_back(p.string() + ": " + std::strerror(errno));
    if (!recursive || !S_ISDIR(st.st_mode)) return;
    std::error_code ec;
    fs::directory_iterator it(p, ec), end;
    if (ec) {
        faults.push_back(p.string() + ": " + ec.message());
        return;
    }
    for (; !ec && it != end; it.increment(ec)) remove(it->path(), attr, true, faults);
}

}  // namespace

std::vector<std::string> removeRecursive(const fs::path& path, std::string_view name) {
    std::vector<std::string> faults;
    remove(path, "user." + std::string(name), true, faults);
    return faults;
}

std::vector<std::string> removeOne(const fs::path& path, std::string_view name) {
    std::vector<std::string> faults;
    remove(path, "user." + std::string(name), false, faults);
    return faults;
}

}  // namespace ql::Xattr
