#include "core/BundledCatalogueSource.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/CenterError.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// The application's resource folders, nearest first: beside the program's own
// folder (an installed layout), then the source tree above a build folder.
std::vector<fs::path> resourceFolders() {
    std::vector<fs::path> out;
    std::error_code ec;
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        out.push_back(exe.parent_path() / "../resources");
        out.push_back(exe.parent_path() / "../../resources");
    }
#ifdef QL_RESOURCE_DIR
    out.emplace_back(QL_RESOURCE_DIR);
#endif
    return out;
}

std::string readWhole(const fs::path& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw fs::filesystem_error("Could not read the catalogue file", path, std::error_code(errno, std::generic_category()));
    std::string out;
    char buffer[65536];
    while (true) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0) {
            if (errno == EINTR) continue;
            const int err = errno;
            ::close(fd);
            throw fs::filesystem_error("Could not read the catalogue file", path, std::error_code(err, std::generic_category()));
        }
        if (n == 0) break;
        out.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return out;
}

}  // namespace

std::optional<fs::path> BundledCatalogueSource::defaultUrl() {
    if (const char* env = std::getenv("QL_CENTER_CATALOGUE")) return fs::path(env);
    for (const fs::path& folder : resourceFolders()) {
        std::error_code ec;
        const fs::path file = folder / "catalogue.json";
        if (fs::is_regular_file(file, ec)) return file.lexically_normal();
    }
    return std::nullopt;
}

Catalogue BundledCatalogueSource::load() const {
    if (!url) throw CenterError("The catalogue file is missing from the app.");
    return Catalogue::decode(readWhole(*url));
}

}  // namespace ql
