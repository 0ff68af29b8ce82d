#include <gtest/gtest.h>

#include <array>

#include "prism/dl/rsp_records.hpp"
#include "prism/draw/pair_layout.hpp"

namespace Prism {
namespace {

// A 4:3 N64 image of 320 x 240 drawn into a 16:9 output: resolution scale (8/3, 2).
constexpr std::array<float, 2> Wide169 = {8.0f / 3.0f, 2.0f};
const FixedRect WholeImage(0, 0, 1280, 960);

PairLayout wideLayout(float extension = 1.0f) {
    return PairLayout::make(320, 240, 480, Wide169, 4.0f / 3.0f, 16.0f / 9.0f, extension, WholeImage);
}

TEST(PairLayoutTest, SixteenByNineOutputOfAFourByThreeImage) {
    const PairLayout l = wideLayout();
    EXPECT_FLOAT_EQ(l.viewportWidth, 2560.0f / 3.0f);
    EXPECT_FLOAT_EQ(l.viewportHeight, 480.0f);
    EXPECT_FLOAT_EQ(l.ratio, 0.75f);
    EXPECT_NEAR(l.slack, 320.0f / 3.0f, 1e-4);
    EXPECT_FLOAT_EQ(l.aspectFactor, 0.75f);

    // A 3-D viewport over the middle half of the image: never the wide case.
    const RSPViewport middle = {{80, 60, 1}, {160, 120, 0}};
    // The whole image: the wide case unless an origin pulls it to an edge.
    const RSPViewport whole = {{160, 120, 1}, {160, 120, 0}};
    const int16_t ratios[4] = {1, 1, -1, -1};
    const float pixel = 1.0f / l.viewportWidth;
    struct Row {
        const char* name;
        const RSPViewport* viewport;
        uint16_t origin;
        float scale, factor, offsetX;
        int32_t lo[2], hi[2];
    };
    const Row rows[] = {
        {"centred", &middle, NoAnchor, 0.75f, 0.75f, pixel, {267, 120}, {587, 360}},
        {"left-aligned (origin 0)", &middle, 0, 0.75f, 0.75f, -0.25f + pixel, {160, 120}, {480, 360}},
        {"right-aligned (origin 1024)", &middle, 1024, 0.75f, 0.75f, 0.25f + pixel, {372, 120}, {692, 360}},
        {"whole image, drawn wide", &whole, NoAnchor, 1.0f, 1.0f, pixel, {0, 0}, {853, 480}},
        {"whole image with an origin stays squeezed", &whole, 0, 0.75f, 0.75f, -0.25f + pixel, {0, 0}, {640, 480}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const ProjectionTransform t =
            projectionTransform(l, true, WholeImage, r.viewport, ratios, r.origin, WholeImage);
        EXPECT_FLOAT_EQ(t.scale, r.scale);
        EXPECT_FLOAT_EQ(t.factor, r.factor);
        EXPECT_NEAR(t.offsetX, r.offsetX, 1e-6);
        EXPECT_TRUE(t.clamps);
        EXPECT_EQ(t.lo[0], r.lo[0]);
        EXPECT_EQ(t.lo[1], r.lo[1]);
        EXPECT_EQ(t.hi[0], r.hi[0]);
        EXPECT_EQ(t.hi[1], r.hi[1]);
    }

    // Rectangle and triangle projections keep the defaults.
    const ProjectionTransform flat = projectionTransform(l, false, WholeImage, nullptr, nullptr, NoAnchor, WholeImage);
    EXPECT_FLOAT_EQ(flat.scale, 1.0f);
    EXPECT_FLOAT_EQ(flat.factor, 0.75f);
    EXPECT_FALSE(flat.clamps);

    // A drawn area of another shape than the framebuffer is not the N64 picture: no squeeze.
    const PairLayout strip =
        PairLayout::make(320, 240, 480, Wide169, 4.0f / 3.0f, 16.0f / 9.0f, 1.0f, FixedRect(0, 0, 1280, 100));
    EXPECT_FLOAT_EQ(strip.aspectFactor, 1.0f);
}

TEST(PairLayoutTest, RectanglesLandWhereTheirAnchorsPullThem) {
    const PairLayout l = wideLayout();
    const uint16_t none[2] = {NoAnchor, NoAnchor};
    // The whole image unsqueezed fills the viewport: scale 1 and the half-pixel offset.
    RectangleTransform t = rectangleTransform(l, WholeImage, none, 1.0f, 0.0f);
    EXPECT_NEAR(t.screenScale[0], 853.0f / l.viewportWidth, 1e-6);
    EXPECT_FLOAT_EQ(t.screenScale[1], 1.0f);
    EXPECT_NEAR(t.screenOffset[0], (426.5f - l.halfWidth) / l.halfWidth + 1.0f / l.viewportWidth, 1e-6);
    EXPECT_NEAR(t.screenOffset[1], -1.0f / 480.0f, 1e-6);
    // Squeezed around the centre: three quarters of the width, centred.
    t = rectangleTransform(l, WholeImage, none, 0.75f, 0.0f);
    EXPECT_NEAR(t.screenScale[0], 0.75f, 0.002f);
    EXPECT_NEAR(t.screenOffset[0], 1.0f / l.viewportWidth, 0.002f);
    // Left-anchored: starts at the output's left edge.
    const uint16_t left[2] = {0, 0};
    t = rectangleTransform(l, FixedRect(0, 0, 160, 960), left, 0.75f, 0.0f);
    EXPECT_NEAR(t.screenOffset[0] - t.screenScale[0], -1.0f + 1.0f / l.viewportWidth, 1e-5);
}

TEST(PairLayoutTest, ConvertFixedRect) {
    const uint16_t none = NoAnchor;
    struct Row {
        const char* name;
        FixedRect rect;
        std::array<float, 2> scale;
        float factor;
        int32_t misalignment;
        uint16_t aL, aR;
        std::array<int32_t, 4> expected;
    };
    const Row rows[] = {
        {"null rectangle", FixedRect(), {2, 2}, 1, 0, none, none, {0, 0, 0, 0}},
        {"plain scaled: floor left, ceil right, rounded rows",
         FixedRect(4, 4, 1274, 960),
         {1.5f, 1.5f},
         1,
         0,
         none,
         none,
         {1, 2, 479, 360}},
        {"right-anchored, snapped to the scale and moved by the misalignment",
         FixedRect(1120, 0, 1280, 960),
         Wide169,
         0.75f,
         3,
         1024,
         1024,
         {769, 0, 851, 480}},
        {"scale below one half snaps to whole pixels",
         FixedRect(40, 0, 400, 40),
         {0.25f, 0.25f},
         1,
         0,
         0,
         0,
         {2, 0, 25, 3}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(convertFixedRect(r.rect, r.scale, 320, r.factor, 1.0f, r.misalignment, r.aL, r.aR), r.expected);
    }
}

TEST(PairLayoutTest, FillValues) {
    EXPECT_FLOAT_EQ(decodeN64Depth(0xFFFC), 1.0f);
    EXPECT_FLOAT_EQ(decodeN64Depth(0x0000), 0.0f);
    // Exponent 6 over mantissa 0x7FF is z 0x3F7FF; the word's two low bits are the slope's top two.
    EXPECT_EQ(decodeN64Depth(0xDFFC), float(0x3F7FFu << 4) / 4194304.0f);
    EXPECT_EQ(decodeN64Depth(0xDFFE), float((0x3F7FFu << 4) | 8u) / 4194304.0f);
    EXPECT_EQ(decodeN64Depth(0x2001), float((0x20000u << 4) | 4u) / 4194304.0f);
    using C = std::array<float, 4>;
    EXPECT_EQ(fillClearColor(0xF801, 2), (C{1, 0, 0, 1}));
    EXPECT_EQ(fillClearColor(0xABCD0842, 2), (C{8 / 255.0f, 8 / 255.0f, 8 / 255.0f, 0}));
    EXPECT_EQ(fillClearColor(0x11223344, 3), (C{0x11 / 255.0f, 0x22 / 255.0f, 0x33 / 255.0f, 0x44 / 255.0f}));
    EXPECT_EQ(unpackRGBA8(0xFF000080), (C{1, 0, 0, 128 / 255.0f}));
}

} // namespace
} // namespace Prism
