#pragma once

#include <memory>

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPixmap>
#include <QPointF>
#include <QPointer>
#include <QQuickItem>
#include <QString>

#include "design/PaintCache.h"

class QPainter;

namespace ql {

class PaintAhead;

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
    ~CachedPaintedItem() override;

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

    // Makes the item's image of `size`; runs on a painting thread while the
    // scene is synchronised, when nothing changes the item. By default paint()
    // into the whole image, kept compact where it repeats.
    virtual PaintCache::Painted produce(const QSize& size, bool smooth);
    // For items whose middle rows and columns repeat (plain rounded fills,
    // shadows): paints only the kept pieces, by drawing the item `paintAt` a
    // size that many whole pixels smaller, but not below `leastSide`; the
    // whole image where that does not repeat. Rows and columns up to `reach`
    // from an edge may differ.
    PaintCache::Painted produceRepeating(const QSize& size, bool smooth, double leastSide, double reach,
                                         const std::function<void(QPainter*, const QSizeF&)>& paintAt) const;

    // Whether paint() draws text. Such items are painted on the window's own
    // thread, which has the fonts already: a painting thread would load
    // every face and size again for itself.
    virtual bool paintsText() const { return false; }

    // Asks for a new image (update() does so too, but leaves it to be painted alone).
    void repaint();

    // A copy of the item apart from any scene, as paint() and produce() see
    // it: the properties of its class, its size, antialiasing, place,
    // stacking, opacity and visibility, and what copyMore() adds. It is
    // painted on a painting thread while the item itself may still change.
    // Null for a class without an invokable constructor of its own, or when
    // the copy would not paint as the item does (its key differs).
    std::unique_ptr<CachedPaintedItem> copyForPainting() const;
    // What a copy needs besides the properties; false when it cannot have it.
    virtual bool copyMore(CachedPaintedItem& copy) const;

    QSGNode* updatePaintNode(QSGNode* old, UpdatePaintNodeData*) override;
    void geometryChange(const QRectF& now, const QRectF& before) override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    friend class PaintAhead;
    friend class PaintedLayers;
    bool inWindow() const;
    QSize paintSize() const;
    QByteArray key() const;
    // Another item (PaintedLayers) paints this one as a layer of its own image.
    void setPaintedBy(CachedPaintedItem* painter);
    PaintCache::Producer producer(const QSize& size);
    // Starts this frame's image on a painting thread when the frame needs one.
    void startAhead(const void* owner);
    // The same before the frame, from a copy (the item may change until then).
    void startEarly(const void* owner);
    bool wantsAhead() const;
    void markForAhead();

    QByteArray shownKey_;
    bool deferred_ = false;
    PaintCache::Painted shown_;
    QPixmap pixmap_;
    QPointer<PaintAhead> ahead_;
    CachedPaintedItem* paintedBy_ = nullptr;  // a parent, which clears it when it goes
};

}  // namespace ql
