#include "design/PaintCache.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

namespace ql {

PaintCache& PaintCache::shared() {
    static PaintCache cache;
    return cache;
}

PaintCache::PaintCache(qsizetype idleBudgetBytes) : idleBudget_(idleBudgetBytes) {}

QImage PaintCache::image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint) {
    return find(key, size, paint, false).whole();
}

PaintCache::Painted PaintCache::painted(const QByteArray& key, const QSize& size,
                                        const std::function<void(QPainter&)>& paint) {
    return find(key, size, paint, true);
}

PaintCache::Painted PaintCache::find(const QByteArray& key, const QSize& size,
                                     const std::function<void(QPainter&)>& paint, bool compact) {
    {
        std::lock_guard guard(lock_);
        if (auto it = entries_.find(key); it != entries_.end()) {
            recent_.splice(recent_.begin(), recent_, it->recent);
            return it->painted;
        }
    }
    // Painted outside the lock: painting may ask for other images.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        paint(p);
    }
    const Painted made = compact ? Painted::compact(img) : Painted{img, 0, 0, img.size()};
    img = {};
    std::lock_guard guard(lock_);
    ++paints_;
    if (auto it = entries_.find(key); it != entries_.end()) return it->painted;
    recent_.push_front(key);
    entries_.insert(key, Entry{made, recent_.begin()});
    trim();
    return made;
}

namespace {

// Whether every column in [band, width - band) equals column `band`, and
// every row in [band, height - band) equals row `band`.
bool repeats(const QImage& img, int band) {
    const int w = img.width(), h = img.height();
    for (int y = 0; y < h; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(img.constScanLine(y));
        for (int x = band + 1; x < w - band; ++x)
            if (line[x] != line[band]) return false;
    }
    const auto* row = img.constScanLine(band);
    for (int y = band + 1; y < h - band; ++y)
        if (std::memcmp(img.constScanLine(y), row, size_t(w) * sizeof(QRgb)) != 0) return false;
    return true;
}

}  // namespace

PaintCache::Painted PaintCache::Painted::compact(const QImage& whole) {
    const int w = whole.width(), h = whole.height();
    // Big images keep more repeats, so that they are drawn in fewer pieces.
    const int tile = std::min(w, h) >= 512 ? 128 : 32;
    for (int band : {16, 32, 64}) {
        const int kept = 2 * band + tile;
        // Worth it only where most of the image repeats.
        if (w < 2 * kept || h < 2 * kept) break;
        if (!repeats(whole, band)) continue;
        QImage pixels(kept, kept, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < kept; ++y) {
            const int from = y < band + tile ? y : h - (kept - y);
            const auto* in = reinterpret_cast<const QRgb*>(whole.constScanLine(from));
            auto* out = reinterpret_cast<QRgb*>(pixels.scanLine(y));
            std::memcpy(out, in, size_t(band + tile) * sizeof(QRgb));
            std::memcpy(out + band + tile, in + w - band, size_t(band) * sizeof(QRgb));
        }
        return {pixels, band, tile, whole.size()};
    }
    return {whole, 0, 0, whole.size()};
}

QImage PaintCache::Painted::whole() const {
    if (band == 0) return pixels;
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    const int kept = pixels.width(), w = size.width(), h = size.height();
    for (int y = 0; y < h; ++y) {
        const int from = y < band ? y : y >= h - band ? kept - (h - y) : band;
        const auto* in = reinterpret_cast<const QRgb*>(pixels.constScanLine(from));
        auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < w; ++x) out[x] = in[x < band ? x : x >= w - band ? kept - (w - x) : band];
    }
    return img;
}

void PaintCache::trim() {
    // An image an item shows is shared with its texture; only the others count.
    qsizetype idle = 0;
    for (const Entry& e : entries_)
        if (e.painted.pixels.isDetached()) idle += e.painted.pixels.sizeInBytes();
    for (auto it = recent_.end(); idle > idleBudget_ && it != recent_.begin();) {
        --it;
        auto entry = entries_.find(*it);
        if (!entry->painted.pixels.isDetached()) continue;
        idle -= entry->painted.pixels.sizeInBytes();
        entries_.erase(entry);
        it = recent_.erase(it);
    }
}

bool PaintCache::holds(const QByteArray& key) const {
    std::lock_guard guard(lock_);
    return entries_.contains(key);
}

size_t PaintCache::paints() const {
    std::lock_guard guard(lock_);
    return paints_;
}

size_t PaintCache::held() const {
    std::lock_guard guard(lock_);
    return size_t(entries_.size());
}

void PaintCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
    recent_.clear();
}

}  // namespace ql
