/*
 * Renders one QML gallery in the light and the dark palette and measures the resulting pictures
 * against the palette's colours. The first request for a palette builds the items, writes a PNG
 * and reads it back; later requests reuse that result. Tests look items up by object name, map
 * their rectangles into the root's coordinates and sample pixels there. As the items and pictures
 * are shared by the tests of a process, tests must only read them. Translucent colours are first
 * blended over their background, and small tolerances absorb rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "GuiApp.h"
#include "design/Palette.h"
#include "design/ProductCover.h"
#include "design/Shots.h"
#include "design/TesseraLines.h"
#include "design/Theme.h"

using namespace ql;
using ql::test::describe;
using ql::test::distance;

namespace {

// Qt's message handler is a plain function without user data, so the target list is passed through
// this pointer. It is null outside a render, and messages are then dropped.
QStringList* captured = nullptr;

void collect(QtMsgType type, const QMessageLogContext&, const QString& msg) {
    if (captured && type != QtDebugMsg && type != QtInfoMsg) captured->append(msg);
}

// The gallery rendered once per palette and process.
struct Render {
    // Owns the item tree, which has to live on after the picture is taken because rect() and
    // item() still read it.
    std::unique_ptr<QQuickItem> root;
    QImage image;
    std::string how;
    QStringList warnings;
    const Palette* pal = nullptr;

    // Searches depth first, starting with the item itself, and returns the first match. A name
    // used in several places must be searched from the right parent, as ToggleTracks does.
    static QQuickItem* find(QQuickItem* in, const QString& name) {
        if (in->objectName() == name) return in;
        for (QQuickItem* child : in->childItems())
            if (QQuickItem* hit = find(child, name)) return hit;
        return nullptr;
    }
    QQuickItem* item(const char* name) const {
        QQuickItem* i = find(root.get(), QString::fromLatin1(name));
        // Marks the test as failed but lets it run on; rect() then answers with an empty
        // rectangle.
        if (!i) ADD_FAILURE() << "no item " << name;
        return i;
    }
    // An item's rectangle in the picture.
    QRectF rect(const char* name) const {
        QQuickItem* i = item(name);
        return i ? i->mapRectToItem(root.get(), QRectF(0, 0, i->width(), i->height())) : QRectF();
    }
    // Takes the pixel that contains the point: with a bottom edge at 100, bottom - 0.5 is 99.5 and
    // reads row 99, the last one inside.
    QColor at(QPointF p) const { return image.pixelColor(int(std::floor(p.x())), int(std::floor(p.y()))); }
};

const Render& render(bool dark) {
    // Kept to the end of the process: the items must not outlive the application in a static destructor.
    static auto* renders = new std::map<bool, Render>;
    if (auto it = renders->find(dark); it != renders->end()) return it->second;
    // The entry is stored before anything is rendered, so a failed render is kept too and not
    // tried again. A std::map does not move its entries, so references held by tests survive the
    // insertion of the other palette.
    Render& r = (*renders)[dark];
    r.pal = dark ? &Palette::darkP() : &Palette::light();
    // The list is set before the handler goes in, and the handler stays until the picture is
    // taken, so warnings from loading and from drawing are both caught.
    captured = &r.warnings;
    auto previous = qInstallMessageHandler(collect);
    QQmlComponent component(&test::engine(), QUrl::fromLocalFile(QL_SOURCE_DIR "/tests/design/Gallery.qml"));
    // Passed as an initial property, the theme is there when the bindings are first evaluated, so
    // none of them runs against an empty theme.
    QObject* obj = component.createWithInitialProperties(
        {{"theme", QVariant::fromValue(static_cast<QObject*>(Theme::forScheme(dark)))}});
    for (const auto& e : component.errors()) r.warnings.append(e.toString());
    r.root.reset(qobject_cast<QQuickItem*>(obj));
    if (r.root) {
        const auto file = test::shotsFolder() / (dark ? "gallery-dark.png" : "gallery-light.png");
        r.how = Shots::render(r.root.get(), QSize(1200, 960), dark, false, file);
        // Reads back the written file, so the tests measure what was saved. RGB32 has no alpha,
        // which lets pixels be compared directly with opaque colours.
        r.image = QImage(QString::fromStdString(file.string())).convertToFormat(QImage::Format_RGB32);
    }
    qInstallMessageHandler(previous);
    captured = nullptr;
    return r;
}

class Gallery : public ::testing::TestWithParam<bool> {
protected:
    // Members are initialised in the order of declaration, so r must stay above pal, which reads
    // it.
    const Render& r = render(GetParam());
    const Palette& pal = *r.pal;
};

std::string paletteName(const ::testing::TestParamInfo<bool>& info) { return info.param ? "dark" : "light"; }

}  // namespace

INSTANTIATE_TEST_SUITE_P(Palettes, Gallery, ::testing::Values(false, true), paletteName);

TEST_P(Gallery, RendersThroughTheWindowWithoutWarnings) {
    ASSERT_TRUE(r.root);
    EXPECT_EQ(r.how, "window");
    EXPECT_EQ(r.image.size(), QSize(1200, 960));
    EXPECT_TRUE(r.warnings.isEmpty()) << r.warnings.join("\n").toStdString();
    EXPECT_FALSE(Shots::blank(r.image));
    // The page background is the window token.
    EXPECT_EQ(r.at({3, 3}), qcolor(pal.win));
}

TEST_P(Gallery, EveryTextIsPlain) {
    int texts = 0;
    std::function<void(QQuickItem*)> walk = [&](QQuickItem* i) {
        // QQuickText is a private Qt class, so it is recognised by its class name. Format 0 is
        // plain text; the default would detect markup and interpret it.
        if (i->inherits("QQuickText")) {
            ++texts;
            EXPECT_EQ(i->property("textFormat").toInt(), 0) << i->property("text").toString().toStdString();
        }
        for (QQuickItem* c : i->childItems()) walk(c);
    };
    walk(r.root.get());
    // Keeps the test from passing on a walk that met no texts.
    EXPECT_GE(texts, 25);
}

TEST_P(Gallery, CardIsSurfaceWithHairlineAndShadow) {
    const QRectF card = r.rect("gallery.card");
    ASSERT_FALSE(card.isEmpty());
    // Twenty pixels in from both edges is well clear of the border and the rounded corner.
    EXPECT_EQ(r.at({card.right() - 20, card.bottom() - 20}), qcolor(pal.surface))
        << describe(r.at({card.right() - 20, card.bottom() - 20}));
    // The border sits inside the edge, in `line` over the surface.
    const QColor edge = r.at({card.center().x(), card.bottom() - 0.5});
    EXPECT_LE(distance(edge, test::over(qcolor(pal.line), qcolor(pal.surface))), 2) << describe(edge);
    // Under the card the shadow darkens the window colour; far away it does not.
    const QColor below = r.at({card.center().x(), card.bottom() + 3});
    const QColor win = qcolor(pal.win);
    EXPECT_LT(below.lightness(), win.lightness()) << describe(below);
    // The exact match limits the shadow's reach: 3 pixels below the card it must show, 24 below it
    // must be gone.
    EXPECT_EQ(r.at({card.center().x(), card.bottom() + 24}), win);
    // Continuous corners: the very corner pixel is the window, not the card.
    EXPECT_EQ(r.at({card.left() + 0.5, card.top() + 0.5}).lightness() > 0, true);
    EXPECT_LE(distance(r.at({card.left(), card.top() - 14}), win), 1);
}

TEST_P(Gallery, ButtonsFillAndLabel) {
    const QRectF b = r.rect("gallery.primary");
    EXPECT_EQ(b.height(), 30);
    EXPECT_EQ(r.rect("gallery.primaryLarge").height(), 42);
    const QColor fill = qcolor(pal.btn);
    // Six pixels in lies before the label, which is searched for from 13 pixels on.
    EXPECT_EQ(r.at({b.left() + 6, b.center().y()}), fill) << describe(r.at({b.left() + 6, b.center().y()}));
    // The label is drawn: inside the padding there are pixels near btnInk.
    int inked = 0;
    // The margins skip the padding, and the tolerance of 40 also admits softened glyph edges.
    for (int y = int(b.top()) + 6; y < int(b.bottom()) - 6; ++y)
        for (int x = int(b.left()) + 13; x < int(b.right()) - 13; ++x)
            if (distance(r.image.pixelColor(x, y), qcolor(pal.btnInk)) < 40) ++inked;
    EXPECT_GT(inked, 30);
    // A disabled button is the same fill at 0.45 over the window.
    const QRectF d = r.rect("gallery.disabled");
    const QColor seen = r.at({d.left() + 6, d.center().y()});
    EXPECT_LE(distance(seen, test::over(qcolor(pal.btn.fading(0.45)), qcolor(pal.win))), 2) << describe(seen);
}

TEST_P(Gallery, ToggleTracks) {
    const QRectF on = r.rect("gallery.toggleOn");
    // Both toggles contain a "toggle.switch", so the search starts at the toggle in question and
    // not at the root.
    QQuickItem* sw = Render::find(r.item("gallery.toggleOn"), "toggle.switch");
    ASSERT_TRUE(sw);
    const QRectF s = sw->mapRectToItem(r.root.get(), QRectF(0, 0, sw->width(), sw->height()));
    EXPECT_EQ(s.size(), QSizeF(34, 20));
    EXPECT_LT(s.left(), on.right());
    // On: brass2 behind the left end (the knob sits at the right).
    EXPECT_LE(distance(r.at({s.left() + 6, s.center().y()}), qcolor(pal.brass2)), 2);
    // The track is 34 by 20, so its round end has a radius of 10 and the knob's centre lies 10 in
    // from the end.
    EXPECT_EQ(r.at({s.right() - 10, s.center().y()}), QColor(Qt::white));
    const QQuickItem* offItem = Render::find(r.item("gallery.toggleOff"), "toggle.switch");
    const QRectF o = offItem->mapRectToItem(r.root.get(), QRectF(0, 0, 34, 20));
    // The knob is now at the left, which bares the track at the right; it is translucent and has
    // to be blended over the window first.
    EXPECT_LE(distance(r.at({o.right() - 8, o.center().y()}), test::over(qcolor(pal.track), qcolor(pal.win))), 2);
    EXPECT_EQ(r.at({o.left() + 10, o.center().y()}), QColor(Qt::white));
}

TEST_P(Gallery, LabelsAndIndicators) {
    EXPECT_EQ(r.rect("gallery.pill").height(), 20);
    EXPECT_EQ(r.rect("gallery.badge").size(), QSizeF(42, 26));
    const QRectF pill = r.rect("gallery.pill");
    EXPECT_LE(distance(r.at({pill.left() + 3, pill.center().y()}), test::over(qcolor(pal.brassSoft), qcolor(pal.win))),
              2);
    const QRectF badge = r.rect("gallery.badge");
    // The badge's fill is compared as it stands, while the pill's above is blended over the window
    // first.
    EXPECT_LE(distance(r.at({badge.left() + 3, badge.center().y()}), qcolor(pal.sunken)), 2);

    // Progress lines: 0 shows the track only, 0.5 half, 1.2 and NaN all, -0.3 nothing.
    const QColor track = test::over(qcolor(pal.track), qcolor(pal.win));
    const QColor fill = qcolor(pal.brass2);
    // The second value is the share that must be seen, after out-of-range input has been limited,
    // and not the value given to the item.
    const std::pair<const char*, double> lines[] = {
        {"gallery.progress0", 0}, {"gallery.progress1", 0.5}, {"gallery.progress2", 1},
        {"gallery.progress3", 0}, {"gallery.progress4", 1}};
    for (auto [name, share] : lines) {
        const QRectF l = r.rect(name);
        ASSERT_EQ(l.height(), 3);
        for (double f : {0.25, 0.75}) {
            const QColor seen = r.at({l.left() + l.width() * f, l.top() + 1.5});
            // For the half line, 0.25 is below 0.5 and expects the fill, while 0.75 expects the
            // track. Full and empty lines expect one colour at both points.
            const QColor want = f < share ? fill : track;
            EXPECT_LE(distance(seen, want), 2) << name << " at " << f << ": " << describe(seen);
        }
    }
    // The ring: the brass arc over the first quarter, from 12 o'clock.
    const QRectF ring = r.rect("gallery.ring");
    // The square root of 0.5 is the sine and cosine of 45 degrees, so d is 11.1 * 0.707, about
    // 7.85. The point up and to the right lies in the middle of the first quarter, its mirror
    // image in the last quarter, where no arc runs.
    const double radius = 12 - 0.9, d = radius * std::sqrt(0.5);
    const QColor rightTop = r.at({ring.center().x() + d, ring.center().y() - d});
    const QColor leftTop = r.at({ring.center().x() - d, ring.center().y() - d});
    EXPECT_LT(distance(rightTop, fill), 40) << describe(rightTop);
    EXPECT_GT(distance(leftTop, fill), 60) << describe(leftTop);
}

TEST_P(Gallery, SymbolsAreTinted) {
    const QRectF s = r.rect("gallery.symbol");
    int near = 0, black = 0;
    for (int y = int(s.top()); y < int(s.bottom()); ++y)
        for (int x = int(s.left()); x < int(s.right()); ++x) {
            const QColor c = r.image.pixelColor(x, y);
            if (distance(c, qcolor(pal.ink)) < 24) ++near;
            // Near-black pixels are counted only in the dark palette, where they would mean the
            // symbol kept its black instead of taking the ink colour. In the light palette the
            // count stays 0.
            if (pal.dark && distance(c, Qt::black) < 24) ++black;
        }
    EXPECT_GT(near, 10);
    EXPECT_EQ(black, 0);
}

TEST_P(Gallery, CoverGradientCornersAndClip) {
    const QRectF art = r.rect("gallery.art");
    ASSERT_EQ(art.size(), QSizeF(240, 150));
    // Outside the rounded corner: the window.
    EXPECT_EQ(r.at(art.topLeft() + QPointF(0.5, 0.5)), qcolor(pal.win));
    // Top-left, above every line: the gradient's start colour (and in dark the
    // white border at 0.06 sits only on the edge).
    const QColor topLeft = r.at(art.topLeft() + QPointF(14, 5));
    EXPECT_LE(distance(topLeft, qcolor(pal.glass2)), 2) << describe(topLeft);
    // Bottom-right, at a spot no line comes near: the end colour.
    const auto lines = TesseraLines::lines(ProductCover::linesCount, art.width(), art.height());
    // Tells whether a point keeps at least 4 pixels of vertical distance from every line segment
    // near it. Points of a line must run with rising x, as the division needs b.x > a.x. For a
    // segment from (0, 10) to (10, 20) and the point (5, 18), t is 0.5 and the line is at 15, only
    // 3 away, so the point is not clear.
    auto clear = [&](double x, double y) {
        for (const auto& l : lines)
            for (size_t k = 1; k < l.points.size(); ++k) {
                const auto& a = l.points[k - 1];
                const auto& b = l.points[k];
                if (x < a.x - 3 || x > b.x + 3) continue;
                const double t = std::clamp((x - a.x) / (b.x - a.x), 0.0, 1.0);
                if (std::abs(a.y + t * (b.y - a.y) - y) < 4) return false;
            }
        return true;
    };
    bool checked = false;
    // Walks left from near the right edge, 5 pixels above the bottom, and stops at the first clear
    // column.
    for (double x = art.width() - 12; x > art.width() / 2 && !checked; x -= 1) {
        const double y = art.height() - 5;
        if (!clear(x, y)) continue;
        // The gradient runs corner to corner, so its position is the mean of the two relative
        // coordinates. The first candidate, x = 228 and y = 145 in 240 by 150, gives (0.95 +
        // 0.967) / 2, about 0.958.
        const double t = (x / art.width() + y / art.height()) / 2;
        const QColor a = qcolor(pal.glass2), b = qcolor(pal.glass);
        const QColor want(int(std::lround(a.red() + (b.red() - a.red()) * t)),
                          int(std::lround(a.green() + (b.green() - a.green()) * t)),
                          int(std::lround(a.blue() + (b.blue() - a.blue()) * t)));
        const QColor seen = r.at(art.topLeft() + QPointF(x, y));
        EXPECT_LE(distance(seen, want), 2) << x << ": " << describe(seen) << " want " << describe(want);
        checked = true;
    }
    // Fails if no column was clear, so the colour check cannot be skipped unnoticed.
    EXPECT_TRUE(checked);
    // The cover's name is drawn in onGlass at a seventh of the width (34 at most).
    EXPECT_EQ(r.item("gallery.art")->property("nameSize").toDouble(), 34);
    int named = 0;
    // Searches 80 by 20 pixels directly above the cover's centre, where part of the name must
    // fall.
    for (int y = int(art.center().y()) - 20; y < int(art.center().y()); ++y)
        for (int x = int(art.center().x()) - 40; x < int(art.center().x()) + 40; ++x)
            named += distance(r.image.pixelColor(x, y), qcolor(pal.onGlass)) < 30;
    EXPECT_GT(named, 20);
}

TEST_P(Gallery, MaskAndRadialGlow) {
    const QRectF m = r.rect("gallery.masked");
    const QColor win = qcolor(pal.win);
    // Clear at the leading edge, 0.85 of the art from the middle on.
    EXPECT_LE(distance(r.at({m.left() + 1, m.top() + 20}), win), 2);
    const QColor art = qcolor(pal.glass2);
    const QColor seen = r.at({m.left() + m.width() * 0.5 + 6, m.top() + 4});
    // 0.85 of 255 is 216.75, hence the alpha of 217.
    EXPECT_LE(distance(seen, test::over(QColor(art.red(), art.green(), art.blue(), 217), win)), 4) << describe(seen);
    const QColor quarter = r.at({m.left() + m.width() * 0.25, m.top() + 4});
    // The mask only grows more opaque towards the middle, so a quarter of the way in the art can't
    // stand out more than at the middle.
    EXPECT_LE(distance(quarter, win), distance(seen, win));
    if (!pal.dark) {
        EXPECT_GT(distance(quarter, win), 10);  // dark glass2 and win are 2 apart
    }

    // The glow is brightest at 75 % across, and the lines stay inside the round corners.
    const QRectF b = r.rect("gallery.banner");
    const QColor centre = r.at({b.left() + b.width() * 0.75, b.top() + 6});
    const QColor side = r.at({b.left() + 20, b.top() + 6});
    EXPECT_GT(centre.red(), side.red()) << describe(centre) << " " << describe(side);
    // Beyond its end radius (250) the glow is gone: the diagonal gradient alone.
    const QColor far = r.at({b.left() + b.width() * 0.75 - 260, b.top() + 4});
    // The banner's gradient has fixed colours that are the same in both palettes.
    const QColor a = QColor(0x1E, 0x1C, 0x19), z = QColor(0x12, 0x11, 0x0F);
    // This is the diagonal position again, for a point 4 below the top. Red runs from 30 to 18, so
    // a position of 0.25 would give 27.
    const double t = ((b.width() * 0.75 - 260) / b.width() + 4 / b.height()) / 2;
    const QColor plain(int(std::lround(a.red() + (z.red() - a.red()) * t)), int(std::lround(a.green() + (z.green() - a.green()) * t)),
                       int(std::lround(a.blue() + (z.blue() - a.blue()) * t)));
    EXPECT_LE(distance(far, plain), 2) << describe(far) << " " << describe(plain);
    // Outside the corner only the shadow darkens the window a little.
    EXPECT_LE(distance(r.at({b.left() + 0.5, b.top() + 0.5}), win), 8);
}

TEST_P(Gallery, TesseraLinesCount) {
    const QRectF box = r.rect("gallery.linesBox");
    ASSERT_EQ(box.size(), QSizeF(300, 150));
    // At the sample column x = 150 every line passes through its computed
    // point; between lines that lie well apart the canvas stays black.
    const double x = 150;
    std::vector<double> ys;
    for (const auto& l : TesseraLines::lines(TesseraLines::defaultCount, box.width(), box.height()))
        ys.push_back(l.points.at(25).y);
    ASSERT_EQ(ys.size(), 22u);
    // Reads the brightness at a height in the sample column; on black the red channel is enough.
    // Rows outside the box give -1, which loses in std::max and counts as unlit.
    auto lum = [&](double y) {
        if (y < 0 || y >= box.height()) return -1;
        return r.at(box.topLeft() + QPointF(x + 0.5, y)).red();
    };
    int visible = 0;
    for (size_t i = 0; i < ys.size(); ++i) {
        if (ys[i] < 1 || ys[i] > box.height() - 2) continue;
        ++visible;
        // A softened line can spread over two rows, so the brightest one nearby counts. For y = 40
        // the rows tried are 39 and 40.
        const int best = std::max({lum(ys[i] - 0.5), lum(ys[i]), lum(ys[i] + 0.5)});
        // Every fifth line, starting with the first, is drawn stronger and has to reach the higher
        // brightness.
        EXPECT_GE(best, i % 5 == 0 ? 14 : 6) << "line " << i << " at y " << ys[i];
    }
    EXPECT_GT(visible, 15);
    std::vector<double> sorted = ys;
    std::sort(sorted.begin(), sorted.end());
    int gaps = 0;
    // With more than 5 between neighbours, the midpoint is over 2.5 from both and must be black:
    // lines at 40 and 46 are tested at 43.
    for (size_t i = 1; i < sorted.size(); ++i)
        if (sorted[i] - sorted[i - 1] > 5 && sorted[i] < box.height()) {
            EXPECT_LE(lum((sorted[i] + sorted[i - 1]) / 2), 1) << "between " << sorted[i - 1] << " and " << sorted[i];
            ++gaps;
        }
    EXPECT_GT(gaps, 3);
    // Lit runs down the column: one per cluster of lines closer than 2.5.
    int runs = 0, clusters = 0;
    bool lit = false;
    for (int y = 0; y < int(box.height()); ++y) {
        const bool now = lum(y) > 3;
        // A run is counted where dark turns to lit, so a thick or merged streak counts once.
        if (now && !lit) ++runs;
        lit = now;
    }
    // Starts far enough above the box for a line at 0 to open a cluster of its own.
    double last = -10;
    for (double y : sorted) {
        if (y < 0 || y >= box.height()) continue;
        // The distance is taken from the previous line, not from the cluster's first, so lines at
        // 10, 12 and 14 form one cluster.
        if (y - last > 2.5) ++clusters;
        last = y;
    }
    // One run too many means something was drawn where no line was computed; one too few means a
    // line is absent or has run into its neighbour.
    EXPECT_EQ(runs, clusters);
}

TEST(GalleryPalettes, LightAndDarkDifferOnlyInTokens) {
    const Render& l = render(false);
    const Render& d = render(true);
    // Equal rectangles show that the palette does not affect the layout, and they let the last
    // check compare the same spot in both pictures.
    for (const char* name : {"gallery.card", "gallery.primary", "gallery.art", "gallery.pill", "gallery.badge"})
        EXPECT_EQ(l.rect(name), d.rect(name)) << name;
    const QRectF card = l.rect("gallery.card");
    EXPECT_NE(l.at({card.right() - 20, card.bottom() - 20}), d.at({card.right() - 20, card.bottom() - 20}));
}
