#include "design/CachedPaintedItem.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

#include <QHash>
#include <QMetaProperty>
#include <QPainter>
#include <QSet>
#include <QThread>
#include <QQuickWindow>
#include <QPixmap>
#include <QSGRenderNode>
#include <QSGRendererInterface>

#include "design/PaintCache.h"

namespace ql {

namespace {

// Copies painted from are let go on the window's thread, where they were
// made, whichever thread painted them last.
class SpentCopies {
public:
    static SpentCopies& all() {
        static SpentCopies spent;
        return spent;
    }
    void add(CachedPaintedItem* copy) {
        std::lock_guard guard(lock_);
        copies_.push_back(copy);
    }
    void letGo() {
        std::vector<CachedPaintedItem*> gone;
        {
            std::lock_guard guard(lock_);
            gone.swap(copies_);
        }
        for (CachedPaintedItem* copy : gone) delete copy;
    }

private:
    std::mutex lock_;
    std::vector<CachedPaintedItem*> copies_;
};

}  // namespace

// The painted items of one window that asked for a new image since its last
// frame. When the frame's scene is synchronised, their images are started
// side by side on the painting threads, each item then taking its own; every
// job has ended when synchronising does, before anything can change or
// delete an item again. On the next turn of the event loop after an item
// asks, its image is started already, from a copy of the item: the painting
// thread works while the window still builds or handles events, instead of
// only while the frame waits. An item that changed since paints anew at the
// frame; early jobs that were not needed are dropped there.
class PaintAhead : public QObject {
public:
    static PaintAhead* of(QQuickWindow* window) {
        auto& all = windows();
        if (auto it = all.find(window); it != all.end()) return *it;
        auto* ahead = new PaintAhead(window);
        all.insert(window, ahead);
        return ahead;
    }
    void mark(CachedPaintedItem* item) {
        marked_.insert(item);
        if (earlySoon_) return;
        earlySoon_ = true;
        QMetaObject::invokeMethod(this, [this] { startEarly(); }, Qt::QueuedConnection);
    }
    void forget(CachedPaintedItem* item) { marked_.remove(item); }

    ~PaintAhead() override {
        PaintCache::shared().settleAhead(this);
        PaintCache::shared().dropAhead(&earlySoon_);
        SpentCopies::all().letGo();
        windows().remove(window_);
    }

private:
    explicit PaintAhead(QQuickWindow* window) : QObject(window), window_(window) {
        connect(window, &QQuickWindow::beforeSynchronizing, this, [this] { start(); }, Qt::DirectConnection);
        connect(window, &QQuickWindow::afterSynchronizing, this, [this] {
            PaintCache::shared().settleAhead(this);
            PaintCache::shared().dropAhead(&earlySoon_);
            // A scene synchronised on a thread of its own leaves them to the next turn here.
            if (QThread::currentThread() == thread()) SpentCopies::all().letGo();
        }, Qt::DirectConnection);
    }
    static QHash<QQuickWindow*, PaintAhead*>& windows() {
        static QHash<QQuickWindow*, PaintAhead*> all;
        return all;
    }
    void start() {
        const QSet<CachedPaintedItem*> marked = std::exchange(marked_, {});
        for (CachedPaintedItem* item : marked)
            if (item->window() == window_) item->startAhead(this);
    }

    // The items stay marked for the frame, which starts what changed since.
    void startEarly() {
        earlySoon_ = false;
        SpentCopies::all().letGo();
        for (CachedPaintedItem* item : std::as_const(marked_))
            if (item->window() == window_) item->startEarly(&earlySoon_);
    }

    QQuickWindow* window_;
    QSet<CachedPaintedItem*> marked_;
    bool earlySoon_ = false;  // its address owns the early jobs
};

CachedPaintedItem::CachedPaintedItem(QQuickItem* parent) : QQuickItem(parent) { setFlag(ItemHasContents); }

CachedPaintedItem::~CachedPaintedItem() {
    if (ahead_) ahead_->forget(this);
}

void CachedPaintedItem::markForAhead() {
    QQuickWindow* w = window();
    if (!w) return;
    auto* ahead = PaintAhead::of(w);
    if (ahead_ != ahead) {
        if (ahead_) ahead_->forget(this);
        ahead_ = ahead;
    }
    ahead->mark(this);
}

void CachedPaintedItem::repaint() {
    if (paintedBy_) {
        paintedBy_->repaint();
        return;
    }
    markForAhead();
    update();
}

void CachedPaintedItem::setPaintedBy(CachedPaintedItem* painter) {
    if (painter == paintedBy_) return;
    if (paintedBy_) paintedBy_->repaint();
    paintedBy_ = painter;
    // Its own image goes (or comes back).
    update();
    repaint();
}

void CachedPaintedItem::geometryChange(const QRectF& now, const QRectF& before) {
    QQuickItem::geometryChange(now, before);
    if (paintedBy_) {
        if (now != before) paintedBy_->repaint();
    } else if (now.size() != before.size()) {
        markForAhead();
    }
}

void CachedPaintedItem::itemChange(ItemChange change, const ItemChangeData& data) {
    QQuickItem::itemChange(change, data);
    if (paintedBy_) {
        if (change == ItemVisibleHasChanged || change == ItemOpacityHasChanged || change == ItemAntialiasingHasChanged)
            paintedBy_->repaint();
        return;
    }
    if (change == ItemSceneChange || change == ItemVisibleHasChanged || change == ItemAntialiasingHasChanged)
        markForAhead();
    // The scene graph updates hidden items' nodes too, but they are not painted.
    if (change == ItemVisibleHasChanged && data.boolValue) update();
}

QSize CachedPaintedItem::paintSize() const {
    // A painted item paints into a pixmap of its rounded size.
    return {qRound(width()), qRound(height())};
}

namespace {

// The C++ class a type made in QML shares, with its constructor; the item's own without one.
const QMetaObject* paintingClass(const QMetaObject* type) {
    for (const QMetaObject* cls = type; cls; cls = cls->superClass())
        if (cls->constructorCount() > 0) return cls;
    return type;
}

}  // namespace

QByteArray CachedPaintedItem::key() const {
    Key key;
    key.bytes = paintingClass(metaObject())->className();
    key << width() << height() << antialiasing();
    writeKey(key);
    return key.bytes;
}

namespace {

// A transparent image of `pixels` that `paint` drew into, smoothed as a
// painted item's painter is when `smooth`.
template <class Paint>
QImage paintedImage(const QSize& pixels, bool smooth, const Paint& paint) {
    QImage img(pixels, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    if (smooth) p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paint(&p);
    return img;
}

}  // namespace

PaintCache::Painted CachedPaintedItem::produce(const QSize& size, bool smooth) {
    return PaintCache::Painted::compact(paintedImage(size, smooth, [this](QPainter* p) { paint(p); }));
}

PaintCache::Painted CachedPaintedItem::produceRepeating(
    const QSize& size, bool smooth, double leastSide, double reach, const std::function<void(QPainter*, const QSizeF&)>& paintAt) const {
    const auto draw = [&](const QSize& pixels, const QSizeF& as) {
        return paintedImage(pixels, smooth, [&](QPainter* p) { paintAt(p, as); });
    };
    const int w = size.width(), h = size.height();
    const int tile = std::min(w, h) >= 512 ? 64 : 32;
    int tries = 0;
    for (int band : {16, 24, 32, 48, 64, 96, 128, 160, 192, 256}) {
        if (band < reach) continue;
        const int kept = 2 * band + tile;
        // Worth it only where the kept pieces are smaller than the whole; a
        // few tries, the bands being close together.
        if (kept >= std::min(w, h) || ++tries > 4) break;
        // The same item that many whole pixels narrower and lower: its
        // corners and edges land on the same pixels as the whole item's.
        const QSizeF smaller(width() - (w - kept), height() - (h - kept));
        if (std::min(smaller.width(), smaller.height()) < leastSide) continue;
        const QImage pieces = draw(QSize(kept, kept), smaller);
        if (PaintCache::Painted::repeatsFrom(pieces, band)) return {pieces, band, tile, size};
    }
    return PaintCache::Painted::compact(draw(size, QSizeF(width(), height())));
}

PaintCache::Producer CachedPaintedItem::producer(const QSize& size) {
    return [this, size, smooth = antialiasing()] { return produce(size, smooth); };
}

bool CachedPaintedItem::wantsAhead() const {
    if (paintSize().isEmpty() || !isVisible() || paintedBy_ || paintsText()) return false;
    // What lies outside the window is left for the next frame (see below).
    return deferred_ || inWindow();
}

void CachedPaintedItem::startAhead(const void* owner) {
    if (!wantsAhead()) return;
    const QByteArray k = key();
    if (k == shownKey_) return;
    PaintCache::shared().produceAhead(owner, k, producer(paintSize()));
}

void CachedPaintedItem::startEarly(const void* owner) {
    if (!wantsAhead()) return;
    const QByteArray k = key();
    if (k == shownKey_ || PaintCache::shared().holdsOrMakes(k)) return;
    std::unique_ptr<CachedPaintedItem> made = copyForPainting();
    if (!made) return;
    std::shared_ptr<CachedPaintedItem> copy(made.release(), [](CachedPaintedItem* c) { SpentCopies::all().add(c); });
    PaintCache::shared().produceAhead(owner, k, [copy, size = paintSize(), smooth = antialiasing()] {
        return copy->produce(size, smooth);
    });
}

bool CachedPaintedItem::copyMore(CachedPaintedItem&) const { return true; }

std::unique_ptr<CachedPaintedItem> CachedPaintedItem::copyForPainting() const {
    const QMetaObject* cls = paintingClass(metaObject());
    if (cls->constructorCount() == 0) return nullptr;
    std::unique_ptr<CachedPaintedItem> copy(qobject_cast<CachedPaintedItem*>(cls->newInstance()));
    if (!copy) return nullptr;
    for (int i = CachedPaintedItem::staticMetaObject.propertyCount(); i < cls->propertyCount(); ++i)
        if (const QMetaProperty p = cls->property(i); p.isWritable()) p.write(copy.get(), p.read(this));
    copy->setAntialiasing(antialiasing());
    copy->setPosition(position());
    copy->setZ(z());
    copy->setOpacity(opacity());
    copy->setVisible(isVisible());
    copy->setSize(size());
    if (!copyMore(*copy)) return nullptr;
    // Whatever it depends on beyond its properties (or a class of its own
    // without a constructor of its own) shows in its key.
    if (copy->key() != key()) return nullptr;
    return copy;
}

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
    const QSize size = paintSize();
    if (size.isEmpty() || !window() || paintedBy_) {
        delete node;
        shownKey_.clear();
        shown_ = {};
        pixmap_ = {};
        return nullptr;
    }
    // A hidden item keeps what it showed; it is painted when it is shown (itemChange).
    if (!isVisible()) return node;
    const QByteArray k = key();
    if (!node) {
        node = new ImageNode(window());
        shownKey_.clear();
    }
    if (k != shownKey_) {
        // What lies outside the window waits for the next frame, so that a
        // new window or page shows what it shows first; it is painted then
        // wherever it is, before anyone could scroll it into view.
        if (!deferred_ && !inWindow() && !PaintCache::shared().holds(k)) {
            deferred_ = true;
            QMetaObject::invokeMethod(this, [this] { repaint(); }, Qt::QueuedConnection);
            shownKey_.clear();
            shown_ = {};
            pixmap_ = {};
            node->show(pixmap_, size);
            return node;
        }
        deferred_ = false;
        shown_ = PaintCache::shared().produced(k, producer(size));
        shownKey_ = k;
        // Shares the image's pixels.
        pixmap_ = QPixmap::fromImage(shown_.pixels, Qt::NoFormatConversion);
    }
    node->show(pixmap_, size, shown_.band, shown_.tile);
    return node;
}

}  // namespace ql
