#pragma once

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// A circle stroked inside its bounds, and over it, while `value` is 0 or
// more, an arc from 12 o'clock clockwise over that share of the circle.
class ProgressRing : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QColor trackColor MEMBER track_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal trackWidth MEMBER trackWidth_ NOTIFY appearanceChanged)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
    Q_PROPERTY(qreal lineWidth MEMBER lineWidth_ NOTIFY appearanceChanged)
    // Below 0: no arc.
    Q_PROPERTY(qreal value MEMBER value_ NOTIFY appearanceChanged)

public:
    Q_INVOKABLE explicit ProgressRing(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;

signals:
    void appearanceChanged();

private:
    QColor track_ = Qt::gray;
    qreal trackWidth_ = 1.5;
    QColor color_ = Qt::black;
    qreal lineWidth_ = 1.8;
    qreal value_ = -1;
};

}  // namespace ql
