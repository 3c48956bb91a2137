/*
 * Stores a flat map of strings as JSON in a private file. write makes the folders before it hands
 * the text to AtomicFile, while read turns any failure into an empty map, so callers cannot tell a
 * damaged file from an absent one.
 */
#include "core/SecretFile.h"

#include <cerrno>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include "core/AtomicFile.h"
#include "core/CenterError.h"
#include "core/OwnFile.h"
#include "core/UserFolders.h"

namespace fs = std::filesystem;

namespace ql {

SecretFile::SecretFile() : url(centerFolder() / "session.json") {}

fs::path SecretFile::centerFolder() {
    if (const char* dir = UserFolders::nonEmptyEnv("QL_CENTER_DIR")) return dir;
    return UserFolders::home() / "Library/Application Support/Quellon/Center";
}

SecretFile::Object SecretFile::read() const {
    const OwnFile::Contents file = OwnFile::read(url, kMaxFileBytes, /*privateFile=*/true);
    if (!file.ok()) return {};
    // Without exceptions, malformed text gives a discarded value, which the is_object test below
    // also refuses.
    const nlohmann::json j = nlohmann::json::parse(file.bytes, nullptr, /*allow_exceptions=*/false);
    if (!j.is_object()) return {};
    Object out;
    for (const auto& [key, value] : j.items()) {
        // One wrong value rejects the whole object, so callers never get a partial set.
        if (!value.is_string()) return {};
        out[key] = value.get<std::string>();
    }
    return out;
}

void SecretFile::createPrivateFolders(const fs::path& folder, const fs::path& forFile) {
    const CenterError failure("Could not write " + forFile.string() + ".");
    std::vector<fs::path> missing;
    // Climbs until a folder exists. If only /a exists and /a/b/c is wanted, the list holds /a/b/c,
    // then /a/b. A relative path ends when its parent is empty.
    for (fs::path p = folder; !p.empty(); p = p.parent_path()) {
        struct stat st {};
        // stat follows links, so a link to a folder counts as an existing folder.
        if (::stat(p.c_str(), &st) == 0) {
            if (!S_ISDIR(st.st_mode)) throw failure;
            break;
        }
        missing.push_back(p);
        // The root is its own parent; without this test the climb would never end there.
        if (p == p.parent_path()) break;
    }
    // Outermost first, because mkdir needs the parent to exist.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        // EEXIST is accepted because another process may have made the folder since the check.
        if (::mkdir(it->c_str(), 0700) != 0 && errno != EEXIST) throw failure;
        ::chmod(it->c_str(), 0700);  // the umask may have taken bits away
    }
}

void SecretFile::write(const Object& object) const {
    // Made absolute so that the climb through the parents reaches an existing folder even for a
    // bare file name.
    const fs::path target = fs::absolute(url);
    createPrivateFolders(target.parent_path(), target);
    std::string text;
    try {
        text = nlohmann::json(object).dump();
    } catch (const nlohmann::json::exception&) {
        // Text that is not UTF-8 cannot be written as JSON.
        throw CenterError("Could not write " + target.string() + ".");
    }
    AtomicFile::write(target, text, 0600);
}

void SecretFile::clear() const {
    std::error_code ec;
    fs::remove(url, ec);
}

std::optional<int> SecretFile::mode() const {
    struct stat st {};
    if (::stat(url.c_str(), &st) != 0) return std::nullopt;
    // The mask keeps the permission, set-id and sticky bits and drops the file type.
    return static_cast<int>(st.st_mode & 07777);
}

}  // namespace ql
