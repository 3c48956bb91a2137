#include "ShellUi.h"
#include "tests/engine/MockService.h"

#include <QGuiApplication>

#include "platform/DirectRunner.h"
#include "shell/app/QtPlatform.h"
#include "shell/app/WindowLife.h"

using ql::Format;
using ql::JobPhase;
namespace fs = std::filesystem;

// The main window as the Center lives with it: closed while a job runs and
// no tray can bring it back, brought back by a later start. The desktop is
// the real Qt one, so coming forward really shows the window.
class WindowLifeTest : public ql::test::WithMock<ql::test::ShellUi> {
protected:
    ql::test::TempDir userRoot, sysRoot;
    std::shared_ptr<ql::QtPlatform> desktop = std::make_shared<ql::QtPlatform>(queue);
    std::shared_ptr<ql::AppModel> center = [this] {
        ql::AppModel::Environment env;
        env.queue = queue;
        env.scheduler = scheduler;
        env.now = [this] { return wallNow(); };
        env.platform = desktop;
        env.machine = "test-machine";
        auto m = ql::AppModel::create(env);
        m->setServer(mock_->base());
        m->setApi(std::make_shared<ql::ApiClient>(mock_->base(), "test-machine",
                                                  ql::SessionStore(ql::SecretFile(dirs / "session.json"))));
        m->installRoot = userRoot.path();
        m->systemRoot = sysRoot.path();
        m->runnerOverride = std::make_shared<ql::DirectRunner>();
        return m;
    }();
    std::unique_ptr<QObject> window;
    QQuickWindow* win = nullptr;
    int quits = 0;

    void SetUp() override {
        ShellUi::SetUp();
        bridge = std::make_unique<ql::ModelBridge>(center);
        mock_->resetDownloads();
        window = make("MainWindow.qml", {{"bridge", QVariant::fromValue(bridge.get())},
                                         {"platform", QVariant::fromValue<QObject*>(desktop.get())}});
        win = qobject_cast<QQuickWindow*>(window.get());
        ASSERT_TRUE(win);
        desktop->setWindow(win);
        settle(200);
        center->setCatalogue(mock_->catalogue());
        center->rescan();
    }
    void TearDown() override {
        mock_->resetDownloads();
        ql::wait(center->whenIdle(), queue);
    }

    std::unique_ptr<ql::WindowLife> life(bool tray) {
        return std::make_unique<ql::WindowLife>(center, *win, tray, [this] { ++quits; });
    }
    // An install slow enough to close the window while it downloads.
    void startThrottledInstall() {
        mock_->control("config", {{"throttle", 1'000'000}});
        center->install(*center->product("mstrip"), std::vector<Format>{Format::au});
        ASSERT_TRUE(waitFor([&] {
            const auto& j = center->jobs().back();
            return j.phase.kind() == JobPhase::Kind::downloading && j.progress > 0;
        }));
    }
};

TEST_F(WindowLifeTest, ClosingTheWindowDuringAnInstallWithoutATrayEndsTheCenterOnceItIsDone) {
    auto keeper = life(false);
    startThrottledInstall();
    win->close();
    EXPECT_FALSE(win->isVisible());
    // The install goes on, and the Center with it.
    settle(200);
    EXPECT_EQ(quits, 0);
    EXPECT_FALSE(center->activeJobs().empty());
    mock_->control("config", {{"throttle", 0}});
    ASSERT_TRUE(waitFor([&] { return quits > 0; }, 60000));
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(center->jobs().back().phase, JobPhase::done()) << center->jobs().back().note;
    EXPECT_TRUE(center->isInstalled(*center->product("mstrip")));
}

TEST_F(WindowLifeTest, ALaterStartBringsTheWindowBackAndTheCenterStays) {
    auto keeper = life(false);
    startThrottledInstall();
    win->close();
    ASSERT_FALSE(win->isVisible());
    // What a later start without a link hands over.
    keeper->handOver("");
    EXPECT_TRUE(win->isVisible());
    mock_->control("config", {{"throttle", 0}});
    ASSERT_TRUE(waitFor([&] { return center->activeJobs().empty(); }, 60000));
    settle(200);
    EXPECT_EQ(quits, 0);

    // A link comes with the window, and opens its page.
    win->close();
    ASSERT_TRUE(waitFor([&] { return quits == 1; }));
    keeper->handOver("quellon-center://get/m-strip");
    EXPECT_TRUE(win->isVisible());
    EXPECT_EQ(center->route(), ql::Route::product("mstrip"));
}

TEST_F(WindowLifeTest, WithNoJobTheCenterEndsAtOnceAndWithATrayNever) {
    {
        auto keeper = life(true);
        win->close();
        settle(200);
        EXPECT_EQ(quits, 0);
        win->show();
        settle();
    }
    auto keeper = life(false);
    win->close();
    EXPECT_TRUE(waitFor([&] { return quits == 1; }, 2000));
}
