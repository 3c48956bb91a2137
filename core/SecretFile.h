#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace ql {

// One JSON object of strings in a file only the user can read (0600, in a
// folder the Center creates with 0700).
class SecretFile {
public:
    using Object = std::map<std::string, std::string>;

    std::filesystem::path url;

    // The session file in the Center folder, as the environment says now.
    SecretFile();
    explicit SecretFile(std::filesystem::path url) : url(std::move(url)) {}

    // QL_CENTER_DIR when set and not empty, else ~/Library/Application Support/Quellon/Center.
    static std::filesystem::path centerFolder();

    // The object, or an empty one when the file is missing, unreadable (a
    // link, a fifo, larger than kMaxFileBytes), not JSON, not an object, or
    // holds any value that is not a string.
    Object read() const;
    static constexpr size_t kMaxFileBytes = 1024 * 1024;

    // Atomic replacement with compact JSON, keys sorted. Throws CenterError.
    void write(const Object& object) const;

    // Deletes the file; never fails.
    void clear() const;

    // The file's permission bits (0600 is 384), or none.
    std::optional<int> mode() const;

    // Creates `folder` and any missing folders above it with 0700; folders
    // that exist keep their permissions. Throws CenterError naming `forFile`.
    static void createPrivateFolders(const std::filesystem::path& folder, const std::filesystem::path& forFile);
};

}  // namespace ql
