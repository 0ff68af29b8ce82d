// The layer manager, the 2-D frame pass, the slot-name panel and the element-draw dispatcher, with
// recording fakes over the routines they call: ramps over frames, instances, groups and refusals;
// veils, panels, the header's fades, the backdrop fades, the intro's last image and the caption's
// place; the name strips' geometry; every element kind's callee and the model's call.
#include <gtest/gtest.h>

#include <bit>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../layers.hpp"
#include "../menu_state.hpp"

namespace {

using namespace frontend;
using fe_test::hex;

constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kListEnd = 0x80418000;
constexpr uint32_t kItems = 0x80420000, kNode = 0x80430000, kTextRec = 0x80440000, kMarkerItems = 0x80450000;

class Layers : public ::testing::Test {
protected:
    Layers() {
        rig.fake(game::asset_info, "", 2,
                 [](uint8_t* rdram, RegisterContext* ctx) { rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + 8, 64); });
        rig.fake(game::asset_load, "asset_load", 2);
        rig.fake(layout_draw_list, "", 4, [this](uint8_t* rdram, RegisterContext* ctx) {
            draws.push_back({gpr_u32(ctx, reg::a1), gpr_s32(ctx, reg::a2), gpr_u32(ctx, reg::a3)});
            rig.calls().push_back("draw(" + hex(gpr_u32(ctx, reg::a1)) + "," + hex(gpr_u32(ctx, reg::a2)) + ")");
            (void)rdram;
        });
        h.write_u32(data::fe_frame_step, 3);
        h.write_u32(game::data::fe_phase, 1);
        h.call(layout_init);
        h.call(layout_reset_backdrop);
        // Layers 0..242: one item each at (n, 2n); layer 10's list is ours.
        for (uint32_t n = 0; n < kLayers; ++n) {
            h.write_u32(layer_record(n), kItems + 12 * n);
            h.write_u32(layer_record(n) + 4, 1);
            h.write_u32(kItems + 12 * n, 0);
            h.write_u16(kItems + 12 * n + 4, uint16_t(n)), h.write_u16(kItems + 12 * n + 6, uint16_t(2 * n));
            h.write_u32(kItems + 12 * n + 8, 0x100 + n);
        }
    }
    void frame(int32_t f = 0) {
        h.write_u32(kCursor, kList);
        draws.clear();
        h.call(layout_draw_frame, {kCursor, kNode, f});
    }
    uint32_t table() { return h.read_u32(data::layout_active_table); }
    uint32_t entry_of(uint32_t list, uint32_t show) {
        for (uint32_t i = 0; i < kActiveEntries; ++i) {
            const uint32_t e = table() + 12 * i;
            if (h.read_u32(e) == list && h.read_u16(e + 6) == show) return e;
        }
        return 0;
    }
    int32_t show_item(uint32_t w, int32_t x, int32_t y, uint32_t f, uint32_t s) {
        h.call(layout_show_item, {w, x, y, f, s});
        return h.v0_s32();
    }
    int32_t show_layer(int32_t n, uint32_t s) {
        h.call(layout_show_layer, {n, s});
        return h.v0_s32();
    }
    struct Draw {
        uint32_t list;
        int32_t ramp;
        uint32_t show;
    };
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
    std::vector<Draw> draws;
};

TEST_F(Layers, RampsRequestsInstancesGroupsAndRefusals) {
    // Layer 10, slow: each request +16, each pass -8; then a fade-out and six count-down passes.
    std::vector<int32_t> drawn;
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(show_layer(10, 2), -1);
        frame();
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(draws[0].list, layer_record(10));
        drawn.push_back(draws[0].ramp);
    }
    for (int k = 0; k < 5; ++k) {
        frame();
        ASSERT_EQ(draws.size(), 1u);
        drawn.push_back(draws[0].ramp);
    }
    EXPECT_EQ(drawn, (std::vector<int32_t>{16, 24, 32, 40, 48, 40, 32, 24, 16, 8}));
    const uint32_t e = entry_of(layer_record(10), 2);
    ASSERT_NE(e, 0u);
    for (int k = 0; k < 5; ++k) {
        frame();
        EXPECT_TRUE(draws.empty());
        EXPECT_EQ(h.read_u32(e), layer_record(10)) << "count-down pass " << k;
    }
    frame();
    EXPECT_EQ(h.read_u32(e), 0u) << "released on the sixth count-down pass";
    EXPECT_EQ(int16_t(h.read_u16(e + 4)), -1);

    // One list under show flags 1 and 9: two entries.
    show_layer(20, 1), show_layer(20, 9);
    EXPECT_NE(entry_of(layer_record(20), 1), 0u);
    EXPECT_NE(entry_of(layer_record(20), 9), 0u);
    frame();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].ramp, 255);

    // Item words: the marker bit, text words unchanged, numbers.
    EXPECT_EQ(show_item(5, 10, 20, 0, 0), -1);
    const uint32_t first = data::layout_instances;
    EXPECT_EQ(h.read_u32(first + 8), 0x10000005u);
    EXPECT_EQ(show_item(5, 30, 40, 0, 0), -1);
    EXPECT_EQ(h.read_u16(first + 0x0C), 30u) << "moved, no second instance";
    EXPECT_EQ(h.read_u32(first + 20 + 8), 0u);
    show_item(5, 50, 60, 7, 0);
    EXPECT_EQ(h.read_u32(first + 20 + 8), 0x10000005u) << "other item flags: a second instance";
    EXPECT_EQ(h.read_u32(first + 20 + 0x10), 7u);
    show_item(5, 70, 80, 9, 0x8000);
    EXPECT_EQ(h.read_u16(first + 0x0C), 70u) << "bit 15: the first instance by word";
    EXPECT_EQ(h.read_u32(first + 0x10), 9u);
    show_item(0x80300000u, 1, 2, 0, 0);
    EXPECT_EQ(h.read_u32(first + 40 + 8), 0x80300000u);
    h.call(layout_show_number, {12u, 0, 0, 0, 0u});
    EXPECT_EQ(h.read_u32(first + 60 + 8), 0xC000000Cu);
    h.call(layout_show_picture, {0x1234u, 0, 0, 0, 0u});
    EXPECT_EQ(h.read_u32(first + 80 + 8), 0x18000234u);

    // Two requests of one frame: drawn once, where the later one put it.
    frame();
    show_item(77, 1, 1, 3, 0);
    show_item(77, 90, 91, 3, 0);
    frame();
    uint32_t seen = 0;
    for (const Draw& d : draws)
        if (h.read_u32(d.list + 8) == 0x1000004Du) {
            ++seen;
            EXPECT_EQ(h.read_u16(d.list + 0x0C), 90u);
            EXPECT_EQ(h.read_u16(d.list + 0x0E), 91u);
        }
    EXPECT_EQ(seen, 1u);
    // Released after its count-down: the instance is free again.
    for (int k = 0; k < 12; ++k) frame();
    EXPECT_EQ(h.read_u32(first + 8), 0u);

    // Refusals: 243, 340, negative; a group (339 is the last) with the marker, a member naming
    // no layer (skipped) and layer 3.
    EXPECT_EQ(show_layer(243, 0), 0);
    EXPECT_EQ(show_layer(340, 0), 0);
    EXPECT_EQ(show_layer(-1, 0), 0);
    rig.answer(menu_entry_marker_code, "marker_code", 2, uint32_t(-3));
    h.write_u32(layer_record(241), kMarkerItems);
    h.write_u32(kMarkerItems, 0), h.write_u16(kMarkerItems + 4, 200), h.write_u16(kMarkerItems + 6, 100);
    h.write_u32(kMarkerItems + 8, 0x40);
    h.write_u32(layer_group(339), kMarkerItems + 0x100);
    for (uint32_t k = 0; k < 4; ++k)
        h.write_u16(kMarkerItems + 0x100 + 2 * k, uint16_t(std::vector<int>{241, 300, 3, -1}[k]));
    EXPECT_EQ(show_layer(339, 2), -1);
    EXPECT_NE(entry_of(layer_record(3), 2), 0u);
    EXPECT_EQ(rig.calls_of("marker_code"), (std::vector<std::string>{"marker_code(FFFFFFFF,FFFFFFFF)"}));
    uint32_t marker = 0;
    for (uint32_t i = 0; i < kInstanceCount; ++i)
        if (h.read_u32(data::layout_instances + 20 * i + 8) == (0x10000000u | 312))
            marker = data::layout_instances + 20 * i;
    ASSERT_NE(marker, 0u) << "item 309 + 3";
    EXPECT_EQ(h.read_u16(marker + 0x0C), 200u);
    EXPECT_EQ(h.read_u16(marker + 0x0E), 100u);
    EXPECT_EQ(h.read_u32(marker + 0x10), 0x40u);
    EXPECT_NE(entry_of(marker, 0), 0u) << "paced, whatever the group's show flags";
    // A group list without its end stops after as many members as the table has entries.
    h.write_u32(layer_group(300), kMarkerItems + 0x200);
    for (uint32_t k = 0; k < 200; ++k) h.write_u16(kMarkerItems + 0x200 + 2 * k, 241);
    rig.calls().clear();
    EXPECT_EQ(show_layer(300, 4), -1);
    EXPECT_EQ(rig.calls_of("marker_code").size(), kActiveEntries);

    // A full table: a list with no entry gets none; 64 instances in use: no item.
    for (uint32_t n = 100; n < 200; ++n) show_layer(int32_t(n), 0);
    EXPECT_EQ(show_layer(201, 0), 0);
    EXPECT_EQ(entry_of(layer_record(201), 0), 0u);
    for (uint32_t i = 0; i < kInstanceCount; ++i)
        h.write_u32(data::layout_instances + 20 * i + 8, 0x10000000u | (1000 + i));
    EXPECT_EQ(show_item(999, 0, 0, 0, 0), 0);
}

TEST_F(Layers, VeilsPanelsBackdropFadesIntroAndCaption) {
    rig.fake(layout_fill_screen, "fill", 5);
    rig.fake(layout_draw_slot_names, "names", 3);
    rig.fake(layout_draw_backdrop_image, "image", 4);
    rig.fake(layout_draw_intro_last_image, "last", 2);
    rig.fake(layout_draw_intro_images, "intro_images", 1);
    rig.fake(layout_fill_intro_colour, "intro_colour", 1);
    const uint32_t list = layer_record(1);
    const auto pass = [&](int32_t f) {
        h.call(layout_activate, {list, 1u});
        rig.calls().clear();
        frame(f);
        std::vector<std::string> out;
        for (const std::string& c : rig.calls())
            if (c.rfind("fill", 0) == 0 || c.rfind("draw", 0) == 0 || c.rfind("names", 0) == 0)
                out.push_back(c.substr(0, c.find('(')) == "fill"
                                  ? c.substr(c.find(',') + 1)
                                  : c.substr(0, c.find('(')) + (c[0] == 'n' ? c.substr(c.rfind(',')) : ""));
        return out;
    };
    h.write_u32(data::overlay_alpha_a, 0x80);
    EXPECT_EQ(pass(100), (std::vector<std::string>{"draw", "FF,FF,FF,64)", "names,0)"}));
    EXPECT_EQ(pass(-100), (std::vector<std::string>{"0,0,0,64)", "draw", "names,0)"}));
    EXPECT_EQ(pass(-300), (std::vector<std::string>{"0,0,0,FF)", "draw", "FF,FF,FF,2C)", "names,0)"}));
    EXPECT_EQ(pass(300), (std::vector<std::string>{"draw", "FF,FF,FF,FF)", "names,2C)"}));
    h.write_u32(data::overlay_alpha_a, 0);

    // The upper panel towards 120: speed 1, 2, 3, .. and a snap with speed 0.
    h.call(layout_set_backdrop_targets, {120, -1});
    std::vector<int32_t> p0;
    for (int k = 0; k < 16; ++k) {
        frame();
        p0.push_back(h.read_s16(data::panel_p0));
    }
    EXPECT_EQ(p0, (std::vector<int32_t>{1, 3, 6, 10, 15, 21, 28, 36, 45, 55, 66, 78, 91, 105, 120, 120}));
    EXPECT_EQ(h.read_s16(data::panel_s0), 0);
    // A target passed: no overshoot.
    h.call(layout_reset_backdrop);
    h.call(layout_set_backdrop_targets, {100, -1});
    for (int k = 0; k < 14; ++k) frame();
    EXPECT_EQ(h.read_s16(data::panel_p0), 100);
    EXPECT_EQ(h.read_s16(data::panel_s0), 0);
    // Closed panels: no edges, an empty header scissor.
    h.call(layout_set_backdrop_targets, {120, 120});
    for (int k = 0; k < 40; ++k) frame();
    ASSERT_EQ(h.read_s16(data::panel_p0), 120);
    ASSERT_EQ(h.read_s16(data::panel_p1), 120);
    h.write_u32(kCursor, kList);
    h.call(layout_draw_backdrop_panels, {kCursor});
    EXPECT_EQ(h.read_u32(kCursor), kList + 8 * 7) << "the vertices, four corners and two panels only";
    rig.fake(game::math_mtx_mul, "", 3,
             [](uint8_t* rdram, RegisterContext* ctx) { game::math_mtx_mul.func(rdram, ctx); });
    h.write_u32(kCursor, kList);
    h.call(layout_draw_screen_header, {kCursor, kNode, data::header_graphic_rec.vram});
    EXPECT_EQ(h.read_u32(kList + 8), 0xED000000u);
    EXPECT_EQ(h.read_u32(kList + 12), 0u);
    h.call(layout_reset_backdrop);
    h.write_u32(kCursor, kList);
    h.call(layout_draw_screen_header, {kCursor, kNode, data::header_graphic_rec.vram});
    EXPECT_EQ(h.read_u32(kList + 12), 0x00780000u | 960) << "the gap 0..240";

    // Header record 3 asked for while record 1 is shown: 32 frames out, the switch, 32 in.
    const uint32_t r1 = data::header_graphic_rec + 16, r3 = data::header_graphic_rec + 48;
    h.write_u32(data::header_shown, r1), h.write_u32(data::header_alpha, 255);
    int out = 0, in = 0;
    for (int k = 0; k < 64; ++k) {
        h.write_u32(kCursor, kList);
        h.call(layout_draw_screen_header, {kCursor, kNode, r3});
        const int32_t a = h.read_s32(data::header_alpha);
        if (h.read_u32(data::header_shown) == r1 || (a == 0 && in == 0))
            ++out;
        else
            ++in;
        if (k == 30) {
            EXPECT_EQ(a, 7);
        }
    }
    EXPECT_EQ(out, 32);
    EXPECT_EQ(in, 32);
    EXPECT_EQ(h.read_s32(data::header_alpha), 255);
    EXPECT_EQ(h.read_u32(kNode + 0x10), kList);

    // Backdrop fades V and their images.
    const std::pair<int32_t, std::pair<int32_t, std::string>> fades[] = {
        {250, {255, "image(" + hex(data::backdrop_image_1) + ",FF,0)"}},
        {505, {511, "image(" + hex(data::backdrop_image_2) + ",FF,0)"}},
        {-4, {0, "image(" + hex(data::backdrop_image_1) + ",0,0)"}},
        {-260, {0, "image(" + hex(data::backdrop_image_2) + ",0,0)"}},
        {8, {16, "image(" + hex(data::backdrop_image_1) + ",10,0)"}},
    };
    for (const auto& [v, want] : fades) {
        h.write_u32(data::screen_flash, uint32_t(v));
        rig.calls().clear();
        frame();
        EXPECT_EQ(h.read_s32(data::screen_flash), want.first) << v;
        std::vector<std::string> images;
        for (const std::string& c : rig.calls_of("image(")) images.push_back("image(" + c.substr(c.find(',') + 1));
        EXPECT_EQ(images, std::vector<std::string>{want.second}) << v;
    }
    h.write_u32(data::screen_flash, 0);

    // The intro: its colour and images before 228, the last image fading to 15 at 243, then none.
    h.write_u32(game::data::fe_phase, 0);
    const std::pair<int32_t, std::vector<std::string>> intro[] = {
        {227, {"intro_colour", "intro_images"}}, {228, {"last(FF)"}}, {243, {"last(F)"}}, {244, {}}};
    for (const auto& [t, want] : intro) {
        h.write_u32(game::data::intro_frames, uint32_t(t));
        rig.calls().clear();
        frame();
        std::vector<std::string> got;
        for (const std::string& c : rig.calls())
            if (c.rfind("intro", 0) == 0)
                got.push_back(c.substr(0, c.find('(')));
            else if (c.rfind("last", 0) == 0)
                got.push_back("last(" + c.substr(c.find(',') + 1));
        EXPECT_EQ(got, want) << t;
    }
    h.write_u32(game::data::fe_phase, 1);

    // Captions 480 and 481 wide from x = 0; twice its height at alpha 0, its height at 255.
    h.write_u32(data::caption_text, 0x80460000), h.write_u8(0x80460000, 'A');
    rig.answer(img_cache_get, "", 2, kTextRec);
    rig.fake(game::gfx_load_tlut16, "", 1);
    rig.fake(layout_emit_texrect_image, "texrect", 9);
    h.write_u16(kTextRec + 0x0E, 16), h.write_u16(kTextRec + 0x0C, 480), h.write_u32(kTextRec + 4, 0x80470000);
    for (const auto& [w, a, want] : {std::tuple{480, 0, "80470000,0,0,18,1E0,10,1E0,20)"},
                                     std::tuple{481, 255, "80470000,0,0,20,1E0,10,1E0,10)"}}) {
        h.write_u16(kTextRec + 0x10, uint16_t(w));
        rig.calls().clear();
        h.write_u32(kCursor, kList);
        h.call(layout_draw_caption, {kCursor, a});
        const auto t = rig.calls_of("texrect");
        ASSERT_EQ(t.size(), 1u);
        EXPECT_EQ(t[0].substr(t[0].find(',') + 1), want) << w;
    }
    // The caption's alpha rises by 16 a frame and holds at 255.
    h.write_u32(data::caption_alpha, 240);
    frame();
    EXPECT_EQ(h.read_u32(data::caption_alpha), 255u);
    // A caption word that names no place in RDRAM draws nothing.
    h.write_u32(data::caption_text, 0);
    rig.calls().clear();
    frame();
    EXPECT_TRUE(rig.calls_of("texrect").empty());
}

TEST_F(Layers, SlotNamesPlacementStripsAndAMissingPanelPicture) {
    // Mode row: slot 0 at (100, 32), slot 1 at (0, 0), slot 2 at (-50, 0), slot 3 at (0, -64).
    const uint32_t row = 0x80480000;
    const int16_t places[4][2] = {{100, 32}, {0, 0}, {-50, 0}, {0, -64}};
    for (uint32_t i = 0; i < 4; ++i)
        h.write_u16(row + 6 * i, uint16_t(places[i][0])), h.write_u16(row + 6 * i + 2, uint16_t(places[i][1]));
    rig.answer(menu_mode_table, "", 0, row);
    h.write_u64(data::slot_x_divisor, std::bit_cast<uint64_t>(100.0));
    h.write_u64(data::strip_step_numerator, std::bit_cast<uint64_t>(154.0 * 128.0));
    rig.fake(slot_character_name, "", 1,
             [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80490000 + gpr_u32(ctx, reg::a0)); });
    rig.fake(img_cache_get, "img", 2,
             [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, gpr_u32(ctx, reg::a0) + 0x100); });
    rig.fake(layout_emit_name_strip, "strip", 4);
    rig.fake(game::gfx_load_tlut16, "", 1);
    rig.answer(sprite_load_ci, "load_ci", 2, 0); // the panel picture is not ready
    h.write_u32(kCursor, kList);
    h.call(layout_draw_slot_names, {kCursor, 0x80u, 0x2Cu});
    EXPECT_EQ(h.read_u32(kList), 0xFA000000u);
    EXPECT_EQ(h.read_u32(kList + 4), 0x8080802Cu);
    EXPECT_EQ(h.read_u32(kList + 16), 0x0400207Fu) << "the panel quad's commands are dropped";
    EXPECT_EQ(h.read_u32(kList + 20), 0x000CE2D8u);
    EXPECT_EQ(rig.calls_of("load_ci").size(), 1u);
    const auto strips = rig.calls_of("strip");
    const std::vector<std::string> want = {
        "strip(" + hex(kCursor) + ",80490100," + hex(346) + ",88)",
        "strip(" + hex(kCursor) + ",80490102," + hex(187) + ",66)",
        "strip(" + hex(kCursor) + ",80490103,F0,22)",
    };
    EXPECT_EQ(strips, want);
    EXPECT_EQ(rig.calls_of("img(80490000"), (std::vector<std::string>{"img(80490000,8008)"}))
        << "names with text flags 0x8008";

    // Name strips: 100 texels span X - 59 .. X + 59 in one column; 200 texels two columns to X +- 77.
    const auto vertex_x = [&](uint32_t list_end, uint32_t v) {
        for (uint32_t a = kList; a < list_end; a += 8)
            if (h.read_u32(a) == (0xB2180000u | (2 * v))) return int32_t(h.read_u32(a + 4)) >> 18;
        return -9999;
    };
    for (const auto& [w, columns, xs] : {std::tuple{100, 1, std::vector<int32_t>{240 - 59, 240 + 59}},
                                         std::tuple{200, 2, std::vector<int32_t>{240 - 77, 240 - 77 + 98, 240 + 77}}}) {
        h.write_u16(kTextRec + 0x10, uint16_t(w)), h.write_u16(kTextRec + 0x0E, 12), h.write_u16(kTextRec + 0x0C, 208);
        h.write_u32(kTextRec + 4, 0x80470000);
        h.write_u32(kCursor, kList);
        h.call(layout_emit_name_strip, {kCursor, kTextRec, 240, 100});
        const uint32_t end = h.read_u32(kCursor);
        std::vector<int32_t> got;
        for (int32_t v = 0; v <= 2 * columns; v += 2) got.push_back(vertex_x(end, uint32_t(v)));
        EXPECT_EQ(got, xs) << w;
        EXPECT_EQ(end, kList + 8 * (4 * uint32_t(columns + 1) + 8 * uint32_t(columns))) << w;
        EXPECT_EQ(h.read_u32(end - 8), columns == 1 ? 0xB1040602u : 0xB1080A06u) << "the last column's triangles";
    }
    // Wider than three columns: not drawn.
    h.write_u16(kTextRec + 0x10, 385);
    h.write_u32(kCursor, kList);
    h.call(layout_emit_name_strip, {kCursor, kTextRec, 240, 100});
    EXPECT_EQ(h.read_u32(kCursor), kList);
}

// The dispatcher: every kind through recording fakes.
class Dispatcher : public Layers {
protected:
    static constexpr uint32_t kElement = 0x80500000, kDef = 0x80501000, kModelDl = 0x80502000, kVerts = 0x80503000;
    Dispatcher() {
        // Each records its arguments after the cursor (which must be the dispatcher's own copy)
        // and answers `answer`.
        const std::tuple<uint32_t, const char*, unsigned> callees[] = {
            {sprite_load_ci, "load_ci", 1},
            {sprite_load_ci_rows, "rows", 3},
            {sprite_prepare_ci, "prepare", 2},
            {sprite_prepare16_ci_from_row, "prepare16_row", 2},
            {sprite_load_fixed_palette, "fixed", 1},
            {text_draw_string_id, "string_id", 2},
            {elem_draw_framed_text, "framed_text", 1},
            {elem_draw_frame_pair, "frame_pair", 2},
            {elem_draw_league_grid, "league_grid", 1},
            {elem_draw_side_name, "side_name", 1},
            {elem_draw_number, "number", 3},
            {elem_draw_match_line, "match_line", 1},
            {elem_draw_bracket_legs, "bracket_legs", 1},
            {elem_draw_wide_name, "wide_name", 1},
            {elem_draw_slot_badge, "slot_badge", 1},
            {elem_draw_segment_meter, "segment_meter", 1},
            {elem_draw_label, "label", 3},
            {elem_draw_picture_badge, "picture_badge", 1},
            {elem_draw_number_strip, "number_strip", 2},
            {elem_draw_string_label, "string_label", 2},
            {elem_draw_string_pair, "string_pair", 3},
            {elem_draw_player_card, "player_card", 1},
            {elem_draw_pad_panel, "pad_panel", 1},
            {elem_draw_value_panel, "value_panel", 1},
            {elem_draw_pie_chart, "pie_chart", 1},
            {elem_draw_result_row, "result_row", 1},
            {elem_draw_button_label, "button_label", 1},
            {elem_draw_value_of_max, "value_of_max", 1},
            {elem_draw_stats_row, "stats_row", 1},
            {elem_draw_entry_stats_row, "entry_stats_row", 1},
            {elem_draw_char_stats_row, "char_stats_row", 2},
            {elem_draw_indexed_string, "indexed_string", 1},
            {elem_draw_scroll_bar, "scroll_bar", 1},
            {elem_draw_entry_button, "entry_button", 1},
            {elem_draw_custom_entry_card, "custom_entry_card", 1},
            {elem_draw_grid_text, "grid_text", 1},
            {elem_draw_name_entry, "name_entry", 1},
            {elem_draw_entry_names, "entry_names", 1},
        };
        for (const auto& [vram, name, count] : callees) {
            const std::string n = name;
            const unsigned c = count;
            rig.fake(vram, "", 0, [this, n, c](uint8_t* rdram, RegisterContext* ctx) {
                const uint32_t word = gpr_u32(ctx, reg::a0), at = rdram_read_u32(rdram, word);
                std::string s = n + "(";
                for (unsigned i = 1; i <= c; ++i) s += hex(arg_u32(rdram, ctx, i)) + (i < c ? "," : "");
                rig.calls().push_back(
                    s + (word != kCursor && at >= kList && at < kListEnd ? ")" : ") on a foreign cursor"));
                set_result_u32(ctx, answer);
            });
        }
        rig.fake(menu_show_db_item_picture, "db_item_picture", 1);
        rig.fake(scene_request_model, "request_model", 1);
        rig.answer(slot_pad_port, "", 1, 0);
        rig.fake(slot_character_name, "", 1,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x80600000 + gpr_u32(ctx, reg::a0)); });
        rig.fake(game::db_entry_of, "", 2, [](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, 0x80700000 + 16 * gpr_u32(ctx, reg::a0) + gpr_u32(ctx, reg::a1));
        });
        rig.answer(anim_start_transition, "", 2, 0);
        h.write_u32(kElement + element_rec::def, kDef);
        h.write_u8(kDef + element_def::model, 3);
        h.write_u32(model() + 0, kModelDl);
        h.write_u32(model() + 4, kVerts);
        h.write_u16(model() + 8, 16);
        for (uint32_t i = 0; i < kDefaultPictureCount; ++i) h.write_u16(data::picture_ids + 2 * i, uint16_t(1000 + i));
        h.write_u16(data::picture_ids + picture_id::kind53 + 16, 777);
    }
    static uint32_t model() { return data::element_model_rec + 16 * 3; }
    // The list the dispatcher appends for code, its calls.
    std::vector<uint32_t> run(uint32_t code, uint32_t param = 2) {
        h.write_u16(kElement + element_rec::code, uint16_t(code));
        h.write_u16(kElement + element_rec::param2, uint16_t(param));
        h.write_u8(kElement + element_rec::shown, 5), h.write_u8(kElement + element_rec::target, 8);
        h.write_u32(kCursor, kList);
        rig.calls().clear();
        h.call(elem_dispatch, {kCursor, kElement});
        std::vector<uint32_t> words;
        for (uint32_t a = kList; a < h.read_u32(kCursor); a += 4) words.push_back(h.read_u32(a));
        return words;
    }
    uint32_t answer = 1;
};

TEST_F(Dispatcher, EveryKindReachesItsRoutineAndEndsWithTheModel) {
    const std::string e = hex(kElement), m = hex(model());
    const std::map<uint32_t, std::vector<std::string>> rows = {
        {0x01, {"fixed(" + hex(data::elem_image_descriptors + 8 * 3) + ")"}},
        {0x05, {"frame_pair(" + e + ",56)"}},
        {0x06, {"rows(C0,40,55)"}},
        {0x07, {"load_ci(57)"}},
        {0x0C, {"fixed(" + hex(data::frame_image_low) + ")", "fixed(" + hex(data::symbol_images + 24) + ")"}},
        {0x0D, {"frame_pair(" + e + ",18)"}},
        {0x10, {"league_grid(" + e + ")"}},
        {0x11, {"rows(140,40,55)"}},
        {0x12, {"side_name(" + e + ")"}},
        {0x13, {"number(" + e + ",FFFFFFFF,7000)"}},
        {0x21, {"rows(140,40,55)"}},
        {0x22, {"side_name(" + e + ")"}},
        {0x23, {"match_line(3)"}},
        {0x31, {"rows(140,40,55)"}},
        {0x32, {"side_name(" + e + ")"}},
        {0x33, {"bracket_legs(3)"}},
        {0x40, {}},
        {0x41, {"wide_name(80600003)"}},
        {0x42, {"slot_badge(" + e + ")"}},
        {0x43, {"rows(18,18,4F)"}},
        {0x48, {"segment_meter(" + e + ")"}},
        {0x50, {"label(" + e + ",80700023,10000)"}},
        {0x52, {"load_ci(404)"}},
        {0x53, {"prepare16_row(0," + hex(h.read_u16(data::picture_ids + picture_id::kind53 + 6)) + ")"}},
        {0x54, {"picture_badge(" + e + ")"}},
        {0x55, {"load_ci(401)"}},
        {0x56, {"db_item_picture(2)", "request_model(2)"}},
        {0x58, {"rows(70,20,D)"}},
        {0x59, {"label(" + e + ",80071D0A,10000)"}},
        {0x5A, {"number(" + e + ",4,0)"}},
        {0x5B, {"number(" + e + ",4,0)"}},
        {0x5C, {"number_strip(" + e + "," + m + ")"}},
        {0x60, {"string_label(" + e + ",1)"}},
        {0x61, {"string_label(" + e + ",FFFFFFFF)"}},
        {0x62, {"string_pair(" + e + ",0,0)"}},
        {0x63, {"string_label(" + e + ",0)"}},
        {0x64, {"player_card(" + e + ")"}},
        {0x65, {"pad_panel(" + e + ")"}},
        {0x66, {"rows(48,18,4F)"}},
        {0x67, {"value_panel(" + e + ")"}},
        {0x70, {"pie_chart(" + e + ")"}},
        {0x71, {"result_row(" + e + ")"}},
        {0x72, {"button_label(" + e + ")"}},
        {0x73, {"value_of_max(" + e + ")"}},
        {0x74, {"stats_row(" + e + ")"}},
        {0x75, {"char_stats_row(" + e + ",2)"}},
        {0x76, {"indexed_string(" + e + ")"}},
        {0x77, {"scroll_bar(" + e + ")"}},
        {0x78, {"entry_button(" + e + ")"}},
        {0x79, {"custom_entry_card(" + e + ")"}},
        {0x7C, {"grid_text(" + e + ")"}},
        {0x7D, {"name_entry(" + e + ")"}},
        {0x7E, {"entry_names(" + e + ")"}},
        {0xFF, {}},
    };
    // Kinds 0x02..0x04 (codes from 0x144) draw a string by id; the league points of kind 0x13 are
    // s16 (slot 3: -1).
    h.write_u16(game::data::league_points + 6, 0xFFFF);
    const std::vector<uint32_t> model_call = {0x06000000u, kModelDl + 0x80000000u};
    for (uint32_t kind = 0; kind < 256; ++kind) {
        const uint32_t code = kind << 8 | 3;
        const std::vector<uint32_t> words = run(code);
        auto it = rows.find(kind);
        std::vector<std::string> want;
        bool ended = false;
        if (kind >= 2 && kind <= 4) {
            want = {"string_id(" + hex(code) + ",8)", "framed_text(" + e + ")"};
        } else if (it != rows.end()) {
            want = it->second;
            ended = kind == 0x40 || kind == 0x56;
        } else if (kind == 0) {
            want = {"load_ci(3EB)"};
        } else {
            ended = true; // its code lies past the default-picture table
        }
        EXPECT_EQ(rig.calls(), want) << "kind " << hex(kind);
        ASSERT_GE(words.size(), 2u) << "kind " << hex(kind);
        EXPECT_EQ(std::vector<uint32_t>(words.end() - 2, words.end()), model_call) << "kind " << hex(kind);
        const bool has_end = words.size() >= 4 && words[words.size() - 4] == 0xB8000000u;
        EXPECT_EQ(has_end, ended) << "kind " << hex(kind);
    }
}

TEST_F(Dispatcher, SpecialCodesAndRows) {
    const std::vector<uint32_t> model_call = {0x06000000u, kModelDl + 0x80000000u};
    // 0x0000: the default picture of entry 0, then the model; 0xFFFF: only the model.
    run(0x0000);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"load_ci(3E8)"}));
    EXPECT_EQ(run(0xFFFF), model_call);
    EXPECT_TRUE(rig.calls().empty());
    // Kind 0x43 with pad port 0: rows 0..23, or 24..47 with E +0x22 set.
    run(0x4301, 0);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"rows(0,18,4F)"}));
    run(0x4301, 5);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"rows(18,18,4F)"}));
    rig.answer(slot_pad_port, "", 1, uint32_t(-1));
    EXPECT_EQ(run(0x4301), (std::vector<uint32_t>{0xB8000000u, 0, 0x06000000u, kModelDl + 0x80000000u}));
    EXPECT_EQ(run(0x4201), (std::vector<uint32_t>{0xB8000000u, 0, 0x06000000u, kModelDl + 0x80000000u}));
    // 0x53 with p = 12 takes the image of p = 8, after loading 18 vertices from the second.
    std::vector<uint32_t> w = run(0x530C);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"prepare16_row(0,309)"}));
    EXPECT_EQ(std::vector<uint32_t>(w.begin(), w.begin() + 2),
              (std::vector<uint32_t>{0x0400491Fu, (kVerts + 16) & 0x1FFFFFFF}));
    // 0x56: never the model; with a camera move running it asks for nothing.
    rig.answer(anim_start_transition, "", 2, uint32_t(-1));
    EXPECT_EQ(run(0x5600, 7), (std::vector<uint32_t>{0xB8000000u, 0, 0x06000000u, kModelDl + 0x80000000u}));
    EXPECT_TRUE(rig.calls().empty());
    // Code 42 not ready ends the list before the model; ready, it draws the model.
    answer = 0;
    EXPECT_EQ(run(42), (std::vector<uint32_t>{0xB8000000u, 0, 0x06000000u, kModelDl + 0x80000000u}));
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"prepare(21,3D)"}));
    answer = 1;
    EXPECT_EQ(run(42), model_call);
    // Code 24 blinks with the pulse; code 0x134 takes p 23 or 21 by the match type.
    h.write_u8(data::menu_pulse, 128);
    EXPECT_EQ(run(24), (std::vector<uint32_t>{0xB8000000u, 0, 0x06000000u, kModelDl + 0x80000000u}));
    h.write_u8(data::menu_pulse, 127);
    EXPECT_EQ(run(24), model_call);
    h.write_u16(game::data::menu_mode_word, 0x0025);
    run(0x134);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"fixed(" + hex(data::elem_image_descriptors + 8 * 23) + ")"}));
    h.write_u16(game::data::menu_mode_word, 0x0015);
    run(0x134);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"fixed(" + hex(data::elem_image_descriptors + 8 * 21) + ")"}));
    // From 0x144 a string by id and its frame.
    run(0x144);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"string_id(144,8)", "framed_text(" + hex(kElement) + ")"}));
    // 0x62: the string ids by the shown and target values, exchanged when the shown one is odd.
    h.write_u32(data::string_pair_rows + 8 * 3, 10);
    h.write_u16(data::elem_label_strings + 2 * 15, 0x150), h.write_u16(data::elem_label_strings + 2 * 18, 0x180);
    run(0x6203);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"string_pair(" + hex(kElement) + ",180,150)"}));
    // Kind 0x0C from p 128: the second frame and quads 2 and 3.
    w = run(0x0C85);
    EXPECT_EQ(rig.calls(), (std::vector<std::string>{"fixed(" + hex(data::frame_image_high) + ")",
                                                     "fixed(" + hex(data::symbol_images + 40) + ")"}));
    EXPECT_EQ(w, (std::vector<uint32_t>{0xB1121614u, 0x00121410u, 0xE7000000u, 0, 0xB11A1E1Cu, 0x001A1C18u, 0x06000000u,
                                        kModelDl + 0x80000000u}));
    // Its quads need the model's vertices: with 8 only the first pair is there.
    h.write_u16(model() + 8, 8);
    EXPECT_EQ(run(0x0C85), model_call);
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_EQ(run(0x0C05).size(), 8u);
    // A model whose list word names nothing in RDRAM is not called.
    h.write_u32(model(), 0x00123456);
    EXPECT_EQ(run(0xFFFF), std::vector<uint32_t>{});
}

} // namespace

namespace {

// The pass and the header in the menus' list half: they keep to its end.
TEST_F(Layers, AFullListHalfGetsAnEmptyPassAndLayoutsThatDoNotFitAreLeftOut) {
    constexpr uint32_t kBuffer = 0x80600000, kHalfEnd = kBuffer + kDlHalfBytes;
    h.write_u32(data::menu_dl_buffer, kBuffer), h.write_u32(data::menu_dl_half, 0);
    const auto pass_at = [&](uint32_t at) {
        h.write_u32(data::menu_dl_cursor, at);
        draws.clear();
        h.call(layout_draw_frame, {data::menu_dl_cursor.vram, kNode, 0});
    };
    // One command of room: an end of its own; none: the previous list's end.
    pass_at(kHalfEnd - 8);
    EXPECT_EQ(h.read_u32(kNode + 0x10), kHalfEnd - 8);
    EXPECT_EQ(h.read_u32(kHalfEnd - 8), 0xB8000000u);
    EXPECT_EQ(h.read_u32(data::menu_dl_cursor), kHalfEnd);
    h.write_u32(kHalfEnd, 0x12345678);
    pass_at(kHalfEnd);
    EXPECT_EQ(h.read_u32(kNode + 0x10), kHalfEnd - 8);
    EXPECT_EQ(h.read_u32(data::menu_dl_cursor), kHalfEnd);
    EXPECT_EQ(h.read_u32(kHalfEnd), 0x12345678u) << "nothing written past the half";
    h.write_u32(data::menu_dl_cursor, kHalfEnd - 16);
    rig.fake(game::math_mtx_mul, "", 3,
             [](uint8_t* rdram, RegisterContext* ctx) { game::math_mtx_mul.func(rdram, ctx); });
    h.call(layout_draw_screen_header, {data::menu_dl_cursor.vram, kNode + 0x100, data::header_graphic_rec.vram});
    EXPECT_EQ(h.read_u32(kNode + 0x110), kHalfEnd - 16) << "the header's own end";
    // Room for the pass but not for a layout of 40 items: that one is left out, a small one drawn.
    h.write_u32(layer_record(7) + 4, 40);
    show_layer(7, 1), show_layer(8, 1);
    pass_at(kHalfEnd - 8 * (768 + 2 + 48 * 20));
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].list, layer_record(8));
    EXPECT_LE(h.read_u32(data::menu_dl_cursor), kHalfEnd);
    show_layer(7, 1);
    pass_at(kBuffer);
    EXPECT_EQ(draws.size(), 1u) << "with room it is drawn";
}

} // namespace

namespace {

// Data the routines cannot trust: an intro table without its end, a table that could not be
// allocated, a dispatcher at the end of the list half.
TEST_F(Layers, UntrustedTablesAndAFullHalf) {
    // The intro table's records lie before its last image: a table without a negative end stops
    // there (the last image's own record, at frame 0 here, is not one of them).
    rig.fake(layout_draw_backdrop_image, "image", 4);
    for (uint32_t r = 0; r < 6; ++r) {
        const uint32_t at = data::intro_backdrop_steps + 20 * r;
        h.write_u16(at + 0, 0), h.write_u16(at + 2, 0), h.write_u16(at + 4, 100), h.write_u16(at + 6, 100);
    }
    h.write_u32(game::data::intro_frames, 10);
    h.write_u32(kCursor, kList);
    rig.calls().clear();
    h.call(layout_draw_intro_images, {kCursor});
    EXPECT_EQ(rig.calls_of("image").size(), 4u);

    // No table: nothing is shown or drawn.
    rig.heap_fail_at = rig.heap_count;
    h.call(layout_init);
    EXPECT_EQ(h.read_u32(data::layout_active_table), 0u);
    EXPECT_EQ(show_layer(10, 1), 0);
    frame();
    EXPECT_TRUE(draws.empty());

    // The dispatcher with less room than its kinds may take in the half: nothing appended.
    constexpr uint32_t kBuffer = 0x80600000, kHalfEnd = kBuffer + kDlHalfBytes;
    h.write_u32(data::menu_dl_buffer, kBuffer), h.write_u32(data::menu_dl_half, 0);
    const uint32_t e = 0x80500000;
    h.write_u32(e + element_rec::def, 0x80501000);
    h.write_u16(e + element_rec::code, 0xFFFF);
    h.write_u32(data::menu_dl_cursor, kHalfEnd - 8 * 20);
    h.call(elem_dispatch, {data::menu_dl_cursor.vram, e});
    EXPECT_EQ(h.read_u32(data::menu_dl_cursor), kHalfEnd - 8 * 20);
}

} // namespace
