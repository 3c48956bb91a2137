#include "core/BundledCatalogueSource.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <string>

#include "core/AppResources.h"
#include "core/CenterError.h"
#include "core/OwnFile.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

// The last file decoded, by its bytes: a start-up reads the shipped
// catalogue more than once (shown at once, then again as the refresh's
// fallback); reading it again is cheap, decoding it is not. Only files of
// the shipped catalogue's order of size are kept.
constexpr size_t kKeptBytes = 1 << 20;
struct Decoded {
    std::string bytes;
    Catalogue catalogue;
};

std::mutex& decodedLock() {
    static std::mutex m;
    return m;
}

std::atomic<size_t> decodeCount{0};

std::optional<Decoded>& lastDecoded() {
    static std::optional<Decoded> d;
    return d;
}

std::string readWhole(const fs::path& path) {
    OwnFile::Contents file = OwnFile::read(path, BundledCatalogueSource::kMaxFileBytes, /*privateFile=*/false);
    if (!file.ok()) throw CenterError("Could not read the catalogue file " + path.string() + ".");
    return std::move(file.bytes);
}

}  // namespace

std::optional<fs::path> BundledCatalogueSource::defaultUrl() {
    if (const char* env = std::getenv("QL_CENTER_CATALOGUE")) return fs::path(env);
    return AppResources::find("catalogue.json");
}

Catalogue BundledCatalogueSource::load() const {
    if (!url) throw CenterError("The catalogue file is missing from the app.");
    std::string bytes = readWhole(*url);
    {
        std::lock_guard guard(decodedLock());
        if (const auto& d = lastDecoded(); d && d->bytes == bytes) return d->catalogue;
    }
    ++decodeCount;
    Catalogue catalogue = Catalogue::decode(bytes);
    std::lock_guard guard(decodedLock());
    if (bytes.size() <= kKeptBytes)
        lastDecoded() = Decoded{std::move(bytes), catalogue};
    else
        lastDecoded().reset();
    return catalogue;
}

size_t BundledCatalogueSource::decodes() { return decodeCount; }

}  // namespace ql
