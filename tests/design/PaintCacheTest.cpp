#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <thread>
#include <vector>

#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickItemGrabResult>
#include <QQuickPaintedItem>
#include <QQuickWindow>
#include <QTest>

#include "GuiApp.h"
#include "design/CachedPaintedItem.h"
#include "design/PaintCache.h"
#include "design/SmoothRect.h"
#include "design/SmoothShadow.h"

using namespace ql;

namespace {

QImage painted(PaintCache& cache, const char* key, QSize size, QColor colour, int* paints) {
    return cache.image(key, size, [&](QPainter& p) {
        ++*paints;
        p.fillRect(QRect(QPoint(0, 0), size), colour);
    });
}

// What the item would show as a QQuickPaintedItem: its own paint() into the
// painted item's pixmap.
class PaintedTwin : public QQuickPaintedItem {
public:
    PaintedTwin(CachedPaintedItem* of, QQuickItem* parent) : QQuickPaintedItem(parent), of_(of) {
        setAntialiasing(of->antialiasing());
    }
    void paint(QPainter* p) override { of_->paint(p); }

private:
    CachedPaintedItem* of_;
};

// One design item in a window, at a place and opacity that are not whole.
struct Scene {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> holder;
    QQuickItem* item = nullptr;

    Scene(const QByteArray& qml, bool twin, CachedPaintedItem* original = nullptr) {
        window.resize(420, 300);
        window.setColor(QColor(0xF4, 0xF1, 0xEA));
        holder = std::make_unique<QQuickItem>();
        holder->setPosition({10.3, 7.6});
        holder->setSize({140, 100});
        holder->setOpacity(0.8);
        holder->setParentItem(window.contentItem());
        if (twin) {
            item = new PaintedTwin(original, holder.get());
        } else {
            QQmlComponent c(&test::engine());
            c.setData("import QtQuick\nimport Quellon.Design\n" + qml, QUrl("file:///cached.qml"));
            item = qobject_cast<QQuickItem*>(c.create());
            if (!item) {
                ADD_FAILURE() << c.errorString().toStdString();
                return;
            }
            item->setParentItem(holder.get());
        }
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Scene() {
        if (holder) holder->setParentItem(nullptr);
    }
    void place(const QQuickItem* like) {
        item->setPosition(like->position());
        item->setSize(like->size());
    }
    QImage scaledCapture() {
        QSharedPointer<QQuickItemGrabResult> grab = holder->grabToImage(QSize(280, 200));
        if (!grab) return {};
        bool ready = false;
        QObject::connect(grab.data(), &QQuickItemGrabResult::ready, [&] { ready = true; });
        for (int i = 0; i < 200 && !ready; ++i) QTest::qWait(10);
        return ready ? grab->image() : QImage();
    }
};

}  // namespace

TEST(PaintCache, PaintsEachKeyOnceAndSharesTheImage) {
    PaintCache cache;
    int paints = 0;
    const QImage a = painted(cache, "a", {8, 8}, Qt::red, &paints);
    const QImage again = painted(cache, "a", {8, 8}, Qt::blue, &paints);
    const QImage b = painted(cache, "b", {8, 8}, Qt::blue, &paints);
    EXPECT_EQ(paints, 2);
    EXPECT_EQ(cache.paints(), 2u);
    EXPECT_EQ(a.constBits(), again.constBits());
    EXPECT_EQ(again.pixelColor(3, 3), QColor(Qt::red));
    EXPECT_EQ(b.pixelColor(3, 3), QColor(Qt::blue));
    EXPECT_EQ(a.format(), QImage::Format_ARGB32_Premultiplied);
    // Unpainted parts are transparent.
    const QImage empty = cache.image("empty", {4, 4}, [](QPainter&) {});
    EXPECT_EQ(qAlpha(empty.pixel(1, 1)), 0);
}

TEST(PaintCache, GivesUpOnlyImagesNoOneShowsOldestFirst) {
    // Room for about two idle 32 x 32 images (4 KiB each).
    PaintCache cache(9000);
    int paints = 0;
    QImage shown = painted(cache, "shown", {32, 32}, Qt::red, &paints);
    for (const char* key : {"old", "middle", "new", "newest"}) painted(cache, key, {32, 32}, Qt::green, &paints);
    ASSERT_EQ(paints, 5);
    // The shown image stays although it is the oldest; the oldest idle one went.
    EXPECT_EQ(cache.held(), 4u);
    for (const char* key : {"shown", "middle", "new", "newest"}) painted(cache, key, {32, 32}, Qt::blue, &paints);
    EXPECT_EQ(paints, 5);
    painted(cache, "old", {32, 32}, Qt::blue, &paints);
    EXPECT_EQ(paints, 6);
    shown = {};
}

TEST(PaintCache, KeepsRepeatingImagesInPieces) {
    QImage fill(300, 200, QImage::Format_ARGB32_Premultiplied);
    fill.fill(Qt::transparent);
    {
        QPainter p(&fill);
        p.setRenderHint(QPainter::Antialiasing);
        p.setBrush(QColor("#336699"));
        p.setPen(QPen(QColor(255, 255, 255, 64), 1));
        p.drawRoundedRect(QRectF(0.5, 0.5, 299, 198.7), 12, 12);
    }
    const PaintCache::Painted kept = PaintCache::Painted::compact(fill);
    ASSERT_GT(kept.band, 0);
    EXPECT_EQ(kept.size, fill.size());
    EXPECT_LT(kept.pixels.width() * kept.pixels.height(), fill.width() * fill.height() / 4);
    EXPECT_TRUE(kept.whole() == fill);
    // What does not repeat is kept whole.
    QImage varied = fill;
    varied.setPixelColor(150, 100, Qt::red);
    const PaintCache::Painted whole = PaintCache::Painted::compact(varied);
    EXPECT_EQ(whole.band, 0);
    EXPECT_TRUE(whole.whole() == varied);
    // As is what is too small to gain.
    EXPECT_EQ(PaintCache::Painted::compact(fill.copy(0, 0, 100, 60)).band, 0);
}

// Jobs started ahead: a key asked for while its job waits is painted by the
// asker instead; once settled, no job of the owner runs and the ones that had
// not started never do.
TEST(PaintCache, JobsAheadAreTakenOverAwaitedOrDropped) {
    PaintCache cache(1 << 20, 1);
    const int owner = 0;
    const auto image = [](QColor c) {
        QImage img(4, 4, QImage::Format_ARGB32_Premultiplied);
        img.fill(c);
        return PaintCache::Painted{img, 0, 0, img.size()};
    };
    std::promise<void> gate;
    std::shared_future<void> opened = gate.get_future().share();
    std::atomic<bool> slowStarted{false};
    std::atomic<int> queuedRuns{0}, takenRuns{0};
    // Holds the only painting thread...
    cache.produceAhead(&owner, "slow", [&] {
        slowStarted = true;
        opened.wait();
        return image(Qt::red);
    });
    for (int i = 0; i < 500 && !slowStarted; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    ASSERT_TRUE(slowStarted);
    // ...so these wait in the queue.
    cache.produceAhead(&owner, "queued", [&] { ++queuedRuns; return image(Qt::green); });
    cache.produceAhead(&owner, "taken", [&] { ++takenRuns; return image(Qt::blue); });
    // Already under way: not started twice.
    cache.produceAhead(&owner, "taken", [&] { ADD_FAILURE() << "a second job for one key"; return image(Qt::black); });

    bool askerPainted = false;
    const PaintCache::Painted taken = cache.produced("taken", [&] { askerPainted = true; return image(Qt::black); });
    EXPECT_EQ(takenRuns, 1);
    EXPECT_FALSE(askerPainted);
    EXPECT_EQ(taken.pixels.pixelColor(1, 1), QColor(Qt::blue));

    std::thread opener([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        gate.set_value();
    });
    cache.settleAhead(&owner);
    // The running job ended before settling did; the queued one was dropped.
    EXPECT_TRUE(cache.holds("slow"));
    EXPECT_FALSE(cache.holds("queued"));
    opener.join();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(queuedRuns, 0);
    EXPECT_EQ(cache.produced("slow", [&] { return image(Qt::black); }).pixels.pixelColor(1, 1), QColor(Qt::red));
    EXPECT_EQ(cache.paints(), 2u);
}

namespace {

// The items' own image maker, reachable from the test.
struct OpenShadow : SmoothShadow {
    using SmoothShadow::produce;
};
struct OpenRect : SmoothRect {
    using SmoothRect::produce;
};

QImage paintedWhole(CachedPaintedItem& item) {
    QImage img(qRound(item.width()), qRound(item.height()), QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter p(&img);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    item.paint(&p);
    return img;
}

}  // namespace

// Big shadows and plain rounded fills paint only their corners and one strip
// of each edge, and that is pixel for pixel the image painted whole.
TEST(CachedPaintedItem, RepeatingItemsPaintTheirPiecesExactly) {
    struct Shadow {
        double width, height, radius, blur, offsetY;
        bool capsule;
    };
    const std::vector<Shadow> shadows = {
        {1091 + 2 * 44.0, 430 + 2 * 44.0, 16, 22, 10, false},  // the home banner's
        {553.4 + 2 * 65.0, 354.2 + 2 * 65.0, 10, 30, 18, false},
        {380.6, 260.3, 12, 10, 4, false},
        {700, 130, 0, 8, 4, true},
        {300, 90, 60, 8, 0, false},  // the corners take most of it
    };
    for (const Shadow& c : shadows) {
        OpenShadow item;
        item.setProperty("radius", c.radius);
        item.setProperty("capsule", c.capsule);
        item.setProperty("color", QColor::fromRgbF(0, 0, 0, 0.5));
        item.setProperty("blur", c.blur);
        item.setProperty("offsetY", c.offsetY);
        item.setSize({c.width, c.height});
        const QSize size(qRound(c.width), qRound(c.height));
        const PaintCache::Painted made = item.produce(size, true);
        const std::string what = "shadow " + std::to_string(c.width) + " x " + std::to_string(c.height);
        EXPECT_EQ(made.size, size) << what;
        EXPECT_TRUE(made.whole() == paintedWhole(item)) << what;
        if (c.width > 1000) EXPECT_LT(made.pixels.width() * 2, size.width()) << what;
    }
    OpenRect rect;
    rect.setProperty("radius", 16.0);
    rect.setProperty("fill", QColor("#1E1C19"));
    rect.setProperty("stroke", QColor(255, 255, 255, 40));
    rect.setSize({1091.4, 430.6});
    const PaintCache::Painted made = rect.produce(QSize(1091, 431), true);
    EXPECT_GT(made.band, 0);
    EXPECT_TRUE(made.whole() == paintedWhole(rect));
    // A gradient spreads over the whole rectangle: painted whole.
    rect.setProperty("fill2", QColor("#12110F"));
    const PaintCache::Painted gradient = rect.produce(QSize(1091, 431), true);
    EXPECT_TRUE(gradient.whole() == paintedWhole(rect));
}

TEST(CachedPaintedItem, AlikeItemsShareOneImagePaintedOnce) {
    // Colours no other test paints, so that every image here is new.
    const size_t before = PaintCache::shared().paints();
    Scene s(R"(
        Row {
            SmoothRect { objectName: "a"; width: 40; height: 30; radius: 8; fill: "#336691" }
            SmoothRect { objectName: "b"; width: 40; height: 30; radius: 8; fill: "#336691" }
            SmoothRect { objectName: "c"; width: 40; height: 30; radius: 8; fill: "#993361" }
        })",
            false);
    ASSERT_TRUE(s.item);
    auto find = [&](const char* name) { return s.item->findChild<CachedPaintedItem*>(name); };
    s.window.grabWindow();
    EXPECT_EQ(PaintCache::shared().paints() - before, 2u);
    ASSERT_FALSE(find("a")->shownImage().isNull());
    EXPECT_EQ(find("a")->keptPixels().constBits(), find("b")->keptPixels().constBits());
    EXPECT_NE(find("a")->keptPixels().constBits(), find("c")->keptPixels().constBits());
    // Made alike, the third shows the same image without painting again.
    find("c")->setProperty("fill", QColor("#336691"));
    s.window.grabWindow();
    EXPECT_EQ(PaintCache::shared().paints() - before, 2u);
    EXPECT_EQ(find("a")->keptPixels().constBits(), find("c")->keptPixels().constBits());
    // A new size is a new image.
    find("c")->setWidth(41);
    s.window.grabWindow();
    EXPECT_EQ(PaintCache::shared().paints() - before, 3u);
    EXPECT_EQ(find("c")->shownImage().width(), 41);
}

// Shown from the shared image, an item draws exactly the pixels it drew as a
// painted item: at a place and size that are not whole, under an opacity,
// in the window and in a capture that scales it.
TEST(CachedPaintedItem, DrawsExactlyAsAPaintedItem) {
    const std::vector<QByteArray> items = {
        "SmoothRect { x: 0.45; y: 1.7; width: 61.6; height: 40.3; radius: 12; fill: '#336699'; stroke: '#20ffffff'; strokeWidth: 1 }",
        "SmoothShadow { x: 3.5; y: 2.2; width: 90; height: 70; radius: 10; blur: 8; offsetY: 4; color: Qt.rgba(0, 0, 0, 0.35) }",
        "Symbol { x: 20.4; y: 9.55; name: 'magnifyingglass'; size: 13; color: Qt.rgba(0.2, 0.1, 0.05, 0.7) }",
        "ProductArtCanvas { x: 0.5; y: 0.5; width: 140.5; height: 90; name: 'Cairn'; category: 'Mixing'; "
        "gradientTop: '#332f2a'; gradientBottom: '#15130f'; nameColor: 'white'; categoryColor: '#c0ffffff' }",
        "TesseraLines { x: 1.25; width: 120; height: 80; color: '#D8B878'; count: 12; clipRadius: 9 }",
        "ProgressRing { x: 30.7; y: 20.1; width: 22; height: 22; value: 0.4; color: '#b08040'; trackColor: '#40000000' }",
        // Big enough to be kept in repeating pieces.
        "SmoothRect { x: 0.45; y: 1.7; width: 361.6; height: 240.3; radius: 12; fill: '#336699'; stroke: '#40ffffff'; strokeWidth: 1 }",
        "SmoothRect { x: 2.5; y: 0.5; width: 300; height: 171.5; radius: 9; stroke: '#80ffffff'; strokeWidth: 1 }",
        "SmoothShadow { x: 1.2; y: 3.3; width: 380; height: 260; radius: 12; blur: 10; offsetY: 4; color: Qt.rgba(0, 0, 0, 0.35) }",
    };
    for (const QByteArray& qml : items) {
        Scene cached(qml, false);
        ASSERT_TRUE(cached.item) << qml.toStdString();
        auto* original = qobject_cast<CachedPaintedItem*>(cached.item);
        ASSERT_TRUE(original) << qml.toStdString();
        Scene twin({}, true, original);
        twin.place(cached.item);
        const QImage want = twin.window.grabWindow(), got = cached.window.grabWindow();
        // The big rectangles are kept in pieces, and still draw the same.
        if (qml.startsWith("SmoothRect") && original->width() > 250)
            EXPECT_LT(original->keptPixels().width(), original->width() / 2) << qml.toStdString();
        ASSERT_EQ(want.size(), got.size());
        EXPECT_TRUE(want == got) << qml.toStdString();
        const QImage wantScaled = twin.scaledCapture(), gotScaled = cached.scaledCapture();
        ASSERT_FALSE(wantScaled.isNull());
        EXPECT_TRUE(wantScaled == gotScaled) << "scaled: " << qml.toStdString();
    }
}

// What lies outside the window is painted one frame later, and then painted.
TEST(CachedPaintedItem, OutsideTheWindowWaitsOneFrame) {
    Scene s(R"(
        Item {
            SmoothRect { objectName: "inside"; width: 30; height: 20; radius: 6; fill: "#123457" }
            SmoothRect { objectName: "below"; y: 400; width: 30; height: 20; radius: 6; fill: "#123458" }
        })",
            false);
    ASSERT_TRUE(s.item);
    auto* inside = s.item->findChild<CachedPaintedItem*>("inside");
    auto* below = s.item->findChild<CachedPaintedItem*>("below");
    EXPECT_FALSE(inside->shownImage().isNull());
    EXPECT_TRUE(below->shownImage().isNull());
    QCoreApplication::processEvents();
    s.window.grabWindow();
    ASSERT_FALSE(below->shownImage().isNull());
    EXPECT_EQ(below->shownImage().pixelColor(15, 10), QColor("#123458"));
}

namespace {

// One QML item straight in a window of its own, shown unless told otherwise.
struct Plain {
    QQuickWindow window;
    std::unique_ptr<QQuickItem> item;
    explicit Plain(const QByteArray& qml, bool shown = true) {
        window.resize(300, 200);
        window.setColor(QColor(0xF4, 0xF1, 0xEA));
        QQmlComponent c(&test::engine());
        c.setData("import QtQuick\nimport Quellon.Design\n" + qml, QUrl("file:///layers.qml"));
        item.reset(qobject_cast<QQuickItem*>(c.create()));
        if (!item) {
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        item->setParentItem(window.contentItem());
        if (shown) show();
    }
    void show() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Plain() {
        if (item) item->setParentItem(nullptr);
    }
};

// The largest difference of one channel between two images of one size.
int largestDifference(const QImage& a, const QImage& b) {
    int most = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return most;
}

const QByteArray kLayers = R"(
    SmoothRect { objectName: "fill"; anchors.fill: parent; radius: 16; fill: "#1E1C19"; fill2: "#12110F" }
    SmoothRect {
        objectName: "glow"; anchors.fill: parent; radius: 16; radial: true
        fill: Qt.rgba(0.79, 0.64, 0.36, 0.2); fill2: "transparent"; gradientStart: Qt.point(0.75, 0.5); radialFrom: 10; radialTo: 160
    }
    Rectangle { objectName: "plain"; x: 20; y: 20; width: 10; height: 10; color: "red" }
    TesseraLines { objectName: "lines"; anchors.fill: parent; color: "#D8B878"; clipRadius: 16 }
)";

}  // namespace

// Layers painted into one image draw as the same items do one by one: the
// same pixels inside the shape, a step or two of rounding on its soft edge.
TEST(CachedPaintedItem, LayersDrawAsTheirItemsDoOneByOne) {
    Plain apart("Item { x: 12; y: 9; width: 260; height: 150\n" + kLayers + "}");
    Plain together("PaintedLayers { x: 12; y: 9; width: 260; height: 150\n" + kLayers + "}");
    ASSERT_TRUE(apart.item && together.item);
    const auto compare = [&](const char* when) {
        const QImage want = apart.window.grabWindow(), got = together.window.grabWindow();
        ASSERT_EQ(want.size(), got.size());
        EXPECT_LE(largestDifference(want, got), 2) << when;
        const QRect inside(12 + 8, 9 + 8, 260 - 16, 150 - 16);
        EXPECT_TRUE(want.copy(inside) == got.copy(inside)) << when;
    };
    compare("at first");
    // One image for all three; the layers show none of their own.
    auto* layers = qobject_cast<CachedPaintedItem*>(together.item.get());
    EXPECT_EQ(layers->shownImage().size(), QSize(260, 150));
    for (const char* name : {"fill", "glow", "lines"})
        EXPECT_TRUE(together.item->findChild<CachedPaintedItem*>(name)->shownImage().isNull()) << name;
    // The red square is no layer: it shows above them.
    EXPECT_EQ(together.window.grabWindow().pixelColor(12 + 25, 9 + 25), QColor(Qt::red));

    // A layer that changes, hides or moves repaints the whole.
    for (Plain* p : {&apart, &together}) {
        p->item->findChild<QObject*>("glow")->setProperty("fill", QColor(40, 120, 220, 90));
        p->item->findChild<QQuickItem*>("lines")->setVisible(false);
    }
    compare("after a layer changed and one hid");
    for (Plain* p : {&apart, &together}) p->item->findChild<QQuickItem*>("lines")->setVisible(true);
    compare("shown again");

    // Taken out, a layer paints itself again.
    auto* glow = together.item->findChild<CachedPaintedItem*>("glow");
    glow->setParentItem(together.window.contentItem());
    together.window.grabWindow();
    EXPECT_EQ(glow->shownImage().size(), glow->size().toSize());
    glow->setParentItem(nullptr);
    delete glow;
}

// A hidden item is not painted until it shows.
TEST(CachedPaintedItem, HiddenItemsArePaintedWhenShown) {
    Plain s(R"(SmoothRect { width: 40; height: 30; radius: 6; fill: "#123459"; visible: false })");
    ASSERT_TRUE(s.item);
    auto* item = qobject_cast<CachedPaintedItem*>(s.item.get());
    s.window.grabWindow();
    EXPECT_TRUE(item->shownImage().isNull());
    item->setVisible(true);
    EXPECT_EQ(s.window.grabWindow().pixelColor(20, 15), QColor("#123459"));
    EXPECT_FALSE(item->shownImage().isNull());
}

namespace {

// Waits (without running the event loop, so no frame comes) until the shared
// cache has painted more than `before`.
bool paintedPast(size_t before) {
    for (int i = 0; i < 400; ++i) {
        if (PaintCache::shared().paints() > before) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

}  // namespace

// An item is painted from a copy of itself on the turn of the event loop
// after it asks, before its window draws a frame, and shows at that frame
// exactly what it paints itself; one that changed since shows what it is then.
TEST(CachedPaintedItem, ItemsPaintedBeforeTheirFrameShowWhatTheyAreThen) {
    const std::vector<QByteArray> items = {
        R"(SmoothRect { width: 64; height: 40; radius: 9; fill: "#2A6FD1"; fill2: "#11223F"; stroke: "#FFFFFF"; strokeWidth: 1.5 })",
        R"(SmoothShadow { width: 90; height: 70; radius: 10; blur: 12; offsetY: 5; color: Qt.rgba(0, 0, 0.02, 0.4) })",
        R"(Symbol { name: "chevron.right"; size: 16; weight: "semibold"; color: "#C9A352" })",
        R"(ProgressRing { width: 24; height: 24; value: 0.4; color: "#C9A353" })",
        R"(TesseraLines { width: 120; height: 60; color: "#D8B874"; clipRadius: 8 })",
        R"(ArtImage { path: Art.lockup(true); width: 128; height: 21 })",
        // A type made in QML over a painted one.
        R"(Dot { size: 7; color: "#3FA665" })",
        "PaintedLayers { width: 258; height: 146\n" + kLayers + "}",
    };
    for (const QByteArray& qml : items) {
        SCOPED_TRACE(qml.toStdString());
        const size_t before = PaintCache::shared().paints();
        Plain s(qml, false);
        ASSERT_TRUE(s.item);
        auto* painted = qobject_cast<CachedPaintedItem*>(s.item.get());
        QCoreApplication::processEvents();
        ASSERT_TRUE(paintedPast(before));
        EXPECT_TRUE(painted->shownImage().isNull());
        const size_t early = PaintCache::shared().paints();

        s.show();
        s.window.grabWindow();
        // The frame took the image painted before it.
        EXPECT_EQ(PaintCache::shared().paints(), early);
        EXPECT_TRUE(painted->shownImage() == paintedWhole(*painted));
    }

    const size_t before = PaintCache::shared().paints();
    Plain changed(R"(SmoothRect { width: 50; height: 30; radius: 6; fill: "#5A3C1F" })", false);
    ASSERT_TRUE(changed.item);
    auto* rect = qobject_cast<CachedPaintedItem*>(changed.item.get());
    QCoreApplication::processEvents();
    ASSERT_TRUE(paintedPast(before));
    rect->setProperty("fill", QColor("#1F5A3D"));
    changed.show();
    changed.window.grabWindow();
    EXPECT_EQ(rect->shownImage().pixelColor(25, 15), QColor("#1F5A3D"));
    EXPECT_TRUE(rect->shownImage() == paintedWhole(*rect));

    // Let go while its copy may still paint: the copy is what paints.
    const size_t beforeGone = PaintCache::shared().paints();
    Plain gone(R"(SmoothShadow { width: 400; height: 300; radius: 12; blur: 30; color: "#80102030" })", false);
    ASSERT_TRUE(gone.item);
    QCoreApplication::processEvents();
    gone.item->setParentItem(nullptr);
    gone.item.reset();
    EXPECT_TRUE(paintedPast(beforeGone));
    changed.window.grabWindow();
}
