#pragma once

#include <atomic>
#include <chrono>
#include <memory>

namespace ql {

// The time source of timers, so that tests can run timers in virtual time.
class Clock {
public:
    using duration = std::chrono::steady_clock::duration;
    using time_point = std::chrono::steady_clock::time_point;

    virtual ~Clock() = default;
    virtual time_point now() const = 0;
    // False for a clock that only moves when told to.
    virtual bool isReal() const = 0;
};

class SystemClock : public Clock {
public:
    time_point now() const override { return std::chrono::steady_clock::now(); }
    bool isReal() const override { return true; }
    static std::shared_ptr<Clock> shared();
};

class ManualClock : public Clock {
public:
    time_point now() const override { return time_point(duration(ticks_.load())); }
    bool isReal() const override { return false; }
    void set(time_point t) { ticks_.store(t.time_since_epoch().count()); }
    void advance(duration d) { ticks_.fetch_add(d.count()); }

private:
    std::atomic<duration::rep> ticks_{0};
};

}  // namespace ql
