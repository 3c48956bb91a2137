#include "platform/Xattr.h"

#include <cerrno>
#include <cstring>
#include <sys/stat.h>
#include <sys/xattr.h>

#include <string_view>
#include <vector>

namespace ql::Xattr {

namespace fs = std::filesystem;

namespace {

// Whether the file has the attribute: a listing only reads, where a removal
// of an attribute that is not there still costs the file system a write.
bool has(const fs::path& p, const std::string& attr) {
    char small[1024];
    std::vector<char> big;
    char* names = small;
    ssize_t n = ::llistxattr(p.c_str(), small, sizeof small);
    while (n < 0 && errno == ERANGE) {
        n = ::llistxattr(p.c_str(), nullptr, 0);
        if (n <= 0) break;
        big.resize(static_cast<size_t>(n));
        names = big.data();
        n = ::llistxattr(p.c_str(), names, big.size());
    }
    // Unlistable: try the removal and let it report.
    if (n < 0) return errno != ENOTSUP;
    for (ssize_t i = 0; i < n;) {
        const std::string_view name(names + i);
        if (name == attr) return true;
        i += static_cast<ssize_t>(name.size()) + 1;
    }
    return false;
}

void remove(const fs::path& p, const std::string& attr, bool recursive, std::vector<std::string>& faults) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) {
        faults.push_back(p.string() + ": " + std::strerror(errno));
        return;
    }
    // Linux keeps no user attributes on links.
    if (S_ISLNK(st.st_mode)) return;
    if (has(p, attr) && ::lremovexattr(p.c_str(), attr.c_str()) != 0 && errno != ENODATA && errno != ENOTSUP)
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
