#include "design/SmoothShadow.h"

#include <QPainter>

#include "design/ContinuousShape.h"

namespace ql {

SmoothShadow::SmoothShadow(QQuickItem* parent) : QQuickPaintedItem(parent) {
    connect(this, &SmoothShadow::appearanceChanged, this, [this] { update(); });
    connect(this, &SmoothShadow::blurChanged, this, [this] { update(); });
}

void SmoothShadow::setBlur(qreal b) {
    if (b == blur_) return;
    blur_ = b;
    emit blurChanged();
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
    if (mask_.isNull() || maskSize_ != shape || maskRadius_ != radius || maskBlur_ != blur_ ||
        maskColor_ != color_.rgb()) {
        const QImage alpha = ContinuousShape::shadowMask(shape, radius, blur_);
        mask_ = QImage(alpha.size(), QImage::Format_ARGB32_Premultiplied);
        mask_.fill(Qt::transparent);
        QPainter m(&mask_);
        m.drawImage(0, 0, alpha);
        m.setCompositionMode(QPainter::CompositionMode_SourceIn);
        m.fillRect(mask_.rect(), QColor(color_.red(), color_.green(), color_.blue()));
        maskSize_ = shape, maskRadius_ = radius, maskBlur_ = blur_, maskColor_ = color_.rgb();
    }
    const double inset = e - ContinuousShape::shadowExtent(blur_);
    p->setOpacity(color_.alphaF());
    p->drawImage(QPointF(inset + offsetX_, inset + offsetY_), mask_);
}

}  // namespace ql
