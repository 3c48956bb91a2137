#pragma once

#include <optional>

#include "engine/ArtifactFetcher.h"
#include "engine/LocalFetcher.h"
#include "engine/ServiceFetcher.h"

namespace ql {

// Chooses by the artifact's root: "cdn" is the maker's download service,
// any other name a local folder.
class AnyFetcher : public ArtifactFetcher {
public:
    std::optional<ServiceFetcher> service;
    LocalFetcher local;

    AnyFetcher() = default;
    AnyFetcher(std::optional<ServiceFetcher> service, LocalFetcher local = LocalFetcher())
        : service(std::move(service)), local(std::move(local)) {}

    std::string label() const override;
    std::filesystem::path fetch(const Product& product, const Artifact& artifact, Format format,
                                const DownloadCache& cache, const Progress& progress,
                                std::stop_token stop) const override;
};

}  // namespace ql
