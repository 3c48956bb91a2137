#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Clock.h"
#include "core/MainQueue.h"

namespace ql {

// Timers whose callbacks run on the main queue. On a real clock a private
// thread waits for the deadlines; on a ManualClock nothing moves until
// advance() is called, so tests never sleep.
class Scheduler {
public:
    using TimerId = uint64_t;
    using duration = Clock::duration;

    explicit Scheduler(MainQueue queue = MainQueue::shared(),
                       std::shared_ptr<Clock> clock = SystemClock::shared());
    ~Scheduler();
    Scheduler(const Scheduler&) = delete;
    Scheduler& operator=(const Scheduler&) = delete;

    // Runs `fn` once, `delay` from now.
    TimerId postAfter(duration delay, std::function<void()> fn);

    // Runs `fn` every `interval`. A firing that is missed because the main
    // thread was busy is skipped, not queued up: at most one firing waits.
    TimerId repeat(duration interval, std::function<void()> fn);

    // A cancelled timer never runs again, even when its firing was posted.
    void cancel(TimerId id);

    // Virtual time only: moves the clock forward by `d`, firing every timer
    // due on the way in deadline order and running the main queue after each.
    void advance(duration d);

    Clock& clock() const;

private:
    struct Impl;
    std::shared_ptr<Impl> impl_;
};

}  // namespace ql
