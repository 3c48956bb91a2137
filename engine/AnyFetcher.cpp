/*
 * Sends each artifact to the download service or the local fetcher by its root, passing arguments
 * and result through unchanged.
 */
#include "engine/AnyFetcher.h"

#include "core/ApiError.h"

namespace ql {

// Depends on whether a service is set, not on an artifact, so it names the service even if some
// files come from local folders.
std::string AnyFetcher::label() const { return service ? service->label() : local.label(); }

std::filesystem::path AnyFetcher::fetch(const Product& product, const Artifact& artifact, Format format,
                                        const DownloadCache& cache, const Progress& progress,
                                        std::stop_token stop) const {
    if (artifact.root == "cdn") {
        // Without a server even a cached copy is not handed out.
        if (!service) throw ApiError::offline();
        return service->fetch(product, artifact, format, cache, progress, stop);
    }
    return local.fetch(product, artifact, format, cache, progress, stop);
}

}  // namespace ql
