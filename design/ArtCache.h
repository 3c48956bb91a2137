#pragma once

#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include <QImage>

namespace ql {

// Images of the application's resources by relative path, each loaded once.
// A path that gave no image is looked up again on the next request; an
// image once loaded stays even if its file goes away. Main thread only.
class ArtCache {
public:
    using Resolver = std::function<std::optional<std::filesystem::path>(const std::filesystem::path&)>;

    explicit ArtCache(Resolver resolve);

    // A null image when the path is absent or gives no image. SVG files are
    // drawn at four times their own size.
    QImage image(const std::optional<std::string>& path);
    size_t loads() const { return loads_; }

private:
    Resolver resolve_;
    std::map<std::string, QImage> cache_;
    size_t loads_ = 0;
};

}  // namespace ql
