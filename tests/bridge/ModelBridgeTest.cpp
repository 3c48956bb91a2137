#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QSignalSpy>

#include <atomic>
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
