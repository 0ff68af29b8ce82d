// The HUD's pictures and its life: where a scaled image's corners land (one table), the lists of
// each quad mode and of a textured quad read back through a command decoder, the views' screen
// matrix; the set-up for two and four wrestlers (panel positions, display switch, name plates),
// which drawers run in which order, and set-up, 300 frames and clean-up leaving the heap as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_dl_decoder.hpp"
#include "../../tests/match_fixture.hpp"
#include "../hud_anim.hpp"
#include "zarn/cart.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/model_assets.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace {

using namespace match;
using match_test::decode_list;
using match_test::hex8;
using match_test::MatchRig;
namespace sn = game::scene_node;
namespace hq = hud_quad;
namespace md = zarn_test::match_data;
using Lines = std::vector<std::string>;

constexpr uint32_t kQuad = 0x80300000, kView = 0x80301000, kView2 = 0x80302000;

class HudQuads : public ::testing::Test {
protected:
    HudQuads() {
        match_test::plant_match_data(rig.h);
        rig.use(game::model_clear);
    }
    uint32_t word(uint32_t at) { return rig.h.read_u32(at); }
    // Vertex i of the quad: x, y, s, t.
    std::array<int16_t, 4> vertex(uint32_t i) {
        const uint32_t v = word(kQuad + hq::vertices) + 16 * i;
        return {rig.h.read_s16(v), rig.h.read_s16(v + 2), rig.h.read_s16(v + 8), rig.h.read_s16(v + 10)};
    }
    MatchRig rig;
};

TEST_F(HudQuads, CornersOfAScaledImageAsOneTable) {
    rig.h.call(hud_quad_init, {kQuad, 0u});
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        int16_t w, h, x, y;
        float px, py, sx, sy;
        int16_t left, top, right, bottom;
    };
    // left = x - W sx px, right = x + (1 - px) W sx - 1 (both toward zero, kept as s16).
    const Case cases[] = {
        {32, 16, 240, 100, 0.5f, 0.5f, 1.0f, 1.0f, 224, 92, 255, 107},
        {32, 16, 240, 100, 0.5f, 0.5f, 0.0f, 0.0f, 240, 100, 239, 99}, // scale 0: right = x - 1
        {20, 8, 10, 50, 0.0f, 0.0f, 1.5f, 1.5f, 10, 50, 39, 61},
        {1, 1, 100, 100, 0.0f, 0.0f, 30.0f, 4.0f, 100, 100, 129, 103}, // a plain quad: scale units wide
        {32, 16, 240, 100, 0.5f, 0.5f, nan, nan, 0, 0, 0, 0},          // NaN gives 0
        {32, 16, 240, 100, 0.5f, 0.5f, 1e30f, 1e30f, 0, 0, 0, 0},      // beyond s32: the console's 0x80000000
        // 240 - 64000 = -63760 and 240 + 64000 - 1 = 64239, cut to 16 bits.
        {32, 16, 240, 100, 0.5f, 0.5f, 4000.0f, 1.0f, int16_t(-63760 + 65536), 92, int16_t(64239 - 65536), 107},
    };
    for (const Case& c : cases) {
        rig.h.write_u16(kQuad + hq::tex_width, uint16_t(c.w));
        rig.h.write_u16(kQuad + hq::tex_height, uint16_t(c.h));
        rig.h.call(hud_draw_scaled_image,
                   {kView, kQuad, uint32_t(c.x), uint32_t(c.y), c.px, c.py, c.sx, c.sy, 0x1FFu, 0x80u, 0x40u, 0x120u});
        const int16_t s1 = int16_t(c.w * 32 - 16), t1 = int16_t(c.h * 32 - 16);
        const std::string what = std::to_string(c.w) + "x" + std::to_string(c.h) + " scale " + std::to_string(c.sx);
        EXPECT_EQ(vertex(0), (std::array<int16_t, 4>{c.left, c.top, 15, 15})) << what;
        EXPECT_EQ(vertex(1), (std::array<int16_t, 4>{c.left, c.bottom, 15, t1})) << what;
        EXPECT_EQ(vertex(2), (std::array<int16_t, 4>{c.right, c.top, s1, 15})) << what;
        EXPECT_EQ(vertex(3), (std::array<int16_t, 4>{c.right, c.bottom, s1, t1})) << what;
    }
    // z and flag 0, the colour's low bytes in every vertex; the view draws the quad's head list.
    const uint32_t v = word(kQuad + hq::vertices);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(word(v + 16 * i + 4), 0u);
        EXPECT_EQ(word(v + 16 * i + 12), 0xFF804020u);
    }
    EXPECT_EQ(word(kView + sn::display_list), word(kQuad + hq::head));
    // Without a view only the vertices change; a second view shows the vertices the quad has now.
    rig.h.write_u16(kQuad + hq::tex_width, 32);
    rig.h.call(hud_draw_scaled_image, {0u, kQuad, 10u, 10u, 0.0f, 0.0f, 1.0f, 1.0f, 0u, 0u, 0u, 0u});
    EXPECT_EQ(vertex(0)[0], 10);
    EXPECT_EQ(word(kView2 + sn::display_list), 0u);
}

TEST_F(HudQuads, TheListsOfEachModeReadBackThroughTheDecoder) {
    for (uint32_t mode : {0u, 1u, 2u}) {
        rig.h.call(hud_quad_init, {kQuad, mode});
        EXPECT_EQ(rig.h.read_u8(kQuad + hq::loaded), 1);
        EXPECT_EQ(rig.h.read_u8(kQuad + hq::tri_count), 2);
        EXPECT_EQ(rig.h.read_u8(kQuad + hq::vtx_count), 4);
        EXPECT_EQ(rig.h.read_s16(kQuad + hq::tex_width), 1);
        EXPECT_EQ(rig.h.read_s16(kQuad + hq::tex_height), 1);
        const uint32_t vtx = word(kQuad + hq::vertices), geo = word(kQuad + hq::geometry),
                       head = word(kQuad + hq::head);
        EXPECT_EQ(rig.heap.live.at(vtx), 64u);
        EXPECT_EQ(rig.heap.live.at(geo), 96u);
        EXPECT_EQ(rig.heap.live.at(head), 512u);
        Lines geometry = {"clear geometry 200",   "vtx 4 from 0 at " + hex8(vtx & 0x1FFFFFFFu),
                          "tri2 (0,1,2) (2,1,3)", "pipe sync",
                          "set geometry 200",     "end"};
        if (mode == 1) {
            geometry.insert(geometry.begin(), "texture filter point");
            geometry.insert(geometry.end() - 1, "texture filter bilinear");
        } else if (mode == 2) {
            geometry.insert(geometry.begin(), "texture lut ia16");
            geometry.insert(geometry.end() - 1, "texture lut rgba16");
        }
        EXPECT_EQ(decode_list(rig.h.rdram(), geo), geometry) << "mode " << mode;
        EXPECT_EQ(decode_list(rig.h.rdram(), head),
                  (Lines{"render mode 0F0A4000", "combine FFFFFF FFFE793C", "branch " + hex8(geo & 0x1FFFFFFFu)}));
    }
    // Without a geometry list the head list ends at once.
    rig.h.write_u32(kQuad + hq::geometry, 0);
    rig.h.call(hud_quad_head_dl, {kQuad});
    EXPECT_EQ(decode_list(rig.h.rdram(), word(kQuad + hq::head)),
              (Lines{"render mode 0F0A4000", "combine FFFFFF FFFE793C", "end"}));
}

TEST_F(HudQuads, ATexturedQuadAndAnImageQuadThroughTheRealTextureLoad) {
    // Files 1 and 2: a 32 x 16 4-bit texture (clamped in s) and its palette; the real texture
    // load and palette ramp on the game's heap.
    core_test::Fakes fakes;
    std::vector<uint16_t> palette(16);
    for (uint16_t i = 0; i < 16; ++i) palette[i] = zarn_test::rgba5551(i * 2, 31 - i, 3, 1);
    zarn_test::SyntheticCart cart;
    cart.files({zarn_test::CartFile::plain(zarn_test::texture_asset(0, 2, 0, 5, 4)),
                zarn_test::CartFile::plain(zarn_test::palette_asset(palette))});
    zarn::take_rom_image(cart.native());
    rig.h.call(game::asset_table_init);
    for (const Routine& r : {game::texture_load, game::asset_info, game::asset_load, game::gfx_palette_alpha_ramp})
        rig.use(r);

    rig.h.call(hud_quad_init, {kQuad, 2u});
    const uint32_t geo = word(kQuad + hq::geometry), head = word(kQuad + hq::head);
    rig.h.call(hud_quad_load_texture, {kQuad, 1u, 2u, 0u});
    EXPECT_EQ(rig.h.read_s16(kQuad + hq::tex_width), 32);
    EXPECT_EQ(rig.h.read_s16(kQuad + hq::tex_height), 16);
    const Lines list = decode_list(rig.h.rdram(), head);
    ASSERT_GE(list.size(), 4u);
    // Our render mode and combiner over the load's first two commands, the load kept, and the
    // same branch to the geometry list last.
    EXPECT_EQ(list[0], "render mode 00504240");
    EXPECT_EQ(list[1], "combine 121824 FF33FFFF");
    EXPECT_EQ(list.back(), "branch " + hex8(geo & 0x1FFFFFFFu));
    const uint32_t pal = word(kQuad + hq::palette), tex = word(kQuad + hq::texture);
    EXPECT_NE(std::find(list.begin(), list.end(), "image fmt 0 siz 2 at " + hex8(pal & 0x1FFFFFFFu)), list.end());
    EXPECT_NE(std::find(list.begin(), list.end(), "load tlut tile 7 colours 16"), list.end());
    // The palette ramped on red: intensity 255, alpha growing with the entry's red (0 for none).
    EXPECT_EQ(rig.h.read_u16(pal), 0xFF00);
    for (uint32_t i = 1; i < 16; ++i) {
        EXPECT_EQ(rig.h.read_u16(pal + 2 * i) >> 8, 0xFF) << i;
        EXPECT_GT(rig.h.read_u16(pal + 2 * i) & 0xFF, rig.h.read_u16(pal + 2 * (i - 1)) & 0xFF) << i;
    }
    EXPECT_NE(tex, 0u);

    // An image quad borrows an image's buffers only while its list is built.
    constexpr uint32_t kImage = 0x80303000, kImageQuad = 0x80304000;
    rig.h.write_u32(kImage, tex);
    rig.h.write_u32(kImage + 4, pal);
    rig.h.call(hud_quad_init, {kImageQuad, 0u});
    rig.h.call(hud_quad_use_image, {kImageQuad, kImage});
    EXPECT_EQ(word(kImageQuad + hq::texture), 0u);
    EXPECT_EQ(word(kImageQuad + hq::palette), 0u);
    EXPECT_EQ(rig.h.read_s16(kImageQuad + hq::tex_width), 32);
    const Lines image_list = decode_list(rig.h.rdram(), word(kImageQuad + hq::head));
    EXPECT_NE(image_list[0], "render mode 00504240"); // the load's own render mode stays
    EXPECT_EQ(image_list.back(), "branch " + hex8(word(kImageQuad + hq::geometry) & 0x1FFFFFFFu));
}

TEST_F(HudQuads, AViewMapsTheScreenWithYDownAndStartsHidden) {
    rig.use(game::node_init);
    rig.use(sdk::gu_look_at_f);
    rig.use(sdk::gu_ortho_f);
    rig.use(game::math_mtx_mul);
    core_test::plant_shadow_rodata(rig.h); // the SDK's trigonometry constants
    rig.h.call(hud_view_init, {kView});
    EXPECT_EQ(rig.calls_of({"render_item_attach", "render_list_add"}),
              (Lines{"render_item_attach(80301000,0)", "render_list_add(80301000)"}));
    EXPECT_EQ(rig.h.read_u8(kView + sn::kind), 5);
    EXPECT_EQ(rig.h.read_u8(kView + sn::no_view_update), 1);
    const uint32_t rec = word(kView + sn::first_rec);
    EXPECT_EQ(word(rec) & kHidden, kHidden);
    EXPECT_EQ(rig.h.read_f32(rec + game::render_rec::bias), md::kViewBias);
    EXPECT_EQ(rig.h.read_f32(rec + 0x20), 100.0f);
    // (x, y, 0, 1) x view: x 0..480 to -1..1, y 0..240 to 1..-1 (top of the screen first).
    const auto clip = [&](float x, float y) {
        const auto m = [&](uint32_t r, uint32_t c) { return rig.h.read_f32(kView + sn::view + 16 * r + 4 * c); };
        return std::array<float, 3>{x * m(0, 0) + y * m(1, 0) + m(3, 0), x * m(0, 1) + y * m(1, 1) + m(3, 1),
                                    x * m(0, 3) + y * m(1, 3) + m(3, 3)};
    };
    const struct {
        float x, y, cx, cy;
    } points[] = {{0, 0, -1, 1}, {480, 240, 1, -1}, {240, 120, 0, 0}, {120, 180, -0.5f, -0.5f}};
    for (const auto& p : points) {
        const auto c = clip(p.x, p.y);
        EXPECT_NEAR(c[0], p.cx, 1e-5) << p.x << "," << p.y;
        EXPECT_NEAR(c[1], p.cy, 1e-5) << p.x << "," << p.y;
        EXPECT_NEAR(c[2], 1.0f, 1e-6);
    }
}

TEST_F(HudQuads, AHeapWithoutRoomStopsTheMatchNamingTheSize) {
    rig.fake(game::heap_alloc); // answers 0
    EXPECT_EXIT(rig.h.call(hud_quad_init, {kQuad, 0u}), testing::ExitedWithCode(1),
                "HUD quad vertices: the game heap has no block of 64 bytes");
}

// ---- the HUD's set-up, draw order and clean-up ----

// The services' contracts with buffers from the rig's heap: texture loads into a quad's two
// words (freeing what they held), image loads into a record's two words, frees of both.
class HudLife : public ::testing::Test {
protected:
    HudLife() {
        match_test::plant_match_data(rig.h);
        rig.use(game::model_clear);
        rig.use(game::node_init);
        auto& heap = rig.heap;
        const auto replace = [&heap](uint8_t* rdram, uint32_t word, uint32_t bytes) {
            heap.give(rdram_read_u32(rdram, word));
            rdram_write_u32(rdram, word, heap.take(bytes));
        };
        rig.fake(game::texture_load, [replace](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t quad = gpr_u32(ctx, reg::a0);
            if (int16_t(gpr_u32(ctx, reg::a1)) != 0) replace(rdram, quad + hq::texture, 256);
            if (int16_t(gpr_u32(ctx, reg::a2)) != 0) replace(rdram, quad + hq::palette, 32);
            rdram_write_u16(rdram, quad + hq::tex_width, 32);
            rdram_write_u16(rdram, quad + hq::tex_height, 16);
        });
        rig.fake(game::model_free_buffers, [&heap](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t quad = gpr_u32(ctx, reg::a0);
            if (rdram_read_u8(rdram, quad) == 0) return;
            rdram_write_u8(rdram, quad, 0);
            for (uint32_t w = hq::vertices; w <= hq::palette; w += 4) {
                heap.give(rdram_read_u32(rdram, quad + w));
                rdram_write_u32(rdram, quad + w, 0);
            }
        });
        rig.fake(game::image_load_assets, [replace](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t image = gpr_u32(ctx, reg::a0);
            if (gpr_u32(ctx, reg::a1) != 0) replace(rdram, image, 256);
            if (gpr_u32(ctx, reg::a2) != 0) replace(rdram, image + 4, 32);
        });
        rig.fake(game::image_free, [&heap](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t image = gpr_u32(ctx, reg::a0);
            for (uint32_t w : {image, image + 4}) {
                heap.give(rdram_read_u32(rdram, w));
                rdram_write_u32(rdram, w, 0);
            }
        });
        rig.fake(game::image_node_update, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            if (rdram_read_u32(rdram, node + sn::display_list) == 0) {
                rdram_write_u32(rdram, node + sn::display_list, rig.heap.take(2560));
                rig.attach_item(node);
            }
        });
        rig.fake(game::node_free_buffers, [&heap](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t node = gpr_u32(ctx, reg::a0);
            for (uint32_t w : {node + sn::vertices, node + sn::display_list}) {
                heap.give(rdram_read_u32(rdram, w));
                rdram_write_u32(rdram, w, 0);
            }
        });
    }
    // The pixel and palette files loaded into name-plate image k.
    std::string plate_load(uint32_t k) {
        const std::string at = "image_load_assets(" + match_test::hex(data::hud_plate_images + 8 * k) + ",";
        for (const std::string& c : rig.calls())
            if (c.rfind(at, 0) == 0) return c.substr(at.size(), c.size() - at.size() - 1);
        return "";
    }
    uint8_t code(uint32_t i) { return rig.h.read_u8(data::hud_panel_recs + 12 * i); }
    int16_t panel_x(uint32_t i) { return rig.h.read_s16(data::hud_panel_recs + 12 * i + 8); }
    int16_t panel_y(uint32_t i) { return rig.h.read_s16(data::hud_panel_recs + 12 * i + 10); }
    MatchRig rig;
};

TEST_F(HudLife, TwoWrestlers) {
    match_test::plant_setup_two(rig.h);
    rig.h.write_u16(game::data::grey_mode, 1);
    rig.spy(hud_draw_scaled_image);
    rig.spy(hud_quad_load_texture);
    rig.h.call(hud_init, {0x102u}); // the low byte counts
    EXPECT_EQ(rig.h.read_u8(data::hud_participants), 2);
    EXPECT_EQ(rig.h.read_s16(data::hud_display_switch), 1);
    EXPECT_EQ(rig.h.read_s16(data::hud_pause_blocked), 1);
    EXPECT_EQ(rig.h.read_s16(data::hud_title_done), 0);
    EXPECT_EQ(rig.h.read_s16(data::hud_requests_blocked), 0);
    EXPECT_EQ(rig.h.read_s16(data::hud_callout_a_entry), -1);
    EXPECT_EQ(rig.h.read_s16(data::hud_callout_b_entry), -1);
    EXPECT_EQ(rig.h.read_s16(data::hud_title_frame), -1);
    EXPECT_EQ(rig.h.read_s16(data::hud_banner_phase + 6), 111);
    EXPECT_EQ(rig.h.read_u8(data::hud_panel_marks + 3), 0xFF);
    // Panels at positions 1 and 3, their name plates drawn there untinted.
    EXPECT_EQ(code(0), 1);
    EXPECT_EQ(code(1), 3);
    EXPECT_EQ(panel_x(0), md::kPanelX[1]);
    EXPECT_EQ(panel_y(0), md::kPanelY[1]);
    EXPECT_EQ(panel_x(1), md::kPanelX[3]);
    EXPECT_EQ(panel_y(1), md::kPanelY[3]);
    EXPECT_EQ(rig.calls_of({"hud_draw_scaled_image"}),
              (Lines{"hud_draw_scaled_image(800F14C0,800F1880,82,CE,0,0,3F800000,3F800000,FF,FF,FF,FF)",
                     "hud_draw_scaled_image(800F159C,800F18A8,168,CE,0,0,3F800000,3F800000,FF,FF,FF,FF)"}));
    // Name plates: slot 0 (pad 1) from the first offsets, palette 4881; slot 1 (pad 0) from the
    // second, 4883; the empty slots 2 and 3 the empty plate.
    EXPECT_EQ(plate_load(0), match_test::hex(4886 + md::kPlateOffsetsA[1]) + ",1311");
    EXPECT_EQ(plate_load(1), match_test::hex(4886 + md::kPlateOffsetsB[0]) + ",1313");
    EXPECT_EQ(plate_load(2), "131C,1310");
    EXPECT_EQ(plate_load(3), "131C,1310");
    // Grey mode greys the 23 banner palettes; the callout B entries without pictures stay plain.
    EXPECT_EQ(rig.calls_of({"gfx_palette_to_grey"}).size(), 23u);
    for (uint32_t j = 0; j < 7; ++j) {
        const bool textured = md::kCalloutB[j] >= 0;
        EXPECT_EQ(rig.h.read_u32(quad_at(data::hud_callout_b_front, j) + hq::texture) != 0, textured) << j;
        EXPECT_EQ(rig.h.read_u32(quad_at(data::hud_callout_b_back, j) + hq::texture) != 0, textured) << j;
    }
    EXPECT_NE(std::find(rig.calls().begin(), rig.calls().end(),
                        "hud_quad_load_texture(" + match_test::hex(quad_at(data::hud_caption_front, 1)) + "," +
                            match_test::hex(uint32_t(md::kCaptionTextures[1] + 1)) + ",213,2)"),
              rig.calls().end());
    // The option byte turns the display switch off.
    rig.h.write_u8(game::data::game_options + kOptionDisplayOff, 1);
    rig.h.call(hud_init, {2u});
    EXPECT_EQ(rig.h.read_s16(data::hud_display_switch), 0);
}

TEST_F(HudLife, FourWrestlers) {
    match_test::plant_setup_four(rig.h);
    rig.h.call(hud_init, {4u});
    EXPECT_EQ(rig.h.read_s16(data::hud_display_switch), 0);
    for (uint32_t i = 0; i < 4; ++i) {
        EXPECT_EQ(code(i), i);
        EXPECT_EQ(panel_x(i), md::kPanelX[i]);
        EXPECT_EQ(panel_y(i), md::kPanelY[i]);
    }
    // Pads 1..4: slots 0 and 1 from the first offsets with palette 4880, 2 and 3 from the second
    // with 4882; one winner against the rest takes 4884 for all.
    EXPECT_EQ(plate_load(0), match_test::hex(4886 + md::kPlateOffsetsA[1]) + ",1310");
    EXPECT_EQ(plate_load(1), match_test::hex(4886 + md::kPlateOffsetsA[2]) + ",1310");
    EXPECT_EQ(plate_load(2), match_test::hex(4886 + md::kPlateOffsetsB[3]) + ",1312");
    EXPECT_EQ(plate_load(3), match_test::hex(4886 + md::kPlateOffsetsB[4]) + ",1312");
    rig.clear();
    rig.h.write_u16(game::data::rule_flags, uint16_t(kRuleOneAgainstRest));
    rig.h.write_u32(game::data::slot_character + 8, 0); // character 0: no name
    rig.h.call(hud_init, {4u});
    EXPECT_EQ(plate_load(0), match_test::hex(4886 + md::kPlateOffsetsA[1]) + ",1314");
    EXPECT_EQ(plate_load(2), "131C,1310");
    EXPECT_EQ(plate_load(3), match_test::hex(4886 + md::kPlateOffsetsB[4]) + ",1314");

    // A pad word past the offset tables' five entries names no plate: the empty one, with a line.
    rig.clear();
    rig.h.write_u32(game::data::slot_pad + 4, 9);
    const std::string log = core_test::game_lines_of([&] { rig.h.call(hud_init, {4u}); });
    EXPECT_NE(log.find("HUD: slot 1's pad word 9 has no name plate"), std::string::npos) << log;
    EXPECT_EQ(plate_load(1), "131C,1310");
    // More than four participants: four panel records, not the name-plate views after them.
    const uint32_t view_word = rig.h.read_u32(data::hud_plate_views + 4);
    rig.h.write_u8(data::hud_participants, 6);
    EXPECT_NE(
        core_test::game_lines_of([&] { rig.h.call(hud_badges_init); }).find("6 participants; panels for the first 4"),
        std::string::npos);
    EXPECT_EQ(rig.h.read_u32(data::hud_plate_views + 4), view_word);
    EXPECT_EQ(code(3), 3);
}

TEST_F(HudLife, WhichDrawersRunInWhichOrder) {
    for (uint32_t a : {hud_banner_update, hud_callouts_update, hud_title_update, hud_panels_update, hud_panels_hide})
        rig.fake(a);
    struct Case {
        uint8_t participants;
        int16_t pause;
        uint8_t panels_off;
        int16_t title_done;
        Lines calls;
    };
    const Case cases[] = {
        {2, 0, 0, 0, {"hud_banner_update()", "hud_callouts_update()", "hud_title_update()", "hud_panels_hide()"}},
        {2, 0, 0, 1, {"hud_banner_update()", "hud_callouts_update()", "hud_title_update()", "hud_panels_update()"}},
        {3, 0, 0, 1, {"hud_callouts_update()", "hud_title_update()", "hud_panels_update()"}},
        {2, 1, 0, 1, {"hud_panels_update()"}},
        {4, 4, 0, 0, {"hud_panels_hide()"}},
        {2, 0, 1, 1, {"hud_banner_update()", "hud_callouts_update()", "hud_title_update()", "hud_panels_hide()"}},
    };
    for (const Case& c : cases) {
        rig.clear();
        rig.h.write_u8(data::hud_participants, c.participants);
        rig.h.write_u8(game::data::game_options + kOptionPanelsHidden, c.panels_off);
        rig.h.write_u16(data::hud_title_done, uint16_t(c.title_done));
        rig.h.call(hud_draw_all, {uint32_t(int32_t(c.pause))});
        EXPECT_EQ(rig.calls(), c.calls) << int(c.participants) << " pause " << c.pause << " off " << int(c.panels_off);
    }
}

TEST_F(HudLife, SetUp300FramesAndCleanUpLeaveNothingOutstanding) {
    for (bool four : {false, true}) {
        if (four)
            match_test::plant_setup_four(rig.h);
        else
            match_test::plant_setup_two(rig.h);
        rig.clear();
        rig.h.call(hud_init, {four ? 4u : 2u});
        rig.h.call(hud_clock_show, {0u, 0u}); // the clock's first show starts the title
        // 101 quads of three buffers, 5 + 1 sprite lists, 3 banner lists, pictures and palettes.
        EXPECT_GT(rig.heap.live.size(), 300u);
        for (int f = 0; f < 300; ++f) rig.h.call(hud_draw_all, {f % 50 < 5 ? 1u : 0u});
        EXPECT_EQ(rig.h.read_s16(data::hud_pause_blocked), 0); // the start title is over
        EXPECT_EQ(rig.h.read_s16(data::hud_title_done), 1);
        rig.h.call(hud_term);
        EXPECT_TRUE(rig.heap.live.empty()) << (four ? "four: " : "two: ") << rig.heap.live.size() << " left, first at "
                                           << match_test::hex(rig.heap.live.begin()->first);
        EXPECT_TRUE(rig.heap.faults.empty()) << rig.heap.faults.front();
        EXPECT_EQ(rig.calls_of({"text_init"}).size(), 1u);
        EXPECT_EQ(rig.calls_of({"text_term"}).size(), 1u);
    }
}

} // namespace
