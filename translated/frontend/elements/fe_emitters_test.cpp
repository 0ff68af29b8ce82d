// The layout texture emitters: bands and blocks of textured rectangles and quads, their command
// words as the RDP takes them, and the cuts at the screen's edges.
#include <gtest/gtest.h>

#include <array>

#include "../../tests/fe_fixture.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kTexels = 0x00420000;

class Emitters : public ::testing::Test {
protected:
    // The commands appended, as (w0, w1) pairs.
    std::vector<std::pair<uint32_t, uint32_t>> texrect(bool eight, int32_t x, int32_t y, int32_t wr, int32_t ht,
                                                       int32_t wd, int32_t hd) {
        h.write_u32(kCursor, kList);
        h.call(layout_emit_texrect_image, {kCursor, kTexels, eight ? 1u : 0u, x, y, wr, ht, wd, hd});
        return commands();
    }
    std::vector<std::pair<uint32_t, uint32_t>> quad(int32_t x, int32_t y, int32_t ws, int32_t hs, int32_t wd,
                                                    int32_t hd) {
        h.write_u32(kCursor, kList);
        h.call(layout_emit_quad_image, {kCursor, kTexels, x, y, ws, hs, wd, hd, ws});
        return commands();
    }
    std::vector<std::pair<uint32_t, uint32_t>> commands() {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (uint32_t a = kList; a < h.read_u32(kCursor); a += 8) out.push_back({h.read_u32(a), h.read_u32(a + 4)});
        return out;
    }
    static std::vector<std::pair<uint32_t, uint32_t>> of(const std::vector<std::pair<uint32_t, uint32_t>>& list,
                                                         uint32_t op) {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto& c : list)
            if (c.first >> 24 == op) out.push_back(c);
        return out;
    }
    // Screen rectangle of a G_TEXRECT: left, top, right, bottom in pixels.
    static std::array<uint32_t, 4> rect(const std::pair<uint32_t, uint32_t>& c) {
        return {(c.second >> 14) & 0x3FF, (c.second & 0xFFF) >> 2, (c.first >> 14) & 0x3FF, (c.first & 0xFFF) >> 2};
    }
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(Emitters, ATextureOf100By50DrawsTwoBandsOfTwoBlocks) {
    const auto list = texrect(false, 10, 20, 100, 50, 100, 50);
    ASSERT_EQ(list.size(), 4u * 10) << "per block seven commands of load and three of rectangle";
    // The first block, word for word.
    const std::vector<std::pair<uint32_t, uint32_t>> first = {
        {0xFD680031, kTexels},    {0xF5680800, 0x07080200}, {0xE6000000, 0},          {0xF4000000, 0x070800C0},
        {0xE7000000, 0},          {0xF5600800, 0x00080200}, {0xF2000000, 0x001000C0}, {0xE4128110, 0x00028050},
        {0xB4000000, 0x00000000}, {0xB3000000, 0x04000400}, {0xFD680031, kTexels}};
    const std::vector<std::pair<uint32_t, uint32_t>> head(list.begin(), list.begin() + 11);
    EXPECT_EQ(head, first);
    const auto rects = of(list, 0xE4);
    ASSERT_EQ(rects.size(), 4u);
    EXPECT_EQ(rect(rects[1]), (std::array<uint32_t, 4>{74, 20, 109, 68}));
    EXPECT_EQ(rect(rects[2]), (std::array<uint32_t, 4>{10, 68, 74, 69}));
    const auto halves = of(list, 0xB4);
    EXPECT_EQ(halves[1].second, (64u * 32) << 16) << "block 2 starts at column 64";
    EXPECT_EQ(halves[2].second, 48u * 32) << "band 2 starts at row 48";
    for (const auto& c : of(list, 0xB3)) EXPECT_EQ(c.second, 0x04000400u);

    // Twice as tall: dtdy one half, the second band at 20 + 48 x 2.
    const auto tall = of(texrect(false, 10, 20, 100, 50, 100, 100), 0xE4);
    ASSERT_EQ(tall.size(), 4u);
    EXPECT_EQ(rect(tall[2])[1], 116u);
    EXPECT_EQ(of(texrect(false, 10, 20, 100, 50, 100, 100), 0xB3)[0].second, 0x04000200u);

    // 8-bit texels: bands of 24 rows, the row width whole.
    const auto eight = texrect(true, 0, 0, 100, 50, 100, 50);
    EXPECT_EQ(of(eight, 0xE4).size(), 3u * 2);
    EXPECT_EQ(eight[0].first, 0xFD680063u);
}

TEST_F(Emitters, EdgesOfTheScreenCutTheRectangles) {
    // Left of the screen: texture column 10 at screen column 0.
    const auto left = texrect(false, -10, 20, 100, 50, 100, 50);
    EXPECT_EQ(rect(of(left, 0xE4)[0])[0], 0u);
    EXPECT_EQ(of(left, 0xB4)[0].second >> 16, 10u * 32);
    // Right and bottom edges.
    const auto right = of(texrect(false, 450, 200, 100, 50, 100, 50), 0xE4);
    EXPECT_EQ(rect(right[0])[2], 480u);
    EXPECT_EQ(rect(right[0])[3], 240u);
    // Above the top edge: clipped at row 0, the texture started at the row there.
    const auto above = texrect(false, 0, -20, 100, 50, 100, 50);
    const auto rects = of(above, 0xE4);
    ASSERT_FALSE(rects.empty());
    EXPECT_EQ(rect(rects[0])[1], 0u);
    EXPECT_EQ(of(above, 0xB4)[0].second & 0xFFFF, 20u * 32);
    for (const auto& r : rects) EXPECT_LE(rect(r)[1], rect(r)[3]) << "no wrapped top";
}

TEST_F(Emitters, QuadsScaleBothWaysAndSkipBlocksOffTheScreen) {
    const auto list = quad(10, 20, 100, 50, 200, 100);
    EXPECT_EQ(list[0], (std::pair<uint32_t, uint32_t>{0x06000000, 0x000CE470}));
    const auto tris = of(list, 0xB1);
    ASSERT_EQ(tris.size(), 4u);
    EXPECT_EQ(tris[0], (std::pair<uint32_t, uint32_t>{0xB1020604, 0x00020400}));
    // Block 1's corners: x from 10 + 64 x 2 to the edge 210, y from 20 to 20 + 48 x 2.
    const auto mods = of(list, 0xB2);
    ASSERT_EQ(mods.size(), 4u * 8);
    const auto pos = [](uint32_t v) {
        return std::pair<int32_t, int32_t>{int32_t(v) >> 16 >> 2, int16_t(v & 0xFFFF) >> 2};
    };
    EXPECT_EQ(pos(mods[8 + 0].second), (std::pair<int32_t, int32_t>{138, 20}));
    EXPECT_EQ(pos(mods[8 + 3].second), (std::pair<int32_t, int32_t>{210, 116}));
    EXPECT_EQ(mods[8 + 5].second, (99u * 32) << 16) << "texels to column 99";
    EXPECT_EQ(mods[8 + 1].first, 0xB2180002u);
    EXPECT_EQ(mods[8 + 4].first, 0xB2140000u);
    // Nothing but the set-up for an empty source or a block wholly right of the screen.
    EXPECT_EQ(quad(10, 20, 0, 50, 100, 50).size(), 1u);
    EXPECT_EQ(quad(500, 20, 100, 50, 100, 50).size(), 1u);
    EXPECT_EQ(of(quad(440, 20, 100, 50, 100, 50), 0xB1).size(), 2u) << "only the blocks reaching the screen";
}

TEST_F(Emitters, EmittedListsPassTheChecker) {
    for (const bool eight : {false, true}) {
        texrect(eight, -10, -7, 300, 130, 300, 170);
        uint32_t end = h.read_u32(kCursor);
        game::emit(h.rdram(), end, 0xB8000000, 0);
        EXPECT_TRUE(zarn_test::check_display_list(h.rdram(), kList).empty());
    }
}

} // namespace
