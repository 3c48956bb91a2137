#include <gtest/gtest.h>

#include <memory>
#include <thread>

#include "LocalServer.h"

// A test holds a gate on its stack and leaves as soon as a server thread has
// opened it: the gate must be done with by then (the sanitizer build sees a
// late touch of a gone gate).
TEST(Gate, MayBeDestroyedAsSoonAsAWaiterSeesItOpen) {
    for (int i = 0; i < 2000; ++i) {
        auto gate = std::make_unique<ql::test::Gate>();
        std::thread opener([g = gate.get()] { g->open(); });
        ASSERT_TRUE(gate->wait());
        gate.reset();
        opener.join();
    }
}
