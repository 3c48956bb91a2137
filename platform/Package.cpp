/*
 * Unpacks an installer archive into a folder it creates and, on request, the payload archives
 * inside it as well. expand has SafeExtract write out the outer archive, payloads lists the
 * Payload files found there, and unpackPayload swaps each for a folder of the same name. Failures
 * travel up as exceptions, and each level removes the folder it made on the way.
 */
#include "platform/Package.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "core/CenterError.h"
#include "platform/SafeExtract.h"

namespace ql::Package {

namespace fs = std::filesystem;

namespace {

// lstat does not follow links, so a link called "Payload" is not taken for a payload.
bool isRegularFile(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool isRealFolder(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Payloads to unpack: the package's own at the top (a component package on
// its own) and those of its component packages, "<name>.pkg/Payload".
std::vector<fs::path> payloads(const fs::path& dest) {
    std::vector<fs::path> found;
    if (isRegularFile(dest / "Payload")) found.push_back(dest / "Payload");
    std::error_code ec;
    for (fs::directory_iterator it(dest, ec), end; !ec && it != end; it.increment(ec)) {
        const fs::path& p = it->path();
        if (p.extension() == ".pkg" && isRealFolder(p) && isRegularFile(p / "Payload")) found.push_back(p / "Payload");
    }
    return found;
}

void unpackPayload(const fs::path& payload) {
    // Made beside the payload, so the rename below stays within one file system.
    std::string tmpl = (payload.parent_path() / ".Payload-XXXXXX").string();
    if (!::mkdtemp(tmpl.data()))
        throw CenterError(payload.string() + ": a folder for the payload cannot be made: " + std::strerror(errno));
    fs::path tmp = tmpl;
    try {
        SafeExtract::unpack(payload, tmp, SafeExtract::Kind::cpio);
        // mkdtemp gives the folder mode 0700, hence the chmod. The file has to go first, because
        // rename cannot put a folder over a file.
        if (::chmod(tmp.c_str(), 0755) != 0 || ::unlink(payload.c_str()) != 0 ||
            ::rename(tmp.c_str(), payload.c_str()) != 0)
            throw CenterError(payload.string() + ": the payload cannot be put in place: " + std::strerror(errno));
    } catch (...) {
        std::error_code ec;
        fs::remove_all(tmp, ec);
        throw;
    }
}

}  // namespace

void expand(const fs::path& pkg, const fs::path& dest, bool full) {
    struct stat st {};
    // lstat also finds a link that points nowhere.
    if (::lstat(dest.c_str(), &st) == 0) throw CenterError(dest.string() + " already exists.");
    if (!isRegularFile(pkg) && !fs::is_regular_file(pkg)) throw CenterError(pkg.string() + " is not a package file.");
    std::error_code ec;
    if (dest.has_parent_path()) fs::create_directories(dest.parent_path(), ec);
    // Fails if `dest` has appeared since the check, so the removal below only meets a folder made
    // here. It also reports a parent that could not be created.
    if (::mkdir(dest.c_str(), 0755) != 0)
        throw CenterError(dest.string() + " cannot be made: " + std::strerror(errno));
    try {
        SafeExtract::unpack(pkg, dest, SafeExtract::Kind::xar);
        if (full)
            for (const auto& payload : payloads(dest)) unpackPayload(payload);
    } catch (...) {
        fs::remove_all(dest, ec);
        throw;
    }
}

}  // namespace ql::Package
