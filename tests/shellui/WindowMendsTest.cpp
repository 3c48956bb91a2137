/*
 * Clicks and hovers in the shell's window by QTest mouse events, then checks the model's route and
 * jobs, the texts shown, the places of items and the colours of grabbed pixels. A test prepares
 * `model` first, builds the view and its window with `open()`, looks items up by object name and
 * turns their scene rectangles into points to click. Events and bindings need time to take effect,
 * so a `settle()` or a wait stands between an action and the check that depends on it. Tests that
 * need real jobs use the second fixture, which puts the mock service and temporary folders behind
 * the same model.
 */
#include "ShellUi.h"

#include <fstream>

#include <QStyleHints>
#include <QTest>

#include "core/AppInfo.h"
#include "design/Theme.h"
#include "tests/engine/MockService.h"

using ql::Job;
using ql::JobPhase;
using ql::Route;
using ql::test::describe;
using ql::test::distance;

// Smaller things a person meets in the window, each through real events.
class WindowMends : public ql::test::ShellUi {
protected:
    // Keeps a view and its window together for one scope. The destructor detaches the item before
    // the members go; these are destroyed in reverse order, so the window goes first and the view
    // that owns the item last. Keep `shown` declared after `view`. With its own destructor and a
    // `unique_ptr` member the struct can be neither copied nor moved, which is why `open()` hands
    // it out by pointer.
    struct Open {
        std::unique_ptr<QObject> view;
        QQuickItem* item = nullptr;
        Shown shown;
        QQuickWindow* window() const { return shown.window.get(); }
        ~Open() {
            if (shown.window) shown.window->close();
            if (item) item->setParentItem(nullptr);
        }
    };
    std::unique_ptr<Open> open(QSize size = {1180, 760}, bool dark = false) {
        auto o = std::make_unique<Open>();
        o->view = root(dark);
        o->item = qobject_cast<QQuickItem*>(o->view.get());
        o->shown = show(o->item, size);
        return o;
    }
    // Does not settle, so the caller must before it reads the result. The assertion leaves only
    // this helper: with a null item the failure is recorded and the calling test runs on.
    void click(QQuickWindow* w, QQuickItem* item, Qt::MouseButton button = Qt::LeftButton) {
        ASSERT_TRUE(item);
        QTest::mouseClick(w, button, {}, sceneRect(item).center().toPoint());
    }
    // The first shown item of that name (and text) whose centre lies in the window, where a click reaches it.
    static QQuickItem* visibleNamed(QObject* under, const QString& name, const QString& text = {}) {
        // Several items may share a name, such as the "Get" buttons of the cards, and some may lie
        // scrolled out of sight. In a window 760 high, an item centred at y 800 is passed over
        // even though Qt calls it visible. An empty `text` accepts any text, and null means that
        // nothing fits, so callers assert on the result.
        for (QQuickItem* i : findAll(under, name)) {
            const QPointF c = sceneRect(i).center();
            const bool inWindow = i->window() && c.x() >= 0 && c.y() >= 0 && c.x() < i->window()->width() &&
                                  c.y() < i->window()->height();
            if (i->isVisible() && inWindow && (text.isEmpty() || i->property("text").toString() == text)) return i;
        }
        return nullptr;
    }
    static std::string toastText(QQuickItem* rootView) {
        QQuickItem* toast = find(rootView, "root.toast");
        // A hidden toast counts as none, whatever text it holds, so comparing with "" asks whether
        // a toast shows.
        if (!toast || !toast->isVisible()) return "";
        return find(toast, "toast.text")->property("text").toString().toStdString();
    }
};

TEST_F(WindowMends, TheHomeFootersVersionEndsAtTheContentEdge) {
    for (const QSize size : {QSize(1180, 760), QSize(1440, 900)}) {
        auto w = open(size);
        QQuickItem* version = find(w->item, "home.version");
        QQuickItem* page = find(w->item, "root.page");
        ASSERT_TRUE(version && page);
        EXPECT_EQ(version->property("text").toString().toStdString(), "Center " + ql::AppInfo::version());
        EXPECT_NEAR(sceneRect(version).right(), sceneRect(page).right(), 1) << size.width();
    }
}

TEST_F(WindowMends, TheMouseBackAndForwardButtonsMoveThroughTheHistory) {
    auto w = open();
    click(w->window(), find(w->item, "sidebar.row.library"));
    settle();
    chromeOf(w->item)->go("product:mstrip");
    settle();
    ASSERT_EQ(model->route(), Route::product("mstrip"));
    // Taken once and used for both clicks, as the page area stays while the pages inside it
    // change. The history is Home, Library, product: Back must land on Library, and Forward on the
    // product again.
    const QPoint inPage = sceneRect(find(w->item, "root.pageArea")).center().toPoint();
    QTest::mouseClick(w->window(), Qt::BackButton, {}, inPage);
    settle();
    EXPECT_EQ(model->route(), Route::library());
    QTest::mouseClick(w->window(), Qt::ForwardButton, {}, inPage);
    settle();
    EXPECT_EQ(model->route(), Route::product("mstrip"));
    // A left click still reaches what lies under the pointer.
    click(w->window(), find(w->item, "sidebar.row.updates"));
    settle();
    EXPECT_EQ(model->route(), Route::updates());
}

// Slow downloads from the mock service, so that a job is still running
// when the second click of a double click lands.
class WithTheService : public ql::test::WithMock<WindowMends> {
protected:
    // Fresh for each test and removed after `TearDown`, so no job may still be writing there by
    // then.
    ql::test::TempDir userRoot, sysRoot;
    void SetUp() override {
        WindowMends::SetUp();
        mock_->resetDownloads();
        mock_->control("config", {{"throttle", 200000}});
        model->setServer(mock_->base());
        model->setApi(std::make_shared<ql::ApiClient>(mock_->base(), "test-machine",
                                                      ql::SessionStore(ql::SecretFile(dirs / "session.json"))));
        model->setCatalogue(mock_->catalogue());
        model->installRoot = userRoot.path();
        model->systemRoot = sysRoot.path();
        // Runs after both roots are set, so what counts as installed comes from the empty
        // temporary folders and the cards offer "Get".
        model->rescan();
    }
    // Cancelling comes first: waiting alone would last as long as the slowed downloads. The mock
    // is reset once no job uses it any more.
    void TearDown() override {
        for (const Job& j : model->activeJobs()) model->cancel(j);
        await(model->whenIdle());
        mock_->resetDownloads();
    }
};

TEST_F(WithTheService, ASecondClickOnGetDoesNotOpenTheProductPage) {
    auto w = open({1440, 900});
    settle(250);
    QQuickItem* get = visibleNamed(w->item, "card.button", "Get");
    ASSERT_TRUE(get);
    QQuickItem* card = get->parentItem();
    // Drops the five characters of "card.", so "card.squeeze" gives "squeeze". This relies on the
    // button being a direct child of its card; the next assertion catches a wrong id.
    const std::string id = card->objectName().mid(5).toStdString();
    ASSERT_TRUE(model->product(id)) << id;
    // Kept from before the first click, because the button is hidden by the second one, which must
    // hit the very same spot.
    const QPoint at = sceneRect(get).center().toPoint();
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, at);
    settle(80);  // the card shows the job before the second click lands
    ASSERT_TRUE(model->job(*model->product(id)));
    ASSERT_FALSE(get->isVisible());
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, at);
    settle(80);
    EXPECT_EQ(model->route(), Route::home());
    EXPECT_EQ(model->jobs().size(), 1u);
    // A click on the card itself, later, still opens it.
    QTest::qWait(QGuiApplication::styleHints()->mouseDoubleClickInterval() + 50);
    QTest::mouseClick(w->window(), Qt::LeftButton, {}, sceneRect(card).topLeft().toPoint() + QPoint(20, 20));
    settle(80);
    EXPECT_EQ(model->route(), Route::product(id));
}

TEST_F(WindowMends, ShowInFinderWithNoFileManagerSaysWhereTheFilesAre) {
    installed("mstrip", latest("mstrip"));
    auto w = open();
    chromeOf(w->item)->go("product:mstrip");
    settle(250);
    for (const bool answers : {false, true}) {
        SCOPED_TRACE(answers ? "a file manager answers" : "none answers");
        platform->reveals = answers;
        advance(std::chrono::seconds(5));  // no toast left from before
        settle();
        click(w->window(), find(w->item, "product.more"));
        settle(200);
        // The menu's entries share one object name, so the text picks the right one.
        QQuickItem* entry = visibleNamed(w->item, "product.menuEntry", "Show in Finder");
        ASSERT_TRUE(entry);
        click(w->window(), entry);
        settle(300);
        // The request reaches the platform in both passes; only its answer differs, and with it
        // the toast, which names the parent folder of this path.
        EXPECT_EQ(platform->calls.back(), "reveal /x/mstrip.vst3");
        EXPECT_EQ(toastText(w->item), answers ? "" : "No file manager opened the folder. M-Strip is in /x.");
    }
}

TEST_F(WindowMends, TheJobRowKeepsItsDetailWholeAndTheCancelTipOffThePercentage) {
    Job failed = job("hush", JobPhase::failed("The download broke off."));
    // Set before `setJobs`, because the list there takes a copy of the job.
    failed.note = "The download stopped (the connection was cut). What arrived is kept: try again and it "
                  "continues where it stopped.";
    // The order matters: the running job is looked up below as `jobs()[1]`.
    model->setJobs({failed, job("tessera", JobPhase::downloading(), 0.42)});
    model->setShowDownloads(true);
    auto w = open();
    settle(250);
    QQuickItem* row = find(w->item, QString::fromStdString("downloads.row." + failed.id));
    ASSERT_TRUE(row);
    QQuickItem* detail = find(row, "jobRow.detail");
    QQuickItem* again = find(row, "jobRow.tryAgain");
    ASSERT_TRUE(detail && again && again->isVisible());
    EXPECT_EQ(detail->property("text").toString().toStdString(), "Install \u00B7 VST3 \u00B7 AU \u00B7 Only me");
    EXPECT_FALSE(detail->property("truncated").toBool());
    // Compares the width given with the width the text asks for, with half a pixel for rounding: a
    // text that wants 180.3 may get 180.
    EXPECT_GE(sceneRect(detail).width(), detail->implicitWidth() - 0.5);
    EXPECT_FALSE(sceneRect(detail).intersects(sceneRect(again)));
    EXPECT_LE(sceneRect(detail).right(), sceneRect(row).right());

    // The tip of the running job's cancel button leaves its percentage in view.
    const std::string running = model->jobs()[1].id;
    QQuickItem* runningRow = find(w->item, QString::fromStdString("downloads.row." + running));
    ASSERT_TRUE(runningRow);
    QQuickItem* cancel = find(runningRow, "jobRow.cancel");
    QQuickItem* percent = find(runningRow, "jobRow.percent");
    ASSERT_TRUE(cancel && percent);
    QTest::mouseMove(w->window(), sceneRect(cancel).center().toPoint());
    // The tip opens only after the pointer has rested on the button for a while.
    settle(900);
    QObject* tip = cancel->findChild<QObject*>("jobRow.tip");
    ASSERT_TRUE(tip);
    EXPECT_TRUE(tip->property("visible").toBool());
    // A popup is a QObject and not an item, so it has no scene rectangle; its background item
    // stands in for it.
    auto* tipFrame = tip->property("background").value<QQuickItem*>();
    ASSERT_TRUE(tipFrame);
    EXPECT_FALSE(sceneRect(tipFrame).intersects(sceneRect(percent)))
        << sceneRect(tipFrame).y() << " " << sceneRect(percent).y();
}

TEST_F(WindowMends, TheSupportPagesComputerRowNamesTheSystemOnce) {
    auto w = open();
    chromeOf(w->item)->go("support");
    settle(250);
    const QList<QQuickItem*> values = findAll(w->item, "support.value");
    // The row is picked by position, so a row added or moved on the page needs the index below
    // changed too.
    ASSERT_EQ(values.size(), 6);
    const QString computer = values[1]->property("text").toString();
    // An empty part would leave its separator at one end, as in " · x86_64". "Linux · Linux 6"
    // would count two; on another system the count may be 0.
    EXPECT_FALSE(computer.startsWith(QStringLiteral(" \u00B7"))) << computer.toStdString();
    EXPECT_FALSE(computer.endsWith(QStringLiteral("\u00B7 "))) << computer.toStdString();
    EXPECT_LE(computer.count(QStringLiteral("Linux")), 1) << computer.toStdString();
    EXPECT_FALSE(computer.isEmpty());
}

TEST_F(WindowMends, TheUpdatesPagesMarkHasNoTileOfItsOwnInItsCircle) {
    auto w = open({1440, 900});
    chromeOf(w->item)->go("updates");
    settle(250);
    QQuickItem* mark = find(w->item, "updates.center.mark");
    // Without a loaded mark the bare circle would show glass at each point and the test would pass
    // for nothing.
    ASSERT_TRUE(mark && mark->property("loaded").toBool());
    const QImage image = w->shown.grab();
    const QColor glass = token(w->item, "glass"), tile(0x21, 0x1F, 0x1C);
    // Glass and tile must differ by more than the 4 allowed below, or a tile could pass for glass.
    ASSERT_GT(distance(glass, tile), 6);
    // The corners of the mark's frame and the inside of its ring above the
    // wave: the circle's glass shows, not a tile.
    const QRectF r = sceneRect(mark);
    // The right edge of a QRectF lies one past the last pixel, hence -3 against 2. For a mark at x
    // 100 and 80 wide, the points are 102 and 177, each two pixels in from the outermost ones, 100
    // and 179.
    for (const QPointF at : {r.topLeft() + QPointF(2, 2), r.topRight() + QPointF(-3, 2),
                             r.topLeft() + QPointF(0.49 * r.width(), 0.225 * r.height())}) {
        const QColor seen = image.pixelColor(at.toPoint());
        EXPECT_LE(distance(seen, glass), 4) << describe(seen);
    }
}

TEST_F(WindowMends, TheSidebarLogoIsCentredByItsDrawing) {
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto w = open({1180, 760}, dark);
        QQuickItem* logo = find(w->item, "sidebar.logo");
        ASSERT_TRUE(logo && logo->property("loaded").toBool());
        const QImage image = w->shown.grab();
        const QColor side = token(w->item, "side");
        const QRect band = sceneRect(logo).toAlignedRect();
        // Start values outside the columns 0 to 239, so the first hit sets both. If nothing is
        // drawn, `right` stays below `left` and the assertion after the loop fails.
        int left = 240, right = -1;
        for (int y = band.top(); y <= band.bottom(); ++y)
            for (int x = 0; x < 240; ++x)
                if (distance(image.pixelColor(x, y), side) > 40) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                }
        ASSERT_GE(right, left);
        // Compares the free columns on both sides of the drawing, not of its frame. With `left` 60
        // and `right` 178 they are 60 and 61, which is within 2.
        EXPECT_NEAR(left, 239 - right, 2) << left << " .. " << right;
    }
}

TEST_F(WindowMends, ALongStatusInTheMenuBarPanelWrapsBesideTheName) {
    // A local port where no service is expected to answer, so the check ends with a health of
    // false. An empty health would not satisfy the assertion either.
    model->setServer("http://127.0.0.1:9");
    await(model->checkServer());
    ASSERT_EQ(model->serverHealth(), std::optional<bool>(false));
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto panel = make("TrayPanel.qml", {{"bridge", QVariant::fromValue(bridge.get())}});
        auto* item = qobject_cast<QQuickItem*>(panel.get());
        ASSERT_TRUE(item);
        // The panel is made without `root()`, so its palette is set here, before it is shown.
        item->setProperty("theme", QVariant::fromValue(dark ? ql::Theme::darkP() : ql::Theme::light()));
        auto shown = show(item, {320, int(item->implicitHeight())});
        settle();
        QQuickItem* status = find(item, "tray.status");
        QQuickItem* dot = find(item, "tray.dot");
        QQuickItem* name = find(item, "tray.name");
        ASSERT_TRUE(status && dot && name);
        EXPECT_EQ(status->property("text").toString().toStdString(), "Offline \u00B7 your plugins still work");
        // At least 10 between the name and the dot, less half a pixel for rounding. The status may
        // reach 306.5 at most: 320 less the padding of 14, plus the same half.
        EXPECT_GE(sceneRect(dot).left(), sceneRect(name).right() + 10 - 0.5);
        EXPECT_LE(sceneRect(status).right(), 320 - 14 + 0.5);
        EXPECT_FALSE(status->property("truncated").toBool());
        // The header keeps its padding of 14 around the wrapped status.
        EXPECT_GE(sceneRect(status).top(), 14 - 0.5);
        shown.grab().save(QString::fromStdString(
            (ql::test::shotsFolder() / (std::string("tray-offline-") + (dark ? "dark" : "light") + ".png")).string()));
        shown.window->close();
        item->setParentItem(nullptr);
    }
}

// A job that fails in the file system, seen where a person sees it: the
// Downloads page says what happened and what to do, not the library's text.
TEST_F(WithTheService, AFailedJobsNoteOnTheDownloadsPageIsASentence) {
    const std::filesystem::path blocker = userRoot.path() / "not-a-folder";
    // The temporary stream closes at the end of the statement, so the file is there before the job
    // starts. A plain file in the middle of the path makes the download folder impossible to
    // create.
    std::ofstream(blocker) << "x";
    model->updateSettings([&](ql::Settings& s) { s.downloadFolder = (blocker / "Downloads").string(); });
    auto w = open({1440, 900});
    settle(250);
    QQuickItem* get = visibleNamed(w->item, "card.button", "Get");
    ASSERT_TRUE(get);
    click(w->window(), get);
    // `finished()` tells that the job ended, not how; the note and the failed mark are checked
    // below. The test for an empty list comes first because `back()` needs an element.
    const bool ended = waitFor([&] { return !model->jobs().empty() && model->jobs().back().phase.finished(); }, 8000);
    ASSERT_TRUE(ended) << (model->jobs().empty() ? "no job" : std::string(model->jobs().back().phase.text()) + " " + std::to_string(model->jobs().back().progress));
    click(w->window(), find(w->item, "sidebar.row.downloads"));
    settle(250);
    ASSERT_EQ(model->route(), Route::downloads());
    // The search starts at the page because the downloads popover builds rows with the same item
    // names.
    QQuickItem* row = find(w->item, "root.page");
    ASSERT_TRUE(row && find(row, "jobRow.note"));
    const std::string note = find(row, "jobRow.note")->property("text").toString().toStdString();
    EXPECT_EQ(note, (blocker / "Downloads").string() +
                        " cannot be used: a file stands where a folder should be. Move the file or choose another "
                        "folder, then try again.");
    EXPECT_TRUE(find(row, "jobRow.failed")->isVisible());
}
