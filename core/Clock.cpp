/*
 * Provides one SystemClock shared by all callers, created on first use.
 */
#include "core/Clock.h"

namespace ql {

std::shared_ptr<Clock> SystemClock::shared() {
    static const std::shared_ptr<Clock> clock = std::make_shared<SystemClock>();
    return clock;
}

}  // namespace ql
