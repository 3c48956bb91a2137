#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

namespace ql {

// The main thread's work list. Any thread posts; one thread runs the jobs in
// the order they were posted. The windowed app drains it from its event loop
// (through the wake-up hook); the command line pumps it while it waits.
//
// A MainQueue is a handle: copies share one list, and work posted after the
// last handle is gone is simply never run, so a late worker never touches
// freed memory.
class MainQueue {
public:
    using Job = std::function<void()>;

    MainQueue();

    // The process's queue, driven by the thread that first called this.
    static MainQueue& shared();

    void post(Job job) const;

    // Runs the jobs that were queued when it was called (not those they post).
    // A job that throws stops the run; the exception reaches the caller and
    // the remaining jobs stay queued.
    size_t runPending() const;

    // Waits up to `timeout` (for ever when absent) for one job and runs it.
    bool runOne(std::optional<std::chrono::steady_clock::duration> timeout = std::nullopt) const;

    // Called after every post, from the posting thread.
    void setWakeup(std::function<void()> wakeup) const;

    // The thread that runs the jobs: the creating thread until adopted.
    void adoptCurrentThread() const;
    bool isCurrent() const;

    size_t pendingCount() const;

private:
    struct Impl;

public:
    // A handle that does not keep the queue alive, for what the queue's own
    // jobs hold (a job that held its queue would keep it, and itself, for ever).
    class Weak {
    public:
        Weak() = default;
        // Does nothing once the last MainQueue handle is gone.
        void post(Job job) const;
        std::optional<MainQueue> lock() const;

    private:
        friend class MainQueue;
        std::weak_ptr<Impl> impl_;
    };
    Weak weak() const;

private:
    explicit MainQueue(std::shared_ptr<Impl> impl) : impl_(std::move(impl)) {}
    std::shared_ptr<Impl> impl_;
};

}  // namespace ql
