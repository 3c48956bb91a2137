#include "engine/LocalFetcher.h"

#include <system_error>

namespace fs = std::filesystem;

namespace ql {

fs::path LocalFetcher::fetch(const Product&, const Artifact& artifact, Format, const DownloadCache& cache,
                             const Progress& progress, std::stop_token stop) const {
    if (auto hit = cache.cached(artifact)) {
        if (progress) progress(1.0);
        return *hit;
    }
    const fs::path part = cache.part(artifact);
    fs::create_directories(cache.folder);
    const fs::path copy = source.fetch(artifact, cache.folder / ".local", progress, stop);
    std::error_code ec;
    fs::remove(part, ec);
    fs::rename(copy, part);
    return cache.seal(artifact);
}

}  // namespace ql
