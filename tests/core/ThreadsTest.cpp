/*
 * Checks the queue that brings work back to the main thread, and the tasks and timers built on it.
 * A task body runs on a worker, and its result or exception reaches continuations when the main
 * thread pumps the queue, through runPending, runOne or wait. The scheduler posts its callbacks to
 * the same queue, either in virtual time through advance or with a real clock. Cancellation and
 * lifetime are tested as well: what is dropped, skipped or freed when a queue, a handle or a timer
 * goes away. Latches fix the order between threads where a test depends on it.
 */
#include <gtest/gtest.h>

#include <optional>

#include <atomic>
#include <chrono>
#include <latch>
#include <stdexcept>
#include <thread>

#include "core/CenterError.h"
#include "core/Clock.h"
#include "core/MainQueue.h"
#include "core/Scheduler.h"
#include "core/Task.h"

using namespace std::chrono_literals;
using ql::MainQueue;
using ql::Task;

// Order is promised per posting thread, not between threads, so the check follows each poster on
// its own.
TEST(MainQueue, RunsJobsInPostOrderFromManyThreads) {
    MainQueue q;
    std::vector<int> seen;
    constexpr int threads = 4, each = 500;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            // A value carries its poster and its index: t = 2, i = 7 gives 20007, which splits
            // back into 2 and 7 because each is below 10000. The jobs run on the main thread
            // alone, so seen needs no lock.
            for (int i = 0; i < each; ++i) q.post([&seen, t, i] { seen.push_back(t * 10000 + i); });
        });
    for (auto& th : pool) th.join();
    // All posters have been joined, so one turn must find all 4 * 500 = 2000 jobs.
    EXPECT_EQ(q.runPending(), size_t(threads * each));
    // Per poster, FIFO.
    std::vector<int> last(threads, -1);
    // Starting from -1 lets index 0 pass; after that each index must be larger than the last one
    // from the same poster.
    for (int v : seen) {
        EXPECT_GT(v % 10000, last[v / 10000]);
        last[v / 10000] = v % 10000;
    }
}

TEST(MainQueue, RunPendingLeavesWorkPostedByJobsForTheNextTurn) {
    MainQueue q;
    std::vector<std::string> seen;
    q.post([&] {
        seen.push_back("a");
        q.post([&] { seen.push_back("c"); });
    });
    q.post([&] { seen.push_back("b"); });
    // The turn covers the two jobs present at its start. "c", posted while "a" runs, waits for the
    // next call, so a job that keeps posting cannot hold the main thread for ever.
    EXPECT_EQ(q.runPending(), 2u);
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(q.runPending(), 1u);
    EXPECT_EQ(seen.back(), "c");
}

TEST(MainQueue, ThrowingJobStopsTheRunAndKeepsTheRest) {
    MainQueue q;
    int ran = 0;
    q.post([] { throw std::runtime_error("boom"); });
    q.post([&] { ++ran; });
    EXPECT_THROW(q.runPending(), std::runtime_error);
    EXPECT_EQ(ran, 0);
    // The job that threw is used up and will not run again; the one behind it is still queued for
    // the next turn.
    EXPECT_EQ(q.pendingCount(), 1u);
    q.runPending();
    EXPECT_EQ(ran, 1);
}

TEST(MainQueue, RunOneWaitsAndTimesOut) {
    MainQueue q;
    // An empty queue gives false once the time is up.
    EXPECT_FALSE(q.runOne(10ms));
    std::atomic<bool> ran = false;
    std::thread t([&] { q.post([&] { ran = true; }); });
    // The job may arrive before or during the wait. The 5 s are a ceiling, not a delay: the call
    // returns after running one job.
    EXPECT_TRUE(q.runOne(5s));
    EXPECT_TRUE(ran);
    t.join();
}

TEST(MainQueue, WakeupHookFiresOnPost) {
    MainQueue q;
    std::atomic<int> wakes = 0;
    q.setWakeup([&] { ++wakes; });
    q.post([] {});
    q.post([] {});
    // The hook fires at the post itself, once for each, although nothing has run the queue yet.
    EXPECT_EQ(wakes, 2);
}

// The string "42" shows that a continuation may change the result type: then turns a Task<int>
// into a task of strings.
TEST(Task, ValueReachesContinuationOnTheMainThread) {
    MainQueue q;
    const auto mainId = std::this_thread::get_id();
    std::thread::id workerId, continuationId;
    auto task = Task<int>::run(
        [&](std::stop_token) {
            workerId = std::this_thread::get_id();
            return 41;
        },
        q);
    auto next = task.then([&](int v) {
        continuationId = std::this_thread::get_id();
        return std::to_string(v + 1);
    });
    // wait pumps the queue on this thread while it waits; the continuation could not run if the
    // thread merely blocked.
    EXPECT_EQ(ql::wait(next, q), "42");
    EXPECT_NE(workerId, mainId);
    EXPECT_EQ(continuationId, mainId);
    // Chaining does not use up the source: its own result can still be read.
    EXPECT_EQ(task.get(), 41);
}

// The failure passes through the chained task without calling its continuation, and the caller of
// wait gets the original exception type and message.
TEST(Task, ExceptionsCrossThreadsAndSkipContinuations) {
    MainQueue q;
    bool called = false;
    auto task = Task<int>::run([](std::stop_token) -> int { throw ql::CenterError("The disk is full."); }, q);
    auto next = task.then([&](int) {
        called = true;
        return 0;
    });
    try {
        ql::wait(next, q);
        FAIL() << "no exception";
    } catch (const ql::CenterError& e) {
        EXPECT_EQ(e.message, "The disk is full.");
    }
    EXPECT_FALSE(called);
    EXPECT_NE(task.error(), nullptr);
}

TEST(Task, ContinuationThatThrowsFailsTheNextTask) {
    MainQueue q;
    auto next = Task<void>::run([](std::stop_token) {}, q).then([]() -> int { throw std::logic_error("late"); });
    EXPECT_THROW(ql::wait(next, q), std::logic_error);
}

// The latch makes sure the body is running before the cancel, so this tests interrupting a sleep
// and not skipping a task that has not begun.
TEST(Task, CancellationReachesTheWorker) {
    MainQueue q;
    std::latch started(1);
    auto task = Task<int>::run(
        [&](std::stop_token stop) {
            started.count_down();
            ql::sleepFor(60s, stop);
            return 1;
        },
        q);
    started.wait();
    const auto t0 = std::chrono::steady_clock::now();
    task.cancel();
    EXPECT_THROW(ql::wait(task, q), ql::Cancelled);
    // Far below the 60 s sleep, so the stop token must have woken the worker.
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 10s);
}

TEST(Task, CancellingADerivedTaskCancelsItsSourceAndInnerTask) {
    MainQueue q;
    std::latch innerStarted(1);
    auto outer = Task<int>::run([](std::stop_token) { return 1; }, q);
    auto chained = outer.then([&](int) {
        return Task<int>::run(
            [&](std::stop_token stop) {
                innerStarted.count_down();
                ql::sleepFor(60s, stop);
                return 2;
            },
            q);
    });
    while (!outer.isDone()) q.runOne();
    // This wait does not pump the queue, so the continuation that starts the inner task must have
    // run in the loop above; otherwise it would block for ever.
    innerStarted.wait();
    chained.cancel();
    EXPECT_THROW(ql::wait(chained, q), ql::Cancelled);
    // The source finished long before, yet the request travels back to it and sets its stop flag.
    EXPECT_TRUE(outer.stopToken().stop_requested());
}

// A continuation that returns a task is replaced by that task's result, so the next one gets the
// int 2 and not a Task<int>.
TEST(Task, ContinuationThatStartsMoreWorkIsFlattened) {
    MainQueue q;
    std::vector<int> order;
    auto chain = Task<int>::run([](std::stop_token) { return 1; }, q)
                     .then([&](int v) {
                         order.push_back(v);
                         return Task<int>::run([v](std::stop_token) { return v + 1; }, q);
                     })
                     .then([&](int v) {
                         order.push_back(v);
                         q.post([&] { order.push_back(100); });
                     });
    ql::wait(chain, q);
    // The job that adds 100 is posted from inside the last continuation, so it may still be queued
    // when wait returns.
    q.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 100}));
}

TEST(Task, ContinuationsRunInTheOrderAddedEvenAfterDone) {
    MainQueue q;
    ql::Promise<int> promise(q);
    auto task = promise.task();
    std::vector<int> order;
    task.onDone([&](const Task<int>&) { order.push_back(1); });
    promise.resolve(5);
    // The value 5 in the final check proves that the second resolve changed nothing.
    promise.resolve(6);  // the first completion wins
    task.onDone([&](const Task<int>&) { order.push_back(2); });
    ql::wait(task, q);
    task.onDone([&](const Task<int>& t) { order.push_back(t.get()); });
    // Jobs posted during a turn wait for the next one, so two turns let late callbacks through.
    q.runPending();
    q.runPending();
    EXPECT_EQ(order, (std::vector<int>{1, 2, 5}));
}

// A queue dropped with work pending frees that work and everything it
// holds: results, continuations, and tasks chained behind them.
TEST(Task, DroppingAQueueWithWorkPendingFreesTheWork) {
    auto result = std::make_shared<int>(7);
    auto held = std::make_shared<int>(8);
    std::weak_ptr<int> watchResult = result, watchHeld = held;
    {
        // The inner block ends the lives of the queue, promises and tasks together; the weak
        // pointers outside then tell whether anything still holds the two values.
        MainQueue q;
        ql::Promise<std::shared_ptr<int>> promise(q);
        ql::Promise<void> never(q);
        auto task = promise.task();
        task.onDone([held](const Task<std::shared_ptr<int>>&) {});
        auto chained = task.then([never](const std::shared_ptr<int>&) { return never.task(); });
        chained.onDone([held](const Task<void>&) {});
        // From here the callbacks hold the value, and the test itself has no strong reference
        // left.
        held.reset();
        promise.resolve(std::move(result));
        // Both the callback and the chained continuation hang on this task, but its completion is
        // a single job in the queue.
        EXPECT_EQ(q.pendingCount(), 1u);
        q.runPending();  // the continuation starts the inner task, which never ends
        // The value is fetched back through the weak pointer, since held was reset; the callback
        // waiting on chained still keeps it alive.
        never.task().onDone([held = watchHeld.lock()](const Task<void>&) {});
    }
    EXPECT_TRUE(watchResult.expired());
    EXPECT_TRUE(watchHeld.expired());

    // A continuation added once the task is done still runs, with no handle left.
    MainQueue q;
    bool ran = false;
    {
        ql::Promise<int> promise(q);
        promise.resolve(1);
        ql::wait(promise.task(), q);
        // The promise and the temporary task are gone when the block ends, so the queued job
        // itself must keep the result alive.
        promise.task().onDone([&](const Task<int>& t) { ran = t.get() == 1; });
    }
    q.runPending();
    EXPECT_TRUE(ran);
}

TEST(Task, DroppingEveryHandleWhileWorkIsInFlightIsSafe) {
    std::atomic<bool> finished = false;
    // The body refers to this latch and the flag, so both are declared outside the block and
    // outlive the queue.
    std::latch release(1);
    {
        MainQueue q;
        {
            auto t = Task<std::string>::run(
                [&](std::stop_token) {
                    release.wait();
                    finished = true;
                    return std::string(1000, 'x');
                },
                q);
        }
    }
    // The worker is released after the queue and the handle are gone; a destructor that waited for
    // the worker would hang before reaching this line.
    release.count_down();
    for (int i = 0; i < 500 && !finished; ++i) std::this_thread::sleep_for(1ms);
    EXPECT_TRUE(finished);
}

TEST(Scheduler, PostAfterFiresInDeadlineOrderInVirtualTime) {
    MainQueue q;
    // The manual clock stands still until advance moves it, so these checks do not depend on real
    // time.
    auto clock = std::make_shared<ql::ManualClock>();
    ql::Scheduler s(q, clock);
    std::vector<std::string> fired;
    s.postAfter(3s, [&] { fired.push_back("3s"); });
    s.postAfter(1s, [&] { fired.push_back("1s"); });
    const auto cancelled = s.postAfter(2s, [&] { fired.push_back("2s"); });
    s.cancel(cancelled);
    // One millisecond short of the first deadline nothing may fire; the next 1 ms reaches it
    // exactly, and a deadline that is reached counts as due.
    s.advance(999ms);
    EXPECT_TRUE(fired.empty());
    s.advance(1ms);
    EXPECT_EQ(fired, (std::vector<std::string>{"1s"}));
    // A single jump passes both 2 s and 3 s, yet the cancelled timer stays silent.
    s.advance(10s);
    EXPECT_EQ(fired, (std::vector<std::string>{"1s", "3s"}));
}

TEST(Scheduler, RepeatingTimerKeepsItsRhythmAndStopsWhenCancelled) {
    MainQueue q;
    auto clock = std::make_shared<ql::ManualClock>();
    ql::Scheduler s(q, clock);
    std::vector<long> at;
    const auto start = clock->now();
    ql::Scheduler::TimerId id = s.repeat(4s, [&] {
        at.push_back(std::chrono::duration_cast<std::chrono::seconds>(clock->now() - start).count());
    });
    // The callback reads 4, 8 and 12 and not 13: advance moves the clock to each deadline in turn
    // before it runs what is due.
    s.advance(13s);
    EXPECT_EQ(at, (std::vector<long>{4, 8, 12}));
    s.cancel(id);
    s.advance(20s);
    EXPECT_EQ(at.size(), 3u);
}

TEST(Scheduler, TimerCallbackCanScheduleMore) {
    MainQueue q;
    auto clock = std::make_shared<ql::ManualClock>();
    ql::Scheduler s(q, clock);
    int fired = 0;
    s.postAfter(1s, [&] {
        ++fired;
        s.postAfter(1s, [&] { ++fired; });
    });
    // The second timer is set at 1 s and due at 2 s, so one advance must also pick up timers
    // created while it runs.
    s.advance(2s);
    EXPECT_EQ(fired, 2);
}

TEST(Scheduler, CancelAfterFiringWasPostedStillPreventsIt) {
    MainQueue q;
    ql::Scheduler s(q);  // real clock
    std::atomic<int> fired = 0;
    const auto id = s.postAfter(1ms, [&] { ++fired; });
    // Wait until the firing is queued, then cancel before it runs.
    for (int i = 0; i < 2000 && q.pendingCount() == 0; ++i) std::this_thread::sleep_for(1ms);
    // This fixes the moment under test: the timer has fired and its job is queued, but has not
    // run.
    ASSERT_EQ(q.pendingCount(), 1u);
    s.cancel(id);
    q.runPending();
    EXPECT_EQ(fired, 0);
}

TEST(Scheduler, MissedRepeatsDoNotPileUpWhileTheMainThreadIsBusy) {
    MainQueue q;
    ql::Scheduler s(q);  // real clock
    std::atomic<int> fired = 0;
    // About 50 intervals pass during the sleep below, yet one job at a time may wait in the queue
    // for this timer.
    s.repeat(2ms, [&] { ++fired; });
    // The main thread does not pump for many intervals.
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(q.pendingCount(), 1u);
    q.runPending();
    EXPECT_EQ(fired, 1);
}

// Once waitForWorker says the worker has ended, nothing the body held is
// held any more, even a body whose captures are const (moving such a body
// copies them): its owner may free what they point to at once.
TEST(Task, WhatTheBodyHeldIsFreedBeforeTheWorkerCountsAsEnded) {
    MainQueue q;
    // The order of freeing and ending is a race between threads, so one lucky round proves little;
    // many rounds make a wrong order likely to show.
    for (int round = 0; round < 200; ++round) {
        std::weak_ptr<int> weak;
        std::optional<Task<void>> task;
        {
            // The inner block drops the test's own reference, so after it the body is the sole
            // holder of the value.
            const auto held = std::make_shared<int>(round);
            weak = held;
            task = Task<void>::run([held](std::stop_token) { (void)*held; }, q);
        }
        ASSERT_TRUE(task->waitForWorker(std::chrono::steady_clock::now() + 10s));
        ASSERT_TRUE(weak.expired()) << "round " << round;
    }
}
