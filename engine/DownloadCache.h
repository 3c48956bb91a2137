#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

#include "core/Catalogue.h"

namespace ql {

// One folder of downloaded product files, each named by the first 12
// characters of its catalogue checksum, "-" and its file name, so that an
// intact file is never loaded twice. A file is only handed out once its
// SHA-256 has been proved. The cache never creates its folder: writers do.
struct DownloadCache {
    std::filesystem::path folder;

    explicit DownloadCache(std::filesystem::path folder) : folder(std::move(folder)) {}

    // Throw CenterError when the artifact's file is not one plain file name
    // or its sha256 is not 64 hex digits: such a name never becomes a path.
    std::filesystem::path final(const Artifact& artifact) const;
    std::filesystem::path part(const Artifact& artifact) const;

    // The final file when it exists and its checksum matches; a mismatching
    // file is deleted. A file that exists but cannot be read is kept and
    // reported as a CenterError.
    std::optional<std::filesystem::path> cached(const Artifact& artifact) const;

    // Proves the part file and renames it over the final name in one step.
    // A missing or unreadable part file is thrown as the file system's error.
    std::filesystem::path seal(const Artifact& artifact) const;
    // The same for another file of the artifact's bytes inside the folder
    // (a local copy under a name of its own).
    std::filesystem::path seal(const Artifact& artifact, const std::filesystem::path& file) const;

    // Size of the cache's own entries (final and part files, the work
    // folders); never throws.
    int64_t bytes() const;

    // Deletes the cache's own entries except ".staging"; nothing else that
    // shares the folder is touched. Never throws.
    void clear() const;

    // One name of a folder entry: not empty, not "." or "..", no "/" or NUL.
    static bool isPlainFileName(std::string_view name);
    // folder / name, after checking that it names an entry directly inside folder.
    static std::filesystem::path inside(const std::filesystem::path& folder, std::string_view name);
    // A name that the cache itself gives its files: 12 hex digits, "-" and at least one more character.
    static bool isCacheName(std::string_view name);
};

}  // namespace ql
