#include "ShellUi.h"

#include <QImage>

#include "design/Shots.h"

using ql::Job;
using ql::JobPhase;
using ql::test::distance;
using ql::test::describe;

namespace {

// Pixels are compared with room for anti-aliasing.
constexpr int near = 6;

}  // namespace

class WindowRender : public ql::test::ShellUi {
protected:
    // A catalogue, installed products (two with updates), a running, a
    // queued, a failed and a finished job, a toast and the downloads open.
    void fill() {
        installed("mstrip", latest("mstrip"));
        installed("squeeze", "0.1.0");
        installed("glow", "0.1.0");
        Job failed = job("hush", JobPhase::failed("The download broke off."));
        failed.note = "The download broke off. Try again in a moment.";
        Job done = job("contour", JobPhase::done(), 1);
        done.note = "Installed for you only.";
        model->setJobs({done, failed, job("glow", JobPhase::queued()), job("tessera", JobPhase::downloading(), 0.42)});
        model->flash("Updating 2 plugins. Your presets stay as they are.");
        model->setShowDownloads(true);
    }
};

TEST_F(WindowRender, FilledWindowInBothPalettes) {
    fill();
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto view = root(dark);
        auto* item = qobject_cast<QQuickItem*>(view.get());
        ASSERT_TRUE(item);
        auto shown = show(item, {1440, 900});
        const QImage image = shown.grab();
        ASSERT_FALSE(image.isNull());
        image.save(QString::fromStdString((ql::test::shotsFolder() / (std::string("window-") + (dark ? "dark" : "light") + ".png")).string()));
        EXPECT_FALSE(ql::Shots::blank(image));

        const QColor side = token(item, "side"), win = token(item, "win"), line = token(item, "line"),
                     surface = token(item, "surface");
        // The sidebar's column (below the rows, above the card) and the top bar.
        EXPECT_LE(distance(image.pixelColor(120, 640), side), near) << describe(image.pixelColor(120, 640));
        EXPECT_LE(distance(image.pixelColor(700, 6), win), near) << describe(image.pixelColor(700, 6));
        // The hairlines: right of the sidebar, under the top bar.
        EXPECT_LE(distance(image.pixelColor(240, 400), ql::test::over(line, win)), near)
            << describe(image.pixelColor(240, 400));
        EXPECT_LE(distance(image.pixelColor(400, 56), ql::test::over(line, win)), near)
            << describe(image.pixelColor(400, 56));

        // The active row (Home) is tinted, the others lie on the sidebar.
        QQuickItem* home = find(item, "sidebar.row.home");
        QQuickItem* library = find(item, "sidebar.row.library");
        ASSERT_TRUE(home && library);
        const QPointF homeAt = sceneRect(home).topLeft() + QPointF(150, 16);
        const QPointF libAt = sceneRect(library).topLeft() + QPointF(150, 16);
        EXPECT_GT(distance(image.pixelColor(homeAt.toPoint()), side), 3);
        EXPECT_LE(distance(image.pixelColor(libAt.toPoint()), side), near);
        EXPECT_EQ(sceneRect(home).height(), 33);

        // The downloads popover: open, 360 wide, its rows newest first.
        QQuickItem* list = find(item, "downloads.list");
        ASSERT_TRUE(list);
        EXPECT_TRUE(list->isVisible());
        const QRectF panel = sceneRect(list);
        EXPECT_EQ(panel.width(), 360);
        const QPoint inPanel = (panel.topLeft() + QPointF(340, 4)).toPoint();
        EXPECT_LE(distance(image.pixelColor(inPanel), surface), near) << describe(image.pixelColor(inPanel));
        QQuickItem* clear = find(item, "downloads.clear");
        ASSERT_TRUE(clear);
        EXPECT_TRUE(clear->isVisible());
        // "Clear" and each row's buttons stay inside the panel.
        EXPECT_LE(sceneRect(clear).right(), panel.right());
        EXPECT_GT(sceneRect(clear).width(), 20);
        for (QQuickItem* again : findAll(item, "jobRow.tryAgain"))
            if (again->isVisible()) {
                EXPECT_LE(sceneRect(again).right(), panel.right());
            }

        // The toast: centred in the page area, 22 above its bottom edge.
        QQuickItem* toast = find(item, "root.toast");
        QQuickItem* area = find(item, "root.pageArea");
        ASSERT_TRUE(toast && area);
        EXPECT_TRUE(toast->isVisible());
        EXPECT_EQ(find(toast, "toast.text")->property("text").toString().toStdString(),
                  "Updating 2 plugins. Your presets stay as they are.");
        const QRectF t = sceneRect(toast), a = sceneRect(area);
        EXPECT_NEAR(t.center().x(), a.center().x(), 1);
        EXPECT_NEAR(a.bottom() - t.bottom(), 22, 1);
        const QColor glass = token(item, "glass");
        const QPoint inToast = (t.topLeft() + QPointF(8, t.height() / 2)).toPoint();
        EXPECT_LE(distance(image.pixelColor(inToast), ql::test::over(QColor(glass.red(), glass.green(), glass.blue(), 245), win)), 12)
            << describe(image.pixelColor(inToast));
        shown.window->close();
        item->setParentItem(nullptr);
    }
}

TEST_F(WindowRender, PageAreaPaddingAndMaximumWidth) {
    auto view = root(false);
    auto* item = qobject_cast<QQuickItem*>(view.get());
    auto shown = show(item, {1440, 900});
    QQuickItem* page = find(item, "root.page");
    QQuickItem* area = find(item, "root.pageArea");
    ASSERT_TRUE(page && area);
    // 1440 less the sidebar and its rule leaves 1199: under 1240, so 34 at each side.
    EXPECT_EQ(sceneRect(area).width(), 1199);
    EXPECT_EQ(sceneRect(page).left() - sceneRect(area).left(), 34);
    EXPECT_EQ(sceneRect(page).width(), 1199 - 68);
    EXPECT_EQ(sceneRect(page).top() - sceneRect(area).top(), 26);

    // Wider than 1240: a centred block 1240 wide, its page 1172 wide.
    shown.window->setWidth(1800);
    item->setSize({1800, 900});
    settle();
    const QRectF a = sceneRect(area), p = sceneRect(page);
    EXPECT_EQ(p.width(), 1172);
    EXPECT_NEAR(p.left() - a.left(), a.right() - p.right(), 0.5);
    shown.window->close();
    item->setParentItem(nullptr);
}

TEST_F(WindowRender, TrayPanelInBothPalettes) {
    installed("squeeze", "0.1.0");
    model->setJobs({job("mstrip", JobPhase::queued()), job("tessera", JobPhase::downloading(), 0.6)});
    for (const bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        auto panel = make("TrayPanel.qml", {{"bridge", QVariant::fromValue(bridge.get())}});
        auto* item = qobject_cast<QQuickItem*>(panel.get());
        ASSERT_TRUE(item);
        const auto to = ql::test::shotsFolder() / (std::string("tray-") + (dark ? "dark" : "light") + ".png");
        const std::string how = ql::Shots::render(item, QSize(320, int(item->implicitHeight())), dark, false, to);
        EXPECT_NE(how, "failed");
        const QImage image(QString::fromStdString(to.string()));
        ASSERT_FALSE(image.isNull());
        EXPECT_FALSE(ql::Shots::blank(image));

        // One row per active job, "Update all" offered for the one update.
        QList<QQuickItem*> rows;
        collect(item, QStringLiteral("tray.job"), rows);
        EXPECT_EQ(rows.size(), 2);
        EXPECT_TRUE(find(item, "tray.updateAll")->isVisible());
        EXPECT_EQ(find(item, "tray.status")->property("text").toString().toStdString(), "Working \u00B7 2 items");
        // The status dot is warn while jobs run.
        const QColor dot = find(item, "tray.dot")->property("color").value<QColor>();
        EXPECT_EQ(dot, token(item, "warn"));
    }
}
