/*
 * Checks column arithmetic and small text rules through tables of inputs and expected results,
 * with no model behind them.
 */
#include <gtest/gtest.h>

#include "pages/logic/GridColumns.h"
#include "pages/logic/PageText.h"

namespace ql {

TEST(GridColumns, AdaptiveFitsAsManyAsTheLeastWidthAllows) {
    struct Case {
        double width;
        int count;
        double cell;
        double inset;
    };
    // With a gap of 22, two columns of 230 need 2 * 230 + 22 = 482. At 400 only one fits; it stops
    // at 340, and (400 - 340) / 2 = 30 is left on each side.
    const Case cases[] = {
        {1172, 4, (1172 - 66) / 4.0, 0},  // the page at 1440 wide
        {228, 1, 228, 0},                 // narrower than one column: the column shrinks
        {230, 1, 230, 0},
        {482, 2, 230, 0},
        {400, 1, 340, 30},  // one column at its most width, centred
    };
    for (const Case& c : cases) {
        const auto g = GridColumns::adaptive(c.width, 230, 340, 22);
        EXPECT_EQ(g.count, c.count) << c.width;
        EXPECT_DOUBLE_EQ(g.cellWidth, c.cell) << c.width;
        EXPECT_DOUBLE_EQ(g.inset, c.inset) << c.width;
    }
    const auto f = GridColumns::flexible(1000, 4, 22);
    EXPECT_EQ(f.count, 4);
    EXPECT_DOUBLE_EQ(f.cellWidth, (1000 - 66) / 4.0);
}

TEST(PageText, PercentCutsTowardZero) {
    // 0.29 * 100 is slightly below 29 in floating point, so a bare cut would give 28.
    const std::pair<double, const char*> cases[] = {{0, "0"}, {0.42, "42"}, {0.999, "99"}, {1, "100"}, {0.29, "29"}, {-1, "0"}};
    for (const auto& [v, text] : cases) EXPECT_EQ(PageText::percent(v), text) << v;
    EXPECT_TRUE(PageText::before("Zed", "alpha"));
    // Equal names are not before each other, as a sort's comparison requires.
    EXPECT_FALSE(PageText::before("Beta", "Beta"));
    EXPECT_TRUE(PageText::before("Be", "Beta"));
}

}  // namespace ql
