#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QQuickItem>
#include <QString>

#include "design/PaintCache.h"

class QPainter;

namespace ql {

// An item that paints itself with QPainter, as a QQuickPaintedItem does, into
// an image of its rounded size, and shows that image where and as a painted
// item's pixmap is shown. The image
// comes from the shared PaintCache, so every item that paints the same thing
// at the same size shows one image, painted once. With `antialiasing` on the
// painter smooths edges, text and scaled images, as a painted item's does.
class CachedPaintedItem : public QQuickItem {
    Q_OBJECT

public:
    explicit CachedPaintedItem(QQuickItem* parent = nullptr);

    // Draws the item into a transparent image of its rounded size.
    virtual void paint(QPainter* painter) = 0;

    // What the item shows, for tests: null before it was painted.
    QImage shownImage() const { return shown_.whole(); }
    // The pixels kept for it (fewer than the whole image's where rows and columns repeat).
    QImage keptPixels() const { return shown_.pixels; }

protected:
    // Writes everything besides the size and the antialiasing that paint()
    // depends on; equal keys must paint equal pixels.
    class Key {
    public:
        Key& operator<<(double v);
        Key& operator<<(bool v) { return *this << double(v); }
        Key& operator<<(int v) { return *this << double(v); }
        Key& operator<<(const QColor& c);
        Key& operator<<(const QPointF& p) { return *this << p.x() << p.y(); }
        Key& operator<<(const QString& s);
        QByteArray bytes;
    };
    virtual void writeKey(Key& key) const = 0;

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;

private:
    bool inWindow() const;

    QByteArray shownKey_;
    bool deferred_ = false;
    PaintCache::Painted shown_;
    QPixmap pixmap_;
};

}  // namespace ql
