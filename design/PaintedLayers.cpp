/*
 * Flattens painted child items into one image. layers() picks them out of the children and sorts
 * them back to front, and painting, copying, the text test and the cache key all walk that list,
 * so they agree on content and order. Completion and later child changes tell the layers who
 * paints them through setPaintedBy(); removal and destruction undo that.
 */
#include "design/PaintedLayers.h"

#include <algorithm>

#include <QPainter>

namespace ql {

PaintedLayers::PaintedLayers(QQuickItem* parent) : CachedPaintedItem(parent) {}

// Layers can outlive this item, so their pointer back to it is cleared.
PaintedLayers::~PaintedLayers() {
    for (CachedPaintedItem* layer : layers())
        if (layer->paintedBy_ == this) layer->paintedBy_ = nullptr;
}

QList<CachedPaintedItem*> PaintedLayers::layers() const {
    QList<CachedPaintedItem*> out;
    for (QQuickItem* child : childItems())
        if (auto* layer = qobject_cast<CachedPaintedItem*>(child)) out.push_back(layer);
    // Children are drawn by z, then in the order they were added.
    std::stable_sort(out.begin(), out.end(), [](const QQuickItem* a, const QQuickItem* b) { return a->z() < b->z(); });
    return out;
}

void PaintedLayers::componentComplete() {
    CachedPaintedItem::componentComplete();
    for (CachedPaintedItem* layer : layers()) layer->setPaintedBy(this);
}

void PaintedLayers::itemChange(ItemChange change, const ItemChangeData& data) {
    CachedPaintedItem::itemChange(change, data);
    // Children added before completion are left to componentComplete(), which goes through them
    // once.
    if (!isComponentComplete() || (change != ItemChildAddedChange && change != ItemChildRemovedChange)) return;
    auto* layer = qobject_cast<CachedPaintedItem*>(data.item);
    if (!layer) return;
    if (change == ItemChildAddedChange) layer->setPaintedBy(this);
    else if (layer->paintedBy_ == this) layer->setPaintedBy(nullptr);
}

void PaintedLayers::paint(QPainter* p) {
    for (CachedPaintedItem* layer : layers()) {
        const QSize size = layer->paintSize();
        if (!layer->isVisible() || layer->opacity() <= 0 || size.isEmpty()) continue;
        // The layer's own image, as it would show alone, laid over the ones below.
        const QImage image = layer->produce(size, layer->antialiasing()).whole();
        p->save();
        // The opacities multiply: a painter at 0.5 and a layer at 0.4 draw at 0.2. restore() keeps
        // that from carrying over to the next layer.
        p->setOpacity(p->opacity() * layer->opacity());
        p->drawImage(layer->position(), image);
        p->restore();
    }
}

bool PaintedLayers::copyMore(CachedPaintedItem& copy) const {
    for (const CachedPaintedItem* layer : layers()) {
        std::unique_ptr<CachedPaintedItem> c = layer->copyForPainting();
        if (!c) return false;
        // The item parent lets the copy's layers() find it; the object parent then takes ownership
        // over from the unique_ptr.
        c->setParentItem(&copy);
        c.release()->setParent(&copy);
    }
    return true;
}

bool PaintedLayers::paintsText() const {
    const QList<CachedPaintedItem*> all = layers();
    return std::any_of(all.begin(), all.end(), [](const CachedPaintedItem* layer) { return layer->paintsText(); });
}

void PaintedLayers::writeKey(Key& key) const {
    for (const CachedPaintedItem* layer : layers()) {
        key << layer->isVisible() << layer->opacity() << layer->position();
        key.bytes += layer->key();
    }
}

}  // namespace ql
