/*
 * Checks which fonts and pictures the design layer hands out, using real font files and images
 * written to temporary folders. The font tests ask F for fonts and let QFontInfo report what Qt
 * matched, then count entries in a font cache that the whole process shares. The art tests drive
 * an ArtCache through a lookup function of their own, so they can add and remove files between
 * calls and watch the load counter. Path choice in Art is tested on that same cache, which makes
 * the order of steps there matter.
 */
#include <gtest/gtest.h>

#include <QFontInfo>
#include <QGuiApplication>

#include "GuiApp.h"
#include "TestEnv.h"
#include "design/Art.h"
#include "design/ArtCache.h"
#include "design/F.h"
#include "platform/FontRegistry.h"

using namespace ql;
namespace fs = std::filesystem;

TEST(F, CacheKeyIsShortestDecimals) {
    // Whole numbers keep one decimal, so 14 becomes 14.0, while 0.1 stays 0.1 and does not spill
    // its binary digits into the key.
    EXPECT_EQ(F::cacheKey("Instrument Sans", 14, 400), "Instrument Sans|14.0|400.0");
    EXPECT_EQ(F::cacheKey("Instrument Sans", 13.5, 600), "Instrument Sans|13.5|600.0");
    EXPECT_EQ(F::cacheKey("X", 0.1, 450), "X|0.1|450.0");
}

TEST(F, ShippedFamiliesAreDrawn) {
    struct Case {
        QFont font;
        QString family;
        QString style;
    };
    const Case cases[] = {{F::ui(14), "Instrument Sans", "Regular"},
                          {F::ui(14, 500), "Instrument Sans", "Medium"},
                          {F::ui(13.5, 600), "Instrument Sans", "SemiBold"},
                          {F::ui(13, 700), "Instrument Sans", "Bold"},
                          {F::display(44), "Cormorant Garamond", "Medium"},
                          {F::display(30, 600), "Cormorant Garamond", "SemiBold"},
                          {F::mono(10.5, 500), "JetBrains Mono", "Medium"},
                          {F::mono(12), "JetBrains Mono", "Regular"},
                          {F::mono(12, 600), "JetBrains Mono", "SemiBold"}};
    for (const Case& c : cases) {
        // QFontInfo describes the font Qt really matched, so a silent substitute shows up here as
        // another family or style.
        const QFontInfo info(c.font);
        EXPECT_EQ(info.family(), c.family);
        EXPECT_EQ(info.styleName(), c.style) << c.family.toStdString() << " " << c.font.weight();
    }
    // Drawn at the whole pixel size of the rule.
    EXPECT_EQ(F::ui(12.5).pixelSize(), 13);
    // 12.5 giving 13 rules out cutting off the fraction, and 13.4 giving 13 rules out always
    // rounding up.
    EXPECT_EQ(F::ui(13.4).pixelSize(), 13);
    EXPECT_EQ(F::display(44).pixelSize(), 44);
}

TEST(F, OnlyLowerCaseTtfFilesAreRegistered) {
    test::TempDir dir;
    const fs::path font = fs::path(QL_SOURCE_DIR) / "resources/fonts/InstrumentSans_400Regular.ttf";
    // Every copy holds the same valid font, so only the name can decide. The folder e.ttf has a
    // fitting name but is no file, which leaves a.ttf as the one counted.
    for (const char* name : {"a.ttf", "b.TTF", "c.otf", "d.ttf.txt"}) fs::copy_file(font, dir / name);
    fs::create_directory(dir / "e.ttf");
    EXPECT_EQ(FontRegistry::registerFolder(dir.path()), 1u);
    EXPECT_EQ(FontRegistry::registerFolder(dir / "missing"), 0u);
}

TEST(F, MissingFamilyFallsBackAndIsCached) {
    // Earlier tests may have filled the shared cache, so only growth from here is compared.
    const size_t before = F::cacheSize();
    const QFont a = F::nsFont("No Such Family", 14, 450);
    EXPECT_NE(QFontInfo(a).family(), "No Such Family");
    EXPECT_EQ(a.weight(), QFont::Normal);
    EXPECT_EQ(F::nsFont("No Such Family", 14, 500).weight(), QFont::Medium);
    // The requested weight drops to the step below it: 599 is still Medium, and 700 stops at
    // DemiBold.
    EXPECT_EQ(F::nsFont("No Such Family", 14, 599).weight(), QFont::Medium);
    EXPECT_EQ(F::nsFont("No Such Family", 14, 600).weight(), QFont::DemiBold);
    EXPECT_EQ(F::nsFont("No Such Family", 14, 700).weight(), QFont::DemiBold);
    // The weights 450, 500, 599, 600 and 700 make five entries, although 500 and 599 yield the
    // same QFont weight: the key holds the weight asked for.
    EXPECT_EQ(F::cacheSize(), before + 5);
    F::nsFont("No Such Family", 14, 450);
    EXPECT_EQ(F::cacheSize(), before + 5);
    // Two weights of one size are two entries; the same asked twice is one.
    F::ui(21, 400);
    F::ui(21, 500);
    F::ui(21, 400);
    EXPECT_EQ(F::cacheSize(), before + 7);
}

TEST(Art, CacheRetriesMissingAndKeepsLoaded) {
    test::TempDir dir;
    // The lambda holds dir by reference, so dir is declared first and outlives the cache.
    ArtCache cache([&](const fs::path& p) -> std::optional<fs::path> {
        const fs::path f = dir / p;
        return fs::exists(f) ? std::optional(f) : std::nullopt;
    });
    EXPECT_TRUE(cache.image(std::nullopt).isNull());
    EXPECT_EQ(cache.loads(), 0u);  // an absent path never looks

    EXPECT_TRUE(cache.image("art/a.png").isNull());
    EXPECT_TRUE(cache.image("art/a.png").isNull());
    EXPECT_EQ(cache.loads(), 2u);  // a missing image is looked up each time

    fs::create_directories(dir / "art");
    QImage img(8, 4, QImage::Format_RGB32);
    img.fill(Qt::red);
    ASSERT_TRUE(img.save(QString::fromStdString((dir / "art/a.png").string())));
    EXPECT_EQ(cache.image("art/a.png").size(), QSize(8, 4));
    // With the file gone, the next answer can only come from memory. The counter stays at 3: two
    // misses and one successful load.
    fs::remove(dir / "art/a.png");
    EXPECT_EQ(cache.image("art/a.png").size(), QSize(8, 4));  // stays once loaded
    EXPECT_EQ(cache.loads(), 3u);

    // The hero falls back to the card, and both to nothing.
    EXPECT_EQ(Art::heroPath(cache, {"a.png", "missing.png"}), "art/a.png");
    EXPECT_EQ(Art::heroPath(cache, {std::nullopt, "a.png"}), "art/a.png");
    EXPECT_EQ(Art::heroPath(cache, {"missing.png", std::nullopt}), std::nullopt);
    // The first name is the card and the second the hero. A card never borrows the hero's picture.
    EXPECT_EQ(Art::cardPath(cache, {std::nullopt, "a.png"}), std::nullopt);

    // Only a plain file name is looked up under the art folder.
    fs::create_directories(dir / "brand");
    ASSERT_TRUE(img.save(QString::fromStdString((dir / "brand/c.png").string())));
    // brand/c.png exists, so the first name would find a picture if it were followed out of the
    // art folder. An absolute path would replace the folder altogether when joined with the /
    // operator.
    for (const char* name : {"../brand/c.png", "/etc/passwd", "..", "", "x/../../brand/c.png"}) {
        EXPECT_EQ(Art::cardPath(cache, {name, std::nullopt}), std::nullopt) << name;
        EXPECT_EQ(Art::heroPath(cache, {std::nullopt, name}), std::nullopt) << name;
    }

    // A file that is no image gives none.
    test::writeFile(dir / "art/b.png", "not a picture");
    EXPECT_TRUE(cache.image("art/b.png").isNull());
}

TEST(Art, ProductImagesAndBrand) {
    Product p;
    EXPECT_TRUE(Art::card(p).isNull());
    EXPECT_TRUE(Art::hero(p).isNull());
    EXPECT_EQ(Art::cardPath(p.art), std::nullopt);
    p.art.card = "no-such-card.png";
    p.art.hero = "no-such-hero.png";
    EXPECT_TRUE(Art::hero(p).isNull());
    EXPECT_FALSE(Art::mark().isNull());
    EXPECT_FALSE(Art::lockup(true).isNull());
    EXPECT_FALSE(Art::lockup(false).isNull());
    EXPECT_EQ(Art::lockupPath(true), "brand/qlx-logo-dark.svg");
    EXPECT_EQ(Art::lockupPath(false), "brand/qlx-logo-black.svg");
}
