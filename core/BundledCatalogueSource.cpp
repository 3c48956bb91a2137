#include "core/BundledCatalogueSource.h"

#include <cerrno>
#include <cstdlib>
#include <string>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include "core/AppResources.h"
#include "core/CenterError.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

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
    return AppResources::find("catalogue.json");
}

Catalogue BundledCatalogueSource::load() const {
    if (!url) throw CenterError("The catalogue file is missing from the app.");
    return Catalogue::decode(readWhole(*url));
}

}  // namespace ql
