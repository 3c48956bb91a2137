/*
 * Draws a blurred, tinted silhouette inside an item that is larger than the shape by extent on
 * every side. paintAt takes that margin off again to find the shape, so layout, shapeRadius,
 * produce and paintAt must agree on extent. Two signals lead to repaint: blur and offsets move the
 * margin and use extentChanged, while radius, capsule and colour leave it alone and use
 * appearanceChanged.
 */
#include "design/SmoothShadow.h"

#include <QPainter>

#include "design/ContinuousShape.h"

namespace ql {

namespace {

// The shape's blurred silhouette in one colour (its alpha is applied when drawn).
QImage tintedMask(const QSizeF& shape, double radius, double blur, QRgb rgb) {
    const QImage alpha = ContinuousShape::shadowMask(shape, radius, blur);
    QImage mask(alpha.size(), QImage::Format_ARGB32_Premultiplied);
    mask.fill(Qt::transparent);
    QPainter m(&mask);
    m.drawImage(0, 0, alpha);
    // SourceIn keeps the mask's alpha and replaces its colour; the fill is opaque, so the colour's
    // own alpha counts once, in paintAt.
    m.setCompositionMode(QPainter::CompositionMode_SourceIn);
    m.fillRect(mask.rect(), QColor(rgb));
    m.end();
    return mask;
}

}  // namespace

SmoothShadow::SmoothShadow(QQuickItem* parent) : CachedPaintedItem(parent) {
    connect(this, &SmoothShadow::appearanceChanged, this, [this] { repaint(); });
    connect(this, &SmoothShadow::extentChanged, this, [this] { repaint(); });
}

void SmoothShadow::setBlur(qreal b) {
    if (b == blur_) return;
    blur_ = b;
    emit extentChanged();
}

qreal SmoothShadow::extent() const {
    return ContinuousShape::shadowExtent(blur_) + std::max(std::abs(offsetX_), std::abs(offsetY_));
}

void SmoothShadow::paint(QPainter* p) { paintAt(p, QSizeF(width(), height()), shapeRadius()); }

double SmoothShadow::shapeRadius() const {
    const double e = extent();
    // An item of 100 by 60 with an extent of 10 holds an 80 by 40 shape, so a capsule gets radius
    // 20.
    return capsule_ ? std::min(width() - 2 * e, height() - 2 * e) / 2 : radius_;
}

PaintCache::Painted SmoothShadow::produce(const QSize& size, bool smooth) {
    const double radius = shapeRadius();
    // The corner's blur reaches as far again as the shadow's extent.
    const double reach = 2 * extent() + ContinuousShape::cornerReach(radius) + 1;
    const double least = 2 * (extent() + ContinuousShape::cornerReach(radius)) + 2;
    return produceRepeating(size, smooth, least, reach, [this, radius](QPainter* p, const QSizeF& as) { paintAt(p, as, radius); });
}

void SmoothShadow::paintAt(QPainter* p, const QSizeF& itemSize, double radius) const {
    if (color_.alpha() == 0) return;
    const double e = extent();
    const QSizeF shape(itemSize.width() - 2 * e, itemSize.height() - 2 * e);
    if (shape.width() <= 0 || shape.height() <= 0) return;
    const QImage mask = tintedMask(shape, radius, blur_, qRgb(color_.red(), color_.green(), color_.blue()));
    // What remains is the larger offset: with offsets 0 and 4 the inset is 4 and the mask lands at
    // (4, 8); an offset of -4 would bring it to 0, not below.
    const double inset = e - ContinuousShape::shadowExtent(blur_);
    p->setOpacity(color_.alphaF());
    p->drawImage(QPointF(inset + offsetX_, inset + offsetY_), mask);
}

void SmoothShadow::writeKey(Key& key) const {
    key << radius_ << capsule_ << color_ << blur_ << offsetX_ << offsetY_;
}

}  // namespace ql
