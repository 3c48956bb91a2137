/*
 * Strokes the lines from TesseraLines into a painter. The static draw holds the shared work and
 * puts the painter back as it found it, while paint adds the rounded clip and the item's own
 * colour and count. A change of any property emits appearanceChanged, which repaints.
 */
#include "design/TesseraLinesItem.h"

#include <QPainter>
#include <QPainterPath>

#include "design/ContinuousShape.h"
#include "design/TesseraLines.h"

namespace ql {

TesseraLinesItem::TesseraLinesItem(QQuickItem* parent) : CachedPaintedItem(parent) {
    setAntialiasing(true);
    connect(this, &TesseraLinesItem::appearanceChanged, this, [this] { repaint(); });
}

void TesseraLinesItem::setCount(int c) {
    // Clamped before the comparison, so a negative count on an item already at 0 emits nothing.
    c = std::max(0, c);
    if (c == count_) return;
    count_ = c;
    emit appearanceChanged();
}

void TesseraLinesItem::draw(QPainter* p, const QRectF& rect, const QColor& color, int count) {
    p->save();
    p->setRenderHint(QPainter::Antialiasing);
    p->translate(rect.topLeft());
    for (const TesseraLine& line : TesseraLines::lines(count, rect.width(), rect.height())) {
        if (line.points.empty()) continue;
        QPainterPath path(QPointF(line.points.front().x, line.points.front().y));
        for (size_t k = 1; k < line.points.size(); ++k) path.lineTo(line.points[k].x, line.points[k].y);
        QColor c = color;
        // The line's opacity scales the caller's alpha: 0.5 with 0.14 gives 0.07.
        c.setAlphaF(float(color.alphaF() * line.opacity));
        p->strokePath(path, QPen(c, line.width));
    }
    p->restore();
}

void TesseraLinesItem::paint(QPainter* p) {
    const QRectF r(0, 0, width(), height());
    if (clipRadius_ > 0) p->setClipPath(ContinuousShape::path(r, clipRadius_));
    draw(p, r, color_, count_);
}

void TesseraLinesItem::writeKey(Key& key) const {
    key << color_ << count_ << clipRadius_;
}

}  // namespace ql
