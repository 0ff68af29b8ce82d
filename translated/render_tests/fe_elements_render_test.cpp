// Two menu elements drawn by their routines and put on the screen through the whole renderer: a
// label whose text has no image record (its plate alone, tinted toward the environment colour at
// half alpha) and an inactive number strip (16 cells at half alpha), on vertex arrays of our
// making under an orthographic projection. The picture is compared with fe_elements.png beside
// this file. ZARN_UPDATE_REFERENCE=1 rewrites the reference (look at it before committing).
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "../frontend/elem_rows.hpp"
#include "../frontend/elements.hpp"
#include "../frontend/fe.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/rdram_harness.hpp"

namespace {

using namespace frontend;

constexpr uint32_t W = 128, H = 48;
constexpr uint32_t kCursor = 0x80410100, kList = 0x80420000, kColour = 0x80440000, kElement = 0x80460000,
                   kModel = 0x80461000, kCells = 0x80462000, kPlate = 0x80463000, kMatrices = 0x80464000,
                   kViewport = 0x80465000, kPool = 0x80470000;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b) { return uint16_t(r << 11 | g << 6 | b << 1 | 1); }
void no_image(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void no_load(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }

class FrontendElements : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        zarn::register_function_at(img_cache_get, no_image);
        zarn_test::register_routine(elem_draw_label);
    }
    void TearDown() override {
        zarn::register_function_at(img_cache_get, nullptr);
        zarn::register_function_at(elem_draw_label, nullptr);
        VulkanTest::TearDown();
    }
    void cmd(uint32_t w0, uint32_t w1) {
        const uint32_t p = h.read_u32(kCursor);
        h.write_u32(p, w0);
        h.write_u32(p + 4, w1);
        h.write_u32(kCursor, p + 8);
    }
    void vertex(uint32_t v, int16_t x, int16_t y, uint32_t rgba) {
        h.write_u16(v, uint16_t(x)), h.write_u16(v + 2, uint16_t(y)), h.write_u16(v + 4, 0), h.write_u16(v + 6, 0);
        h.write_u32(v + 8, 0), h.write_u32(v + 12, rgba);
    }
    // A 4 x 4 matrix of s15.16 values: 16 integer halves, then 16 fraction halves.
    void matrix(uint32_t at, const std::array<double, 16>& m) {
        for (uint32_t i = 0; i < 16; ++i) {
            const int32_t fixed = int32_t(m[i] * 65536.0);
            h.write_u16(at + 2 * i, uint16_t(uint32_t(fixed) >> 16));
            h.write_u16(at + 32 + 2 * i, uint16_t(fixed));
        }
    }
    zarn_test::RdramHarness h;
};

TEST_F(FrontendElements, APlateOnlyLabelAndAnInactiveStripMatchTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    // Model units to the screen: x -64..64 across the 128 pixels, y -24..24 up the 48.
    matrix(kMatrices, {1.0 / 64, 0, 0, 0, 0, 1.0 / 24, 0, 0, 0, 0, 1.0 / 256, 0, 0, 0, 0, 1});
    matrix(kMatrices + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const int16_t vp[8] = {int16_t(W * 2), int16_t(H * 2), 0x1FF, 0, int16_t(W * 2), int16_t(H * 2), 0x1FF, 0};
    for (uint32_t i = 0; i < 8; ++i) h.write_u16(kViewport + 2 * i, uint16_t(vp[i]));
    // The label's plate (quad 0 of its model) above, the strip's cells below: orange to green.
    vertex(kPlate + 0x00, -40, 8, 0xFF8020FF), vertex(kPlate + 0x10, 40, 8, 0xFF8020FF);
    vertex(kPlate + 0x20, -40, 20, 0xFFE060FF), vertex(kPlate + 0x30, 40, 20, 0xFFE060FF);
    for (uint32_t i = 0; i < 16; ++i) {
        const int16_t x0 = int16_t(7 * int32_t(i) - 56), x1 = int16_t(x0 + 6);
        const uint32_t c = 0x20000000u | (0x10 * i) << 16 | 0x40FF;
        const uint32_t v = kCells + 64 * i;
        vertex(v, x0, -16, c), vertex(v + 16, x1, -16, c), vertex(v + 32, x0, -4, c), vertex(v + 48, x1, -4, c);
    }
    h.write_u32(kModel + element_model::vertices, kCells);
    h.write_u8(kElement + element_rec::alpha, 0xFF);
    h.write_u8(kElement + element_rec::grey, 0x80);
    h.write_u16(kElement + element_rec::flags, kElHidden);
    h.write_u32(frontend::data::fe_vertex_pool, kPool), h.write_u32(frontend::data::menu_dl_half, 0),
        h.write_u32(frontend::data::fe_vertex_pool_next, kPool);

    h.write_u32(kCursor, kList);
    cmd(0xFF100000 | (W - 1), kColour & 0x1FFFFFFF);
    cmd(0xED000000, (W * 4) << 12 | (H * 4));
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0x00300000);
    const uint32_t bg = rgba5551(4, 8, 14);
    cmd(0xF7000000, bg << 16 | bg);
    cmd(0xF6000000 | ((W - 1) * 4) << 12 | (H - 1) * 4, 0);
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0);          // one cycle
    cmd(0xB900031D, 0x005041C8); // the menus' translucent surface
    cmd(0x03800010, kViewport & 0x1FFFFFFF);
    cmd(0x01030040, kMatrices & 0x1FFFFFFF);
    cmd(0x01020040, (kMatrices + 64) & 0x1FFFFFFF);
    cmd(0xB6000000, 0x00003000);
    cmd(0xB7000000, 0x00000204); // shade, smooth
    cmd(0xFB000000, 0x2040C0FF); // the environment colour the plates blend toward
    cmd(0x0400103F, kPlate & 0x1FFFFFFF);
    h.call(elem_draw_label, {kCursor, kElement, 0x80480000u, 0u});
    h.call(elem_draw_number_strip, {kCursor, kElement, kModel});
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
    EXPECT_NE(at(64, 8), at(1, 1)) << "the label's plate";
    EXPECT_NE(at(10, 34), at(1, 1)) << "the first cell";
    EXPECT_EQ(at(64, 24), at(1, 1)) << "between plate and strip";
    EXPECT_TRUE(Prism::testing::matchesReference(
        pixels, W, H, Prism::testing::sourcePath("translated/render_tests/fe_elements.png")));
}

// Three row elements on one screen, drawn by their routines: a result row of code 0x710D (its bar
// over template slots 0, 2, 5 and 7 in the model's colours, then quad 2 on the model's vertices
// 8..11, which it loads itself), the eight-row scroll bar of a 16-row list from row 3 (the thumb
// from 21 to 54 at full alpha under the track at a quarter) with its arrows' picture not loaded,
// and the shadow alone of a player card without a controller (a quarter of the alpha). Compared
// with fe_rows.png beside this file; ZARN_UPDATE_REFERENCE=1 rewrites it (look at it first).
TEST_F(FrontendElements, AResultRowAScrollBarAndAPadlessCardMatchTheReferencePicture) {
    if (renderDevice == nullptr) GTEST_SKIP();
    constexpr uint32_t RW = 240, RH = 96;
    zarn::register_function_at(sprite_load_ci_rows, no_load);
    // Model units to the screen: x 0..240 across, y 0..96 up.
    matrix(kMatrices, {1.0 / 120, 0, 0, 0, 0, 1.0 / 48, 0, 0, 0, 0, 1.0 / 256, 0, -1, -1, 0, 1});
    matrix(kMatrices + 64, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1});
    const int16_t vp[8] = {int16_t(RW * 2), int16_t(RH * 2), 0x1FF, 0, int16_t(RW * 2), int16_t(RH * 2), 0x1FF, 0};
    for (uint32_t i = 0; i < 8; ++i) h.write_u16(kViewport + 2 * i, uint16_t(vp[i]));
    // The row's template: quads 0 and 1 side by side (the bar spans both), quad 2's vertices in
    // the model at +0x80 below them; the arrows' quads 0..2 of the bar stay off the picture.
    const int16_t row[12][2] = {{10, 88}, {60, 88},  {10, 76}, {60, 76}, {60, 88}, {190, 88},
                                {60, 76}, {190, 76}, {20, 72}, {60, 72}, {20, 64}, {60, 64}};
    for (uint32_t v = 0; v < 8; ++v)
        vertex(kModel + 16 * v, row[v][0], row[v][1], v == 0 || v == 4 ? 0x2060A0FF : 0xC0E0FFFF);
    for (uint32_t v = 8; v < 12; ++v) vertex(kModel + 16 * v, row[v][0], row[v][1], 0xFF8040FF);
    h.write_u32(kElement + 0x24, kElement + 0x100);
    h.write_u8(kElement + 0x100 + element_def::model, 3);
    h.write_u32(frontend::data::element_model_rec + element_model::kBytes * 3 + element_model::vertices, kModel);
    // The card's shadow on slots 6..9.
    for (uint32_t v = 0; v < 12; ++v) vertex(kPlate + 16 * v, -20, -20, 0xFFFFFFFF);
    vertex(kPlate + 16 * 6, 20, 8, 0x101010FF), vertex(kPlate + 16 * 7, 120, 8, 0x101010FF);
    vertex(kPlate + 16 * 8, 20, 40, 0x303030FF), vertex(kPlate + 16 * 9, 120, 40, 0x303030FF);
    h.write_u8(kElement + element_rec::alpha, 0xFF);
    h.write_u8(kElement + element_rec::grey, 0xFF);
    h.write_u32(frontend::data::fe_vertex_pool, kPool), h.write_u32(frontend::data::menu_dl_half, 0),
        h.write_u32(frontend::data::fe_vertex_pool_next, kPool);
    h.write_u32(frontend::data::menu_list_scroll, 3), h.write_u32(frontend::data::menu_list_extent, 16);
    h.write_u32(frontend::data::fe_pad_count, 0);

    h.write_u32(kCursor, kList);
    cmd(0xFF100000 | (RW - 1), kColour & 0x1FFFFFFF);
    cmd(0xED000000, (RW * 4) << 12 | (RH * 4));
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0x00300000);
    const uint32_t bg = rgba5551(4, 8, 14);
    cmd(0xF7000000, bg << 16 | bg);
    cmd(0xF6000000 | ((RW - 1) * 4) << 12 | (RH - 1) * 4, 0);
    cmd(0xE7000000, 0);
    cmd(0xBA001402, 0);
    cmd(0xB900031D, 0x005041C8);
    cmd(0x03800010, kViewport & 0x1FFFFFFF);
    cmd(0x01030040, kMatrices & 0x1FFFFFFF);
    cmd(0x01020040, (kMatrices + 64) & 0x1FFFFFFF);
    cmd(0xB6000000, 0x00003000);
    cmd(0xB7000000, 0x00000204);
    cmd(0xFB000000, 0x000000FF);
    cmd(0x0400207F, kModel & 0x1FFFFFFF); // what elem_draw loads: the template's first 8
    h.write_u16(kElement + element_rec::code, 0x710D);
    h.call(elem_draw_result_row, {kCursor, kElement});
    cmd(0x040030BF, kPlate & 0x1FFFFFFF); // 12 vertices for the bar's arrows and the card
    h.write_u16(kElement + element_rec::code, 0x7708);
    h.call(elem_draw_scroll_bar, {kCursor, kElement});
    cmd(0x040030BF, kPlate & 0x1FFFFFFF);
    h.write_u16(kElement + element_rec::code, 0x6400);
    h.call(elem_draw_player_card, {kCursor, kElement});
    cmd(0xE9000000, 0);
    cmd(0xB8000000, 0);
    zarn::register_function_at(sprite_load_ci_rows, nullptr);

    Prism::testing::FrameRenderer renderer(renderDevice);
    Prism::testing::RenderRequest request{h.rdram(), 0x800000, kList & 0x1FFFFFFF,    kColour & 0x1FFFFFFF,
                                          RW,        RH,       Prism::GBIUCode::F3DEX};
    const std::vector<uint8_t> pixels = renderer.render(request);
    ASSERT_EQ(pixels.size(), size_t(RW) * RH * 4);
    const auto at = [&](uint32_t x, uint32_t y) {
        return std::array<uint8_t, 3>{pixels[(y * RW + x) * 4], pixels[(y * RW + x) * 4 + 1],
                                      pixels[(y * RW + x) * 4 + 2]};
    };
    // Screen rows count down from the top: model y 82 is row 13.
    EXPECT_NE(at(100, 13), at(1, 1)) << "the bar";
    EXPECT_NE(at(40, 28), at(1, 1)) << "the row's quad 2";
    EXPECT_NE(at(213, 96 - 40), at(1, 1)) << "the thumb";
    EXPECT_NE(at(213, 96 - 40), at(213, 96 - 70)) << "the thumb over the track, and the track above it";
    EXPECT_NE(at(207, 96 - 70), at(1, 1)) << "the track";
    EXPECT_NE(at(60, 96 - 24), at(1, 1)) << "the card's shadow";
    EXPECT_TRUE(Prism::testing::matchesReference(pixels, RW, RH,
                                                 Prism::testing::sourcePath("translated/render_tests/fe_rows.png")));
}

} // namespace
