#pragma once

#include <QColor>
#include <QPointF>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// A rectangle with continuous corners (or a capsule), filled with a colour
// or a linear or radial gradient, and stroked inside its edge; what the
// software scene graph's Rectangle cannot draw.
class SmoothRect : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(qreal radius MEMBER radius_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool capsule MEMBER capsule_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor fill MEMBER fill_ NOTIFY appearanceChanged)
    // A valid second colour makes the fill a gradient from `fill` to `fill2`.
    Q_PROPERTY(QColor fill2 MEMBER fill2_ NOTIFY appearanceChanged)
    // In units of the item's size: the line from start to end; for a radial
    // gradient `gradientStart` is the centre, and the colours run from
    // `radialFrom` to `radialTo` (in pixels) away from it.
    Q_PROPERTY(QPointF gradientStart MEMBER start_ NOTIFY appearanceChanged)
    Q_PROPERTY(QPointF gradientEnd MEMBER end_ NOTIFY appearanceChanged)
    Q_PROPERTY(bool radial MEMBER radial_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radialFrom MEMBER radialFrom_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal radialTo MEMBER radialTo_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor stroke MEMBER stroke_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal strokeWidth MEMBER strokeWidth_ NOTIFY appearanceChanged)

public:
    Q_INVOKABLE explicit SmoothRect(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;
    PaintCache::Painted produce(const QSize& size, bool smooth) override;

signals:
    void appearanceChanged();

private:
    double shapeRadius() const;
    void paintAt(QPainter* p, const QSizeF& itemSize, double radius) const;

    qreal radius_ = 0;
    bool capsule_ = false;
    QColor fill_ = Qt::transparent;
    QColor fill2_;
    QPointF start_{0, 0};
    QPointF end_{1, 1};
    bool radial_ = false;
    qreal radialFrom_ = 0;
    qreal radialTo_ = 100;
    QColor stroke_ = Qt::transparent;
    qreal strokeWidth_ = 1;
};

}  // namespace ql
