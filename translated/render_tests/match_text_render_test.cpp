// The match's pause panel and a results screen as the overlay builds them (its routines and data of
// the synthetic cartridge, the real text library with a 5 x 7 font of our own, the game's texture
// and image-drawing routines), drawn through the whole renderer into the 480 x 240 screen the
// views map and compared with match_pause.png and match_results.png beside this file.
// ZARN_UPDATE_REFERENCE=1 rewrites the references (look at them before committing).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "../main/game/core.hpp"
#include "../main/sdk/sdk.hpp"
#include "../match/presentation.hpp"
#include "../section_funcs.hpp"
#include "../tests/core_fixture.hpp"
#include "frame_renderer.hpp"
#include "vulkan_fixture.hpp"
#include "zarn/cart.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/rdram_harness.hpp"
#include "zarn_test/synthetic_cart.hpp"
#include "zarn_test/text_font.hpp"

namespace {

using namespace match;
namespace sn = game::scene_node;

constexpr uint32_t W = 480, H = 240;
constexpr uint32_t kWrapper = 0x80410000, kColour = 0x80440000, kMatrices = 0x80430000;
constexpr uint32_t kItems = 0x80420000, kNames = 0x80420800, kTextures = 0x80421000;

uint16_t rgba5551(uint32_t r, uint32_t g, uint32_t b, uint32_t a = 1) {
    return uint16_t(r << 11 | g << 6 | b << 1 | a);
}

// Names by character: 3 "ACE" ("THE ACE"), 7 "TITAN" ("THE TITAN").
void db_entry_of(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, kNames + (gpr_u32(ctx, reg::a0) == 3 ? 0 : 0x40));
}
void db_entry_name_of(uint8_t*, RegisterContext* ctx) {
    set_result_u32(ctx, kNames + 0x100 + (gpr_u32(ctx, reg::a0) == 3 ? 0 : 0x40));
}
void db_current_name(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kNames + 0x200); }
void render_item_attach(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = gpr_u32(ctx, reg::a0);
    if (rdram_read_u32(rdram, node + sn::first_rec) == 0)
        rdram_write_u32(rdram, node + sn::first_rec, kItems + 0x100 * (node == data::pause_view ? 1 : 2));
}
// The badge and bracket pictures: 16 x 16, 4-bit, planted in place of their assets.
void image_load_assets(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), k = (rec - data::results_images) / 8;
    rdram_write_u32(rdram, rec, kTextures + 0x100 * k);
    rdram_write_u32(rdram, rec + 4, kTextures + 0x100 * k + 0x90);
}
void nothing(uint8_t*, RegisterContext*) {}
void answers_zero(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); }
void answers_one(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); }
void virtual_to_physical(uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) & 0x1FFFFFFFu); }

class MatchTextRender : public facet::test::VulkanTest {
protected:
    void SetUp() override {
        VulkanTest::SetUp();
        if (HasFatalFailure() || renderDevice == nullptr) return;
        zarn_test::SyntheticCart cart;
        cart.file(0, zarn_test::CartFile::plain(zarn_test::small_font()))
            .file(1, zarn_test::CartFile::plain(zarn_test::large_font()));
        zarn::take_rom_image(cart.native());
        h.call(game::asset_table_init);
        for (const auto& [at, w] : zarn_test::match_data::overlay_data().words()) h.write_u32(at, w);
        put(game::data::char_table0, zarn_test::kFontTable);
        put(game::data::char_table1, zarn_test::kFontTable);
        put(game::data::digit_chars, "0123456789");
        h.call(game::text_init);
        for (const FuncEntry& f : translated::match_section_funcs())
            zarn::register_function_at(translated::kOverlayVram + f.offset, f.func);
        const std::pair<uint32_t, TranslatedFunc> services[] = {
            {game::heap_alloc, game::heap_alloc.func},
            {game::heap_free, game::heap_free.func},
            {game::node_init, game::node_init.func},
            {game::render_item_attach, render_item_attach},
            {game::render_list_add, nothing},
            {sdk::gu_ortho_f, sdk::gu_ortho_f.func},
            {sdk::gu_look_at_f, sdk::gu_look_at_f.func},
            {game::math_mtx_mul, game::math_mtx_mul.func},
            {game::text_image_get, game::text_image_get.func},
            {game::text_image_free, game::text_image_free.func},
            {game::sfx_play, nothing},
            {game::music_get_volume, answers_zero},
            {game::music_set_volume, nothing},
            {game::gfx_draw_image, game::gfx_draw_image.func},
            {game::model_clear, game::model_clear.func},
            {game::model_free_buffers, game::model_free_buffers.func},
            {game::texture_load, game::texture_load.func},
            {game::image_load_assets, image_load_assets},
            {game::image_free, nothing},
            {game::gfx_vtx_set, game::gfx_vtx_set.func},
            {game::text_format_int, game::text_format_int.func},
            {game::asset_info, game::asset_info.func},
            {game::asset_load, game::asset_load.func},
            {game::db_entry_of, db_entry_of},
            {game::db_entry_name_of, db_entry_name_of},
            {game::db_current_name, db_current_name},
            {sdk::gu_random, answers_one},
            {os::osVirtualToPhysical, virtual_to_physical},
        };
        for (const auto& [at, f] : services) zarn::register_function_at(at, f);
        for (const auto& [at, w] : zarn_test::match_setup_two().words()) h.write_u32(at, w);
        put(kNames, "ACE");
        put(kNames + 0x40, "TITAN");
        put(kNames + 0x100, "THE ACE");
        put(kNames + 0x140, "THE TITAN");
        put(kNames + 0x200, "{ACE}");
        // The winner's line ends shorter than the test data's.
        put(data::results_line_b_end, " WINS");
        plant_pictures();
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
    // Winner badge: a gold disc; loser badge: a grey disc; brackets: a bar with a foot at each end.
    void plant_pictures() {
        for (uint32_t k = 0; k < 4; ++k) {
            const uint32_t tex = kTextures + 0x100 * k, pal = tex + 0x90;
            const uint8_t header[8] = {0, 0, 0, 0, 0, 0, 4, 4}; // 4-bit, 16 x 16
            for (uint32_t i = 0; i < 8; ++i) h.write_u8(tex + i, header[i]);
            std::array<uint16_t, 16> p{};
            p[1] = k == 0 ? rgba5551(31, 25, 4) : k == 1 ? rgba5551(18, 18, 20) : rgba5551(31, 31, 31);
            p[2] = k == 0 ? rgba5551(20, 12, 0) : rgba5551(8, 8, 10);
            h.write_halfwords(pal, p);
            for (int y = 0; y < 16; ++y)
                for (int x = 0; x < 16; x += 2) {
                    const auto at = [&](int px) -> uint8_t {
                        if (k < 2) {
                            const int dx = 2 * px - 15, dy = 2 * y - 15, d = dx * dx + dy * dy;
                            return d < 120 ? 1 : d < 200 ? 2 : 0;
                        }
                        const int bar = k == 2 ? 2 : 12;
                        const bool foot = (y < 2 || y > 13) && (k == 2 ? px >= 2 && px < 8 : px >= 8 && px < 14);
                        return (px >= bar && px < bar + 2) || foot ? 1 : 0;
                    };
                    h.write_u8(tex + 8 + uint32_t(y) * 8 + uint32_t(x) / 2, uint8_t(at(x) << 4 | at(x + 1)));
                }
        }
    }
    // Our 480 x 240 colour image over a background of two colours (to show the panel's
    // translucency), the screen's viewport, the view's matrix as the projection, then its list.
    std::vector<uint8_t> render(uint32_t view) {
        const uint32_t projection = kMatrices, identity = kMatrices + 0x40, ident_f = kMatrices + 0x80,
                       vp = kMatrices + 0xC0;
        h.call(sdk::gu_mtx_f2l, {view + sn::view, projection});
        for (uint32_t i = 0; i < 16; ++i) h.write_f32(ident_f + 4 * i, i % 5 == 0 ? 1.0f : 0.0f);
        h.call(sdk::gu_mtx_f2l, {ident_f, identity});
        const uint16_t viewport[8] = {2 * W, 2 * H, 0x1FF, 0, 2 * W, 2 * H, 0x1FF, 0};
        h.write_halfwords(vp, viewport);
        const uint32_t left = rgba5551(6, 8, 12), right = rgba5551(14, 18, 8);
        const uint32_t list[] = {
            0xFF100000 | (W - 1),
            game::phys(kColour),
            0xBA001402,
            0x00300000, // fill mode
            0xB900031D,
            0,
            0xF7000000,
            left << 16 | left,
            0xF6000000 | (W / 2 - 1) << 14 | (H - 1) << 2,
            0,
            0xF7000000,
            right << 16 | right,
            0xF6000000 | (W - 1) << 14 | (H - 1) << 2,
            (W / 2) << 14,
            0xE7000000,
            0,
            0xBA001402,
            0, // one cycle
            0xBA000E02,
            0x00008000, // palette look-up, RGBA 16-bit
            0xED000000,
            (W * 4) << 12 | (H * 4),
            0x03800010,
            game::phys(vp),
            0x01030040,
            game::phys(projection),
            0x01020040,
            game::phys(identity),
            0xB6000000,
            0xFFFFFFFF,
            0xB7000000,
            0x00000204, // shade, smooth
            0xBB000001,
            0xFFFFFFFF, // texture on, full scale
            0x06000000,
            game::phys(h.read_u32(view + sn::display_list)),
            0xE9000000,
            0,
            0xB8000000,
            0,
        };
        h.write_words(kWrapper, list);
        Prism::testing::RenderRequest request{h.rdram(), 0x800000, game::phys(kWrapper),  game::phys(kColour),
                                              W,         H,        Prism::GBIUCode::F3DEX};
        std::vector<uint8_t> out = renderer->render(request);
        for (size_t i = 3; i < out.size(); i += 4) out[i] = 255; // colours only
        return out;
    }
    std::array<int, 3> at(const std::vector<uint8_t>& p, uint32_t x, uint32_t y) const {
        const uint8_t* q = &p[(y * W + x) * 4];
        return {q[0], q[1], q[2]};
    }

    zarn_test::RdramHarness h;
    core_test::Fakes fakes;
    std::unique_ptr<Prism::testing::FrameRenderer> renderer;
};

// One test for both pictures: a renderer and a cartridge are set up once.
TEST_F(MatchTextRender, ThePausePanelAndAResultsScreenMatchTheirPictures) {
    if (renderDevice == nullptr) GTEST_SKIP();
    h.call(pause_menu_init); // pause_menu_init
    for (int f = 0; f < 7; ++f) h.call(pause_menu_update, {1u});
    ASSERT_EQ(h.v0(), 1u);
    // The third entry under the cursor.
    for (int f = 0; f < 2; ++f) {
        h.write_u16(pad_rec(0) + game::pad_rec::pressed, kButtonDown);
        h.call(pause_menu_update, {1u});
    }
    h.write_u16(pad_rec(0) + game::pad_rec::pressed, 0);
    h.call(pause_menu_update, {1u});
    ASSERT_FALSE(view_hidden(h.rdram(), data::pause_view));
    const std::vector<uint8_t> pixels = render(data::pause_view);
    ASSERT_EQ(pixels.size(), size_t(W) * H * 4);
    // The panel is blue at half alpha over each background colour; outside it the background shows.
    EXPECT_NE(at(pixels, 150, 70), at(pixels, 100, 70));
    EXPECT_GT(at(pixels, 150, 70)[2], at(pixels, 100, 70)[2]);
    EXPECT_EQ(at(pixels, 20, 20), at(pixels, 100, 70));
    EXPECT_TRUE(Prism::testing::matchesReference(
        pixels, W, H, Prism::testing::sourcePath("translated/render_tests/match_pause.png")));
    h.call(pause_menu_term); // pause_menu_term

    // Slot 0 (human) beats slot 1 by pinfall at 0:05 (40 in the third figure), the winner's line
    // on: headline, line B, both names with their badges, time and finish between the brackets.
    h.write_u32(game::data::result_word, 0x8000 | 0x01 | 0x20);
    h.write_u16(game::data::rule_flags, kRuleWinnerLine);
    h.write_u16(game::data::match_record_index, 0);
    // Time record 0 lies 12 bytes before match_record (record n at 12 (n - 1)).
    h.write_u16(game::data::match_record - 12, 5);
    h.write_u16(game::data::match_record - 12 + 2, 40);
    h.call(mtext_init); // mtext_init
    h.call(mtext_results_build, {70u});
    h.call(mtext_draw); // mtext_draw
    ASSERT_EQ(h.read_u16(data::results_drawn), 1);
    ASSERT_FALSE(view_hidden(h.rdram(), data::mtext_view));
    const std::vector<uint8_t> results_pixels = render(data::mtext_view);
    ASSERT_EQ(results_pixels.size(), size_t(W) * H * 4);
    // The winner's badge left of slot 0's name is gold at its centre.
    const uint32_t vtx = h.read_u32(results::badge_quad(0) + game::model_rec::vertices);
    const uint32_t bx = uint32_t(h.read_s16(vtx) + h.read_s16(vtx + 48)) / 2,
                   by = uint32_t(h.read_s16(vtx + 2) + h.read_s16(vtx + 50)) / 2;
    EXPECT_GT(at(results_pixels, bx, by)[0], 200) << bx << "," << by;
    EXPECT_GT(at(results_pixels, bx, by)[1], 150) << bx << "," << by;
    EXPECT_TRUE(Prism::testing::matchesReference(
        results_pixels, W, H, Prism::testing::sourcePath("translated/render_tests/match_results.png")));
}

} // namespace
