// The generated cover's name and category line at the sizes the pages and
// job rows draw it: whole and centred inside the art at every size, the
// category line at its full 9.5 wherever it fits on one line.

#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include "GuiApp.h"

namespace ql::test {

TEST(ProductCoverText, NameAndCategoryStayWholeAndCentredAtEverySize) {
    struct Case {
        int width, height;
        const char* name;
        const char* category;
        bool fullSize;  // the category line keeps 9.5
    };
    const Case cases[] = {
        {54, 35, "Tessera", "Space", false},           // compact job row
        {54, 35, "Broadcast Rack", "Guitar & Bass", false},
        {84, 54, "Glow", "Mixing", false},              // full job row
        {92, 59, "Squeeze Mini", "Mastering", false},   // the home page's installed strip
        {230, 147, "AutoSweep Mini", "Guitar & Bass", true},  // the narrowest grid card
        {400, 256, "Tessera", "Instruments", true},     // the product page's hero
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.name);
        QQmlComponent component(&engine());
        component.setData(QString(R"(
            import QtQuick
            import Quellon.Design
            ProductArt { theme: Themes.light; radius: 6; width: %1; height: %2; name: "%3"; category: "%4" }
        )").arg(c.width).arg(c.height).arg(c.name, c.category).toUtf8(), QUrl("qrc:/tests/cover.qml"));
        std::unique_ptr<QQuickItem> art(qobject_cast<QQuickItem*>(component.create()));
        ASSERT_TRUE(art) << component.errorString().toStdString();
        QQuickWindow window;
        window.setGeometry(0, 0, c.width, c.height);
        window.setColor(Qt::black);  // behind the rounded corners
        art->setParentItem(window.contentItem());
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        const QImage image = window.grabWindow().convertToFormat(QImage::Format_RGB32);

        const double size = art->property("categorySize").toDouble();
        if (c.fullSize)
            EXPECT_DOUBLE_EQ(size, 9.5);
        else
            EXPECT_LT(size, 9.5);
        // Text pixels are far lighter than the dark gradient and its faint lines.
        int left = c.width, right = -1, top = c.height, bottom = -1;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y).lightness() > 80) {
                    left = std::min(left, x);
                    right = std::max(right, x);
                    top = std::min(top, y);
                    bottom = std::max(bottom, y);
                }
        ASSERT_GE(right, 0) << "no text drawn";
        // Not cut at any edge.
        EXPECT_GE(left, 1);
        EXPECT_LE(right, c.width - 2);
        EXPECT_GE(top, 1);
        EXPECT_LE(bottom, c.height - 2);
        // Centred across, and down as far as the display face's tall line box allows.
        EXPECT_LE(std::abs(left - (c.width - 1 - right)), 3);
        EXPECT_LE(std::abs(top - (c.height - 1 - bottom)), 2 + c.height / 20);
    }
}

}  // namespace ql::test
