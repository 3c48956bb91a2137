/*
 * Keeps a table of timers and posts their callbacks to a MainQueue when they fall due. A due timer
 * is marked in flight and rescheduled by fire; the posted job later clears the mark, or erases a
 * one-shot timer, and runs the callback. A real clock has a thread in runThread to find due
 * timers, while a manual clock does so only in advance. One mutex guards the table, and callbacks
 * run without it, so they may add or cancel timers.
 */
#include "core/Scheduler.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>

namespace ql {

struct Scheduler::Impl : std::enable_shared_from_this<Impl> {
    struct Timer {
        Clock::time_point deadline;
        duration interval{};  // zero for a one-shot timer
        // Shared with the posted job, so the callback outlives the erasure of its timer, even when
        // it cancels itself while running.
        std::shared_ptr<std::function<void()>> fn;
        // True from posting until the job starts; meanwhile earliestDue passes over the timer,
        // which limits it to one waiting firing.
        bool inFlight = false;
    };

    MainQueue queue;
    std::shared_ptr<Clock> clock;
    std::mutex mutex;
    std::condition_variable_any changed;
    std::map<TimerId, Timer> timers;
    TimerId nextId = 1;
    uint64_t generation = 0;  // bumped under the lock by every change
    std::jthread thread;

    Impl(MainQueue q, std::shared_ptr<Clock> c) : queue(std::move(q)), clock(std::move(c)) {}

    TimerId add(duration delay, duration interval, std::function<void()> fn) {
        TimerId id;
        {
            std::lock_guard lock(mutex);
            id = nextId++;
            timers[id] = Timer{clock->now() + delay, interval,
                               std::make_shared<std::function<void()>>(std::move(fn)), false};
            ++generation;
        }
        changed.notify_all();
        return id;
    }

    // The earliest timer due at or before `limit` that has no firing waiting.
    std::map<TimerId, Timer>::iterator earliestDue(Clock::time_point limit) {
        // The strict comparison keeps the first of equal deadlines, and the map is ordered by id,
        // so ties go to the timer added first.
        auto best = timers.end();
        for (auto it = timers.begin(); it != timers.end(); ++it) {
            if (it->second.inFlight || it->second.deadline > limit) continue;
            if (best == timers.end() || it->second.deadline < best->second.deadline) best = it;
        }
        return best;
    }

    // Posts the firing of one due timer and reschedules it. Called with the
    // lock held. The timer stays registered (marked in flight) until its
    // firing runs, so a cancel in between is seen by the posted job.
    void fire(std::map<TimerId, Timer>::iterator it, Clock::time_point now) {
        const TimerId id = it->first;
        Timer& t = it->second;
        auto fn = t.fn;
        if (t.interval != duration::zero()) {
            // Keep the timer's rhythm and skip the firings that were missed.
            const auto late = now - t.deadline;
            // With interval 10, deadline 100 and now 135, late is 35 and 35 / 10 is 3, so the
            // deadline moves by 4 intervals to 140. A punctual firing moves by exactly one.
            t.deadline += t.interval * (late / t.interval + 1);
        }
        t.inFlight = true;
        // The queue may outlive the scheduler. A weak reference lets a leftover job find that out
        // and return instead of keeping Impl alive.
        std::weak_ptr<Impl> weak = weak_from_this();
        queue.post([weak, id, fn] {
            auto self = weak.lock();
            if (!self) return;
            {
                std::lock_guard lock(self->mutex);
                auto found = self->timers.find(id);
                if (found == self->timers.end()) return;  // cancelled
                // Settled before the callback runs, so a repeating timer may have its next firing
                // posted while a slow callback is still busy.
                if (found->second.interval == duration::zero())
                    self->timers.erase(found);
                else
                    found->second.inFlight = false;
                ++self->generation;
            }
            // The thread ignores in-flight timers when it picks its next deadline, so it must look
            // again now that this one counts.
            self->changed.notify_all();
            (*fn)();
        });
    }

    void runThread(std::stop_token stop) {
        std::unique_lock lock(mutex);
        while (!stop.stop_requested()) {
            const auto now = clock->now();
            auto due = earliestDue(now);
            if (due != timers.end()) {
                fire(due, now);
                // Several timers may be due at once; they are posted one by one, earliest first,
                // before the thread waits.
                continue;
            }
            std::optional<Clock::time_point> next;
            for (auto& [id, t] : timers)
                if (!t.inFlight && (!next || t.deadline < *next)) next = t.deadline;
            // Wake for a deadline or for any change to the timers.
            const uint64_t seen = generation;
            // The lock is held from reading the generation until the wait releases it, so no
            // change can slip in between. Comparing numbers also sorts out spurious wake-ups.
            auto moved = [&] { return generation != seen; };
            if (next)
                changed.wait_for(lock, stop, *next - now, moved);
            else
                changed.wait(lock, stop, moved);
        }
    }
};

Scheduler::Scheduler(MainQueue queue, std::shared_ptr<Clock> clock)
    : impl_(std::make_shared<Impl>(std::move(queue), std::move(clock))) {
    if (impl_->clock->isReal()) {
        Impl* impl = impl_.get();
        // A plain pointer is enough, since the destructor joins the thread before it lets go of
        // impl_. A shared one would make Impl own a thread that owns Impl.
        impl_->thread = std::jthread([impl](std::stop_token stop) { impl->runThread(stop); });
    }
}

Scheduler::~Scheduler() {
    if (impl_->thread.joinable()) {
        impl_->thread.request_stop();
        impl_->changed.notify_all();
        impl_->thread.join();
    }
}

Scheduler::TimerId Scheduler::postAfter(duration delay, std::function<void()> fn) {
    return impl_->add(delay, duration::zero(), std::move(fn));
}

Scheduler::TimerId Scheduler::repeat(duration interval, std::function<void()> fn) {
    // Zero marks a one-shot timer inside Impl, so it cannot serve as an interval.
    if (interval <= duration::zero()) throw std::invalid_argument("repeat interval must be positive");
    return impl_->add(interval, interval, std::move(fn));
}

void Scheduler::cancel(TimerId id) {
    {
        std::lock_guard lock(impl_->mutex);
        // An unknown or already finished id erases nothing, so cancelling twice is harmless.
        impl_->timers.erase(id);
        ++impl_->generation;
    }
    impl_->changed.notify_all();
}

void Scheduler::advance(duration d) {
    if (impl_->clock->isReal()) throw std::logic_error("advance() needs a manual clock");
    // The cast relies on a clock that is not real being a ManualClock.
    auto& manual = static_cast<ManualClock&>(*impl_->clock);
    const auto target = manual.now() + d;
    for (;;) {
        {
            std::lock_guard lock(impl_->mutex);
            // Searched afresh each round, because callbacks may add or cancel timers. With a
            // repeat of 10 and an advance of 25, the rounds fire at 10 and 20, then the clock ends
            // at 25.
            auto due = impl_->earliestDue(target);
            if (due == impl_->timers.end()) break;
            // A deadline already passed fires at the present time; the clock is not turned back
            // for it.
            if (due->second.deadline > manual.now()) manual.set(due->second.deadline);
            impl_->fire(due, manual.now());
        }
        // Must run with the lock released, since the posted jobs take it. Running them also clears
        // the in-flight mark, which lets a repeating timer fire again within the same advance.
        impl_->queue.runPending();
    }
    manual.set(target);
}

Clock& Scheduler::clock() const { return *impl_->clock; }

}  // namespace ql
