#include "ShellUi.h"

#include <QGuiApplication>
#include <QStyleHints>
#include <QTest>

#include "LayoutWalk.h"

using ql::Job;
using ql::JobPhase;
using ql::test::Control;
using ql::test::LayoutWalk;

namespace {

struct Size {
    int w, h;
};
// The smallest window, one between it and the width where the art starts to give way, and 1440 x 900.
constexpr Size sizes[] = {{1180, 760}, {1300, 820}, {1440, 900}};

// What the design draws one over the other on purpose.
bool layered(const Control& a, const Control& b) {
    auto either = [&](auto pred) { return pred(a, b) || pred(b, a); };
    return either([](const Control& x, const Control& y) {
        // The card's "UPDATE" badge sits on its art.
        if (LayoutWalk::hasAncestor(x.item, "card.badge") && x.item->parentItem() &&
            y.item->inherits("ql::ProductArtCanvas") && y.name.startsWith("card."))
            return true;
        // The upgrade banner's texts and button lie over its fading art.
        if (LayoutWalk::hasAncestor(x.item, "library.banner") && y.item->inherits("ql::ProductArtCanvas") &&
            LayoutWalk::hasAncestor(y.item, "library.banner"))
            return true;
        return false;
    });
}

// Where the design asks for an ellipsis: a card's name (one line) and tagline (two lines).
bool mayElide(const Control& text) {
    const QString& n = text.name;
    return n.startsWith("card.") && !n.startsWith("card.footer") && !n.startsWith("card.button") &&
           !n.startsWith("card.badge");
}

}  // namespace

// Every page, at the smallest window and at 1440 x 900, in both palettes:
// nothing covers anything else, no text is cut, nothing reaches past the
// page's edges, and every open pop-up lies inside the window.
class WindowLayout : public ql::test::ShellUi {
protected:
    void fill() {
        installed("mstrip", latest("mstrip"));
        installed("squeeze", "0.1.0");
        installed("glow", "0.1.0");
        installed("squeeze-mini", latest("squeeze-mini"));
        Job failed = job("hush", JobPhase::failed("The download broke off."));
        failed.note = "The download stopped (the connection was cut). What arrived is kept: try again and it "
                      "continues where it stopped.";
        Job done = job("contour", JobPhase::done(), 1);
        done.note = "Installed for you only.";
        model->setJobs({done, failed, job("glow", JobPhase::queued()), job("tessera", JobPhase::downloading(), 0.42)});
    }

    struct Case {
        const char* route;
        // Pop-ups to open by a click on these controls.
        std::vector<const char*> open;
        // Tooltips to show by resting the pointer on these.
        std::vector<const char*> hover = {};
    };

    void check(QQuickItem* rootView, QQuickWindow* window, const std::string& what) {
        SCOPED_TRACE(what);
        const LayoutWalk walk(window);
        ASSERT_GT(walk.controls().size(), 20u);
        EXPECT_EQ(walk.overlaps(layered).join("\n").toStdString(), "");
        EXPECT_EQ(walk.elided(mayElide).join("\n").toStdString(), "");
        EXPECT_EQ(walk.outside(find(rootView, "root.page")).join("\n").toStdString(), "");
        EXPECT_EQ(walk.outside(find(rootView, "root.topBar")).join("\n").toStdString(), "");
        EXPECT_EQ(walk.outside(find(rootView, "root.sidebar")).join("\n").toStdString(), "");
        EXPECT_EQ(walk.popupsOutsideWindow().join("\n").toStdString(), "");
    }
};

TEST_F(WindowLayout, EveryPageAtBothSizesInBothPalettes) {
    // As on a desktop: controls follow the pointer (the off-screen platform says no).
    QStyleHints* hints = QGuiApplication::styleHints();
    const bool hoverWas = hints->useHoverEffects();
    hints->setUseHoverEffects(true);
    struct Restore {
        QStyleHints* hints;
        bool was;
        ~Restore() { hints->setUseHoverEffects(was); }
    } restore{hints, hoverWas};
    fill();
    const std::vector<Case> cases = {
        {"home", {}},
        {"library", {"library.sort"}, {"library.rescan"}},
        {"updates", {}},
        {"downloads", {}, {"jobRow.cancel"}},
        {"presets", {}},
        {"packs", {}},
        {"support", {}},
        {"account", {}},
        {"settings", {}},
        {"search", {}},
        {"product:mstrip", {"product.more"}},
        {"product:squeeze", {"product.more"}},
        {"product:tessera", {}},
        {"product:glow", {}},
    };
    for (const bool dark : {false, true})
        for (const Size size : sizes) {
            auto view = root(dark);
            auto* item = qobject_cast<QQuickItem*>(view.get());
            ASSERT_TRUE(item);
            auto shown = show(item, {size.w, size.h});
            ql::Chrome* chrome = chromeOf(item);
            for (const Case& c : cases) {
                const std::string what = std::string(c.route) + " at " + std::to_string(size.w) + " x " +
                                         std::to_string(size.h) + (dark ? " dark" : " light");
                // The search page with results: a query opens it, as typing does.
                if (std::string(c.route) == "search")
                    chrome->setQuery("Mini");
                else
                    chrome->go(c.route);
                settle(250);
                const QImage image = shown.grab();
                std::string file = std::string("layout-") + c.route + "-" + std::to_string(size.w) + (dark ? "-dark" : "-light") + ".png";
                std::replace(file.begin(), file.end(), ':', '-');
                image.save(QString::fromStdString((ql::test::shotsFolder() / file).string()));
                check(item, shown.window.get(), what);
                for (const char* control : c.open) {
                    QQuickItem* opener = find(item, control);
                    ASSERT_TRUE(opener) << what << " " << control;
                    QTest::mouseClick(shown.window.get(), Qt::LeftButton, {},
                                      sceneRect(opener).center().toPoint());
                    settle(250);
                    const LayoutWalk open(shown.window.get());
                    EXPECT_FALSE(open.popups().empty()) << what << " " << control;
                    check(item, shown.window.get(), what + " with " + control + " open");
                    QTest::keyClick(shown.window.get(), Qt::Key_Escape);
                    settle(150);
                }
                for (const char* control : c.hover) {
                    QQuickItem* under = find(item, "root.page");
                    QQuickItem* target = find(under, control);
                    ASSERT_TRUE(target) << what << " " << control;
                    QTest::mouseMove(shown.window.get(), sceneRect(target).center().toPoint());
                    settle(800);
                    const LayoutWalk hovered(shown.window.get());
                    EXPECT_FALSE(hovered.popups().empty()) << what << " " << control;
                    EXPECT_EQ(hovered.popupsOutsideWindow().join("\n").toStdString(), "") << what << " " << control;
                    QTest::mouseMove(shown.window.get(), QPoint(120, size.h - 100));
                    settle(100);
                }
            }
            // The downloads panel over the page, with its compact job rows.
            chrome->go("home");
            model->setShowDownloads(true);
            settle(250);
            check(item, shown.window.get(), std::string("downloads panel at ") + std::to_string(size.w) + (dark ? " dark" : " light"));
            model->setShowDownloads(false);
            settle(100);
            shown.window->close();
            item->setParentItem(nullptr);
        }
}

// The upgrade banner at the smallest window: its texts wrap, and the banner
// grows so that its button keeps the padding of 26 from every edge.
TEST_F(WindowLayout, TheUpgradeBannersButtonKeepsItsPadding) {
    installed("squeeze-mini", latest("squeeze-mini"));
    for (const Size size : sizes) {
        SCOPED_TRACE(size.w);
        auto view = root(false);
        auto* item = qobject_cast<QQuickItem*>(view.get());
        auto shown = show(item, {size.w, size.h});
        chromeOf(item)->go("library");
        settle(250);
        QQuickItem* banner = find(item, "library.banner");
        QQuickItem* button = find(item, "library.bannerButton");
        ASSERT_TRUE(banner && button && banner->isVisible());
        const QRectF b = sceneRect(banner), k = sceneRect(button);
        EXPECT_GE(b.height(), 220);
        EXPECT_GE(b.bottom() - k.bottom(), 26 - 0.5) << b.bottom() << " " << k.bottom();
        EXPECT_GE(k.left() - b.left(), 26 - 0.5);
        shown.window->close();
        item->setParentItem(nullptr);
    }
}
