#include "design/PaintCache.h"

#include <QPainter>

namespace ql {

PaintCache& PaintCache::shared() {
    static PaintCache cache;
    return cache;
}

PaintCache::PaintCache(qsizetype idleBudgetBytes) : idleBudget_(idleBudgetBytes) {}

QImage PaintCache::image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint) {
    {
        std::lock_guard guard(lock_);
        if (auto it = entries_.find(key); it != entries_.end()) {
            recent_.splice(recent_.begin(), recent_, it->recent);
            return it->image;
        }
    }
    // Painted outside the lock: painting may ask for other images.
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        paint(p);
    }
    std::lock_guard guard(lock_);
    ++paints_;
    if (auto it = entries_.find(key); it != entries_.end()) return it->image;
    recent_.push_front(key);
    entries_.insert(key, Entry{img, recent_.begin()});
    trim();
    return img;
}

void PaintCache::trim() {
    // An image an item shows is shared with its texture; only the others count.
    qsizetype idle = 0;
    for (const Entry& e : entries_)
        if (e.image.isDetached()) idle += e.image.sizeInBytes();
    for (auto it = recent_.end(); idle > idleBudget_ && it != recent_.begin();) {
        --it;
        auto entry = entries_.find(*it);
        if (!entry->image.isDetached()) continue;
        idle -= entry->image.sizeInBytes();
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
