#pragma once

#include "engine/ArtifactFetcher.h"
#include "engine/LocalFileSource.h"

namespace ql {

// Copies product files from local folders into the cache, then seals them.
class LocalFetcher : public ArtifactFetcher {
public:
    LocalFileSource source;

    LocalFetcher() : source(LocalFileSource::standard()) {}
    explicit LocalFetcher(LocalFileSource source) : source(std::move(source)) {}

    std::string label() const override { return source.label(); }
    std::filesystem::path fetch(const Product& product, const Artifact& artifact, Format format,
                                const DownloadCache& cache, const Progress& progress,
                                std::stop_token stop) const override;
};

}  // namespace ql
