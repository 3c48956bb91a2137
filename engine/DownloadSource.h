#pragma once

#include <filesystem>
#include <functional>
#include <stop_token>
#include <string>

#include "core/Catalogue.h"

namespace ql {

// Somewhere product files can be copied from.
class DownloadSource {
public:
    using Progress = std::function<void(double)>;

    virtual ~DownloadSource() = default;

    virtual std::string label() const = 0;

    // Copies the artifact's file into `folder` under its own file name and
    // returns the copy; throws CenterError or Cancelled.
    virtual std::filesystem::path fetch(const Artifact& artifact, const std::filesystem::path& folder,
                                        const Progress& progress, std::stop_token stop) const = 0;
};

}  // namespace ql
