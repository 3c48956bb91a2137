#include "design/ArtImage.h"

#include <QPainter>
#include <QSvgRenderer>

#include "core/AppResources.h"
#include "design/Art.h"

namespace ql {

ArtImage::ArtImage(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ArtImage::pathChanged, this, [this] { update(); });
}

void ArtImage::setPath(const QString& p) {
    if (p == path_) return;
    path_ = p;
    image_ = p.isEmpty() ? QImage() : Art::image(p.toStdString());
    emit pathChanged();
}

qreal ArtImage::aspect() const { return image_.isNull() ? 1.0 : qreal(image_.width()) / image_.height(); }

void ArtImage::paint(QPainter* p) {
    if (image_.isNull() || width() <= 0 || height() <= 0) return;
    const double sx = width() / image_.width(), sy = height() / image_.height();
    const double scale = cover_ ? std::max(sx, sy) : std::min(sx, sy);
    const QSizeF s(image_.width() * scale, image_.height() * scale);
    const QRectF target(QPointF((width() - s.width()) / 2, (height() - s.height()) / 2), s);
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    if (path_.endsWith(QLatin1String(".svg"))) {
        if (auto file = AppResources::find(path_.toStdString())) {
            QSvgRenderer svg(QString::fromStdString(file->string()));
            if (svg.isValid()) {
                svg.render(p, target);
                return;
            }
        }
    }
    p->drawImage(target, image_);
}

void ArtImage::writeKey(Key& key) const {
    key << path_ << cover_ << double(image_.cacheKey());
}

}  // namespace ql
