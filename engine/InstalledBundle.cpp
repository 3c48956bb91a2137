/*
 * Converts a scope from its text form, reads a bundle's modification time and supplies the hash
 * that unordered containers need.
 */
#include "engine/InstalledBundle.h"

#include <sys/stat.h>

namespace ql {

// The inverse of rawValue(). The match is exact, so "User" gives nullopt.
std::optional<InstalledBundle::Scope> InstalledBundle::Scope::fromRaw(std::string_view raw) {
    if (raw == "user") return Scope(user);
    if (raw == "system") return Scope(system);
    return std::nullopt;
}

Date InstalledBundle::modified() const {
    struct stat st{};
    // stat() follows links, so a linked bundle reports its target's date.
    if (::stat(url.c_str(), &st) != 0) return distantPast();
    return std::chrono::system_clock::time_point(std::chrono::seconds(st.st_mtim.tv_sec) +
                                                 std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                                     std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

}  // namespace ql

size_t std::hash<ql::InstalledBundle>::operator()(const ql::InstalledBundle& b) const noexcept {
    size_t seed = 0;
    // The shifts of the seed make field order count, so the same values in swapped fields will
    // normally hash differently.
    auto mix = [&](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    mix(std::hash<std::string>()(b.url.string()));
    mix(std::hash<std::string>()(b.bundleId));
    mix(std::hash<std::string>()(b.version));
    mix(std::hash<ql::Format>()(b.format));
    mix(std::hash<ql::InstalledBundle::Scope>()(b.scope));
    return seed;
}
