// The catalogue pages in a stand-in for the window's page scroller, driven by
// keyboard and pointer: what Tab reaches and in which order, what Return,
// Enter and Space do, the grids that build only the rows near the view, and
// the product page's "More" menu drawn open in both palettes, and the home
// banner's slide change.

#include <gtest/gtest.h>

#include <QAnimationDriver>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQmlExpression>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <algorithm>
#include <functional>

#include "GuiApp.h"
#include "design/Theme.h"
#include "pages/CatalogueFixture.h"
#include "pages/LibraryPageModel.h"
#include "pages/ProductPageModel.h"
#include "pages/logic/HomePageState.h"
#include "pages/logic/LibraryPageState.h"
#include "pages/logic/SearchPageState.h"
#include "bridge/ModelBridge.h"

// The registration function that Qt's build tools generate for the QML module. It has to be
// declared outside `ql::test`, or the name would refer to a different function.
extern void qml_register_types_Quellon_Pages();

namespace ql::test {

namespace {

// `Accessible.name` is an attached property, so it is read by evaluating it as a QML expression
// with the item as its scope. An item without a QML context gives an empty string, which callers
// treat as having no name.
QString accessibleName(QQuickItem* item) {
    QQmlContext* context = qmlContext(item);
    if (!context) return {};
    QQmlExpression name(context, item, QStringLiteral("Accessible.name"));
    return name.evaluate().toString();
}

// A card by its product; anything else by the name it gives assistive tools.
std::string label(QQuickItem* item) {
    const QString object = item->objectName();
    // The name prefix alone is not enough: the item must also have a `card` property, otherwise it
    // goes by its accessible name like any other control.
    if (object.startsWith("card.") && item->property("card").isValid()) return object.toStdString();
    return accessibleName(item).toStdString();
}

// Walks the visual tree depth first, an item before its children, so matches come out in tree
// order. Callers rely on that order when they index the result. A null item adds nothing.
void collect(QQuickItem* item, const std::function<bool(QQuickItem*)>& take, std::vector<QQuickItem*>& out) {
    if (!item) return;
    if (take(item)) out.push_back(item);
    for (QQuickItem* child : item->childItems()) collect(child, take, out);
}

std::vector<std::string> cardsOf(const std::vector<std::string>& ids) {
    std::vector<std::string> out;
    for (const auto& id : ids) out.push_back("card." + id);
    return out;
}

// `want` appears in `seen` in its order, other entries between allowed.
::testing::AssertionResult inOrder(const std::vector<std::string>& seen, const std::vector<std::string>& want) {
    // Each search starts just after the previous match. With A, B wanted, the sequence A, x, B
    // passes, while B, A fails at B because nothing is left after A. A name wanted twice therefore
    // needs two entries.
    auto at = seen.begin();
    for (const auto& w : want) {
        at = std::find(at, seen.end(), w);
        if (at == seen.end()) {
            std::string all;
            for (const auto& s : seen) all += "\n  " + s;
            return ::testing::AssertionFailure() << "\"" << w << "\" missing or out of order in:" << all;
        }
        ++at;
    }
    return ::testing::AssertionSuccess();
}

// Animation time that moves only when a test says so.
class SteppedTime : public QAnimationDriver {
public:
    // Installing the driver makes Qt Quick's animations read their time from `elapsed()`. It has
    // to be in place before the page starts an animation, and it is taken out again on destruction
    // so that later tests run on normal time.
    SteppedTime() { install(); }
    ~SteppedTime() override { uninstall(); }
    qint64 elapsed() const override { return now_; }
    void step(qint64 ms) {
        // The time moves first, because `advance()` makes the running animations read `elapsed()`
        // at once.
        now_ += ms;
        advance();
    }

private:
    qint64 now_ = 0;
};

}  // namespace

// Shows one catalogue page at a time in a real window. `show()` must come first, since the helpers
// that look at the page, the scroller or the focus use the host and window it makes. Input then
// goes through `key()`, `tabTo()` or QTest, and the results are read from the model, the page
// models or the items. Expected labels and orders come from the page states, built from the same
// model as the page.
class CatalogueLive : public CatalogueFixture {
public:
    std::unique_ptr<ModelBridge> bridge;
    std::unique_ptr<QQuickWindow> window;
    std::unique_ptr<QQuickItem> host;

    void SetUp() override {
        // The types are registered once per process, although this set-up runs before each test.
        static bool registered = [] {
            qml_register_types_Quellon_Pages();
            return true;
        }();
        (void)registered;
        // The bridge is built on `m`, so the fixture's own set-up goes first.
        CatalogueFixture::SetUp();
        bridge = std::make_unique<ModelBridge>(m);
    }
    void TearDown() override {
        // The page was given a plain pointer to the bridge and hangs under the window's content
        // item without being owned by it, so it goes first, while both still exist.
        host.reset();
        window.reset();
    }

    void settle() {
        // Several rounds, because handling one event can post more, such as a changed binding that
        // leads to a new layout.
        for (int i = 0; i < 4; ++i) {
            pump();
            QCoreApplication::processEvents();
        }
    }
    // Replaces the page shown before, and may be called several times in a test. It returns void
    // because gtest's ASSERT macros need that.
    void show(const std::string& page, const std::string& productId = {}, bool dark = false) {
        host.reset();
        QQmlComponent component(&engine(), QUrl::fromLocalFile(QL_SOURCE_DIR "/tests/pagesui/ScrollHost.qml"));
        // Initial properties are set before the component is completed, so its bindings find a
        // theme and a bridge from the start. The pointers are cast to `QObject*`, the form in
        // which QML takes objects out of a variant, which is also why the theme's const is
        // dropped.
        QObject* made = component.createWithInitialProperties(
            {{"page", QString::fromStdString(page)},
             {"productId", QString::fromStdString(productId)},
             {"theme", QVariant::fromValue<QObject*>(const_cast<Theme*>(Theme::forScheme(dark)))},
             {"bridge", QVariant::fromValue<QObject*>(bridge.get())}});
        ASSERT_TRUE(made) << component.errorString().toStdString();
        host.reset(qobject_cast<QQuickItem*>(made));
        // Later calls in the same test reuse the window. It must be exposed before frames can be
        // grabbed from it, and it asks to be active so that key presses reach the focused item.
        if (!window) {
            window = std::make_unique<QQuickWindow>();
            window->setGeometry(0, 0, 1440, 900);
            window->show();
            window->requestActivate();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        }
        host->setParentItem(window->contentItem());
        layOut();
    }
    // Positioners lay out before a frame is drawn; drawing one settles the page's geometry.
    void layOut() {
        settle();
        (void)window->grabWindow();
        settle();
    }
    QObject* scroller() const { return host->property("scroller").value<QObject*>(); }
    QQuickItem* page() const { return host->property("shown").value<QQuickItem*>(); }

    // Starts at the window's content item and not at the page, so items that hang outside the page
    // are found too. The pointers last only as long as the items do: scrolling can drop cards.
    std::vector<QQuickItem*> all(const std::function<bool(QQuickItem*)>& take) const {
        std::vector<QQuickItem*> out;
        collect(window->contentItem(), take, out);
        return out;
    }
    QQuickItem* card(const std::string& id) const {
        // `isVisible()` is also false under a hidden parent. Null means that the card is not built
        // or not shown, which the grid test relies on.
        const auto found = all([&](QQuickItem* i) { return i->objectName() == QString::fromStdString("card." + id) && i->isVisible(); });
        return found.empty() ? nullptr : found.front();
    }
    // The cards that are built and shown (the grids' measuring card is hidden).
    size_t builtCards() const {
        return all([](QQuickItem* i) { return i->objectName().startsWith("card.") && i->objectName() != "card." && i->isVisible(); })
            .size();
    }
    bool inView(QQuickItem* item) const {
        // Only the vertical position counts, and a part in view is enough: in a window 900 high,
        // an item from -40 to 5 is in view and one that starts at 900 is not.
        const QRectF r = item->mapRectToScene(QRectF(0, 0, item->width(), item->height()));
        return r.bottom() > 0 && r.top() < window->height();
    }

    QQuickItem* focused() const { return window->activeFocusItem(); }
    void key(Qt::Key k) {
        QTest::keyClick(window.get(), k);
        settle();
    }
    struct Stop {
        std::string label;
        bool named = false;
        bool shown = false;
    };
    // Presses Tab from the page's start until the focus comes round again.
    std::vector<Stop> tabRound() {
        // Focus on the root item puts the first Tab on the first stop, whatever was focused
        // before.
        window->contentItem()->forceActiveFocus();
        std::vector<Stop> stops;
        // Cards far from the view are dropped and others built, so only the
        // first stop (above every grid) tells that the focus came round.
        QQuickItem* first = nullptr;
        // The bound ends the loop if the focus never returns to its first stop.
        for (int guard = 0; guard < 1000; ++guard) {
            key(Qt::Key_Tab);
            QQuickItem* at = focused();
            if (!at || at == first) break;
            if (!first) first = at;
            // The label, name and position are taken at once, because the item may be gone after
            // the next Tab.
            stops.push_back({label(at), !accessibleName(at).isEmpty(), inView(at)});
        }
        return stops;
    }
    // Tabs on until the focus is on each of `path` in turn.
    ::testing::AssertionResult tabTo(const std::vector<std::string>& path) {
        // Stops between the entries of `path` are passed over. With a card and then "Get" as the
        // path, the "Get" buttons of earlier cards do not match, since `next` stays at the card
        // until it is reached. The focus is left on the last entry, ready for a key press.
        window->contentItem()->forceActiveFocus();
        QQuickItem* first = nullptr;
        size_t next = 0;
        while (next < path.size()) {
            key(Qt::Key_Tab);
            QQuickItem* at = focused();
            // Back at the first stop means that a whole round went by without the entry.
            if (!at || at == first) return ::testing::AssertionFailure() << "Tab never reaches " << path[next];
            if (!first) first = at;
            if (label(at) == path[next]) ++next;
        }
        return ::testing::AssertionSuccess();
    }

    template <class T>
    T* pageModel() const {
        // Searches the page's object tree by type. A missing model is reported here, but the null
        // pointer is still returned.
        T* found = page()->findChild<T*>();
        EXPECT_TRUE(found);
        return found;
    }
    // A library tab as it names itself: its name and its count.
    std::string tabLabel(const std::string& name) const {
        for (const auto& t : LibraryPageState::of(*m, {}).tabs)
            if (t.name == name) return t.name + " " + std::to_string(t.count);
        return name;
    }
    std::string firstFeatured() const { return HomePageState::of(*m).featured.at(0); }
    std::vector<std::string> libraryOrder() const {
        std::vector<std::string> ids;
        // The ids in page order, grid after grid, for a library with its default choices.
        for (const auto& g : LibraryPageState::of(*m, {}).grids) ids.insert(ids.end(), g.ids.begin(), g.ids.end());
        return ids;
    }
    // The library's last card that offers "Get", far down the page.
    std::string lastToGet() const {
        std::string last;
        // Each match overwrites the one before, so the last in page order remains; the result is
        // empty if nothing can be fetched.
        for (const auto& id : libraryOrder())
            if (const Product* p = m->product(id); p && m->canDownload(*p) && !m->isInstalled(*p)) last = id;
        return last;
    }
    bool hasJob(const std::string& id, Job::Kind kind) const {
        return std::any_of(m->jobs().begin(), m->jobs().end(), [&](const Job& j) { return j.productId == id && j.kind == kind; });
    }
};

TEST_F(CatalogueLive, TabReachesEveryControlInPageOrderWithAName) {
    struct Case {
        const char* page;
        std::string productId;
        std::string query;
        std::function<std::vector<std::string>(const AppModel&)> want;
    };
    const std::vector<std::string> chips(LibraryPageState::categories().begin(), LibraryPageState::categories().end());
    const Case cases[] = {
        {"HomePage", {}, {}, [](const AppModel& m) {
             // The expected stops are worked out from the model, so changed products or counts in
             // the fixture's catalogue need no edits here. Only fixed captions are spelled out.
             const HomePageState s = HomePageState::of(m);
             std::vector<std::string> want{s.banner.heroLabel, "Browse all plugins"};
             for (int i = 1; i <= s.banner.dots; ++i) want.push_back("Slide " + std::to_string(i));
             want.push_back("View all");
             for (const auto& c : cardsOf(s.featured)) want.push_back(c);
             want.push_back(s.installedLink);
             want.push_back("All twelve in M-Strip");
             for (const auto& mini : s.minis) want.push_back(mini.name);
             return want;
         }},
        {"LibraryPage", {}, {}, [&chips](const AppModel& m) {
             const LibraryPageState s = LibraryPageState::of(m, {});
             std::vector<std::string> want{"Rescan"};
             for (const auto& t : s.tabs) want.push_back(t.name + " " + std::to_string(t.count));
             want.insert(want.end(), chips.begin(), chips.end());
             want.push_back("Status");
             for (const auto& g : s.grids)
                 for (const auto& c : cardsOf(g.ids)) want.push_back(c);
             return want;
         }},
        {"SearchPage", {}, "mini", [](const AppModel& m) { return cardsOf(SearchPageState::of(m).results); }},
        {"ProductPage", "plumb", {}, [](const AppModel&) {
             // plumb is not installed, so its page offers "Install" and the choice of users.
             // tessera, installed at 0.1, gets the update button, "More", "Uninstall" and "Show in
             // Finder" instead.
             return std::vector<std::string>{"Install", "Support", "Overview", "Features", "Presets", "Release notes",
                                             "Only me", "All users"};
         }},
        {"ProductPage", "tessera", {}, [](const AppModel&) {
             return std::vector<std::string>{"Update to 1.0.0", "More", "Uninstall", "Overview", "Show in Finder"};
         }},
    };
    // Done before the first page is shown, since it also decides what the home page and the
    // library expect.
    install("tessera", "0.1");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.page) + " " + c.productId + c.query);
        // The query goes in before the page is made, and the empty one of the other cases clears
        // it again.
        m->setQuery(c.query);
        show(c.page, c.productId);
        const std::vector<std::string> want = c.want(*m);
        const std::vector<Stop> stops = tabRound();
        std::vector<std::string> seen;
        for (const Stop& s : stops) {
            seen.push_back(s.label);
            EXPECT_TRUE(s.named) << "no accessible name: " << s.label;
            EXPECT_TRUE(s.shown) << "focused out of view: " << s.label;
        }
        // Controls that are not listed may stand between the expected ones. Cards get the stricter
        // comparison below, where an extra, missing or repeated card fails.
        EXPECT_TRUE(inOrder(seen, want));
        // Every card of the page is reached, each once.
        std::vector<std::string> cards;
        // `rfind` with position 0 looks only at the start of the string, so this is a prefix test.
        std::copy_if(seen.begin(), seen.end(), std::back_inserter(cards), [](const std::string& s) { return s.rfind("card.", 0) == 0; });
        std::vector<std::string> wantCards;
        std::copy_if(want.begin(), want.end(), std::back_inserter(wantCards), [](const std::string& s) { return s.rfind("card.", 0) == 0; });
        EXPECT_EQ(cards, wantCards);
    }
}

TEST_F(CatalogueLive, ReturnEnterAndSpaceActivateTheFocusedControl) {
    struct Case {
        const char* page;
        std::string productId;
        std::function<std::vector<std::string>(CatalogueLive&)> path;
        Qt::Key key;
        // Checked before and after the key press: false first, so that a state left over from an
        // earlier case cannot pass for the key's work.
        std::function<bool(CatalogueLive&)> done;
    };
    const Case cases[] = {
        {"HomePage", {}, [](CatalogueLive&) { return std::vector<std::string>{"Slide 3"}; }, Qt::Key_Space,
         [](CatalogueLive& t) { return t.m->slide() == 2; }},
        {"HomePage", {}, [](CatalogueLive& t) { return std::vector<std::string>{"card." + t.firstFeatured()}; }, Qt::Key_Return,
         [](CatalogueLive& t) { return t.m->route() == Route::product(t.firstFeatured()); }},
        {"HomePage", {}, [](CatalogueLive&) { return std::vector<std::string>{"Browse all plugins"}; }, Qt::Key_Enter,
         [](CatalogueLive& t) { return t.m->route() == Route::library(); }},
        {"LibraryPage", {}, [](CatalogueLive&) { return std::vector<std::string>{"Vocal"}; }, Qt::Key_Enter,
         [](CatalogueLive& t) { return t.pageModel<LibraryPageModel>()->category() == "Vocal"; }},
        {"LibraryPage", {}, [](CatalogueLive& t) { return std::vector<std::string>{t.tabLabel("Free")}; }, Qt::Key_Return,
         [](CatalogueLive& t) { return t.pageModel<LibraryPageModel>()->filter() == "Free"; }},
        {"LibraryPage", {}, [](CatalogueLive& t) { return std::vector<std::string>{"card." + t.lastToGet(), "Get"}; },
         Qt::Key_Space, [](CatalogueLive& t) { return t.hasJob(t.lastToGet(), Job::Kind::install); }},
        {"ProductPage", "plumb", [](CatalogueLive&) { return std::vector<std::string>{"Install"}; }, Qt::Key_Return,
         [](CatalogueLive& t) { return t.hasJob("plumb", Job::Kind::install); }},
        {"ProductPage", "plumb", [](CatalogueLive&) { return std::vector<std::string>{"Features"}; }, Qt::Key_Space,
         [](CatalogueLive& t) { return t.pageModel<ProductPageModel>()->tab() == "Features"; }},
    };
    for (const Case& c : cases) {
        // `path` runs here before the page is shown, so path functions may read the model but not
        // the page. `done` runs later and may use the page's own model.
        SCOPED_TRACE(std::string(c.page) + " " + c.path(*this).back());
        show(c.page, c.productId);
        ASSERT_TRUE(tabTo(c.path(*this)));
        EXPECT_FALSE(c.done(*this));
        key(c.key);
        EXPECT_TRUE(c.done(*this));
        // Running jobs finish before the list is cleared. Then the route and the slide go back to
        // their starting values, because cases on the same page would otherwise find their goal
        // already met.
        awaitJobs();
        m->setJobs({});
        m->go(Route::home());
        m->setSlide(0);
        settle();
    }
}


TEST_F(CatalogueLive, GridsBuildTheRowsNearTheViewAndKeepEachCard) {
    show("LibraryPage");
    const std::vector<std::string> order = libraryOrder();
    // Enough cards that they cannot all be near the view; with a few, the comparisons below would
    // say nothing about which rows are built.
    ASSERT_GT(order.size(), 20u);
    const size_t atTop = builtCards();
    EXPECT_GT(atTop, 0u);
    EXPECT_LT(atTop, order.size());
    ASSERT_TRUE(card(order.front()));
    EXPECT_FALSE(card(order.back()));

    // The page is as tall as every row, built or not: its end shows the last card.
    QObject* s = scroller();
    // The furthest scroll position is the content height less the height of the view. It can only
    // be right if rows that are not built already count towards the content height.
    s->setProperty("contentY", s->property("contentHeight").toDouble() - s->property("height").toDouble());
    layOut();
    QQuickItem* last = card(order.back());
    ASSERT_TRUE(last);
    EXPECT_TRUE(inView(last));
    EXPECT_FALSE(card(order.front()));
    EXPECT_LT(builtCards(), order.size());

    // A hovered card stays the same card, still hovered, while the model changes under it.
    s->setProperty("contentY", 0);
    layOut();
    // Looked up again after scrolling back, because the card found at the top earlier had been
    // dropped at the end of the page.
    QQuickItem* first = card(order.front());
    ASSERT_TRUE(first);
    QTest::mouseMove(window.get(), first->mapToScene(QPointF(first->width() / 2, 40)).toPoint());
    settle();
    ASSERT_TRUE(first->property("hovered").toBool());
    // The jobs are put straight into the downloading phase, so the cards change while no real
    // download runs.
    std::vector<Job> jobs;
    for (const std::string& id : {order.at(0), order.at(1)}) {
        jobs.push_back(Job::make(id, Job::Kind::install, {Format::vst3}, InstalledBundle::Scope::user, wallNow()));
        jobs.back().phase = JobPhase::downloading();
    }
    m->setJobs(jobs);
    settle();
    // The same pointer shows that the card was updated in place; a rebuilt one would be another
    // item. The footer check then proves that the change did reach it.
    EXPECT_EQ(card(order.front()), first);
    EXPECT_TRUE(first->property("hovered").toBool());
    EXPECT_EQ(first->property("card").toMap().value("footer").toString(), "job");
}

TEST_F(CatalogueLive, MoreMenuOpensFromTheKeyboardInBothPalettes) {
    for (bool dark : {false, true}) {
        SCOPED_TRACE(dark ? "dark" : "light");
        // Each round: the repair of the round before ends with a rescan that finds nothing.
        install("tessera", "1.0.0");
        const Theme* theme = Theme::forScheme(dark);
        show("ProductPage", "tessera", dark);
        ASSERT_TRUE(tabTo({"More"}));
        key(Qt::Key_Space);
        const auto entries = all([](QQuickItem* i) { return i->objectName() == "product.menuEntry" && i->isVisible(); });
        std::vector<std::string> texts;
        for (QQuickItem* e : entries) texts.push_back(e->property("text").toString().toStdString());
        EXPECT_EQ(texts, (std::vector<std::string>{"Reinstall (repair)", "Show in Finder", "Uninstall (only me)\u2026"}));
        // The comparison above lets the test go on when it fails, so the count is required here
        // before entries are taken by index.
        ASSERT_EQ(entries.size(), 3u);

        // A format without transparency, so that the pixels compare as plain opaque colours.
        const QImage shot = window->grabWindow().convertToFormat(QImage::Format_RGB32);
        shot.save(QString::fromStdString((shotsFolder() / (std::string("catalogue-ProductPage-more-open-") + (dark ? "dark" : "light") + ".png")).string()));
        // The menu stands on the card surface, with a rule in the line colour between "Show in Finder" and the uninstall item.
        const QRectF reveal = entries[1]->mapRectToScene(QRectF(0, 0, entries[1]->width(), entries[1]->height()));
        const QRectF uninstall = entries[2]->mapRectToScene(QRectF(0, 0, entries[2]->width(), entries[2]->height()));
        // Sampled 6 pixels in from the entry's right edge at mid height; a colour difference of up
        // to 3 is accepted.
        EXPECT_LE(distance(shot.pixelColor(QPoint(int(reveal.right()) - 6, int(reveal.center().y()))), theme->surface()), 3);
        bool rule = false;
        // Scans one column from the bottom of "Show in Finder" to 10 pixels below the top of the
        // uninstall item, so the rule is found in the gap or inside that item. The expected colour
        // is the line colour laid over the surface.
        for (int y = int(reveal.bottom()); y < int(uninstall.top()) + 10 && !rule; ++y)
            rule = distance(shot.pixelColor(int(uninstall.center().x()), y), over(theme->line(), theme->surface())) <= 3;
        EXPECT_TRUE(rule);

        // The open menu keeps its items while the model changes under it.
        m->setSlide(m->slide() + 1);
        settle();
        const auto still = all([](QQuickItem* i) { return i->objectName() == "product.menuEntry" && i->isVisible(); });
        EXPECT_EQ(still, entries);

        // Down to the first item and Return: the repair is queued; the menu closes.
        QObject* menu = page()->findChild<QObject*>("product.moreMenu");
        ASSERT_TRUE(menu);
        EXPECT_TRUE(menu->property("visible").toBool());
        key(Qt::Key_Down);
        // Sent without the settling in `key()`, so the job list and the menu are read just as the
        // key press leaves them.
        QTest::keyClick(window.get(), Qt::Key_Return);
        EXPECT_TRUE(hasJob("tessera", Job::Kind::repair));
        EXPECT_FALSE(menu->property("visible").toBool());
        // The repair runs to its end (it fails here: nothing to download) before the next round.
        awaitJobs();
        m->setJobs({});
        settle();
    }
}

TEST_F(CatalogueLive, TheTimersSlideChangeEasesInAndOutAndADotsShowsAtOnce) {
    // Must exist before the page is shown, so that its animations run on this time from the start.
    SteppedTime time;
    show("HomePage");
    // The timer moves the slide only while the app is in front, so the test cannot go on without
    // an active window.
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    ASSERT_EQ(QGuiApplication::applicationState(), Qt::ApplicationActive);
    const auto dots = all([](QQuickItem* i) { return accessibleName(i).startsWith("Slide "); });
    ASSERT_EQ(dots.size(), 5u);
    QObject* fade = all([](QQuickItem* i) { return i->objectName() == "home.slide"; }).at(0);
    auto widths = [&] {
        std::vector<double> out;
        for (QQuickItem* d : dots) out.push_back(d->width());
        return out;
    };
    auto leaving = [&] {
        return all([](QQuickItem* i) { return i->objectName() == "crossFade.leaving"; }).at(0)->property("active").toBool();
    };
    // The current dot is 36 wide and the others 18.
    EXPECT_EQ(widths(), (std::vector<double>{36, 18, 18, 18, 18}));

    // The timer: the old slide fades out and the new one in, the dots trade widths on the way.
    advance(std::chrono::seconds(8));
    settle();
    ASSERT_EQ(m->slide(), 1);
    EXPECT_TRUE(leaving());
    // Half of the 350 ms fade. An even ease is near 0.5 here, and at exactly 0.5 both dots are 18
    // + 18 * 0.5 = 27 wide. What one dot loses the other gains, so the row keeps its length.
    time.step(175);
    const double half = fade->property("progress").toDouble();
    EXPECT_GT(half, 0.35);
    EXPECT_LT(half, 0.65);
    EXPECT_NEAR(widths()[0], 18 + 18 * (1 - half), 0.01);
    EXPECT_NEAR(widths()[1], 18 + 18 * half, 0.01);
    // Ease-in-out: slower at both ends than in the middle.
    time.step(175 - 20);
    const double late = fade->property("progress").toDouble();
    time.step(20);
    EXPECT_DOUBLE_EQ(fade->property("progress").toDouble(), 1);
    // At an even speed the last 20 ms would cover 20 / 350, about 0.057 of the way. Less than half
    // of that, about 0.029, shows that the fade slows down at its end.
    EXPECT_LT(1 - late, 0.5 * 20 / 350);
    EXPECT_FALSE(leaving());
    EXPECT_EQ(widths(), (std::vector<double>{18, 36, 18, 18, 18}));

    // A dot: the slide shows at once.
    QTest::mouseClick(window.get(), Qt::LeftButton, {}, dots[3]->mapToScene(QPointF(dots[3]->width() / 2, 5)).toPoint());
    settle();
    ASSERT_EQ(m->slide(), 3);
    // No animation time has passed since the click, so a fade would still be at its start here,
    // with the old slide leaving and the old dot wide.
    EXPECT_FALSE(leaving());
    EXPECT_EQ(widths(), (std::vector<double>{18, 18, 18, 36, 18}));
}

}  // namespace ql::test
