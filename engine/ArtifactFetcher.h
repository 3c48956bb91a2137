#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "core/Catalogue.h"
#include "core/Format.h"
#include "engine/DownloadCache.h"

namespace ql {

// Turns one catalogue artifact into a sealed, checksum-proved file in the
// download cache.
class ArtifactFetcher {
public:
    // Fractions of this one file, on whatever thread the transfer runs on.
    using Progress = std::function<void(double)>;

    virtual ~ArtifactFetcher() = default;

    // Where files come from, for display.
    virtual std::string label() const = 0;

    // Blocks until the file is sealed and returns cache.final(artifact);
    // throws ApiError, CenterError or Cancelled.
    virtual std::filesystem::path fetch(const Product& product, const Artifact& artifact, Format format,
                                        const DownloadCache& cache, const Progress& progress,
                                        std::stop_token stop) const = 0;
};

}  // namespace ql
