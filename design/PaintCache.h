#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <mutex>

#include <QByteArray>
#include <QHash>
#include <QImage>

class QPainter;

namespace ql {

// The images the design layer's painted items draw, by what they draw: items
// that paint the same thing at the same size (the cards of a grid, their
// shadows, one icon in one tint) share one image, painted once. Images that
// no item shows any more are kept up to a budget, the least recently asked
// for given up first.
class PaintCache {
public:
    static PaintCache& shared();

    explicit PaintCache(qsizetype idleBudgetBytes = 12 << 20);

    // The image held under `key`; otherwise a transparent one of `size`
    // (ARGB32, premultiplied) given to `paint`, then held.
    QImage image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint);

    bool holds(const QByteArray& key) const;
    // How many images were painted, and how many are held.
    size_t paints() const;
    size_t held() const;
    void clear();

private:
    struct Entry {
        QImage image;
        std::list<QByteArray>::iterator recent;
    };
    // Gives up images no item shows, oldest first, while they exceed the budget.
    void trim();

    mutable std::mutex lock_;
    QHash<QByteArray, Entry> entries_;
    std::list<QByteArray> recent_;  // most recently asked for first
    qsizetype idleBudget_;
    size_t paints_ = 0;
};

}  // namespace ql
