#include "engine/LocalFetcher.h"

#include <system_error>
#include <vector>

#include "core/Uuid.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

constexpr std::string_view kCopySuffix = ".part";

// Copies of the file that nobody holds are what a killed or cancelled copy left.
void removeAbandonedCopies(const fs::path& local, const std::string& file) {
    std::error_code ec;
    std::vector<fs::path> abandoned;
    for (fs::directory_iterator it(local, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (name.starts_with(file + ".") && name.ends_with(kCopySuffix)) abandoned.push_back(it->path());
    }
    for (const fs::path& p : abandoned)
        if (const auto lock = FileLock::tryFile(p)) fs::remove(p, ec);
}

}  // namespace

fs::path LocalFetcher::fetch(const Product&, const Artifact& artifact, Format, const DownloadCache& cache,
                             const Progress& progress, std::stop_token stop) const {
    if (auto hit = cache.cached(artifact)) {
        if (progress) progress(1.0);
        return *hit;
    }
    cache.part(artifact);  // refuses a name the cache cannot use before anything is made
    // A name of its own, so that two Centers copying the same file never
    // write into, or seal, each other's copy.
    const fs::path local = cache.folder / ".local";
    const fs::path copy =
        DownloadCache::inside(local, artifact.file + "." + Uuid::make() + std::string(kCopySuffix));
    removeAbandonedCopies(local, artifact.file);
    const FileLock held = source.copy(artifact, copy, progress, stop);
    return cache.seal(artifact, copy);
}

}  // namespace ql
