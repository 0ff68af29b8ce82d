// The game's RDRAM, as the translated routines see it, drawn by the renderer: a list at a KSEG0
// address that fills a 16-bit colour image comes back as that colour, so the render tests of
// game routines can trust the addressing and byte order between the two.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

class GameRenderTest : public facet::test::VulkanTest {};

TEST_F(GameRenderTest, AFillListInGameRdramComesBackAsItsColour) {
    if (renderDevice == nullptr) GTEST_SKIP();
    zarn_test::RdramHarness h;
    constexpr uint32_t W = 32, H = 8, List = 0x80200000, Image = 0x80300000;
    auto rgba5551 = [](uint32_t r, uint32_t g, uint32_t b) { return (r << 11) | (g << 6) | (b << 1) | 1; };
    const uint32_t left = rgba5551(31, 0, 0), right = rgba5551(0, 0, 31);
    const uint32_t list[][2] = {
        {0xFF100000 | (W - 1), Image},           // colour image, 16-bit, W wide
        {0xE3000000 | 31, 3u << 20},             // fill mode
        {0xED000000, ((W * 4) << 12) | (H * 4)}, // scissor
        {0xF7000000, (left << 16) | left},       // fill colour
        {0xF6000000 | (((W / 2 - 1) * 4) << 12) | ((H - 1) * 4), 0},
        {0xF7000000, (right << 16) | right},
        {0xF6000000 | (((W - 1) * 4) << 12) | ((H - 1) * 4), (W / 2 * 4) << 12},
        {0xE9000000, 0}, // full sync
        {0xDF000000, 0},
    };
    uint32_t at = List;
    for (const auto& c : list) {
        h.write_u32(at, c[0]);
        h.write_u32(at + 4, c[1]);
        at += 8;
    }
    Prism::testing::FrameRenderer frames(renderDevice);
    Prism::testing::RenderRequest request;
    request.rdram = h.rdram();
    request.rdramSize = 0x800000;
    request.listAddress = List;
    request.colorAddress = Image;
    request.width = W;
    request.height = H;
    const std::vector<uint8_t> pixels = frames.render(request);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    for (uint32_t y = 0; y < H; ++y) {
        for (uint32_t x = 0; x < W; ++x) {
            const uint8_t* p = &pixels[(y * W + x) * 4];
            const bool red = x < W / 2;
            EXPECT_EQ(p[0], red ? 255 : 0) << x << "," << y;
            EXPECT_EQ(p[2], red ? 0 : 255) << x << "," << y;
            if (HasFailure()) return;
        }
    }
}

} // namespace
