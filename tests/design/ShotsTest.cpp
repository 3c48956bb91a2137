#include <gtest/gtest.h>

#include <QPainter>
#include <QQmlComponent>
#include <QQuickItem>

#include "GuiApp.h"
#include "TestEnv.h"
#include "design/Shots.h"

using namespace ql;
namespace fs = std::filesystem;

TEST(ShotsBlank, SampledColours) {
    QImage clear(64, 64, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_TRUE(Shots::blank(clear));
    QImage one(64, 64, QImage::Format_RGB32);
    one.fill(QColor(10, 20, 30));
    EXPECT_TRUE(Shots::blank(one));
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::red);
    EXPECT_TRUE(Shots::blank(tiny));
    EXPECT_TRUE(Shots::blank(QImage()));

    // Exactly three distinct sampled colours is not blank; two is.
    QImage img(400, 400, QImage::Format_RGB32);
    img.fill(Qt::black);
    img.setPixelColor(37, 53, Qt::red);  // sample 1
    EXPECT_TRUE(Shots::blank(img));
    img.setPixelColor(74, 106, Qt::green);  // sample 2
    EXPECT_FALSE(Shots::blank(img));
}

TEST(ShotsContactSheet, SizeByRows) {
    EXPECT_EQ(Shots::contactSheetSize(1), QSize(2040, 424));
    EXPECT_EQ(Shots::contactSheetSize(4), QSize(2040, 424));
    EXPECT_EQ(Shots::contactSheetSize(5), QSize(2040, 774));
    EXPECT_EQ(Shots::contactSheetSize(0), QSize(2040, 74));
}

TEST(ShotsContactSheet, TilesScaledAndCentred) {
    test::TempDir dir;
    QImage big(2880, 1800, QImage::Format_RGB32);
    big.fill(Qt::red);
    QImage narrow(720, 600, QImage::Format_RGB32);
    narrow.fill(Qt::blue);
    ASSERT_TRUE(big.save(QString::fromStdString((dir / "a.png").string())));
    ASSERT_TRUE(narrow.save(QString::fromStdString((dir / "b.png").string())));
    const fs::path out = dir / "sheet.png";
    Shots::contactSheet({{"01-a", dir / "a.png"}, {"02-b", dir / "b.png"}, {"03-missing", dir / "none.png"}}, out);
    const QImage sheet(QString::fromStdString(out.string()));
    ASSERT_EQ(sheet.size(), QSize(2040, 424));
    const QColor bg = QColor::fromRgbF(0.05f, 0.05f, 0.045f);
    EXPECT_LE(test::distance(sheet.pixelColor(5, 5), bg), 1);
    // The 2880 x 1800 shot fills its 480 x 300 tile at (24, 74).
    EXPECT_EQ(sheet.pixelColor(26, 76), QColor(Qt::red));
    EXPECT_EQ(sheet.pixelColor(24 + 478, 74 + 298), QColor(Qt::red));
    // The 720 x 600 one is 360 x 300, 60 free on each side of the tile at (528, 74).
    EXPECT_LE(test::distance(sheet.pixelColor(528 + 58, 200), bg), 1);
    EXPECT_EQ(sheet.pixelColor(528 + 62, 200), QColor(Qt::blue));
    EXPECT_EQ(sheet.pixelColor(528 + 420 - 2, 200), QColor(Qt::blue));
    EXPECT_LE(test::distance(sheet.pixelColor(528 + 422, 200), bg), 1);
    // Each name is drawn under its tile, also for the missing file.
    auto drawn = [&](int x0) {
        int n = 0;
        for (int y = 74 + 304; y < 74 + 322; ++y)
            for (int x = x0; x < x0 + 80; ++x) n += test::distance(sheet.pixelColor(x, y), bg) > 60;
        return n;
    };
    EXPECT_GT(drawn(24), 10);
    EXPECT_GT(drawn(24 + 2 * 504), 10);
    EXPECT_LE(test::distance(sheet.pixelColor(24 + 2 * 504 + 200, 200), bg), 1);
    // The title band holds text.
    int title = 0;
    for (int y = 16; y < 40; ++y)
        for (int x = 24; x < 400; ++x) title += test::distance(sheet.pixelColor(x, y), bg) > 60;
    EXPECT_GT(title, 50);
}

namespace {

std::unique_ptr<QQuickItem> make(const QByteArray& qml) {
    QQmlComponent c(&test::engine());
    c.setData(qml, QUrl("file:///shot.qml"));
    auto item = std::unique_ptr<QQuickItem>(qobject_cast<QQuickItem*>(c.create()));
    EXPECT_TRUE(item) << c.errorString().toStdString();
    return item;
}

}  // namespace

TEST(ShotsRender, WindowCaptureAndFallback) {
    const fs::path dir = test::shotsFolder();
    // A view with some detail comes from the window and has the asked size.
    auto detailed = make(R"(
        import QtQuick
        import Quellon.Design
        Rectangle {
            property Theme theme: Themes.light
            color: theme.win
            Rectangle { x: 10; y: 10; width: 100; height: 60; color: parent.theme.brass }
            Text { x: 150; y: 20; text: "Shot"; color: parent.theme.ink; font.pixelSize: 30 }
        })");
    ASSERT_TRUE(detailed);
    EXPECT_EQ(Shots::render(detailed.get(), QSize(320, 200), true, true, dir / "render-window.png"), "window");
    const QImage w(QString::fromStdString((dir / "render-window.png").string()));
    EXPECT_EQ(w.size(), QSize(320, 200));
    // The dark scheme was handed to the view's theme.
    EXPECT_EQ(w.pixelColor(300, 190), QColor(0x18, 0x18, 0x16));
    EXPECT_EQ(detailed->parentItem(), nullptr);  // given back

    // A one-colour view is blank through the window, so the renderer draws it at twice the size.
    auto plain = make("import QtQuick\nRectangle { color: \"#336699\" }");
    ASSERT_TRUE(plain);
    EXPECT_EQ(Shots::render(plain.get(), QSize(100, 80), false, false, dir / "render-fallback.png"), "renderer");
    const QImage f(QString::fromStdString((dir / "render-fallback.png").string()));
    EXPECT_EQ(f.size(), QSize(200, 160));
    EXPECT_EQ(f.pixelColor(100, 80), QColor(0x33, 0x66, 0x99));

    // Nowhere to write: failed, and no file.
    EXPECT_EQ(Shots::render(plain.get(), QSize(100, 80), false, false, dir / "no-such-folder/x.png"), "failed");
    EXPECT_FALSE(fs::exists(dir / "no-such-folder/x.png"));
    EXPECT_EQ(Shots::render(nullptr, QSize(100, 80), false, false, dir / "none.png"), "failed");
}
