#include "design/SmoothRect.h"

#include <QLinearGradient>
#include <QPainter>
#include <QRadialGradient>

#include "design/ContinuousShape.h"

namespace ql {

SmoothRect::SmoothRect(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &SmoothRect::appearanceChanged, this, [this] { update(); });
}

void SmoothRect::paint(QPainter* p) {
    const QRectF r(0, 0, width(), height());
    const double radius = capsule_ ? std::min(r.width(), r.height()) / 2 : radius_;
    p->setRenderHint(QPainter::Antialiasing);
    const QPainterPath shape = ContinuousShape::path(r, radius);
    if (fill2_.isValid()) {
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
    key << radius_ << capsule_ << fill_ << fill2_ << fill2_.isValid() << start_ << end_ << radial_ << radialFrom_ << radialTo_ << stroke_
        << strokeWidth_;
}

}  // namespace ql
