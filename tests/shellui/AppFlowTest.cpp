#include "ShellUi.h"

#include "platform/DirectRunner.h"
#include "shell/logic/PageRouting.h"

using ql::Route;
namespace fs = std::filesystem;

// The window as it starts: the start rule, every page by its route, a job
// run to its end through the real engine, the downloads panel and the toast.
class AppFlow : public ql::test::ShellUi {
protected:
    ql::test::ScopedEnv dist{"QL_CENTER_DIST", (fs::path(QL_BINARY_DIR) / "dist/dist").string()};
    ql::test::TempDir userRoot, sysRoot;
    std::shared_ptr<ql::AppModel> fresh = [this] {
        auto m = makeModel();
        m->setServer("");
        return m;
    }();

    void SetUp() override {
        ql::ShellModule::registerTypes();
        ql::ModelBridge::driveFromEventLoop(queue);
        bridge = std::make_unique<ql::ModelBridge>(fresh);
    }
};

TEST_F(AppFlow, StartsRoutesRunsAJobAndShowsTheToast) {
    auto window = make("MainWindow.qml", {{"bridge", QVariant::fromValue(bridge.get())}});
    auto* win = qobject_cast<QQuickWindow*>(window.get());
    ASSERT_TRUE(win);
    settle(200);
    EXPECT_EQ(win->title().toStdString(), "Quellon Center");
    EXPECT_EQ(win->minimumSize(), QSize(1180, 760));
    EXPECT_EQ(win->size(), QSize(1400, 880));

    // The start rule ran on appearing: the shipped catalogue is in.
    ASSERT_FALSE(fresh->products().empty());
    EXPECT_EQ(fresh->route(), Route::home());
    fresh->installRoot = userRoot.path();
    fresh->systemRoot = sysRoot.path();
    fresh->runnerOverride = std::make_shared<ql::DirectRunner>();
    fresh->rescan();

    QObject* rootView = win->contentItem()->childItems().value(0);
    ASSERT_TRUE(rootView);
    ql::Chrome* chrome = chromeOf(rootView);
    ASSERT_TRUE(chrome);

    // Every page by its route; a new page starts at the top.
    auto* scroller = rootView->property("scroller").value<QObject*>();
    for (const char* name : {"library", "updates", "downloads", "presets", "packs", "support", "account", "settings",
                             "search", "product:mstrip", "product:tessera", "product:not-in-the-catalogue", "home"}) {
        SCOPED_TRACE(name);
        scroller->setProperty("contentY", 300);
        chrome->go(name);
        settle();
        const auto route = ql::PageRouting::routeNamed(name);
        ASSERT_TRUE(route);
        EXPECT_EQ(fresh->route(), *route);
        auto* page = rootView->property("page").value<QQuickItem*>();
        ASSERT_TRUE(page);
        EXPECT_EQ(scroller->property("contentY").toReal(), 0);
        const auto routing = ql::PageRouting::of(*fresh);
        if (routing.unknownProduct) {
            EXPECT_EQ(page->property("text").toString().toStdString(), "Unknown product");
        } else if (!chrome->pageBuilt()) {
            EXPECT_EQ(page->property("title").toString().toStdString(), routing.title);
        } else if (route->kind() == Route::Kind::product) {
            EXPECT_EQ(page->property("productId").toString().toStdString(), route->productId());
        }
    }

    // Typing opens Search; the clear button goes back.
    chrome->go("library");
    chrome->setQuery("e");
    EXPECT_EQ(fresh->route(), Route::search());
    chrome->clearSearch();
    EXPECT_EQ(fresh->route(), Route::library());
    EXPECT_EQ(fresh->query(), "");

    // A job through the real engine, watched in the downloads panel.
    fresh->get(*fresh->product("mstrip"));
    chrome->toggleDownloads();
    settle();
    QQuickItem* list = find(rootView, "downloads.list");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->isVisible());
    ASSERT_TRUE(waitFor([&] { return fresh->activeJobs().empty(); }));
    settle();
    const std::string id = fresh->jobs().back().id;
    QQuickItem* row = find(rootView, QString::fromStdString("downloads.row." + id));
    ASSERT_TRUE(row);
    EXPECT_EQ(find(row, "jobRow.title")->property("text").toString().toStdString(), "M-Strip");
    // The note and the scan follow the end of the job within a few turns.
    QQuickItem* note = find(row, "jobRow.note");
    EXPECT_TRUE(waitFor([&] { return note->property("text").toString() == "Installed for you only."; }, 5000))
        << note->property("text").toString().toStdString() << " / " << fresh->jobs().back().note;
    EXPECT_TRUE(find(row, "jobRow.done")->isVisible());
    EXPECT_FALSE(find(row, "jobRow.cancel")->isVisible());
    QQuickItem* clear = find(rootView, "downloads.clear");
    EXPECT_TRUE(waitFor([&] { return clear->isVisible(); }, 5000));
    EXPECT_TRUE(fresh->isInstalled(*fresh->product("mstrip")));

    // "Clear" empties the list; "Open Downloads" closes the popover and shows the page.
    chrome->clearFinished();
    settle();
    EXPECT_TRUE(find(rootView, "downloads.empty")->isVisible());
    chrome->openDownloads();
    settle();
    EXPECT_FALSE(fresh->showDownloads());
    EXPECT_EQ(fresh->route(), Route::downloads());

    // A link the Center does not know: the toast shows, and leaves 4.5 s later.
    fresh->handleLink("quellon-center://get/nothing-like-this");
    settle(300);
    QQuickItem* toast = find(rootView, "root.toast");
    ASSERT_TRUE(toast);
    EXPECT_TRUE(toast->isVisible());
    EXPECT_EQ(find(toast, "toast.text")->property("text").toString().toStdString(),
              "That link is not one the Quellon Center knows.");
    advance(std::chrono::milliseconds(4400));
    settle(300);
    EXPECT_TRUE(toast->isVisible());
    advance(std::chrono::milliseconds(200));
    settle(400);
    EXPECT_FALSE(toast->isVisible());
    win->close();
}
