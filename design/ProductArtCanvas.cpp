#include "design/ProductArtCanvas.h"

#include <QLinearGradient>
#include <QPainter>

#include "design/Art.h"
#include "design/ContinuousShape.h"
#include "design/ProductCover.h"
#include "design/TesseraLinesItem.h"
#include "design/Theme.h"

namespace ql {

ProductArtCanvas::ProductArtCanvas(QQuickItem* parent) : QQuickPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ProductArtCanvas::appearanceChanged, this, [this] { update(); });
    connect(this, &ProductArtCanvas::imageChanged, this, [this] { update(); });
}

void ProductArtCanvas::setImage(const QString& path) {
    if (path == path_) return;
    path_ = path;
    image_ = path.isEmpty() ? QImage() : Art::image(path.toStdString());
    emit imageChanged();
}

void ProductArtCanvas::paint(QPainter* p) {
    const QRectF r(0, 0, width(), height());
    if (r.isEmpty()) return;
    p->setRenderHint(QPainter::Antialiasing);
    p->setRenderHint(QPainter::SmoothPixmapTransform);
    p->save();
    p->setClipPath(ContinuousShape::path(r, radius_));
    if (!image_.isNull()) {
        // Cover the whole area keeping the aspect; the excess is cut.
        const double scale = std::max(r.width() / image_.width(), r.height() / image_.height());
        const QSizeF s(image_.width() * scale, image_.height() * scale);
        p->drawImage(QRectF(QPointF((r.width() - s.width()) / 2, (r.height() - s.height()) / 2), s), image_);
    } else {
        // In the unit square of the area, as the corners name it.
        QLinearGradient g(0, 0, 1, 1);
        g.setCoordinateMode(QGradient::ObjectMode);
        g.setColorAt(0, top_);
        g.setColorAt(1, bottom_);
        p->fillRect(r, g);
        p->setOpacity(ProductCover::linesOpacity);
        TesseraLinesItem::draw(p, r, qcolor(ProductCover::linesColor), ProductCover::linesCount);
        p->setOpacity(1);
    }
    p->restore();
    if (border_.alpha() > 0) p->strokePath(ContinuousShape::inner(r, radius_, 1), QPen(border_, 1));
}

}  // namespace ql
