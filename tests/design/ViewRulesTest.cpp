#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "core/AppResources.h"
#include "design/Indicators.h"
#include "design/ProductCover.h"
#include "design/Symbols.h"
#include "design/TesseraLines.h"

using namespace ql;

TEST(Indicators, ProgressFraction) {
    const std::pair<double, double> cases[] = {{0, 0},   {0.5, 0.5}, {1, 1},
                                               {1.2, 1}, {-0.3, 0},  {std::numeric_limits<double>::quiet_NaN(), 1},
                                               {INFINITY, 1}, {-INFINITY, 0}};
    for (auto [v, f] : cases) EXPECT_EQ(Indicators::fraction(v), f) << v;
}

TEST(Indicators, UpperCaseIsFullUnicode) {
    EXPECT_EQ(Indicators::upper("New in Version 2"), "NEW IN VERSION 2");
    EXPECT_EQ(Indicators::upper("straße \u00E9t\u00E9"), "STRASSE \u00C9T\u00C9");
    EXPECT_EQ(Indicators::upper(""), "");
}

TEST(ProductCover, NameSizeAndCategoryLine) {
    EXPECT_DOUBLE_EQ(ProductCover::nameSize(140), 20);
    EXPECT_DOUBLE_EQ(ProductCover::nameSize(238), 34);
    EXPECT_DOUBLE_EQ(ProductCover::nameSize(400), 34);
    EXPECT_DOUBLE_EQ(ProductCover::nameSize(210), 30);
    EXPECT_EQ(ProductCover::categoryLine("Mixing"), "LARKSPUR \u00B7 MIXING");
    EXPECT_EQ(ProductCover::borderOpacity(true), 0.06);
    EXPECT_EQ(ProductCover::borderOpacity(false), 0);
}

TEST(TesseraLines, Geometry) {
    // The default count: base heights from 0.18 H to 0.894 H; lines 0, 5, 10, 15, 20 are the strong ones.
    const auto lines = TesseraLines::lines(22, 100, 1000);
    ASSERT_EQ(lines.size(), 22u);
    for (int i = 0; i < 22; ++i) {
        const bool strong = i % 5 == 0;
        EXPECT_EQ(lines[i].opacity, strong ? 0.14 : 0.07) << i;
        EXPECT_EQ(lines[i].width, strong ? 1.2 : 0.8) << i;
        ASSERT_EQ(lines[i].points.size(), 17u);  // x = 0, 6, ... 96
        EXPECT_EQ(lines[i].points.back().x, 96);
    }
    auto y0 = [](int i, int count, double h) {
        const TesseraLine l = TesseraLines::line(i, count, 0, h);
        const double a = 1.3 * i + 6;
        return l.points.at(0).y - a * std::sin(0.5 * i) - 0.25 * a * std::sin(double(i)) -
               0.8 * a * std::cos(-0.3 * i);
    };
    EXPECT_NEAR(y0(0, 22, 1000), 180, 1e-9);
    EXPECT_NEAR(y0(21, 22, 1000), 894, 1e-9);
    EXPECT_NEAR(y0(11, 12, 1000), 865.6666, 1e-3);
    // Line 3 at x = 12 exactly as the formula reads.
    const TesseraLine l3 = TesseraLines::line(3, 22, 100, 200);
    const double a = 1.3 * 3 + 6;
    const double y = ((3 * 0.034 * 22) / 22 + 0.18) * 200 + a * std::sin(12.0 / 140 + 1.5) +
                     0.25 * a * std::sin(12.0 / 47 + 3) + 0.8 * a * std::cos(12.0 / 310 - 0.9);
    EXPECT_DOUBLE_EQ(l3.points[2].y, y);
    EXPECT_TRUE(TesseraLines::lines(0, 100, 100).empty());
    EXPECT_TRUE(TesseraLines::line(0, 22, -1, 100).points.empty());
    EXPECT_EQ(TesseraLines::line(0, 22, 0, 100).points.size(), 1u);
}

TEST(Symbols, EveryIconIsShipped) {
    ASSERT_GE(Symbols::all().size(), 41u);
    for (const auto& e : Symbols::all()) {
        auto path = AppResources::find(std::string(e.file));
        ASSERT_TRUE(path) << e.symbol << " -> " << e.file;
        std::ifstream in(*path);
        std::string text((std::istreambuf_iterator<char>(in)), {});
        EXPECT_NE(text.find("currentColor"), std::string::npos) << e.file;
    }
    EXPECT_EQ(Symbols::file("chevron.right"), "icons/outline/chevron-right.svg");
    EXPECT_EQ(Symbols::file("square.grid.2x2.fill"), "icons/filled/layout-grid.svg");
    EXPECT_EQ(Symbols::file("no.such.symbol"), std::nullopt);
    EXPECT_TRUE(AppResources::find("icons/LICENSE"));
}

TEST(Symbols, TintAndWeight) {
    const std::string svg = R"(<svg stroke="currentColor" stroke-width="2"><path fill="currentColor"/></svg>)";
    EXPECT_EQ(Symbols::tinted(svg, 0xFF88662A, 1.5),
              R"(<svg stroke="#88662A" stroke-width="1.5"><path fill="#88662A"/></svg>)");
    EXPECT_EQ(Symbols::strokeWidth("regular"), 1.5);
    EXPECT_EQ(Symbols::strokeWidth("semibold"), 2.2);
    EXPECT_EQ(Symbols::strokeWidth("ultralight"), 0.8);
    EXPECT_EQ(Symbols::strokeWidth("unknown"), 1.5);
}
