#pragma once

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// A soft drop shadow of a continuous-corner shape. Lay it out `extent`
// beyond the shape on every side (anchors.margins: -extent); it draws the
// shape's blurred silhouette, offset, in its colour.
class SmoothShadow : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool capsule MEMBER capsule_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal blur READ blur WRITE setBlur NOTIFY extentChanged)
    Q_PROPERTY(qreal offsetX MEMBER offsetX_ NOTIFY extentChanged)
    Q_PROPERTY(qreal offsetY MEMBER offsetY_ NOTIFY extentChanged)
    Q_PROPERTY(qreal extent READ extent NOTIFY extentChanged)

public:
    Q_INVOKABLE explicit SmoothShadow(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;
    PaintCache::Painted produce(const QSize& size, bool smooth) override;

public:
    qreal blur() const { return blur_; }
    void setBlur(qreal b);
    qreal extent() const;

signals:
    void appearanceChanged();
    void extentChanged();

private:
    // The shape's radius at the item's own size (a capsule's follows its shorter side).
    double shapeRadius() const;
    void paintAt(QPainter* p, const QSizeF& itemSize, double radius) const;

    qreal radius_ = 0;
    bool capsule_ = false;
    QColor color_ = QColor(0, 0, 0, 0);
    qreal blur_ = 0;
    qreal offsetX_ = 0;
    qreal offsetY_ = 0;
};

}  // namespace ql
