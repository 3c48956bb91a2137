#include "core/BundledCatalogueSource.h"

#include <cstdlib>
#include <string>

#include "core/AppResources.h"
#include "core/CenterError.h"
#include "core/OwnFile.h"

namespace fs = std::filesystem;

namespace ql {

namespace {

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
    return Catalogue::decode(readWhole(*url));
}

}  // namespace ql
