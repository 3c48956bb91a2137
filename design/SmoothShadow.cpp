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
    m.setCompositionMode(QPainter::CompositionMode_SourceIn);
    m.fillRect(mask.rect(), QColor(rgb));
    m.end();
    return mask;
}

}  // namespace

SmoothShadow::SmoothShadow(QQuickItem* parent) : CachedPaintedItem(parent) {
    connect(this, &SmoothShadow::appearanceChanged, this, [this] { update(); });
    connect(this, &SmoothShadow::extentChanged, this, [this] { update(); });
}

void SmoothShadow::setBlur(qreal b) {
    if (b == blur_) return;
    blur_ = b;
    emit extentChanged();
}

qreal SmoothShadow::extent() const {
    return ContinuousShape::shadowExtent(blur_) + std::max(std::abs(offsetX_), std::abs(offsetY_));
}

void SmoothShadow::paint(QPainter* p) {
    if (color_.alpha() == 0) return;
    const double e = extent();
    const QSizeF shape(width() - 2 * e, height() - 2 * e);
    if (shape.width() <= 0 || shape.height() <= 0) return;
    const double radius = capsule_ ? std::min(shape.width(), shape.height()) / 2 : radius_;
    const QImage mask = tintedMask(shape, radius, blur_, qRgb(color_.red(), color_.green(), color_.blue()));
    const double inset = e - ContinuousShape::shadowExtent(blur_);
    p->setOpacity(color_.alphaF());
    p->drawImage(QPointF(inset + offsetX_, inset + offsetY_), mask);
}

void SmoothShadow::writeKey(Key& key) const {
    key << radius_ << capsule_ << color_ << blur_ << offsetX_ << offsetY_;
}

}  // namespace ql
