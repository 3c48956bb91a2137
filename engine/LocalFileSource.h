#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "engine/DownloadSource.h"
#include "platform/FileLock.h"

namespace ql {

// Product files in named local folders, for development builds, the command
// line and the self-test. An artifact's root names the folder.
class LocalFileSource : public DownloadSource {
public:
    std::map<std::string, std::filesystem::path> roots;

    LocalFileSource() = default;
    explicit LocalFileSource(std::map<std::string, std::filesystem::path> roots) : roots(std::move(roots)) {}

    // "dist" and "staged", read from QL_CENTER_DIST and QL_CENTER_STAGED on every call.
    static LocalFileSource standard();

    std::string label() const override;
    std::filesystem::path fetch(const Artifact& artifact, const std::filesystem::path& folder,
                                const Progress& progress, std::stop_token stop) const override;

    // The same copy into the file `destination` (its folder made when
    // missing), which is locked from before the first byte: the lock that
    // comes back keeps anyone clearing away abandoned copies off it for as
    // long as the caller holds it.
    FileLock copy(const Artifact& artifact, const std::filesystem::path& destination, const Progress& progress,
                  std::stop_token stop) const;

    static constexpr size_t kChunk = 1'048'576;
};

}  // namespace ql
