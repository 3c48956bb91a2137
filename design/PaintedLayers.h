#pragma once

#include <QtQml/qqmlregistration.h>

#include "design/CachedPaintedItem.h"

namespace ql {

// Paints its painted children (SmoothRect, TesseraLines and the like) as
// layers of one image: layers that always show together, such as a banner's
// gradient, glow and lines, cost one image and one draw instead of one each.
// Each layer is painted as it would paint itself and laid over the ones
// before it, in stacking order, at its place and opacity; what lies outside
// the item is cut. Other children show as usual, above the layers.
class PaintedLayers : public CachedPaintedItem {
    Q_OBJECT
    QML_ELEMENT

public:
    Q_INVOKABLE explicit PaintedLayers(QQuickItem* parent = nullptr);
    ~PaintedLayers() override;
    void paint(QPainter* painter) override;

protected:
    void writeKey(Key& key) const override;
    bool paintsText() const override;
    bool copyMore(CachedPaintedItem& copy) const override;
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData& data) override;

private:
    // The painted children, back to front.
    QList<CachedPaintedItem*> layers() const;
};

}  // namespace ql
