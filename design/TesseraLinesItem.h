#pragma once

#include <QColor>
#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

class QPainter;

namespace ql {

// The fine wavy lines of the generated cover, filling the item.
class TesseraLinesItem : public CachedPaintedItem {
    Q_OBJECT
    QML_NAMED_ELEMENT(TesseraLines)
    Q_PROPERTY(QColor color MEMBER color_ NOTIFY appearanceChanged)
    Q_PROPERTY(int count READ count WRITE setCount NOTIFY appearanceChanged)
    // Above 0: the lines are cut to continuous corners of this radius (inside
    // a rounded banner, which cannot clip its children round).
    Q_PROPERTY(qreal clipRadius MEMBER clipRadius_ NOTIFY appearanceChanged)

public:
    Q_INVOKABLE explicit TesseraLinesItem(QQuickItem* parent = nullptr);
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;

public:
    int count() const { return count_; }
    void setCount(int c);

    // Draws the lines into `rect` of any painter (the cover uses it too).
    static void draw(QPainter* p, const QRectF& rect, const QColor& color, int count);

signals:
    void appearanceChanged();

private:
    QColor color_ = Qt::white;
    int count_ = 22;
    qreal clipRadius_ = 0;
};

}  // namespace ql
