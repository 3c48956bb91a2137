/*
 * Paints a filled and stroked shape through CachedPaintedItem. paint and the repeating path of
 * produce both end in paintAt, which takes size and radius as arguments instead of reading the
 * item. appearanceChanged, the notify signal of every property, triggers repaint; writeKey lists
 * the same properties, so a new one that changes the picture belongs in both.
 */
#include "design/SmoothRect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "design/ContinuousShape.h"

namespace ql {

SmoothRect::SmoothRect(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SmoothRect::appearanceChanged, this, [this] { repaint(); });
}

void SmoothRect::paint(QPainter* p) { paintAt(p, QSizeF(width(), height()), shapeRadius()); }

double SmoothRect::shapeRadius() const { return capsule_ ? std::min(width(), height()) / 2 : radius_; }

PaintCache::Painted SmoothRect::produce(const QSize& size, bool smooth) {
    // A gradient spreads over the whole item, so only a plain fill repeats.
    if (fill2_.isValid()) return CachedPaintedItem::produce(size, smooth);
    // Taken from the item's real size and captured, since paintAt may run with another size, from
    // which a capsule's radius would come out differently.
    const double radius = shapeRadius();
    const double least = 2 * ContinuousShape::cornerReach(radius) + 2;
    const double reach = ContinuousShape::cornerReach(radius) + strokeWidth_ + 1;
    return produceRepeating(size, smooth, least, reach, [this, radius](QPainter* p, const QSizeF& as) { paintAt(p, as, radius); });
}

void SmoothRect::paintAt(QPainter* p, const QSizeF& itemSize, double radius) const {
    const QRectF r(QPointF(0, 0), itemSize);
    p->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ContinuousShape::path(r, radius);
    if (fill2_.isValid()) {
        // Worked out in pixels because radialFrom and radialTo are pixels; the linear branch can
        // leave its points in item units through ObjectMode.
        const QPointF a(start_.x() * r.width(), start_.y() * r.height());
        if (radial_) {
            // The start colour holds inside radialFrom.
            QRadialGradient g(a, radialTo_, a, std::clamp(radialFrom_, 0.0, radialTo_));
            g.setColorAt(0, fill_);
            g.setColorAt(1, fill2_);
            p->fillPath(shape, g);
        } else {
            QLinearGradient g(start_, end_);
            g.setCoordinateMode(QGradient::ObjectMode);
            g.setColorAt(0, fill_);
            g.setColorAt(1, fill2_);
            p->fillPath(shape, g);
        }
    } else if (fill_.alpha() > 0) {
        p->fillPath(shape, fill_);
    }
    if (stroke_.alpha() > 0 && strokeWidth_ > 0) {
        p->strokePath(ContinuousShape::inner(r, radius, strokeWidth_), QPen(stroke_, strokeWidth_));
    }
}

void SmoothRect::writeKey(Key& key) const {
    // fill2's validity has its own entry because it decides between plain fill and gradient.
    key << radius_ << capsule_ << fill_ << fill2_ << fill2_.isValid() << start_ << end_ << radial_ << radialFrom_ << radialTo_ << stroke_
        << strokeWidth_;
}

}  // namespace ql
