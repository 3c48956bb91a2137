#pragma once

#include <chrono>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <stop_token>

namespace ql {

// Cancellation: neither an ApiError nor a CenterError, so no sentence is
// ever shown for it.
class Cancelled : public std::exception {
public:
    const char* what() const noexcept override { return "cancelled"; }
};

inline void throwIfStopped(const std::stop_token& token) {
    if (token.stop_requested()) throw Cancelled();
}

// Sleeps for `duration` or until a stop is requested; throws Cancelled when stopped.
inline void sleepFor(std::chrono::steady_clock::duration duration, const std::stop_token& token) {
    std::mutex m;
    std::condition_variable_any cv;
    std::unique_lock lock(m);
    cv.wait_for(lock, token, duration, [] { return false; });
    throwIfStopped(token);
}

}  // namespace ql
