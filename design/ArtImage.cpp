/*
 * Loads an image through Art, works out which part of it to show, and paints that part scaled and
 * centred in the item. The setters call measure(), which keeps the part in image pixels and, for
 * an SVG, in its own units; paint() and aspect() then read those rectangles. An SVG is rendered
 * again from its file when painting, and the loaded image is the fallback.
 */
#include "design/ArtImage.h"

#include <QPainter>
#include <QSvgRenderer>

#include "core/AppResources.h"
#include "design/Art.h"

namespace ql {

namespace {

bool isSvg(const QString& path) { return path.endsWith(QLatin1String(".svg")); }

QString svgFile(const QString& path) {
    if (!isSvg(path)) return {};
    const auto file = AppResources::find(path.toStdString());
    return file ? QString::fromStdString(file->string()) : QString();
}

}  // namespace

ArtImage::ArtImage(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    // The properties share this one signal, so a change to any of them, cover included, asks for a
    // new painting.
    connect(this, &ArtImage::pathChanged, this, [this] { repaint(); });
}

void ArtImage::setPath(const QString& p) {
    if (p == path_) return;
    path_ = p;
    image_ = p.isEmpty() ? QImage() : Art::image(p.toStdString());
    // Must come before the signal, whose listeners may read aspect().
    measure();
    emit pathChanged();
}

void ArtImage::setTrim(bool on) {
    if (on == trim_) return;
    trim_ = on;
    measure();
    emit pathChanged();
}

void ArtImage::setElement(const QString& id) {
    if (id == element_) return;
    element_ = id;
    measure();
    emit pathChanged();
}

QRectF ArtImage::opaqueBounds(const QImage& image) {
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    // The bounds start inside out, so the first visible pixel sets all four; right stays -1 when
    // there is none.
    int left = argb.width(), right = -1, top = argb.height(), bottom = -1;
    for (int y = 0; y < argb.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (int x = 0; x < argb.width(); ++x) {
            if (qAlpha(line[x]) == 0) continue;
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
    }
    // A fully transparent image counts as a whole, so trimming never leaves an empty source.
    if (right < 0) return QRectF(QPointF(0, 0), image.size());
    // Both edges are inclusive: columns 3 to 7 are 5 wide.
    return QRectF(left, top, right - left + 1, bottom - top + 1);
}

void ArtImage::measure() {
    source_ = QRectF(QPointF(0, 0), image_.size());
    svgSource_ = QRectF();
    if (image_.isNull()) return;
    const QString file = svgFile(path_);
    QSvgRenderer svg(file);
    const bool vectors = !file.isEmpty() && svg.isValid();
    const QRectF box = vectors ? svg.viewBoxF() : QRectF();
    // SVG units per image pixel: a view box 100 wide drawn into 400 pixels gives 0.25, so an
    // element 10 units from the box's left edge starts at pixel 40.
    const double perPixel = vectors && image_.width() > 0 ? box.width() / image_.width() : 1;
    if (vectors && !element_.isEmpty() && svg.elementExists(element_)) {
        // The element's bounds are mapped through its transform to bring them into the units of
        // the view box.
        svgSource_ = svg.transformForElement(element_).mapRect(svg.boundsOnElement(element_));
        source_ = QRectF((svgSource_.x() - box.x()) / perPixel, (svgSource_.y() - box.y()) / perPixel,
                         svgSource_.width() / perPixel, svgSource_.height() / perPixel);
        // A found element takes precedence over trim; an unknown id falls through to the whole
        // drawing.
        return;
    }
    if (trim_) source_ = opaqueBounds(image_);
    if (vectors)
        svgSource_ = QRectF(box.x() + source_.x() * perPixel, box.y() + source_.y() * perPixel,
                            source_.width() * perPixel, source_.height() * perPixel);
}

qreal ArtImage::aspect() const {
    return image_.isNull() || source_.height() <= 0 ? 1.0 : source_.width() / source_.height();
}

void ArtImage::paint(QPainter* p) {
    if (image_.isNull() || width() <= 0 || height() <= 0 || source_.isEmpty()) return;
    const double sx = width() / source_.width(), sy = height() / source_.height();
    // For a 100 x 100 source in a 200 x 100 item, fitting scales by 1 and leaves 50 on each side;
    // covering scales by 2 and overhangs 50 above and below.
    const double scale = cover_ ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF s(source_.width() * scale, source_.height() * scale);
    const QRectF target(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (const QString file = svgFile(path_); !file.isEmpty()) {
        QSvgRenderer svg(file);
        if (svg.isValid()) {
            if (!element_.isEmpty() && svg.elementExists(element_)) {
                svg.render(p, element_, target);
                return;
            }
            // Narrowing the view box to the measured part makes a trimmed drawing fill the target.
            if (!svgSource_.isEmpty()) svg.setViewBox(svgSource_);
            svg.render(p, target);
            return;
        }
    }
    p->drawImage(target, image_, source_);
}

void ArtImage::writeKey(Key& key) const {
    // Everything besides the size that changes the picture belongs here, or an old painting would
    // be reused.
    key << path_ << cover_ << trim_ << element_ << double(image_.cacheKey());
}

}  // namespace ql
