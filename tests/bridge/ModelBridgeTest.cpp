#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "TestEnv.h"
#include "bridge/ModelBridge.h"

namespace {

QCoreApplication& app() {
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    static QCoreApplication instance(argc, argv);
    return instance;
}

}  // namespace

TEST(ModelBridge, OneSignalPerTurnAndTheQueueDrainsFromTheEventLoop) {
    app();
    ql::test::TempDir center;
    ql::test::ScopedEnv dir("QL_CENTER_DIR", center.path().string());
    ql::MainQueue queue;
    ql::AppModel::Environment env;
    env.queue = queue;
    env.machine = "m";
    auto model = ql::AppModel::create(env);
    ql::ModelBridge bridge(model);
    ql::ModelBridge::driveFromEventLoop(queue);
    QSignalSpy spy(&bridge, &ql::ModelBridge::changed);

    model->setQuery("a");
    model->setQuery("ab");
    model->go(ql::Route::library());
    EXPECT_EQ(spy.count(), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(spy.count(), 1);
    EXPECT_EQ(bridge.revision(), 1);

    // Work posted from another thread runs on this one, through the event loop.
    std::atomic<bool> ran{false};
    std::thread([&] { queue.post([&] { ran = model->route() == ql::Route::library(); }); }).join();
    for (int i = 0; i < 100 && !ran; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_TRUE(ran);
}

namespace {

// True when nothing kept the queue, or the work posted to it, alive.
bool applicationGoesWhileAWorkerRuns() {
    ql::test::TempDir center;
    ql::test::ScopedEnv dir("QL_CENTER_DIR", center.path().string());
    static int argc = 1;
    static char name[] = "test";
    static char* argv[] = {name, nullptr};
    auto application = std::make_unique<QCoreApplication>(argc, argv);
    std::optional<ql::MainQueue> queue(std::in_place);
    auto model = [&] {
        ql::AppModel::Environment env;
        env.queue = *queue;
        env.machine = "m";
        return ql::AppModel::create(std::move(env));
    }();
    auto bridge = std::make_unique<ql::ModelBridge>(model);
    ql::ModelBridge::driveFromEventLoop(*queue);
    QCoreApplication::processEvents();

    std::mutex m;
    std::condition_variable cv;
    bool go = false;
    auto posted = std::make_shared<int>(0);
    std::weak_ptr<int> postedWork = posted;
    std::thread worker([&, q = queue->weak(), posted = std::move(posted)]() mutable {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return go; });
        q.post([posted] { ++*posted; });
    });
    bridge.reset();
    model.reset();
    application.reset();
    {
        std::lock_guard lock(m);
        go = true;
    }
    cv.notify_all();
    worker.join();
    const ql::MainQueue::Weak weak = queue->weak();
    queue.reset();
    return !weak.lock() && postedWork.expired();
}

}  // namespace

// The application object goes while a worker still runs (a refresh, the
// probe, a download: nothing joins them). The worker's late post must not
// reach the freed application, and the queue, no longer woken by anyone,
// is freed with what waits in it once its last handle goes.
TEST(ModelBridge, AWorkerThatEndsAfterTheApplicationIsGoneTouchesNothing) {
    // A process of its own: this one has an application for good.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(std::exit(applicationGoesWhileAWorkerRuns() ? 0 : 3), ::testing::ExitedWithCode(0), "");
}
