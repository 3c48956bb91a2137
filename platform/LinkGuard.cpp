#include "platform/LinkGuard.h"

#include <cerrno>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace ql::LinkGuard {

namespace {

// Empty segments vanish: "a//b/" gives "a" and "b".
std::vector<std::string> split(std::string_view s) {
    std::vector<std::string> parts;
    size_t i = 0;
    while (i <= s.size()) {
        size_t j = s.find('/', i);
        if (j == std::string_view::npos) j = s.size();
        if (j > i) parts.emplace_back(s.substr(i, j - i));
        i = j + 1;
    }
    return parts;
}

std::string joined(const std::vector<std::string>& parts) {
    std::string out;
    for (const auto& p : parts) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

}  // namespace

// "." and "./." are refused too, since no segment in them names anything.
bool isPlainRelative(std::string_view rel) {
    if (rel.empty() || rel.front() == '/') return false;
    bool any = false;
    for (const auto& part : split(rel)) {
        if (part == "..") return false;
        if (part != ".") any = true;
    }
    return any;
}

bool staysInside(const std::filesystem::path& root, const std::filesystem::path& linkRel, const std::string& target) {
    if (target.empty() || target.front() == '/') return false;
    std::vector<std::string> where;
    for (auto& p : split(linkRel.string()))
        if (p != ".") where.push_back(std::move(p));
    if (where.empty()) return false;
    where.pop_back();  // the link's own folder

    std::deque<std::string> todo;
    for (auto& p : split(target)) todo.push_back(std::move(p));
    int hops = 0;
    while (!todo.empty()) {
        std::string part = std::move(todo.front());
        todo.pop_front();
        if (part == ".") continue;
        if (part == "..") {
            // Climbing above the root ends the walk. For a link at "a/l", the target "../x"
            // passes, while "../../x" finds `where` empty at its second "..".
            if (where.empty()) return false;
            where.pop_back();
            continue;
        }
        where.push_back(part);
        std::filesystem::path here = root / joined(where);
        struct stat st {};
        if (::lstat(here.c_str(), &st) != 0) {
            // Missing: read as written. Anything else (too long, no permission)
            // may hide a link, so the way cannot be told.
            if (errno == ENOENT) continue;
            return false;
        }
        if (!S_ISLNK(st.st_mode)) continue;
        if (++hops > 40) return false;
        // One byte more than lstat reported, so a text that fills the buffer shows that the link
        // has grown since, and it is refused.
        std::string next(static_cast<size_t>(st.st_size > 0 ? st.st_size : 4096) + 1, '\0');
        ssize_t n = ::readlink(here.c_str(), next.data(), next.size());
        if (n < 0 || static_cast<size_t>(n) >= next.size()) return false;
        next.resize(static_cast<size_t>(n));
        if (next.empty() || next.front() == '/') return false;
        where.pop_back();
        // A link's text counts from the folder that holds it: with "l" pointing to "x/y", the way
        // "l/z" goes on as "x/y/z".
        auto more = split(next);
        todo.insert(todo.begin(), more.begin(), more.end());
    }
    return true;
}

}  // namespace ql::LinkGuard
