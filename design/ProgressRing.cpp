/*
 * Paints a track circle and, for a fraction above 0, an arc over it; a changed property repaints
 * both.
 */
#include "design/ProgressRing.h"

#include <cmath>

#include <QPainter>

#include "design/Indicators.h"

namespace ql {

ProgressRing::ProgressRing(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &ProgressRing::appearanceChanged, this, [this] { repaint(); });
}

void ProgressRing::paint(QPainter* p) {
    const double side = std::min(width(), height());
    const QRectF box((width() - side) / 2, (height() - side) / 2, side, side);
    p->setRenderHint(QPainter::Antialiasing);
    // A stroke lies half on either side of its outline, so moving in by half the pen width keeps
    // it inside the square.
    const double t = trackWidth_ / 2;
    p->setPen(QPen(track_, trackWidth_));
    p->setBrush(Qt::NoBrush);
    p->drawEllipse(box.adjusted(t, t, -t, -t));
    if (value_ < 0) return;
    const double f = Indicators::fraction(value_);
    if (f <= 0) return;
    // Along the outline, kept inside the item (a painted item cannot draw beyond its bounds).
    QPen pen(color_, lineWidth_);
    pen.setCapStyle(Qt::FlatCap);
    p->setPen(pen);
    const double h = lineWidth_ / 2;
    // Qt counts in sixteenths of a degree, counterclockwise from 3 o'clock: 90 * 16 is 12 o'clock,
    // and a fraction of 0.25 gives -1440, a clockwise quarter.
    p->drawArc(box.adjusted(h, h, -h, -h), 90 * 16, -int(std::lround(f * 360 * 16)));
}

void ProgressRing::writeKey(Key& key) const {
    key << track_ << trackWidth_ << color_ << lineWidth_ << value_;
}

}  // namespace ql
