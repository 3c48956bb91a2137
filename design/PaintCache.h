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
    // A painted image, whole or, when its middle rows and columns repeat
    // (a rounded fill, a border, most shadows), as `pixels`: the image with
    // all but `tile` of its middle columns and rows left out and `band` kept
    // on every side. `size` is the whole image's.
    struct Painted {
        QImage pixels;
        int band = 0;  // 0: `pixels` is the whole image
        int tile = 0;
        QSize size;
        // The whole image, or the same pixels made smaller where they repeat.
        static Painted compact(const QImage& whole);
        QImage whole() const;
    };

    static PaintCache& shared();

    explicit PaintCache(qsizetype idleBudgetBytes = 12 << 20);

    // The image held under `key`; otherwise a transparent one of `size`
    // (ARGB32, premultiplied) given to `paint`, then held.
    QImage image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint);
    // The same, kept compact where it repeats (what items show).
    Painted painted(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint);

    bool holds(const QByteArray& key) const;
    // How many images were painted, and how many are held.
    size_t paints() const;
    size_t held() const;
    void clear();

private:
    struct Entry {
        Painted painted;
        std::list<QByteArray>::iterator recent;
    };
    Painted find(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint, bool compact);
    // Gives up images no item shows, oldest first, while they exceed the budget.
    void trim();

    mutable std::mutex lock_;
    QHash<QByteArray, Entry> entries_;
    std::list<QByteArray> recent_;  // most recently asked for first
    qsizetype idleBudget_;
    size_t paints_ = 0;
};

}  // namespace ql
