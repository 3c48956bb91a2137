/*
 * Checks the design components by showing small pieces of QML in a real window, then clicking,
 * measuring and capturing them. The helper class compiles the text, puts the resulting item into
 * its own window and finds children by object name. The tests read QML properties from C++ and
 * send mouse and key events through the window, so a property tells whether a signal arrived.
 * Colours are compared with the palette or with pixels of a captured image. Some checks depend on
 * the order of an item's children or on the time an animation takes.
 */
#include <gtest/gtest.h>

#include <memory>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "GuiApp.h"
#include "design/Palette.h"
#include "design/Theme.h"

using namespace ql;

namespace {

// A component shown in a window of its own, to click and measure.
class Shown {
public:
    // A failed load is reported but is not fatal: the constructor returns without showing the
    // window, and root() is null. find then gives null too, which the tests' assertions catch.
    explicit Shown(const QByteArray& body, QSize size = {480, 200}) {
        QQmlComponent c(&test::engine());
        // The URL names no file that is read; it serves as the base for relative names and as the
        // place given in error messages.
        c.setData("import QtQuick\nimport Quellon.Design\n" + body, QUrl("file:///component.qml"));
        // The cast gives null if creation failed or if the root object is not an Item.
        root_.reset(qobject_cast<QQuickItem*>(c.create()));
        if (!root_) {
            ADD_FAILURE() << c.errorString().toStdString();
            return;
        }
        window_.resize(size);
        // This sets the visual parent, which places the item in the window; ownership stays with
        // root_.
        root_->setParentItem(window_.contentItem());
        window_.show();
        // Events and captures need a window that is really on screen, so the constructor does not
        // return before it is exposed or the wait times out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window_));
    }
    ~Shown() {
        // Takes the item out of the window's scene before the members are destroyed.
        if (root_) root_->setParentItem(nullptr);
    }
    QQuickItem* root() const { return root_.get(); }
    QQuickItem* find(const char* name) const { return find(root_.get(), QString::fromLatin1(name)); }
    // Scene coordinates are the window's own, which is what the QTest mouse functions expect.
    QPoint centre(QQuickItem* i) const { return i->mapToScene(QPointF(i->width() / 2, i->height() / 2)).toPoint(); }
    QQuickWindow* window() { return &window_; }
    QImage grab() { return window_.grabWindow(); }

    // Searches depth first through visual children, the item itself included, and returns the
    // first match. Objects that are not items, such as popups, are not found this way.
    static QQuickItem* find(QQuickItem* in, const QString& name) {
        if (!in) return nullptr;
        if (in->objectName() == name) return in;
        for (QQuickItem* c : in->childItems())
            if (QQuickItem* hit = find(c, name)) return hit;
        return nullptr;
    }

private:
    // Declared before root_, so the window is destroyed after the item.
    QQuickWindow window_;
    std::unique_ptr<QQuickItem> root_;
};

}  // namespace

TEST(QLButton, PressedDisabledAndSize) {
    Shown s(R"(
        Item {
            property int clicks: 0
            QLButton { objectName: "a"; text: "Install"; onClicked: parent.clicks++ }
            QLButton { objectName: "b"; y: 50; text: "Install"; enabled: false }
            QLButton { objectName: "c"; y: 100; large: true; kind: "ghost"; text: "A much longer label for the button" }
        })");
    QQuickItem* a = s.find("a");
    QQuickItem* b = s.find("b");
    QQuickItem* c = s.find("c");
    ASSERT_TRUE(a && b && c);
    EXPECT_EQ(a->height(), 30);
    EXPECT_EQ(c->height(), 42);
    EXPECT_EQ(a->opacity(), 1.0);
    QTest::mousePress(s.window(), Qt::LeftButton, {}, s.centre(a));
    // Press and release are sent apart so that the pressed look can be read in between.
    EXPECT_DOUBLE_EQ(a->opacity(), 0.8);
    QTest::mouseRelease(s.window(), Qt::LeftButton, {}, s.centre(a));
    EXPECT_EQ(a->opacity(), 1.0);
    EXPECT_EQ(s.root()->property("clicks").toInt(), 1);
    // The padding corner takes clicks too (the whole rectangle).
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, a->mapToScene(QPointF(2, 2)).toPoint());
    // The click at 2, 2 lies in the corner, well away from the label.
    EXPECT_EQ(s.root()->property("clicks").toInt(), 2);

    // From the keyboard: Space and Return.
    a->forceActiveFocus();
    QTest::keyClick(s.window(), Qt::Key_Space);
    QTest::keyClick(s.window(), Qt::Key_Return);
    // Two mouse clicks, Space and Return make four, so each key press counts once.
    EXPECT_EQ(s.root()->property("clicks").toInt(), 4);

    EXPECT_DOUBLE_EQ(b->opacity(), 0.45);
    QTest::mousePress(s.window(), Qt::LeftButton, {}, s.centre(b));
    // A disabled button keeps its 0.45 under the mouse and does not take the pressed value of 0.8.
    EXPECT_DOUBLE_EQ(b->opacity(), 0.45);
    QTest::mouseRelease(s.window(), Qt::LeftButton, {}, s.centre(b));

    // A long label widens the button and keeps the padding of 20.
    QQuickItem* label = c->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(label);
    // The width follows the label: 20 on the left and 20 on the right make the 40.
    EXPECT_DOUBLE_EQ(c->width(), label->implicitWidth() + 40);
}

TEST(QLToggle, TapsOnTheSwitchOnly) {
    Shown s(R"(
        Column {
            property int flips: 0
            property bool last: false
            QLToggle { objectName: "t"; text: "Check at launch"; onToggled: (on) => { parent.flips++; parent.last = on } }
            QLToggle { objectName: "d"; text: "Disabled"; enabled: false }
        })");
    QQuickItem* t = s.find("t");
    QQuickItem* d = s.find("d");
    ASSERT_TRUE(t && d);
    QQuickItem* sw = Shown::find(t, "toggle.switch");
    // The label has no object name here, so the test relies on it being the first child.
    QQuickItem* label = t->childItems().at(0);
    ASSERT_TRUE(sw && label);
    EXPECT_EQ(sw->x() - (label->x() + label->width()), 10);  // spacing 10, the switch after the label

    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(label));
    // A click on the label must change nothing; the switch alone takes taps.
    EXPECT_EQ(s.root()->property("flips").toInt(), 0);

    // The knob is found by position, as the second child of the switch's indicator. A new child
    // put before it would break this line.
    QQuickItem* knob = sw->property("indicator").value<QQuickItem*>()->childItems().at(1);
    EXPECT_EQ(knob->x(), 2);
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(sw));
    EXPECT_EQ(s.root()->property("flips").toInt(), 1);
    EXPECT_TRUE(s.root()->property("last").toBool());
    EXPECT_TRUE(t->property("checked").toBool());
    // The knob slides over 0.15 s.
    QTest::qWait(40);
    // After about 40 ms of 150 the knob must be strictly between its ends, 2 and 16; a knob that
    // jumped would already be at 16.
    EXPECT_GT(knob->x(), 2);
    EXPECT_LT(knob->x(), 16);
    QTest::qWait(250);
    // The two waits add up to at least 290 ms, well past the end of the slide.
    EXPECT_EQ(knob->x(), 16);
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(sw));
    EXPECT_FALSE(s.root()->property("last").toBool());

    QQuickItem* dsw = Shown::find(d, "toggle.switch");
    EXPECT_DOUBLE_EQ(dsw->opacity(), 0.45);
    // Disabling dims the switch alone; the label keeps full opacity.
    EXPECT_EQ(d->childItems().at(0)->opacity(), 1.0);
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(dsw));
    EXPECT_FALSE(d->property("checked").toBool());
}

TEST(SectionHead, LinkNeedsTextAndAction) {
    Shown s(R"(
        Column {
            width: 600
            property int runs: 0
            SectionHead { objectName: "both"; width: 600; title: "Featured"; more: "See all"; action: function() { parent.runs++ } }
            SectionHead { objectName: "text"; width: 600; title: "Featured"; more: "See all" }
            SectionHead { objectName: "act"; width: 600; title: "Featured"; action: function() {} }
            SectionHead { objectName: "bare"; width: 600; title: "Featured" }
        })");
    // The link shows when both a text and an action are given. Either one alone would make a link
    // that does nothing or has no words.
    for (auto [name, shown] : {std::pair{"both", true}, {"text", false}, {"act", false}, {"bare", false}}) {
        QQuickItem* link = Shown::find(s.find(name), "sectionHead.more");
        // The link item exists in all four cases and is merely hidden, so a missing one is a
        // failure of its own.
        ASSERT_TRUE(link) << name;
        EXPECT_EQ(link->isVisible(), shown) << name;
    }
    QQuickItem* link = Shown::find(s.find("both"), "sectionHead.more");
    EXPECT_NEAR(link->mapToScene({link->width(), 0}).x(), 600, 0.5);  // at the right edge
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(link));
    EXPECT_EQ(s.root()->property("runs").toInt(), 1);
    // Title alone: it stays at the left.
    EXPECT_EQ(s.find("bare")->childItems().at(0)->x(), 0);
}

TEST(PageHeader, LongSubtitleWrapsAndTrailingStaysRight) {
    Shown s(R"(
        PageHeader {
            width: 520
            title: "Library"
            subtitle: "Every plugin and application of the maker, with what is installed on this computer and what can be updated, repaired or removed."
            QLButton { objectName: "trail"; text: "Rescan" }
        })", {600, 300});
    QQuickItem* sub = s.find("pageHeader.subtitle");
    QQuickItem* trail = s.find("trail");
    ASSERT_TRUE(sub && trail);
    // More than one line and no truncation together mean that the text wrapped and was not cut
    // short.
    EXPECT_GT(sub->property("lineCount").toInt(), 1);
    EXPECT_FALSE(sub->property("truncated").toBool());
    // Both rectangles are taken to scene coordinates, because the two items have different parents
    // and their own x and y could not be compared.
    const QRectF t = trail->mapRectToScene(QRectF(0, 0, trail->width(), trail->height()));
    const QRectF b = sub->mapRectToScene(QRectF(0, 0, sub->width(), sub->height()));
    EXPECT_NEAR(t.right(), 520, 1);  // the layout snaps to whole pixels
    EXPECT_NEAR(t.bottom(), b.bottom(), 0.5);
    // At least 20 pixels must stay between the text and the button, less half a pixel for
    // rounding.
    EXPECT_GE(t.left() - b.right(), 20 - 0.5);
}

TEST(Labels, EyebrowPillDotBadge) {
    Shown s(R"(
        Column {
            Eyebrow { objectName: "e1"; text: "New in Version 2" }
            Eyebrow { objectName: "e2"; text: "x"; color: "#123456" }
            Pill { objectName: "p1"; text: "Free" }
            Pill { objectName: "p2"; text: "A much longer pill text"; tone: "plain" }
            Dot { objectName: "dot"; color: "red" }
            FormatBadge { objectName: "fb"; text: "A VERY LONG BADGE" }
        })");
    // The text is taken as the last child, since a shape may lie before it. The helper does not
    // check for null, so a wrong name would crash.
    auto label = [&](const char* name) { return s.find(name)->childItems().last(); };
    EXPECT_EQ(label("e1")->property("text").toString(), "NEW IN VERSION 2");
    // Without a theme from a root a component reads the dark palette.
    EXPECT_EQ(label("e1")->property("color").value<QColor>(), qcolor(Palette::darkP().brass));
    // A colour set by the user of the component wins over the palette.
    EXPECT_EQ(label("e2")->property("color").value<QColor>(), QColor("#123456"));
    EXPECT_EQ(label("p1")->property("color").value<QColor>(), qcolor(Palette::darkP().brass));
    EXPECT_EQ(label("p2")->property("color").value<QColor>(), qcolor(Palette::darkP().ink2));
    for (const char* p : {"p1", "p2"}) {
        EXPECT_EQ(s.find(p)->height(), 20) << p;
        // The width is that of the text plus 8 on each side.
        EXPECT_DOUBLE_EQ(s.find(p)->width(), label(p)->implicitWidth() + 16) << p;
    }
    EXPECT_EQ(s.find("dot")->size(), QSizeF(7, 7));
    // The badge keeps its fixed size although the text is far too long for it.
    EXPECT_EQ(s.find("fb")->size(), QSizeF(42, 26));
}

TEST(Themed, HandsTheSchemesPaletteToItsChildren) {
    Shown s(R"(
        Item {
            property alias dark: themed.darkScheme
            Themed {
                id: themed
                Pill { objectName: "p"; text: "Free" }
            }
        })");
    QQuickItem* pill = s.find("p");
    ASSERT_TRUE(pill);
    // Reads the property anew at each call, because the theme object is replaced when the scheme
    // changes.
    auto theme = [&] { return qobject_cast<Theme*>(pill->property("theme").value<QObject*>()); };
    ASSERT_TRUE(theme());
    EXPECT_FALSE(theme()->dark());
    s.root()->setProperty("dark", true);
    EXPECT_TRUE(theme()->dark());
    // Compares addresses: the pill must get the one shared dark theme, not an equal copy.
    EXPECT_EQ(theme(), Theme::darkP());
}

TEST(ProductArtCanvas, ImageCoversTheAreaAndIsClipped) {
    Shown s(R"(
        ProductArtCanvas {
            width: 200
            height: 100
            radius: 12
            image: "brand/qlx-mark-dark.svg"
        })", {200, 100});
    // Without a loaded image the pixel checks below would be looking at something else.
    ASSERT_TRUE(s.root()->property("hasImage").toBool());
    // A square that covers 200 x 100 is drawn 200 x 200, so 50 pixels are lost above and below.
    // The samples at x = 30 lie clear of the rounded corners, whose radius is 12.
    const QImage img = s.grab();
    // The square mark is scaled to cover 200 x 100 and cut: its fill reaches
    // the top and bottom edges in the middle, and the corners are cut round.
    const QColor top = img.pixelColor(30, 1);
    const QColor bottom = img.pixelColor(30, 98);
    // A small colour distance is allowed, since drawing and scaling can shift a channel slightly.
    EXPECT_LE(test::distance(top, QColor(0x21, 0x1F, 0x1C)), 3) << test::describe(top);
    EXPECT_LE(test::distance(bottom, QColor(0x21, 0x1F, 0x1C)), 3) << test::describe(bottom);
    EXPECT_EQ(img.pixelColor(0, 0), QColor(Qt::white));  // the window behind, outside the corner
}

TEST(ProductArt, CoverTexts) {
    Shown s(R"(
        ProductArt { width: 140; height: 90; name: "Cairn"; category: "Mixing"; cardArt: "no-such.png" })");
    // The named picture does not exist, so the component falls back to a cover made of text.
    EXPECT_FALSE(s.root()->property("hasImage").toBool());
    EXPECT_EQ(s.root()->property("nameSize").toDouble(), 20);
    EXPECT_EQ(s.root()->property("categoryLine").toString(), "LARKSPUR \u00B7 MIXING");
    // The name is drawn in onGlass (light on the dark cover) in the middle.
    const QImage img = s.grab();
    // Counts bright pixels in a 60 x 30 area around the middle. More than 20 of the 1800 are
    // enough to prove that light text is there, without depending on the exact font.
    int light = 0;
    for (int y = 25; y < 55; ++y)
        for (int x = 40; x < 100; ++x) light += img.pixelColor(x, y).lightness() > 150;
    EXPECT_GT(light, 20);
}

TEST(PlainText, TipMenuEntryCheckAndSheet) {
    Shown s(R"(
        Item {
            width: 480
            height: 300
            Tip { objectName: "tip"; text: "<b>Downloads</b>"; visible: true; delay: 0 }
            QLCheck { objectName: "check"; y: 60; text: "<i>Keep</i> presets" }
            MenuEntry { objectName: "entry"; y: 100; text: "<u>Reveal</u>" }
            Sheet { objectName: "sheet"; width: 200; height: 120 }
            property color fixed: Design.hex(0xFFE9C98A, 0.5)
        })", {480, 300});
    auto content = [&](QObject* o) { return o->property("contentItem").value<QQuickItem*>(); };
    // Tip and sheet are looked up as plain objects through findChild, because the search over
    // visual children returns items alone.
    QObject* tip = s.root()->findChild<QObject*>("tip");
    ASSERT_TRUE(tip);
    for (QObject* o : {tip, static_cast<QObject*>(s.find("check")), static_cast<QObject*>(s.find("entry"))}) {
        ASSERT_TRUE(o);
        QQuickItem* text = content(o);
        ASSERT_TRUE(text);
        // The texts contain tags on purpose: with plain text they appear as written and are not
        // taken as markup.
        EXPECT_EQ(text->property("textFormat").toInt(), 0) << o->objectName().toStdString();  // Text.PlainText
    }
    // The alpha comes from the second argument: the FF at the top of the number would be opaque,
    // but the result is half transparent.
    EXPECT_EQ(s.root()->property("fixed").value<QColor>(), QColor::fromRgbF(0xE9 / 255.f, 0xC9 / 255.f, 0x8A / 255.f, 0.5f));

    // The sheet opens inside the window, so the window's capture shows it, and Escape closes it.
    QObject* sheet = s.root()->findChild<QObject*>("sheet");
    ASSERT_TRUE(sheet);
    const QImage before = s.grab();
    QMetaObject::invokeMethod(sheet, "open");
    // Opening needs the event loop, so the wait lets it run before the state is read.
    QTest::qWait(50);
    EXPECT_TRUE(sheet->property("visible").toBool());
    const QImage during = s.grab();
    // The point is the middle of the 480 x 300 window, which the open sheet must cover.
    EXPECT_NE(before.pixelColor(240, 150), during.pixelColor(240, 150));
    QTest::keyClick(s.window(), Qt::Key_Escape);
    QTest::qWait(50);
    EXPECT_FALSE(sheet->property("visible").toBool());
}

TEST(QLPicker, OpensInTheWindowWithPlainLabels) {
    Shown s(R"(
        Item {
            width: 480
            height: 300
            QLPicker { objectName: "picker"; model: ["Name", "<b>Newest</b>", "Size"] }
        })", {480, 300});
    QQuickItem* picker = s.find("picker");
    ASSERT_TRUE(picker);
    EXPECT_EQ(picker->height(), 30);
    EXPECT_EQ(picker->property("displayText").toString(), "Name");
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(picker));
    QTest::qWait(50);
    // The popup is an object and not an item, so it is reached through the picker's property.
    QObject* popup = picker->property("popup").value<QObject*>();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->property("visible").toBool());
    // Choosing the second entry: its label is shown as written.
    QQuickItem* list = popup->property("contentItem").value<QQuickItem*>();
    ASSERT_TRUE(list);
    // Gives the list time to create its entries before they are searched.
    QTest::qWait(20);
    QQuickItem* second = nullptr;
    // Two levels are needed: the popup's content is the list, and the entries are children of the
    // list's own content item.
    for (QQuickItem* c : list->property("contentItem").value<QQuickItem*>()->childItems())
        if (c->property("text").toString() == "<b>Newest</b>") second = c;
    ASSERT_TRUE(second);
    EXPECT_EQ(second->property("contentItem").value<QQuickItem*>()->property("textFormat").toInt(), 0);
    QTest::mouseClick(s.window(), Qt::LeftButton, {}, s.centre(second));
    QTest::qWait(50);
    // Indexes start at 0, so the second entry is 1.
    EXPECT_EQ(picker->property("currentIndex").toInt(), 1);
    EXPECT_EQ(picker->property("displayText").toString(), "<b>Newest</b>");
}
