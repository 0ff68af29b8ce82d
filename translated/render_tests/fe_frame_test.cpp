// A menu frame's 2-D pass on the synthetic cartridge through the whole renderer: the backdrop
// panels half closed with their edges, a black veil under the layouts, layer 1's list and an
// image shown as a single item, drawn with the cartridge's static lists, the real layer manager,
// image cache, sprite loads and emitters; then the screen header's list, whose scissor keeps a
// white veil drawn after it to the gap between the panels. Compared with fe_frame.png beside this
// file; ZARN_UPDATE_REFERENCE=1 rewrites it (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "../frontend/layers.hpp"
#include "../main/sdk/sdk.hpp"
#include "../section_funcs.hpp"
#include "../tests/core_fixture.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/frontend_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace frontend;

constexpr uint32_t W = 480, H = 240;
constexpr uint32_t kTop = 0x80410000, kFrameCursor = 0x80410F00, kFrameList = 0x80411000, kNode = 0x80418000;
constexpr uint32_t kMatrix = 0x80419000, kViewport = 0x80419040, kColour = 0x80700000;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

void virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
}

class FrontendFrame : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        for (const FuncEntry& f : translated::frontend_section_funcs()) reg(game::kOverlayVram + f.offset, f.func);
        reg(game::heap_alloc, game::heap_alloc.func), reg(game::heap_free, game::heap_free.func),
            reg(game::asset_info, game::asset_info.func);
        reg(game::asset_load, game::asset_load.func), reg(os::osVirtualToPhysical, virtual_to_physical);
        reg(sdk::gu_position_f, sdk::gu_position_f.func), reg(game::math_mtx_mul, game::math_mtx_mul.func);
        zarn_test::add_frontend_data(cart);
        zarn::take_rom_image(cart.native());
        h.call(game::asset_table_init);
        const zarn_test::OverlayLayout& l = cart.layout(zarn_test::Overlay::Frontend);
        ASSERT_TRUE(zarn::rom_read(h.rdram(), game::kOverlayVram, zarn::kRomPhysicalBase + l.rom,
                                   l.data_end - game::kOverlayVram));
        h.write_u32(frontend::data::fe_frame_step, 3);
        h.write_u32(game::data::fe_phase, 1);
        h.call(img_cache_init);
        h.call(layout_init);           // layout_init
        h.call(layout_reset_backdrop); // panels open
        // Half-closed panels, at rest.
        for (const auto& [a, v] : {std::pair{frontend::data::panel_p0, 60},
                                   {frontend::data::panel_t0, 60},
                                   {frontend::data::panel_p1, 180},
                                   {frontend::data::panel_t1, 180}})
            h.write_u16(a, uint16_t(v));
    }
    void TearDown() override {
        for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
        VulkanTest::TearDown();
    }
    void reg(uint32_t vram, TranslatedFunc f) {
        zarn::register_function_at(vram, f);
        registered.push_back(vram);
    }
    // The requests of a frame, then its 2-D pass and its header.
    void pass() {
        h.call(layout_show_layer, {1, 1u});                      // layer 1, instant
        h.call(layout_show_item, {42u, 300, 150, 0x60000u, 1u}); // image-table image 42 centred on (300, 150)
        h.write_u32(kFrameCursor, kFrameList);
        h.call(layout_draw_frame, {kFrameCursor, kNode, -96});
        h.call(layout_draw_screen_header, {kFrameCursor, kNode + 0x100, frontend::data::header_graphic_rec.vram});
    }
    void cmd(uint32_t& p, uint32_t w0, uint32_t w1) {
        h.write_u32(p, w0), h.write_u32(p + 4, w1);
        p += 8;
    }
    // Our frame: the colour image cleared, identity matrices and the viewport, the 2-D list, the
    // header's list, a white veil after it, the end.
    void top_list() {
        uint32_t p = kTop;
        cmd(p, 0xFF100000 | (W - 1), kColour & 0x1FFFFFFF);
        cmd(p, 0xED000000, (W * 4) << 12 | (H * 4));
        cmd(p, 0xE7000000, 0);
        cmd(p, 0xBA001402, 0x00300000);
        const uint32_t bg = rgba5551(6, 14, 8);
        cmd(p, 0xF7000000, uint32_t(bg) << 16 | bg);
        cmd(p, 0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4, 0);
        cmd(p, 0xE7000000, 0);
        // The identity in the fixed-point form: the integer halves, then the fractions (0).
        const uint32_t identity[16] = {0x00010000, 0, 0x00000001, 0, 0, 0x00010000, 0, 0x00000001};
        for (uint32_t i = 0; i < 16; ++i) h.write_u32(kMatrix + 4 * i, identity[i]);
        const uint16_t vp[8] = {2 * W, 2 * H, 0x1FF, 0, 2 * W, 2 * H, 0x1FF, 0};
        for (uint32_t i = 0; i < 8; ++i) h.write_u16(kViewport + 2 * i, vp[i]);
        cmd(p, 0x01030040, kMatrix & 0x1FFFFFFF);
        cmd(p, 0x01020040, kMatrix & 0x1FFFFFFF);
        cmd(p, 0x03800010, kViewport & 0x1FFFFFFF);
        cmd(p, 0x06000000, h.read_u32(kNode + 0x10) & 0x1FFFFFFF);
        cmd(p, 0x06000000, h.read_u32(kNode + 0x100 + 0x10) & 0x1FFFFFFF);
        cmd(p, 0xE7000000, 0);
        cmd(p, 0xFCFFFFFF, 0xFFFDF6FB);
        cmd(p, 0xFA000000, 0xFFFFFF50);
        cmd(p, 0xE477C000 | (H * 4), 0);
        cmd(p, 0xB4000000, 0);
        cmd(p, 0xB3000000, 0x04000400);
        cmd(p, 0xE9000000, 0);
        cmd(p, 0xB8000000, 0);
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes; // the cartridge DMA
    zarn_test::SyntheticCart cart;
    std::vector<uint32_t> registered;
};

TEST_F(FrontendFrame, AMenuFramesTwoDPassMatchesTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    // The first frame asks for the images; they are loaded at its end and drawn from the next.
    pass();
    h.call(img_cache_load_pending);
    pass();
    top_list();
    EXPECT_EQ(h.read_u32(kNode + 0x10), kFrameList);

    Prism::testing::FrameRenderer renderer(renderDevice);
    Prism::testing::RenderRequest request{h.rdram(), 0x800000, kTop & 0x1FFFFFFF,     kColour & 0x1FFFFFFF,
                                          W,         H,        Prism::GBIUCode::F3DEX};
    const std::vector<uint8_t> pixels = renderer.render(request);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    const auto at = [&](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{pixels[(y * W + x) * 4], pixels[(y * W + x) * 4 + 1],
                                      pixels[(y * W + x) * 4 + 2]};
    };
    // Worked out from the colours as the blender weighs them, in 32nds of the alpha's top five
    // bits: the panel (0x30, 0x30, 0x70) under the black veil of 96; its white edge at row 60
    // (the image's white, which this target holds as 255) under that veil and then, inside the
    // header's gap, the white veil of 80; the background in the gap under both.
    const auto veiled = [](int c) { return (c * (32 - 96 / 8)) >> 5; };
    const auto brightened = [](int c) { return (255 * (80 / 8) + c * (32 - 80 / 8)) >> 5; };
    const auto near = [](uint8_t got, int want) { return std::abs(int(got) - want) <= 2; };
    EXPECT_TRUE(near(at(240, 30)[0], veiled(0x30)) && near(at(240, 30)[2], veiled(0x70))) << int(at(240, 30)[0]);
    EXPECT_TRUE(near(at(240, 60)[1], brightened(veiled(255)))) << int(at(240, 60)[1]);
    EXPECT_TRUE(near(at(240, 100)[1], brightened(veiled(115)))) << int(at(240, 100)[1]);
    EXPECT_TRUE(near(at(240, 200)[0], veiled(0x30))) << "the lower panel, outside the gap";
    EXPECT_TRUE(Prism::testing::matchesReference(pixels, W, H,
                                                 Prism::testing::sourcePath("translated/render_tests/fe_frame.png")));
}

} // namespace
