#pragma once

#include <memory>
#include <string>

#include "core/ApiClient.h"
#include "engine/ArtifactFetcher.h"

namespace ql {

// Asks the maker's web service for a short-lived download link and loads it
// into the cache, resuming what an earlier try left.
class ServiceFetcher : public ArtifactFetcher {
public:
    std::shared_ptr<ApiClient> api;

    explicit ServiceFetcher(std::shared_ptr<ApiClient> api) : api(std::move(api)) {}

    std::string label() const override { return "Quellon download service"; }
    std::filesystem::path fetch(const Product& product, const Artifact& artifact, Format format,
                                const DownloadCache& cache, const Progress& progress,
                                std::stop_token stop) const override;

    // The download-link request's path and query; id and version travel as
    // path segments, percent-encoded.
    static std::string linkPath(const Product& product, Format format);
};

}  // namespace ql
