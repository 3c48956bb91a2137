/*
 * Draws the home, library, search and product pages at 1440 x 900 and checks the pictures. A test
 * first puts the model into a state through install, stageJob or setQuery, then calls render,
 * which loads the page into a new frame, saves one PNG for each palette and hands both back. Load
 * failures, missing files and blank pictures are caught inside render, so many states need no
 * check of their own. The model keeps its state between renders in a test, so the order of the
 * steps decides what each picture shows.
 */
#include <gtest/gtest.h>

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>

#include "GuiApp.h"
#include "design/Shots.h"
#include "design/Theme.h"
#include "pages/CatalogueFixture.h"
#include "bridge/ModelBridge.h"

extern void qml_register_types_Quellon_Pages();

namespace ql::test {

namespace {

// A page in the window's page area: padded 34 at the sides and 26 at the top, at most 1240 wide.
const char* frame = R"(
import QtQuick
import Quellon.Design
import Quellon.Pages
Rectangle {
    id: root
    property var theme: Themes.light
    property bool darkScheme: false
    property var bridge
    property string page
    property string productId
    color: theme.win
    Loader {
        id: loader
        objectName: "page"
        x: Math.max(34, (root.width - 1240) / 2)
        y: 26
        width: Math.min(1240, root.width - 68)
        source: "qrc:/qt-project.org/imports/Quellon/Pages/" + root.page + ".qml"
        onLoaded: {
            item.bridge = Qt.binding(() => root.bridge)
            item.theme = Qt.binding(() => root.theme)
            if ("productId" in item) item.productId = root.productId
        }
    }
}
)";

}  // namespace

class CataloguePagesTest : public CatalogueFixture {
protected:
    // The frame gets a plain pointer to this bridge, so it must outlive each object that render
    // makes; render destroys its object before it returns.
    std::unique_ptr<ModelBridge> bridge;

    void SetUp() override {
        // SetUp runs once for each test, but the QML types are registered once for the whole
        // process.
        static bool registered = false;
        if (!registered) qml_register_types_Quellon_Pages();
        registered = true;
        CatalogueFixture::SetUp();
        bridge = std::make_unique<ModelBridge>(m);
    }
    // In both formats, at the plug-in folders' own paths.
    void install(const std::string& id, const std::string& version) {
        // install("tessera", "0.1") lists VST3/tessera.vst3 and Components/tessera.component, both
        // at 0.1 and in the user's scope.
        installBundles(id, {InstalledBundle{"/home/u/Library/Audio/Plug-Ins/VST3/" + id + ".vst3", "b", version,
                                            Format::vst3, InstalledBundle::Scope::user},
                            InstalledBundle{"/home/u/Library/Audio/Plug-Ins/Components/" + id + ".component", "b",
                                            version, Format::au, InstalledBundle::Scope::user}});
    }

    // Renders `page` in both palettes; returns the two bitmaps (light, dark).
    std::pair<QImage, QImage> render(const std::string& page, const std::string& state, const std::string& productId = {}, bool sparse = false) {
        // Lets work queued by the test's last model changes run before the page is built.
        QCoreApplication::processEvents();
        QQmlComponent component(&engine());
        // The text comes from `frame`; the URL only serves as its base and as the name in error
        // messages.
        component.setData(frame, QUrl("qrc:/tests/frame.qml"));
        // These are set before the bindings are first evaluated, so the Loader's source is already
        // complete: page "HomePage" gives .../Pages/HomePage.qml.
        std::unique_ptr<QObject> object(component.createWithInitialProperties(
            {{"bridge", QVariant::fromValue<QObject*>(bridge.get())},
             {"page", QString::fromStdString(page)},
             {"productId", QString::fromStdString(productId)}}));
        EXPECT_TRUE(object) << component.errorString().toStdString();
        auto* item = qobject_cast<QQuickItem*>(object.get());
        // EXPECT_TRUE records a failure but goes on, so a frame that could not be made has to
        // leave here, with two null images.
        if (!item) return {};
        // The Loader is found by its objectName. Status 1 is Loader.Ready; a page that is missing
        // or does not compile ends in another status, although the frame itself was made.
        auto* loaded = item->findChild<QQuickItem*>("page");
        EXPECT_TRUE(loaded && loaded->property("status").toInt() == 1) << page;
        QImage shots[2];
        // One object serves both palettes, so the dark picture also shows whether the page follows
        // a change of palette after loading.
        for (bool dark : {false, true}) {
            const auto file = shotsFolder() / ("catalogue-" + page + "-" + state + (dark ? "-dark" : "-light") + ".png");
            const std::string how = Shots::render(item, QSize(1440, 900), dark, false, file);
            EXPECT_NE(how, "failed") << file;
            // Read back from disk, so the checks apply to the PNG that was saved.
            QImage image(QString::fromStdString(file.string()));
            EXPECT_FALSE(image.isNull()) << file;
            // A page of a header and one line samples as nearly one colour.
            if (!sparse) {
                EXPECT_FALSE(Shots::blank(image)) << file;
            }
            // Brings a picture from a high-density screen, say 2880 x 1800, back to 1440 x 900, so
            // the tests can use the same coordinates everywhere.
            shots[dark ? 1 : 0] = image.convertToFormat(QImage::Format_RGB32).scaled(1440, 900);
        }
        return {shots[0], shots[1]};
    }
    static void expectColor(const QImage& image, int x, int y, QColor expected, int tolerance, const char* what) {
        const QColor got = image.pixelColor(x, y);
        EXPECT_LE(distance(got, expected), tolerance) << what << " at " << x << "," << y << ": " << describe(got)
                                                       << " not " << describe(expected);
    }
};

TEST_F(CataloguePagesTest, HomePageInEveryState) {
    auto [light, dark] = render("HomePage", "nothing-installed");
    // The banner keeps its dark colours in both palettes; the page around it follows the palette.
    for (const QImage* img : {&light, &dark}) {
        // At 1440 wide the page starts at x = (1440 - 1240) / 2 = 100 and y = 26, so this point is
        // 30 across and 34 down inside it.
        const QColor inBanner = img->pixelColor(130, 60);
        EXPECT_LT(inBanner.lightness(), 80) << describe(inBanner);
    }
    // x = 10 is left of the page, which starts at 100, so the frame's own colour shows here.
    expectColor(light, 10, 890, Theme::light()->win(), 2, "light page");
    expectColor(dark, 10, 890, Theme::darkP()->win(), 2, "dark page");
    // The state's name relies on 0.1 being older than the catalogue's version of tessera.
    install("tessera", "0.1");
    install("squeeze-mini", "9.0");
    render("HomePage", "installed-update");
    stageJob("squeeze", JobPhase::downloading(), 0.4);
    stageJob("glow", JobPhase::failed("The download broke off."), 0.2);
    render("HomePage", "jobs");
}

TEST_F(CataloguePagesTest, LibraryPageInEveryState) {
    auto [light, dark] = render("LibraryPage", "nothing-installed");
    // This corner is outside the page area, so the test compares the two window colours and no
    // page content.
    EXPECT_NE(light.pixelColor(10, 10), dark.pixelColor(10, 10));
    install("glow-mini", "9.0");
    install("tessera", "0.1");
    stageJob("squeeze", JobPhase::downloading(), 0.4);
    auto [l2, d2] = render("LibraryPage", "installed-update-job");
    // The upgrade banner's fixed dark gradient shows below the header in both palettes.
    for (const QImage* img : {&l2, &d2}) {
        bool darkBand = false;
        // Looks down a column 20 inside the page's left edge, every 4 pixels from 140 to 416, and
        // stops at the first dark one, so the banner's exact height does not matter.
        for (int y = 140; y < 420 && !darkBand; y += 4) darkBand = img->pixelColor(120, y).lightness() < 50;
        EXPECT_TRUE(darkBand);
    }
}

TEST_F(CataloguePagesTest, SearchPageWithAndWithoutResults) {
    m->setQuery("mini");
    render("SearchPage", "results");
    m->setQuery("zzzz");
    auto [light, dark] = render("SearchPage", "empty", {}, true);
    // No grid: only the header and the note line, on the page colour.
    expectColor(light, 400, 400, Theme::light()->win(), 2, "empty light");
    // The point is well inside the page area, where a leftover result card would show another
    // colour.
    expectColor(dark, 400, 400, Theme::darkP()->win(), 2, "empty dark");
}

TEST_F(CataloguePagesTest, ProductPageInEveryState) {
    // The frame hands productId over once, when the page has loaded; each call builds a new frame,
    // so each state gets its own id.
    render("ProductPage", "not-installed", "plumb");
    install("tessera", "0.1");
    render("ProductPage", "update", "tessera");
    // The job is for the product installed just above, so this state is a download on top of an
    // older installed version.
    stageJob("tessera", JobPhase::downloading(), 0.42);
    render("ProductPage", "job", "tessera");
    render("ProductPage", "no-files", "chorale");
}

}  // namespace ql::test
