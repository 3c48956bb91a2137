#include "design/CachedPaintedItem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include <QPainter>
#include <QQuickWindow>
#include <QPixmap>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include "design/PaintCache.h"

namespace ql {

CachedPaintedItem::CachedPaintedItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CachedPaintedItem::Key& CachedPaintedItem::Key::operator<<(double v) {
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    return *this;
}

CachedPaintedItem::Key& CachedPaintedItem::Key::operator<<(const QColor& c) {
    const QRgba64 v = c.rgba64();
    const int spec = c.spec();
    bytes.append(reinterpret_cast<const char*>(&v), sizeof v);
    bytes.append(reinterpret_cast<const char*>(&spec), sizeof spec);
    return *this;
}

CachedPaintedItem::Key& CachedPaintedItem::Key::operator<<(const QString& s) {
    *this << int(s.size());
    bytes.append(reinterpret_cast<const char*>(s.constData()), s.size() * qsizetype(sizeof(QChar)));
    return *this;
}

namespace {

// Shows an item's image as a painted item's node does under the software
// scene graph: drawn by the scene's own painter at the item's exact
// (fractional) place, antialiased, and not filtered when a capture scales it.
class ImageNode : public QSGRenderNode {
public:
    explicit ImageNode(QQuickWindow* window) : window_(window) {}

    void show(const QPixmap& pixmap, const QSize& size, int band = 0, int tile = 0) {
        pixmap_ = pixmap;
        size_ = size;
        band_ = band;
        tile_ = tile;
        markDirty(DirtyMaterial);
    }

    StateFlags changedStates() const override { return {}; }
    RenderingFlags flags() const override { return BoundedRectRendering; }
    QRectF rect() const override { return QRectF(QPointF(0, 0), QSizeF(size_)); }

    void render(const RenderState* state) override {
        auto* p = static_cast<QPainter*>(
            window_->rendererInterface()->getResource(window_, QSGRendererInterface::PainterResource));
        if (!p || pixmap_.isNull()) return;
        // Only what the renderer repaints now, in window coordinates as for every other node.
        const QRegion* clip = state->clipRegion();
        if (!clip || clip->isEmpty()) return;
        p->setWorldTransform(QTransform());
        p->setClipRegion(*clip, Qt::ReplaceClip);
        p->setTransform(matrix()->toTransform(), false);
        p->setOpacity(inheritedOpacity());
        p->setRenderHint(QPainter::SmoothPixmapTransform, false);
        if (band_ == 0) {
            p->drawPixmap(0, 0, size_.width(), size_.height(), pixmap_);
            return;
        }
        // The kept pieces, each 1:1 at whole offsets: the same pixels land
        // where the whole image would put them.
        const auto pieces = [&](int whole, int kept) {
            std::vector<std::array<int, 3>> out{{0, 0, band_}};  // target, source, length
            for (int at = band_; at < whole - band_; at += tile_) out.push_back({at, band_, std::min(tile_, whole - band_ - at)});
            out.push_back({whole - band_, kept - band_, band_});
            return out;
        };
        const auto rows = pieces(size_.height(), pixmap_.height()), columns = pieces(size_.width(), pixmap_.width());
        for (const auto& [ty, sy, h] : rows)
            for (const auto& [tx, sx, w] : columns) p->drawPixmap(QRectF(tx, ty, w, h), pixmap_, QRectF(sx, sy, w, h));
    }

private:
    QQuickWindow* window_;
    QPixmap pixmap_;
    QSize size_;
    int band_ = 0, tile_ = 0;
};

}  // namespace

bool CachedPaintedItem::inWindow() const {
    const QRectF r = mapRectToScene(QRectF(0, 0, width(), height()));
    return r.intersects(QRectF(QPointF(0, 0), QSizeF(window()->size())));
}

QSGNode* CachedPaintedItem::updatePaintNode(QSGNode* old, UpdatePaintNodeData*) {
    auto* node = static_cast<ImageNode*>(old);
    // A painted item paints into a pixmap of its rounded size.
    const QSize size(qRound(width()), qRound(height()));
    if (size.isEmpty() || !window()) {
        delete node;
        shownKey_.clear();
        shown_ = {};
        pixmap_ = {};
        return nullptr;
    }
    Key key;
    key.bytes = metaObject()->className();
    key << width() << height() << antialiasing();
    writeKey(key);
    if (!node) {
        node = new ImageNode(window());
        shownKey_.clear();
    }
    if (key.bytes != shownKey_) {
        // What lies outside the window waits for the next frame, so that a
        // new window or page shows what it shows first; it is painted then
        // wherever it is, before anyone could scroll it into view.
        if (!deferred_ && !inWindow() && !PaintCache::shared().holds(key.bytes)) {
            deferred_ = true;
            QMetaObject::invokeMethod(this, [this] { update(); }, Qt::QueuedConnection);
            shownKey_.clear();
            shown_ = {};
            pixmap_ = {};
            node->show(pixmap_, size);
            return node;
        }
        deferred_ = false;
        const bool smoothPainting = antialiasing();
        shown_ = PaintCache::shared().painted(key.bytes, size, [&](QPainter& p) {
            if (smoothPainting)
                p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
            paint(&p);
        });
        shownKey_ = key.bytes;
        // Shares the image's pixels.
        pixmap_ = QPixmap::fromImage(shown_.pixels, Qt::NoFormatConversion);
    }
    node->show(pixmap_, size, shown_.band, shown_.tile);
    return node;
}

}  // namespace ql
