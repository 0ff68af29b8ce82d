// A layout list of the synthetic cartridge drawn the way the front end draws one: the front end's
// overlay image read from the cartridge, the renderer layer's list (bars and two images of the layout image
// table) put through the layout interpreter with the real image cache, archive, sprite loads and
// texture emitters, the images loaded at the frame's end and the list drawn again. The list runs
// through the whole renderer and the picture is compared with fe_layout.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../frontend/fe.hpp"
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

constexpr uint32_t W = 64, H = 40;
constexpr uint32_t kCursor = 0x80410100, kList = 0x80420000, kColour = 0x80440000;
constexpr uint32_t kRenderLayer = frontend::data::layout_layer_records + 8 * zarn_test::kFrontendRenderLayer;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }

void virtual_to_physical(uint8_t*, RegisterContext* ctx) {
    const uint32_t a = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, a >= 0x80000000u && a < 0xC0000000u ? a & 0x1FFFFFFFu : a);
}

class FrontendLayout : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        for (const FuncEntry& f : translated::frontend_section_funcs()) {
            zarn::register_function_at(game::kOverlayVram + f.offset, f.func);
            registered.push_back(game::kOverlayVram + f.offset);
        }
        const std::pair<uint32_t, TranslatedFunc> main[] = {{game::heap_alloc, game::heap_alloc.func},
                                                            {game::heap_free, game::heap_free.func},
                                                            {game::asset_info, game::asset_info.func},
                                                            {game::asset_load, game::asset_load.func},
                                                            {os::osVirtualToPhysical, virtual_to_physical}};
        for (const auto& [vram, f] : main) {
            zarn::register_function_at(vram, f);
            registered.push_back(vram);
        }
        zarn_test::add_frontend_data(cart);
        zarn::take_rom_image(cart.native());
        h.call(game::asset_table_init);
        // The front end's overlay image, text and data, as the overlay runner loads it.
        const zarn_test::OverlayLayout& l = cart.layout(zarn_test::Overlay::Frontend);
        ASSERT_TRUE(zarn::rom_read(h.rdram(), game::kOverlayVram, zarn::kRomPhysicalBase + l.rom,
                                   l.data_end - game::kOverlayVram));
        h.call(img_cache_init);
    }
    void TearDown() override {
        for (uint32_t vram : registered) zarn::register_function_at(vram, nullptr);
        VulkanTest::TearDown();
    }
    void cmd(uint32_t w0, uint32_t w1) {
        const uint32_t p = h.read_u32(kCursor);
        h.write_u32(p, w0);
        h.write_u32(p + 4, w1);
        h.write_u32(kCursor, p + 8);
    }
    // The frame: the colour image cleared, the 2-D modes, the layout list, the end.
    void frame() {
        h.write_u32(kCursor, kList);
        cmd(0xFF100000 | (W - 1), kColour & 0x1FFFFFFF);
        cmd(0xE7000000, 0);
        cmd(0xBA001402, 0x00300000);
        const uint32_t bg = rgba5551(4, 8, 14);
        cmd(0xF7000000, bg << 16 | bg);
        cmd(0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4, 0);
        cmd(0xE7000000, 0);
        cmd(0xBA001402, 0);          // one cycle
        cmd(0xB900031D, 0x0F0A7008); // texture edge: clear texels let the background through
        cmd(0xBA000C02, 0);          // point sampling
        h.call(layout_draw_list, {kCursor, kRenderLayer, 255u, 0u});
        cmd(0xE9000000, 0);
        cmd(0xB8000000, 0);
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes; // the cartridge DMA
    zarn_test::SyntheticCart cart;
    std::vector<uint32_t> registered;
};

TEST_F(FrontendLayout, ALayoutListOfTheCartridgeMatchesTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    ASSERT_EQ(h.read_u32(kRenderLayer + 4), uint32_t(zarn_test::frontend_render_items().size()))
        << "the cartridge's renderer layer";
    // The first frame asks for the images; they are loaded at its end and drawn from the next.
    frame();
    const uint32_t first_frame = h.read_u32(kCursor) - kList;
    h.call(img_cache_load_pending);
    frame();
    EXPECT_GT(h.read_u32(kCursor) - kList, first_frame) << "the images drawn in the second frame";

    Prism::testing::FrameRenderer renderer(renderDevice);
    Prism::testing::RenderRequest request{h.rdram(), 0x800000, kList & 0x1FFFFFFF,    kColour & 0x1FFFFFFF,
                                          W,         H,        Prism::GBIUCode::F3DEX};
    const std::vector<uint8_t> pixels = renderer.render(request);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    const auto at = [&](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{pixels[(y * W + x) * 4], pixels[(y * W + x) * 4 + 1],
                                      pixels[(y * W + x) * 4 + 2]};
    };
    // The horizontal bar (white, rows 4..5 from x 4) and the background beside it.
    EXPECT_GT(at(10, 4)[0], 240);
    EXPECT_GT(at(10, 4)[2], 240);
    EXPECT_EQ(at(10, 8), at(1, 1));
    // Image 0 at (8, 12): its first column band is palette index 1.
    EXPECT_NE(at(9, 13), at(1, 1));
    EXPECT_TRUE(Prism::testing::matchesReference(pixels, W, H,
                                                 Prism::testing::sourcePath("translated/render_tests/fe_layout.png")));
}

} // namespace
