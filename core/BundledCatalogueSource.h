#pragma once

#include <filesystem>
#include <optional>

#include "core/CatalogueSource.h"

namespace ql {

// The catalogue file that ships with the application.
class BundledCatalogueSource : public CatalogueSource {
public:
    std::optional<std::filesystem::path> url;

    // The default location, worked out now.
    BundledCatalogueSource() : url(defaultUrl()) {}
    explicit BundledCatalogueSource(std::optional<std::filesystem::path> url) : url(std::move(url)) {}

    // QL_CENTER_CATALOGUE when present, even empty; otherwise resources/catalogue.json
    // of the application; none when there is no such file.
    static std::optional<std::filesystem::path> defaultUrl();

    std::string label() const override { return "Bundled catalogue (mock)"; }

    // Throws CenterError without a url, "Could not read the catalogue file
    // <path>." when it cannot be read (a fifo, no regular file, larger than
    // kMaxFileBytes), or the decoding error.
    // A file whose bytes are those of the last one decoded is not decoded again.
    Catalogue load() const override;
    // How many times this process decoded a catalogue file here.
    static size_t decodes();
    static constexpr size_t kMaxFileBytes = 64 * 1024 * 1024;
};

}  // namespace ql
