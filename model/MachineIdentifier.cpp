/*
 * Produces a stable identifier for this computer from the first source that yields one. System id
 * files are tried in order and only their keyed hash is returned; otherwise a random identifier
 * kept in the fallback file is used as it stands, and created when that file holds nothing usable.
 * A failure to save is swallowed, so the caller gets a text in every case.
 */
#include "model/MachineIdentifier.h"


#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>

#include "core/AtomicFile.h"
#include "core/OwnFile.h"
#include "core/SecretFile.h"

namespace ql::MachineIdentifier {
namespace {

// Fixed per application, so that the identifier means nothing to any other
// program that hashes the same machine id.
constexpr std::string_view appKey = "com.quellon.center/machine-identifier/v1";

// Two lower-case digits per byte, high half first: 0xAF gives "af".
std::string hex(const unsigned char* bytes, size_t n) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    out.reserve(n * 2);
    for (size_t i = 0; i < n; ++i) {
        out += digits[bytes[i] >> 4];
        out += digits[bytes[i] & 15];
    }
    return out;
}

std::string firstLine(const std::filesystem::path& path, bool privateFile) {
    std::string line = OwnFile::read(path, 4096, privateFile).bytes;
    line = line.substr(0, line.find('\n'));
    // An overlong line is refused whole, not shortened, and counts as an empty file. The length is
    // checked before trailing blanks are removed.
    if (line.size() > 256) return {};
    while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// Guards the kept file: at least 16 characters, hex digits or dashes only. The 64 digits written
// by derive() pass; an empty or damaged file fails and is replaced.
bool looksLikeId(const std::string& s) {
    if (s.size() < 16) return false;
    for (char c : s)
        if (!std::isxdigit(static_cast<unsigned char>(c)) && c != '-') return false;
    return true;
}

std::string hmac(std::string_view data) {
    unsigned char out[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    HMAC(EVP_sha256(), appKey.data(), static_cast<int>(appKey.size()),
         reinterpret_cast<const unsigned char*>(data.data()), data.size(), out, &len);
    // SHA-256 fills 32 bytes of the larger buffer, so `len` bounds the conversion and the result
    // has 64 digits.
    return hex(out, len);
}

}  // namespace

std::string derive(const std::vector<std::filesystem::path>& idFiles, const std::filesystem::path& fallback) {
    for (const auto& file : idFiles) {
        const auto id = firstLine(file, false);
        if (!id.empty()) return hmac(id);
    }
    const auto kept = firstLine(fallback, true);
    // Returned without hashing, because it was random to begin with and says nothing about the
    // system's id.
    if (looksLikeId(kept)) return kept;
    unsigned char bytes[32];
    // Without random bytes the answer is the digest of a fixed word, and nothing is written.
    if (RAND_bytes(bytes, sizeof bytes) != 1) return hmac("no-machine-id");
    auto made = hex(bytes, sizeof bytes);
    try {
        // The folders must exist before the file can be written into them.
        SecretFile::createPrivateFolders(fallback.parent_path(), fallback);
        AtomicFile::write(fallback, made + "\n", 0600);
    } catch (...) {
        // Unsaved, it still serves this run; the next run makes another.
    }
    return made;
}

std::string current() {
    return derive({"/etc/machine-id", "/var/lib/dbus/machine-id"}, SecretFile::centerFolder() / "machine-id");
}

}  // namespace ql::MachineIdentifier
