#include <gtest/gtest.h>

#include "design/ContinuousShape.h"

using namespace ql;

TEST(ContinuousShape, CornersEaseIntoTheEdges) {
    const QRectF r(0, 0, 200, 100);
    const QPainterPath p = ContinuousShape::path(r, 12);
    EXPECT_TRUE(p.contains(QPointF(100, 50)));
    EXPECT_FALSE(p.contains(QPointF(0.5, 0.5)));
    EXPECT_FALSE(p.contains(QPointF(199.5, 99.5)));
    // The curve starts 1.53 radii before the corner: a straight edge up to there.
    EXPECT_TRUE(p.contains(QPointF(19, 0.2)));
    EXPECT_FALSE(p.contains(QPointF(12, 0.2)));
    // It stays close to a circular corner at 45 degrees (within a pixel).
    QPainterPath circular;
    circular.addRoundedRect(r, 12, 12);
    const double d = 12 * (1 - std::sqrt(0.5));
    EXPECT_TRUE(p.contains(QPointF(d + 1, d + 1)));
    EXPECT_FALSE(p.contains(QPointF(d - 1, d - 1)));
    // A radius of half the shorter side or more is a capsule.
    const QPainterPath capsule = ContinuousShape::path(QRectF(0, 0, 60, 20), 40);
    EXPECT_TRUE(capsule.contains(QPointF(10, 10)));
    EXPECT_FALSE(capsule.contains(QPointF(1, 1)));
    EXPECT_TRUE(ContinuousShape::path(QRectF(0, 0, 0, 10), 4).isEmpty());
    // The inner stroke's path lies half a width inside.
    const QRectF inner = ContinuousShape::inner(r, 12, 1).boundingRect();
    EXPECT_EQ(inner, QRectF(0.5, 0.5, 199, 99));
}

TEST(ContinuousShape, ShadowMaskIsSoftAndBounded) {
    const QImage m = ContinuousShape::shadowMask(QSizeF(100, 60), 12, 10);
    const int e = int(ContinuousShape::shadowExtent(10));
    EXPECT_EQ(e, 16);
    ASSERT_EQ(m.size(), QSize(100 + 2 * e, 60 + 2 * e));
    auto alpha = [&](int x, int y) { return qAlpha(m.pixel(x, y)); };
    EXPECT_EQ(alpha(e + 50, e + 30), 255);   // solid in the middle
    EXPECT_NEAR(alpha(e, e + 30), 128, 24);  // about half at the shape's edge
    EXPECT_EQ(alpha(0, e + 30), 0);          // gone at the image's edge
    EXPECT_LT(alpha(e + 2, e + 2), alpha(e + 8, e + 30));  // the corner is softer than the side
    // No blur: the hard shape.
    const QImage hard = ContinuousShape::shadowMask(QSizeF(10, 10), 0, 0);
    EXPECT_EQ(qAlpha(hard.pixel(1, 1)), 255);
    EXPECT_EQ(qAlpha(hard.pixel(0, 0)), 0);
}
