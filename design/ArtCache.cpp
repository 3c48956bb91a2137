/*
 * Resolves a relative path to a file, decodes or draws it, and keeps the result for later
 * requests. Failures are not stored, and loads_ counts attempts, failed ones included.
 */
#include "design/ArtCache.h"

#include <QPainter>
#include <QString>
#include <QSvgRenderer>

namespace ql {

namespace {

QImage load(const std::filesystem::path& file) {
    const QString name = QString::fromStdString(file.string());
    if (file.extension() == ".svg") {
        QSvgRenderer svg(name);
        if (!svg.isValid()) return {};
        const QSize size = svg.defaultSize() * 4;
        // An SVG without a usable size counts as no image.
        if (size.isEmpty()) return {};
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        svg.render(&p);
        return img;
    }
    return QImage(name);
}

}  // namespace

ArtCache::ArtCache(Resolver resolve) : resolve_(std::move(resolve)) {}

QImage ArtCache::image(const std::optional<std::string>& path) {
    if (!path) return {};
    // A hit returns before the resolver runs, so the file system is not touched again.
    if (auto it = cache_.find(*path); it != cache_.end()) return it->second;
    ++loads_;
    QImage img;
    if (auto file = resolve_(*path)) img = load(*file);
    if (img.isNull()) {
        cache_.erase(*path);
        return {};
    }
    cache_.emplace(*path, img);
    return img;
}

}  // namespace ql
