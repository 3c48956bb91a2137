/*
 * Passes jobs from any thread to the one that runs them, through a list shared by all copies of a
 * handle. post appends under the mutex, then signals both a thread blocked in runOne and the
 * optional wake-up hook. Jobs are taken out under the mutex but run without it, so they may post
 * or query the queue themselves.
 */
#include "core/MainQueue.h"

#include <condition_variable>
#include <deque>
#include <mutex>

namespace ql {

struct MainQueue::Impl {
    mutable std::mutex mutex;
    std::condition_variable ready;
    std::deque<Job> jobs;
    std::function<void()> wakeup;
    std::thread::id owner = std::this_thread::get_id();
};

MainQueue::MainQueue() : impl_(std::make_shared<Impl>()) {}

MainQueue& MainQueue::shared() {
    static MainQueue queue;
    return queue;
}

void MainQueue::post(Job job) const {
    std::function<void()> wakeup;
    {
        std::lock_guard lock(impl_->mutex);
        impl_->jobs.push_back(std::move(job));
        // Copied under the lock and called after it, so setWakeup may replace the hook meanwhile
        // and the hook may use this queue without deadlock.
        wakeup = impl_->wakeup;
    }
    impl_->ready.notify_one();
    if (wakeup) wakeup();
}

size_t MainQueue::runPending() const {
    // Fixing the count first keeps a job that posts itself again from holding the caller here for
    // ever.
    size_t count;
    {
        std::lock_guard lock(impl_->mutex);
        count = impl_->jobs.size();
    }
    size_t ran = 0;
    for (; ran < count; ++ran) {
        Job job;
        {
            std::lock_guard lock(impl_->mutex);
            // Another consumer, or a job that drained the queue itself, may have left fewer than
            // were counted.
            if (impl_->jobs.empty()) break;
            job = std::move(impl_->jobs.front());
            // Removed before it runs, so a job that throws is not run again.
            impl_->jobs.pop_front();
        }
        job();
    }
    return ran;
}

bool MainQueue::runOne(std::optional<std::chrono::steady_clock::duration> timeout) const {
    Job job;
    {
        std::unique_lock lock(impl_->mutex);
        auto hasJob = [&] { return !impl_->jobs.empty(); };
        if (timeout) {
            // The condition guards against spurious wake-ups and jobs taken by another thread, so
            // front() below is never called on an empty list.
            if (!impl_->ready.wait_for(lock, *timeout, hasJob)) return false;
        } else {
            impl_->ready.wait(lock, hasJob);
        }
        job = std::move(impl_->jobs.front());
        impl_->jobs.pop_front();
    }
    job();
    return true;
}

void MainQueue::setWakeup(std::function<void()> wakeup) const {
    std::lock_guard lock(impl_->mutex);
    impl_->wakeup = std::move(wakeup);
}

void MainQueue::adoptCurrentThread() const {
    std::lock_guard lock(impl_->mutex);
    impl_->owner = std::this_thread::get_id();
}

bool MainQueue::isCurrent() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->owner == std::this_thread::get_id();
}

MainQueue::Weak MainQueue::weak() const {
    Weak w;
    w.impl_ = impl_;
    return w;
}

void MainQueue::Weak::post(Job job) const {
    if (auto q = lock()) q->post(std::move(job));
}

std::optional<MainQueue> MainQueue::Weak::lock() const {
    // Success yields a full handle, which keeps the list alive for as long as the caller holds it.
    if (auto impl = impl_.lock()) return MainQueue(std::move(impl));
    return std::nullopt;
}

size_t MainQueue::pendingCount() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->jobs.size();
}

}  // namespace ql
