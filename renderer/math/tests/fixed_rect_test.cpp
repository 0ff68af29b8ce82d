/*
 * Checks rectangles stored as integers in quarter pixels, 4 units to a pixel, given as left, top,
 * right, bottom. Results are compared exactly, without tolerance. The default rectangle has its
 * edges reversed out to the integer limits, so merging into it yields the other rectangle and
 * intersecting with it yields the default again.
 */
#include "prism/fixed_rect.hpp"

#include <gtest/gtest.h>

using Prism::FixedRect;

TEST(FixedRect, NullAndEmpty) {
    const FixedRect null;
    EXPECT_EQ(null, FixedRect(0x7FFFFFFF, 0x7FFFFFFF, INT32_MIN, INT32_MIN));
    EXPECT_TRUE(null.isEmpty());
    EXPECT_TRUE(null.isNull());

    // Equal edges make a rectangle empty but not null; the null ones in these tests have reversed
    // edges.
    const FixedRect point(8, 8, 8, 8);
    EXPECT_TRUE(point.isEmpty());
    EXPECT_FALSE(point.isNull());

    FixedRect r(0, 0, 4, 4);
    EXPECT_FALSE(r.isEmpty());
    r.reset();
    EXPECT_EQ(r, null);
}

TEST(FixedRect, PixelEdges) {
    struct Case {
        int32_t value;
        bool ceil;
        int32_t pixels;
    } cases[] = {
        {5, true, 2},    {5, false, 1}, {4, true, 1},    {4, false, 1},
        {-1, false, -1}, {-1, true, 0}, {-4, false, -1}, {-5, true, -1},
    };
    for (const Case& c : cases) {
        const FixedRect r(c.value, c.value, c.value, c.value);
        EXPECT_EQ(r.left(c.ceil), c.pixels) << c.value << " ceil " << c.ceil;
        EXPECT_EQ(r.top(c.ceil), c.pixels) << c.value;
        EXPECT_EQ(r.right(c.ceil), c.pixels) << c.value;
        EXPECT_EQ(r.bottom(c.ceil), c.pixels) << c.value;
    }
    const FixedRect r(1, 2, 13, 30); // 0.25..3.25 by 0.5..7.5 pixels
    EXPECT_EQ(r.width(false, false), 3);
    EXPECT_EQ(r.width(true, true), 3);
    // Rounding outward, 0.25 floors to 0 and 3.25 rises to 4, so 4 pixels are touched.
    EXPECT_EQ(r.width(false, true), 4);
    EXPECT_EQ(r.height(true, true), 7);
    EXPECT_EQ(r.height(false, false), 7);
    EXPECT_EQ(r.height(false, true), 8);
}

TEST(FixedRect, MergeIntersectionContains) {
    FixedRect a(0, 0, 40, 40);
    const FixedRect b(20, 20, 80, 60);
    EXPECT_EQ(a.intersection(b), FixedRect(20, 20, 40, 40));

    const FixedRect far(100, 100, 120, 120);
    const FixedRect disjoint = a.intersection(far);
    // The larger left edge is 100 and the smaller right edge 40; they stay reversed and are not
    // replaced by the default rectangle.
    EXPECT_EQ(disjoint, FixedRect(100, 100, 40, 40));
    EXPECT_TRUE(disjoint.isNull());
    EXPECT_NE(disjoint, FixedRect());

    EXPECT_EQ(a.intersection(FixedRect()), FixedRect());
    EXPECT_EQ(FixedRect().intersection(a), FixedRect());

    FixedRect merged;
    merged.merge(a);
    EXPECT_EQ(merged, a);
    merged.merge(b);
    EXPECT_EQ(merged, FixedRect(0, 0, 80, 60));

    EXPECT_TRUE(merged.contains(a));
    EXPECT_TRUE(merged.contains(b));
    EXPECT_FALSE(a.contains(b));
    // The far edge counts as inside: 40 is in, 41 is out.
    EXPECT_TRUE(a.containsPoint(0, 40));
    EXPECT_FALSE(a.containsPoint(41, 0));
    EXPECT_FALSE(FixedRect().containsPoint(0, 0));
}

TEST(FixedRect, Scaled) {
    struct Case {
        FixedRect in;
        float sx, sy;
        FixedRect out;
    } cases[] = {
        {{0, 0, 1280, 960}, 2.0f, 2.0f, {0, 0, 2560, 1920}},
        // 1.25 .. 10.25 pixels: left floors to 1, right rounds up to 11 before scaling.
        {{5, 5, 41, 41}, 1.5f, 1.0f, {4, 4, 68, 44}},
        {{-6, 0, 6, 4}, 1.0f, 1.0f, {-8, 0, 8, 4}},
        {{3, 3, 7, 7}, 0.5f, 0.5f, {0, 0, 4, 4}},
    };
    for (const Case& c : cases) {
        // Edges round outward again after scaling: 1 * 1.5 floors to 1, stored as 4, and 11 * 1.5
        // = 16.5 rises to 17, stored as 68.
        EXPECT_EQ(c.in.scaled(c.sx, c.sy), c.out) << c.in.ulx << "," << c.in.lrx;
    }
}
