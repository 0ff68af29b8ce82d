// A line of text drawn the way the game draws it: the text library measures and draws a marked-up
// string with a font of our own into a 4-bit text image (outlined), and a list of the match's kind
// puts it on the screen: render mode and combine, the text set-up and palette load
// (gfx_load_tlut16), point sampling, then the image's strips (gfx_draw_image). The list runs
// through the whole renderer and the picture is compared with text_line.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "../tests/core_fixture.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace game;
namespace ti = game::text_image;

constexpr uint32_t W = 64, H = 48;
constexpr uint32_t kText = 0x80410000, kCursor = 0x80410100, kList = 0x80420000, kColour = 0x80440000;
constexpr uint32_t kFlags = 0x8; // outline

// The font's characters in table order, 5 x 7 each, '#' ink; drawn at rows 3..9 of the 14.
const std::string kTable = "ZARN64";
const std::array<std::array<const char*, 7>, 6> kGlyphs = {{
    {"#####", "....#", "...#.", "..#..", ".#...", "#....", "#####"},
    {".###.", "#...#", "#...#", "#####", "#...#", "#...#", "#...#"},
    {"####.", "#...#", "#...#", "####.", "#.#..", "#..#.", "#...#"},
    {"#...#", "##..#", "#.#.#", "#..##", "#...#", "#...#", "#...#"},
    {"..##.", ".#...", "#....", "####.", "#...#", "#...#", ".###."},
    {"...#.", "..##.", ".#.#.", "#..#.", "#####", "...#.", "...#."},
}};

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

class TextLine : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure() || renderDevice == nullptr) return;
        // Small glyphs: columns 0..4 drawn, 6 pixels' advance; a set bit is background.
        std::vector<uint8_t> small(30 * kTable.size(), 0xFF), large(72 * kTable.size(), 0xFF);
        for (size_t i = 0; i < kTable.size(); ++i) {
            small[30 * i] = 0;
            small[30 * i + 1] = 0x05;
            for (size_t r = 0; r < 7; ++r) {
                uint16_t bits = 0xFFFF;
                for (int c = 0; c < 5; ++c)
                    if (kGlyphs[i][r][c] == '#') bits &= uint16_t(~(0x8000 >> c));
                small[30 * i + 2 + 2 * (3 + r)] = uint8_t(bits >> 8);
                small[30 * i + 3 + 2 * (3 + r)] = uint8_t(bits);
            }
        }
        zarn_test::SyntheticCart cart;
        cart.files({zarn_test::CartFile::plain(small), zarn_test::CartFile::plain(large)});
        zarn::take_rom_image(cart.native());
        h.call(asset_table_init);
        put(game::data::char_table0, kTable);
        // The text set-up the palette load calls: one cycle, palette look-up in RGBA 16-bit.
        h.write_words(game::data::text_render_setup_dl,
                      std::array<uint32_t, 6>{0xBA001402, 0, 0xBA000E02, 0x00008000, 0xB8000000, 0});
        // Index 0 is clear; 1 (outline) dark, 7 red, 11 green, 15 white.
        std::array<uint16_t, 16> palette{};
        palette[1] = rgba5551(3, 2, 8);
        palette[7] = rgba5551(31, 6, 4);
        palette[11] = rgba5551(6, 28, 8);
        palette[15] = rgba5551(31, 31, 31);
        h.write_halfwords(game::data::text_tlut, palette);
        h.call(text_init);
        renderer = std::make_unique<Prism::testing::FrameRenderer>(renderDevice);
    }
    void TearDown() override {
        renderer.reset();
        VulkanTest::TearDown();
    }
    void put(uint32_t at, const std::string& s) {
        for (size_t i = 0; i < s.size(); ++i) h.write_u8(at + uint32_t(i), uint8_t(s[i]));
        h.write_u8(at + uint32_t(s.size()), 0);
    }
    void cmd(uint32_t w0, uint32_t w1) {
        const uint32_t p = h.read_u32(kCursor);
        h.write_u32(p, w0);
        h.write_u32(p + 4, w1);
        h.write_u32(kCursor, p + 8);
    }

    // The text's image (0 when none), and the frame's list built around it.
    uint32_t build(const std::string& text) {
        put(kText, text);
        h.call(text_image_get, {kText, kFlags});
        const uint32_t rec = h.v0();
        h.write_u32(kCursor, kList);
        // Colour image, cleared in fill mode.
        cmd(0xFF100000 | (W - 1), phys(kColour));
        cmd(0xE7000000, 0);
        cmd(0xBA001402, 0x00300000);
        const uint32_t bg = rgba5551(4, 8, 14);
        cmd(0xF7000000, bg << 16 | bg);
        cmd(0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4, 0);
        cmd(0xE7000000, 0);
        if (rec != 0) {
            // The text image as the match draws it: the texel colour over a texture-edge render mode.
            cmd(0xFC5196A3, 0x112CFE7F);
            cmd(0xB900031D, 0x0F0A7008);
            h.call(gfx_load_tlut16, {kCursor});
            cmd(0xFA000000, 0x000000FF);
            cmd(0xFB000000, 0xFFFFFFFF);
            cmd(0xBA000C02, 0);
            cmd(0xBA001301, 0);
            const uint32_t pw = h.read_u16(rec + ti::padded_width), rows = h.read_u16(rec + ti::height),
                           width = h.read_u16(rec + ti::width);
            h.call(gfx_draw_image, {kCursor, h.read_u32(rec + ti::buffer) + 0x80000000u, 2u, 0u, pw, rows, 64u, 32u, 0u,
                                    0u, width, rows, float((W - width) / 2), 16.0f});
            cmd(0xE7000000, 0);
            cmd(0xBA001301, 0x00080000);
            cmd(0xBA000C02, 0x00002000);
        }
        cmd(0xE9000000, 0);
        cmd(0xB8000000, 0);
        return rec;
    }
    std::vector<uint8_t> render() {
        Prism::testing::RenderRequest request{h.rdram(), 0x800000, phys(kList),           phys(kColour),
                                              W,         H,        Prism::GBIUCode::F3DEX};
        return renderer->render(request);
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

uint32_t pixelsDiffering(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    uint32_t n = 0;
    for (size_t i = 0; i + 4 <= a.size() && i + 4 <= b.size(); i += 4) n += std::memcmp(&a[i], &b[i], 4) != 0 ? 1 : 0;
    return n;
}

} // namespace

// Markup: "{N}" is only the reading and is not drawn, "#3" is a 3-pixel space, "@R" and "@G"
// colour what follows.
TEST_F(TextLine, AMarkedUpLineMatchesItsReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    const uint32_t rec = build("ZA{N}RN#3@R6@G4");
    ASSERT_NE(rec, 0u);
    // Four white letters, the space and two coloured digits, plus the outline's extra pixel.
    EXPECT_EQ(h.read_u16(rec + ti::width), 4 * 6 + 3 + 2 * 6 + 2);
    EXPECT_EQ(h.read_u16(rec + ti::height), 15);
    const std::vector<uint8_t> pixels = render();
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    // The image's clear texels (index 0) let the background through: the texture-edge render
    // mode takes the texel's alpha as coverage, so its row 1, above every glyph, is background.
    const auto at = [&](uint32_t x, uint32_t y) {
        const uint8_t* p = &pixels[(y * W + x) * 4];
        return std::array<uint8_t, 3>{p[0], p[1], p[2]};
    };
    for (uint32_t x = 0; x < W; ++x) EXPECT_EQ(at(x, 17), at(0, 0)) << x;
    EXPECT_TRUE(Prism::testing::matchesReference(pixels, W, H,
                                                 Prism::testing::sourcePath("translated/render_tests/text_line.png")));

    // Another string (the digits swapped) draws another picture, more than the reference's
    // tolerance apart.
    ASSERT_NE(build("ZA{N}RN#3@R4@G6"), 0u);
    const std::vector<uint8_t> swapped = render();
    ASSERT_EQ(swapped.size(), pixels.size());
    EXPECT_GT(pixelsDiffering(pixels, swapped), W * H / 100);
}
