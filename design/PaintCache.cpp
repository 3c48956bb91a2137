/*
 * Keeps painted images by key so that equal keys share one image, and can have them made early on
 * a pool thread. A request looks in entries_, then among the jobs in ahead_, and otherwise runs
 * the producer on the calling thread; finished images go through keep(), which stores them and
 * trims idle ones. One mutex guards the entries, their recency list, the jobs and the paint count,
 * and is released while a producer runs. Images whose middle repeats can be stored as a small
 * square, which whole() expands again.
 */
#include "design/PaintCache.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <vector>

#include <QPainter>

namespace ql {

PaintCache& PaintCache::shared() {
    static PaintCache cache;
    return cache;
}

PaintCache::PaintCache(qsizetype idleBudgetBytes, int painters) : idleBudget_(idleBudgetBytes) {
    // One thread beside the one that waits for the images, which paints what
    // is still queued itself: more gain little, each holding fonts and
    // memory of its own.
    painters_.setMaxThreadCount(painters > 0 ? painters : 1);
    painters_.setExpiryTimeout(5000);
}

PaintCache::~PaintCache() {
    // Tasks not yet started are discarded; running ones use this object, so they must finish
    // before its members go.
    painters_.clear();
    painters_.waitForDone();
}

QImage PaintCache::image(const QByteArray& key, const QSize& size, const std::function<void(QPainter&)>& paint) {
    return find(key, size, paint, false).whole();
}

PaintCache::Painted PaintCache::painted(const QByteArray& key, const QSize& size,
                                        const std::function<void(QPainter&)>& paint) {
    return find(key, size, paint, true);
}

// One image being made ahead. It goes from queued to running to done, or from queued to dropped;
// whoever sets it to running, under the lock, is the one that paints it.
struct PaintCache::Job {
    enum class State { queued, running, done, dropped };
    State state = State::queued;
    const void* owner = nullptr;
    QByteArray key;
    Producer produce;
    Painted made;
    std::condition_variable finished;
};

PaintCache::Painted PaintCache::find(const QByteArray& key, const QSize& size,
                                     const std::function<void(QPainter&)>& paint, bool compact) {
    return produced(key, [&] {
        QImage img(size, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        {
            // The painter's scope ends before the pixels are compared or shared, so painting is
            // complete by then.
            QPainter p(&img);
            paint(p);
        }
        return compact ? Painted::compact(img) : Painted{img, 0, 0, img.size()};
    });
}

// The caller must hold lock_. Two threads that both missed a key may paint it at once; the later
// one gets the first one's image back, though both paints are counted.
PaintCache::Painted PaintCache::keep(const QByteArray& key, const Painted& made) {
    ++paints_;
    if (auto it = entries_.find(key); it != entries_.end()) return it->painted;
    recent_.push_front(key);
    entries_.insert(key, Entry{made, recent_.begin()});
    // The caller still holds a reference to the new image, so this trim does not count or evict
    // it.
    trim();
    return made;
}

PaintCache::Painted PaintCache::produced(const QByteArray& key, const Producer& produce) {
    std::shared_ptr<Job> job;
    {
        std::unique_lock guard(lock_);
        if (auto it = entries_.find(key); it != entries_.end()) {
            // Moves the key to the front as most recently used; splicing keeps the stored list
            // iterator valid.
            recent_.splice(recent_.begin(), recent_, it->recent);
            return it->painted;
        }
        if (auto it = ahead_.find(key); it != ahead_.end()) {
            job = *it;
            if (job->state == Job::State::running) {
                // Waiting releases the lock, which run() needs to store the result. The shared
                // pointer keeps the job alive after it leaves ahead_.
                job->finished.wait(guard, [&] { return job->state == Job::State::done; });
                return job->made;
            }
            // Not started yet: painted here rather than waited for.
            job->state = Job::State::running;
        }
    }
    if (job) {
        run(*job);
        return job->made;
    }
    // Painted outside the lock: painting may ask for other images.
    const Painted made = produce();
    std::lock_guard guard(lock_);
    return keep(key, made);
}

void PaintCache::run(Job& job) {
    Painted made = job.produce();
    {
        std::lock_guard guard(lock_);
        // Storing the image and removing the job happen under one lock, so another request finds
        // the key in one of the two places and does not paint it again.
        job.made = keep(job.key, made);
        job.state = Job::State::done;
        job.produce = nullptr;
        if (auto it = ahead_.find(job.key); it != ahead_.end() && it->get() == &job) ahead_.erase(it);
    }
    job.finished.notify_all();
}

void PaintCache::produceAhead(const void* owner, const QByteArray& key, Producer produce) {
    auto job = std::make_shared<Job>();
    {
        std::lock_guard guard(lock_);
        // A key already held or under way is left alone, and its job keeps the owner that asked
        // first.
        if (entries_.contains(key) || ahead_.contains(key)) return;
        job->owner = owner;
        job->key = key;
        job->produce = std::move(produce);
        ahead_.insert(key, job);
    }
    painters_.start([this, job] {
        {
            std::lock_guard guard(lock_);
            // By the time the pool gets here, produced() may have taken the job over or
            // dropQueued() may have dropped it.
            if (job->state != Job::State::queued) return;
            job->state = Job::State::running;
        }
        run(*job);
    });
}

// The caller must hold lock_. Running jobs cannot be stopped, so they are handed back through
// `running` when the caller wants to wait for them.
void PaintCache::dropQueued(const void* owner, std::vector<std::shared_ptr<Job>>* running) {
    for (auto it = ahead_.begin(); it != ahead_.end();) {
        const std::shared_ptr<Job>& job = *it;
        if (job->owner != owner) {
            ++it;
        } else if (job->state == Job::State::queued) {
            job->state = Job::State::dropped;
            job->produce = nullptr;
            it = ahead_.erase(it);
        } else {
            if (running) running->push_back(job);
            ++it;
        }
    }
}

// On return no job that this owner had in ahead_ at the call is still painting, so what its
// producers read may change again.
void PaintCache::settleAhead(const void* owner) {
    std::unique_lock guard(lock_);
    std::vector<std::shared_ptr<Job>> running;
    dropQueued(owner, &running);
    for (const auto& job : running) job->finished.wait(guard, [&] { return job->state == Job::State::done; });
}

// Returns without waiting: a job already running goes on and its image is still stored.
void PaintCache::dropAhead(const void* owner) {
    std::lock_guard guard(lock_);
    dropQueued(owner, nullptr);
}

// True when each row has one colour between the bands and the rows between the bands are identical
// over their full width, edges included.
bool PaintCache::Painted::repeatsFrom(const QImage& img, int band) {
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

PaintCache::Painted PaintCache::Painted::compact(const QImage& whole) {
    const int w = whole.width(), h = whole.height();
    // Big images keep more repeats, so that they are drawn in fewer pieces.
    const int tile = std::min(w, h) >= 512 ? 128 : 32;
    for (int band : {16, 32, 64}) {
        // For a 200 x 200 image the tile is 32, so a band of 16 keeps 64 x 64 pixels and a band of
        // 32 keeps 96 x 96; a band of 64 would keep 160, and twice that exceeds 200.
        const int kept = 2 * band + tile;
        // Worth it only where most of the image repeats.
        if (w < 2 * kept || h < 2 * kept) break;
        if (!repeatsFrom(whole, band)) continue;
        QImage pixels(kept, kept, QImage::Format_ARGB32_Premultiplied);
        for (int y = 0; y < kept; ++y) {
            // The last `band` rows come from the image's bottom: with 64 kept of 200, row 47 is
            // copied from row 47 and row 48 from row 184.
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
        // Reverses compact(): with band 16 and 64 kept of 200, row 199 reads kept row 63, and rows
        // 16 to 183 all read row 16.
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
    // Goes from the least recently used end and stops once the rest fits: idle images of 4, 4 and
    // 4 MB under a budget of 10 MB lose the oldest.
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

bool PaintCache::holdsOrMakes(const QByteArray& key) const {
    std::lock_guard guard(lock_);
    return entries_.contains(key) || ahead_.contains(key);
}

size_t PaintCache::paints() const {
    std::lock_guard guard(lock_);
    return paints_;
}

size_t PaintCache::held() const {
    std::lock_guard guard(lock_);
    return size_t(entries_.size());
}

// Jobs in ahead_ are untouched, so one still under way stores its image afterwards.
void PaintCache::clear() {
    std::lock_guard guard(lock_);
    entries_.clear();
    recent_.clear();
}

}  // namespace ql
