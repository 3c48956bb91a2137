#pragma once

#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QImage>
#include <QThreadPool>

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
        // Whether every column and row from `band` to `band` before the far
        // edge equals the one at `band`.
        static bool repeatsFrom(const QImage& img, int band);
        QImage whole() const;
    };

    static PaintCache& shared();
    // Makes the image of one key; may run on a painting thread.
    using Producer = std::function<Painted()>;

    // `painters`: the threads that paint ahead (0: a few, by the machine).
    explicit PaintCache(qsizetype idleBudgetBytes = 12 << 20, int painters = 0);
    ~PaintCache();

    // The image held under `key`; otherwise a transparent one of `size`
    // (ARGB32, premultiplied) given to `paint`, then held.
    QImage image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint);
    // The same, kept compact where it repeats (what items show).
    Painted painted(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint);

    // The image held under `key`, or made by `produce` and held; waits for
    // (or takes over) a job started ahead for the same key.
    Painted produced(const QByteArray& key, const Producer& produce);

    // Starts making `key` on the painting threads unless it is held or under
    // way, so that the images one frame needs are painted side by side. The
    // job belongs to `owner` until `settleAhead(owner)`.
    void produceAhead(const void* owner, const QByteArray& key, Producer produce);
    // Drops the owner's jobs that have not started and waits for those that
    // have: after it no job of the owner runs.
    void settleAhead(const void* owner);
    // Drops the owner's jobs that have not started; those running go on.
    void dropAhead(const void* owner);

    bool holds(const QByteArray& key) const;
    // Held, or being made or waiting to be.
    bool holdsOrMakes(const QByteArray& key) const;
    // How many images were painted, and how many are held.
    size_t paints() const;
    size_t held() const;
    void clear();

private:
    struct Entry {
        Painted painted;
        std::list<QByteArray>::iterator recent;
    };
    struct Job;
    Painted find(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint, bool compact);
    // Holds what was made (or the entry made meanwhile); the image held.
    Painted keep(const QByteArray& key, const Painted& made);
    void run(Job& job);
    // Under the lock: drops the owner's queued jobs; those running go to `running`.
    void dropQueued(const void* owner, std::vector<std::shared_ptr<Job>>* running);
    // Gives up images no item shows, oldest first, while they exceed the budget.
    void trim();

    mutable std::mutex lock_;
    QHash<QByteArray, Entry> entries_;
    QHash<QByteArray, std::shared_ptr<Job>> ahead_;
    QThreadPool painters_;
    std::list<QByteArray> recent_;  // most recently asked for first
    qsizetype idleBudget_;
    size_t paints_ = 0;
};

}  // namespace ql
