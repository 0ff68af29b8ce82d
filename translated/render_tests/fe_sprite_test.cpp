// A front-end sprite drawn the way the menus draw one: the palette and texels put into texture
// memory by the front end's sprite load (a 4-bit 16 x 16 image of four coloured quadrants and a
// clear centre), then a textured rectangle of tile 0. The list runs through the whole renderer
// and the picture is compared with fe_sprite.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../frontend/fe.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

constexpr uint32_t W = 48, H = 32;
constexpr uint32_t kCursor = 0x80410100, kList = 0x80420000, kColour = 0x80440000;
constexpr uint32_t kPalette = 0x80460000, kTexels = 0x80460100;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

class FrontendSprite : public facet::test::VulkanTest {
protected:
    void cmd(uint32_t w0, uint32_t w1) {
        const uint32_t p = h.read_u32(kCursor);
        h.write_u32(p, w0);
        h.write_u32(p + 4, w1);
        h.write_u32(kCursor, p + 8);
    }
    zarn_test::RdramHarness h;
};

TEST_F(FrontendSprite, ASpriteLoadAndRectangleMatchTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    // Palette: 0 clear, 1 red, 2 green, 3 blue, 4 yellow.
    std::array<uint16_t, 16> palette{};
    palette[1] = rgba5551(31, 4, 4), palette[2] = rgba5551(4, 28, 6), palette[3] = rgba5551(6, 8, 31),
    palette[4] = rgba5551(30, 28, 4);
    h.write_halfwords(kPalette, palette);
    for (uint32_t y = 0; y < 16; ++y)
        for (uint32_t x = 0; x < 16; x += 2) {
            const auto index = [&](uint32_t px) -> uint8_t {
                if (px >= 6 && px < 10 && y >= 6 && y < 10) return 0;
                return uint8_t(1 + (px >= 8 ? 1 : 0) + (y >= 8 ? 2 : 0));
            };
            h.write_u8(kTexels + y * 8 + x / 2, uint8_t(index(x) << 4 | index(x + 1)));
        }
    h.write_u32(kCursor, kList);
    cmd(0xFF100000 | (W - 1), kColour & 0x1FFFFFFF);
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0x00300000);
    const uint32_t bg = rgba5551(4, 8, 14);
    cmd(0xF7000000, bg << 16 | bg);
    cmd(0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4, 0);
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0);          // one cycle
    cmd(0xFC5196A3, 0x112CFE7F); // the menus' texel combine
    cmd(0xB900031D, 0x0F0A7008); // texture edge: clear texels let the background through
    cmd(0xBA000E02, 0x00008000); // palette look-up, RGBA 16-bit
    cmd(0xBA000C02, 0);          // point sampling
    cmd(0xFA000000, 0x000000FF);
    cmd(0xFB000000, 0xFFFFFFFF);
    h.call(frontend::sprite_emit_ci_load, {kCursor, 0u, 16u, 16u, kTexels, kPalette});
    // 16 x 16 at (16, 8): tile 0 from texel (0, 0), one texel a pixel.
    cmd(0xE4000000 | (32u * 4) << 12 | (24u * 4), (16u * 4) << 12 | (8u * 4));
    cmd(0xB4000000, 0);
    cmd(0xB3000000, 0x04000400);
    cmd(0xE9000000, 0);
    cmd(0xB8000000, 0);

    Prism::testing::FrameRenderer renderer(renderDevice);
    Prism::testing::RenderRequest request{h.rdram(), 0x800000, kList & 0x1FFFFFFF,    kColour & 0x1FFFFFFF,
                                          W,         H,        Prism::GBIUCode::F3DEX};
    const std::vector<uint8_t> pixels = renderer.render(request);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    const auto at = [&](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{pixels[(y * W + x) * 4], pixels[(y * W + x) * 4 + 1],
                                      pixels[(y * W + x) * 4 + 2]};
    };
    EXPECT_GT(at(18, 10)[0], 200) << "red quadrant";
    EXPECT_GT(at(30, 10)[1], 200) << "green quadrant";
    EXPECT_GT(at(18, 22)[2], 200) << "blue quadrant";
    EXPECT_EQ(at(24, 16), at(2, 2)) << "the clear centre shows the background";
    EXPECT_TRUE(Prism::testing::matchesReference(pixels, W, H,
                                                 Prism::testing::sourcePath("translated/render_tests/fe_sprite.png")));
}

} // namespace
