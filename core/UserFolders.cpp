/*
 * Finds the home folder from HOME, then the account database, then falls back to the root,
 * treating empty variables as unset.
 */
#include "core/UserFolders.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace ql::UserFolders {

std::filesystem::path home() {
    if (const char* h = nonEmptyEnv("HOME")) return h;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return "/";
}

const char* nonEmptyEnv(const char* name) {
    const char* v = std::getenv(name);
    return (v && *v) ? v : nullptr;
}

}  // namespace ql::UserFolders
