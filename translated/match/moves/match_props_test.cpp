// The props: effect sprites step by step (their lists through the command decoder, the three
// lists in turn, grey mode, tints from the type tables), free and held props' render layers,
// and the requests as frame scripts on two wrestlers: take, hand over, drop and fall, kinds
// outside the tables; set-up and clean-up leaving the heap as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_dl_decoder.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::decode_list;
using match_test::hex8;
using match_test::MatchRig;
namespace sn = game::scene_node;
namespace ps = prop_state;
namespace pq = prop_request;
namespace pe = prop_effect;
namespace md = zarn_test::match_data;
using Lines = std::vector<std::string>;

constexpr uint32_t kGroupLists = 0x80310000;

class Props : public ::testing::Test {
protected:
    Props() {
        match_test::plant_match_data(rig.h);
        core_test::plant_shadow_rodata(rig.h);
        for (const Routine& r : {game::node_init, game::node_update_world, game::math_mtx_rotate_xyz,
                                 game::math_mtx_rotate_y, game::math_mtx_set_translation, game::math_mtx_mul,
                                 sdk::gu_mtx_xfm_f, game::gfx_vtx_set, sdk::gu_sinf, sdk::gu_cosf, sdk::os_bcopy})
            rig.use(r);
        // Model groups answer a list of their own; images get texels (a 32 x 32 header) and a palette.
        rig.fake(game::model_group_load,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, kGroupLists + 0x100 * groups++); });
        rig.fake(game::image_load_assets, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t image = gpr_u32(ctx, reg::a0), texels = rig.heap.take(8 + 512), palette = rig.heap.take(32);
            rdram_write_u32(rdram, image, texels);
            rdram_write_u32(rdram, image + 4, palette);
            for (uint32_t b = 0; b < 8; ++b) rdram_write_u8(rdram, texels + b, uint8_t(b < 6 ? 0 : 5));
        });
        rig.fake(game::image_free, [this](uint8_t* rdram, RegisterContext* ctx) {
            for (uint32_t w = 0; w < 8; w += 4) {
                rig.heap.give(rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + w));
                rdram_write_u32(rdram, gpr_u32(ctx, reg::a0) + w, 0);
            }
        });
        rig.fake(game::node_attach_model_part,
                 [this](uint8_t*, RegisterContext* ctx) { rig.attach_item(gpr_u32(ctx, reg::a0)); });
        rig.h.call(props_init);
        for (uint32_t slot = 0; slot < 4; ++slot) rig.h.write_u8(wrestler(slot), uint8_t(slot));
    }
    RdramRecord state(uint32_t p) { return {rig.h.rdram(), prop_state_rec(p)}; }
    RdramRecord effect(uint32_t p) { return {rig.h.rdram(), prop_effect_rec(p)}; }
    RdramRecord request(uint32_t p) { return {rig.h.rdram(), prop_request_rec(p)}; }
    uint32_t item(uint32_t p) { return rig.h.read_u32(prop_node(p) + sn::first_rec); }
    uint32_t list(uint32_t p, uint32_t b) { return effect(p).u32(pe::lists + 4 * b); }
    uint32_t image(uint32_t n) { return data::prop_effect_images + 8 * n; }
    void start(uint32_t p, uint32_t type) {
        rig.h.call(prop_effect_start, {p, type});
        state(p).set8(ps::kind, 4);
    }
    void step(uint32_t p) { rig.h.call(prop_effect_step, {p}); }

    MatchRig rig;
    uint32_t groups = 0;
};

TEST_F(Props, SetUpBuildsHiddenNodesAndCleanUpFreesEverything) {
    for (uint32_t p = 0; p < 4; ++p) {
        EXPECT_EQ(rig.h.read_u8(prop_node(p) + sn::kind), 3);
        EXPECT_EQ(rig.h.read_u32(item(p)) & kHidden, kHidden);
        EXPECT_EQ(state(p).u8(ps::holder), 0xFF);
        EXPECT_EQ(state(p).u8(ps::kind), 0xFF);
        for (uint32_t b = 0; b < 3; ++b) EXPECT_EQ(rig.heap.live.at(list(p, b)), 512u);
    }
    EXPECT_EQ(
        rig.calls_of({"model_group_load"}),
        (Lines{"model_group_load(800EEA98,800E88A0,800E88A4,2)", "model_group_load(800EEAF0,800E88A0,800E88A8,2)",
               "model_group_load(800EEB48,800E88AC,800E88B4,3)", "model_group_load(800EEBC8,800E88BC,800E88C4,3)"}));
    // Pictures 0..11 with palettes of their own, 12..25 with the shared one, each ramped on green.
    const Lines loads = rig.calls_of({"image_load_assets"});
    ASSERT_EQ(loads.size(), 26u);
    EXPECT_EQ(loads[0], "image_load_assets(800EEC48,12F6,12E9)");
    EXPECT_EQ(loads[11], "image_load_assets(800EECA0,1301,12F4)");
    EXPECT_EQ(loads[25], "image_load_assets(800EED10,130F,12F5)");
    EXPECT_EQ(rig.calls_of({"gfx_palette_shade_ramp"}).back(),
              "gfx_palette_shade_ramp(" + match_test::hex(rig.h.read_u32(image(25) + 4)) + ",1)");
    // The effect quad: 80 x 80 with half-texel insets, black and opaque.
    const uint32_t quad = rig.h.read_u32(data::prop_effect_quad);
    const int16_t want[4][4] = {{-40, -40, 16, 1008}, {40, -40, 1007, 1008}, {-40, 40, 16, 15}, {40, 40, 1007, 15}};
    for (uint32_t i = 0; i < 4; ++i) {
        const uint32_t v = quad + 16 * i;
        EXPECT_EQ(rig.h.read_s16(v), want[i][0]);
        EXPECT_EQ(rig.h.read_s16(v + 2), want[i][1]);
        EXPECT_EQ(rig.h.read_s16(v + 8), want[i][2]);
        EXPECT_EQ(rig.h.read_s16(v + 10), want[i][3]);
        EXPECT_EQ(rig.h.read_u32(v + 12), 0x000000FFu);
    }
    rig.clear();
    rig.h.call(props_term);
    EXPECT_EQ(rig.calls_of({"model_group_free"}),
              (Lines{"model_group_free(800EEA98,80310000,2)", "model_group_free(800EEAF0,80310100,2)",
                     "model_group_free(800EEB48,80310200,3)", "model_group_free(800EEBC8,80310300,3)"}));
    EXPECT_TRUE(rig.heap.live.empty()) << rig.heap.live.size();
    EXPECT_TRUE(rig.heap.faults.empty()) << rig.heap.faults.front();
}

TEST_F(Props, AnEffectWorksEverySecondFrameThroughItsThreeListsAndEnds) {
    // Type 0 has 3 steps: ticks 1, 3 and 5 draw into lists 0, 1, 2; tick 7 ends in list 0.
    start(0, 0);
    const uint32_t quad = rig.h.read_u32(data::prop_effect_quad);
    struct Tick {
        uint8_t step;
        uint32_t list;
        uint8_t finished;
    };
    const Tick ticks[] = {{1, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 1, 0}, {3, 2, 0}, {3, 2, 0}, {3, 0, 1}};
    for (size_t i = 0; i < std::size(ticks); ++i) {
        step(0);
        EXPECT_EQ(effect(0).u8(pe::step), ticks[i].step) << "tick " << i + 1;
        EXPECT_EQ(rig.h.read_u32(item(0) + game::render_rec::display_list), list(0, ticks[i].list)) << "tick " << i + 1;
        EXPECT_EQ(state(0).u8(ps::finished), ticks[i].finished) << "tick " << i + 1;
    }
    EXPECT_EQ(state(0).u8(ps::kind), 0xFF);
    EXPECT_EQ(decode_list(rig.h.rdram(), list(0, 0)), Lines{"end"});
    const uint32_t rec = item(0);
    EXPECT_EQ(rig.h.read_u32(rec), 1u); // shown
    EXPECT_EQ(rig.h.read_u16(rec + game::render_rec::vertex_count), 4);
    EXPECT_EQ(rig.h.read_u32(rec + game::render_rec::vertices), quad);
    EXPECT_EQ(rig.h.read_u32(prop_node(0) + sn::vertices), quad);

    // Type 1 has no steps: its first tick ends it with an empty list.
    start(1, 1);
    step(1);
    EXPECT_EQ(state(1).u8(ps::finished), 1);
    EXPECT_EQ(state(1).u8(ps::kind), 0xFF);
    EXPECT_EQ(decode_list(rig.h.rdram(), list(1, 0)), Lines{"end"});
    EXPECT_EQ(rig.h.read_u32(item(1) + game::render_rec::display_list), list(1, 0));

    // A type past the eight tables' entries, and a step whose picture lies past the 26, end the
    // effect with a line instead of reading beyond the tables.
    std::string log = core_test::game_lines_of([&] {
        start(2, 9);
        step(2);
    });
    EXPECT_NE(log.find("prop 2: effect type 9 has no entry"), std::string::npos) << log;
    EXPECT_EQ(state(2).u8(ps::finished), 1);
    EXPECT_EQ(rig.h.read_u16(game::data::prop_tint + 4), 0);
    rig.h.write_u8(data::prop_effect_first_image + 7, 24); // type 7: 3 steps from picture 24
    start(3, 7);
    log = core_test::game_lines_of([&] {
        for (int t = 0; t < 5; ++t) step(3);
    });
    EXPECT_NE(log.find("prop 3: effect picture 26 refused (0..25)"), std::string::npos) << log;
    EXPECT_EQ(effect(3).u8(pe::step), 2);
    EXPECT_EQ(state(3).u8(ps::finished), 1);
}

TEST_F(Props, AStepsListReadBackWithAndWithoutAlphaCompareAndInGreyMode) {
    const uint32_t quad = rig.h.read_u32(data::prop_effect_quad);
    const auto list_of = [&](uint32_t /*prop*/, uint32_t type, uint32_t n) {
        const uint32_t texels = rig.h.read_u32(image(n)), palette = rig.h.read_u32(image(n) + 4);
        const bool compare = type != 6;
        // 32 x 32 4-bit texels: 256 words of 4 texels, one line of 64 bits every 2 words.
        Lines want = {"render mode 00504240"};
        if (compare) want.push_back("alpha compare 3");
        const Lines rest = {"combine 119623 FF2FFFFF",
                            "image fmt 0 siz 2 at " + hex8(palette & 0x1FFFFFFF),
                            "tile sync",
                            "tile 7 fmt 0 siz 0 line 0 tmem 256 pal 0 t 0/0 s 0/0",
                            "load sync",
                            "load tlut tile 7 colours 16",
                            "pipe sync",
                            "image fmt 2 siz 2 at " + hex8((texels + 8) & 0x1FFFFFFF),
                            "tile 7 fmt 2 siz 2 line 0 tmem 0 pal 0 t 0/5 s 0/5",
                            "load sync",
                            "load block tile 7 texels 256 dxt 1024",
                            "pipe sync",
                            "tile 0 fmt 2 siz 0 line 2 tmem 0 pal 0 t 0/5 s 0/5",
                            "tile size tile 0 32 x 32",
                            "clear geometry 204",
                            "texture lut ia16",
                            "vtx 4 from 0 at " + hex8(quad & 0x1FFFFFFF),
                            "tri2 (0,1,2) (2,1,3)",
                            "pipe sync",
                            "set geometry 204",
                            "alpha compare 0",
                            "texture lut rgba16",
                            "end"};
        want.insert(want.end(), rest.begin(), rest.end());
        return want;
    };
    // Type 2 (first picture 6): its colour from the tables; type 6 (first picture 20) without
    // the alpha compare.
    start(0, 2);
    step(0);
    Lines got = decode_list(rig.h.rdram(), list(0, 0));
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(got.front(), "prim colour 8080FFA0");
    got.erase(got.begin());
    EXPECT_EQ(got, list_of(0, 2, md::kEffectFirst[2]));
    start(1, 6);
    step(1);
    got = decode_list(rig.h.rdram(), list(1, 0));
    EXPECT_EQ(got.front(), "prim colour 5A1EF0DC");
    got.erase(got.begin());
    EXPECT_EQ(got, list_of(1, 6, md::kEffectFirst[6]));
    EXPECT_LE(got.size() * 8 + 8, 512u);

    // Grey mode: 0x7F7F7F7F, or 0xFFFFFF7F for type 6.
    rig.h.write_u16(game::data::grey_mode, 1);
    start(2, 2);
    step(2);
    EXPECT_EQ(decode_list(rig.h.rdram(), list(2, 0)).front(), "prim colour 7F7F7F7F");
    start(3, 6);
    step(3);
    EXPECT_EQ(decode_list(rig.h.rdram(), list(3, 0)).front(), "prim colour FFFFFF7F");

    // A size byte beyond the shifter's 31 is taken by its low five bits, as on the console:
    // 0x25 draws 32 texels.
    const uint32_t texels = rig.h.read_u32(image(md::kEffectFirst[2] + 1));
    rig.h.write_u8(texels + 6, 0x25);
    step(0);
    step(0);
    got = decode_list(rig.h.rdram(), list(0, 1));
    EXPECT_NE(std::find(got.begin(), got.end(), "tile size tile 0 32 x 32"), got.end());
    EXPECT_NE(std::find(got.begin(), got.end(), "load block tile 7 texels 256 dxt 1024"), got.end());
    // A header of 2^31 texels across keeps every value in its own field: the commands stay what
    // they are and name their tiles.
    rig.h.write_u8(rig.h.read_u32(image(md::kEffectFirst[2])) + 6, 31);
    start(0, 2);
    effect(0).set8(pe::next, 0);
    step(0);
    got = decode_list(rig.h.rdram(), list(0, 0));
    ASSERT_GE(got.size(), 17u);
    EXPECT_EQ(got[13].rfind("load block tile 7 ", 0), 0u) << got[13];
    EXPECT_EQ(got[15].rfind("tile 0 fmt 2 siz 0 ", 0), 0u) << got[15];
    EXPECT_EQ(got[16].rfind("tile size tile 0 ", 0), 0u) << got[16];
}

TEST_F(Props, TintsComeFromTheTypeTablesWhateverTheGreyMode) {
    // Each channel: 0 below 2, else v / 2 + 64; packed as RGBA 5-5-5-1 with alpha 1.
    const auto tint = [](uint32_t t) {
        const auto ch = [](uint32_t v) { return v < 2 ? 0u : v / 2 + 64; };
        const uint32_t r = ch(md::kEffectRed[t]), g = ch(md::kEffectGreen[t]), b = ch(md::kEffectBlue[t]);
        return uint16_t((r >> 3) << 11 | (g >> 3) << 6 | (b >> 3) << 1 | 1);
    };
    for (uint16_t grey : {0, 1}) {
        rig.h.write_u16(game::data::grey_mode, grey);
        for (uint32_t t = 0; t < 8; ++t) {
            rig.h.call(prop_effect_start, {t % 4, t});
            EXPECT_EQ(rig.h.read_u16(game::data::prop_tint + 2 * (t % 4)), tint(t == 6 ? 5 : t)) << t;
        }
    }
    EXPECT_EQ(tint(0), 0xB801); // 255 -> 191
}

TEST_F(Props, AFreePropsLayerByWhereItStandsAndAHeldPropsByItsHolder) {
    uint32_t facing = 0, near = 0;
    rig.fake(game::fx_corner_value, [&facing](uint8_t*, RegisterContext* ctx) {
        set_result_u32(ctx, gpr_u32(ctx, reg::a0) == facing ? 5 : 0);
    });
    rig.fake(game::math_near_zero_2d, [&near](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, near); });
    const float just_inside = std::nextafter(230.0f, 0.0f);
    struct Case {
        const char* what;
        int8_t kind;
        uint8_t points;
        float x, y, z;
        uint32_t facing, near;
        uint8_t layer;
    };
    // Without points the origin decides; kind 0's last point lies 10 to the -x of its origin,
    // kind 2's fourth (20, 0, -20) away.
    const Case cases[] = {
        {"just inside the ring, high", 0, 0, just_inside, 30, -just_inside, 0, 0, 4},
        {"at x 230: quadrant 0 facing", 0, 0, 230, 30, 0, 0, 0, 5},
        {"at x 230: quadrant 0 away", 0, 0, 230, 30, 0, 1, 0, 0},
        {"at z -230: quadrant 2", 0, 0, 0, 30, -230, 2, 0, 5},
        {"inside but low", 0, 2, 100, 10, 0, 0, 0, 5},
        {"kind 0's last point inside", 0, 2, 235, 30, 0, 0, 0, 4},
        {"kind 0's last point outside", 0, 2, 250, 30, 0, 0, 0, 5},
        {"beyond -x: quadrant 3", 0, 2, -230, 30, 0, 3, 0, 5},
        {"beyond +z: quadrant 1", 0, 2, 10, 30, 240, 1, 0, 5},
        {"beyond -z: quadrant 2", 0, 2, 10, 30, -240, 2, 0, 5},
        {"high and near the centre, facing", 0, 2, 300, 30, 0, 0, 1, 5},
        {"high and near the centre, away", 0, 2, 300, 30, 0, 2, 1, 1},
        {"kind 2's fourth point inside", 2, 4, 205, 30, 20, 0, 0, 4},
        {"kind 2's fourth point outside", 2, 4, 215, 30, 20, 0, 0, 5},
    };
    for (const Case& c : cases) {
        facing = c.facing, near = c.near;
        const RdramRecord s = state(0);
        s.set8(ps::kind, uint8_t(c.kind));
        s.set8(ps::points, c.points);
        s.set_f32(ps::position, c.x);
        s.set_f32(ps::position + 4, c.y);
        s.set_f32(ps::position + 8, c.z);
        rig.h.call(props_update);
        EXPECT_EQ(rig.h.read_u8(prop_node(0) + sn::kind), c.layer) << c.what;
        EXPECT_EQ(s.f32(ps::origin), c.x) << c.what;
        EXPECT_EQ(s.f32(ps::origin + 4), c.y) << c.what;
    }
    // Held: the holder's attachment node's layer, wherever the prop is.
    rig.h.write_u8(slot_models(1) + kAttachLayer, 4);
    state(0).set8(ps::holder, 1);
    state(0).set_f32(ps::position, 900.0f);
    rig.h.call(props_update);
    EXPECT_EQ(rig.h.read_u8(prop_node(0) + sn::kind), 4);
    rig.h.write_u8(slot_models(1) + kAttachLayer, 0);
    rig.h.call(props_update);
    EXPECT_EQ(rig.h.read_u8(prop_node(0) + sn::kind), 0);
}

// ---- requests ----

TEST_F(Props, RequestsAsAFrameScriptOnTwoWrestlers) {
    const uint32_t w0 = wrestler(0), w1 = wrestler(1);
    const auto frame = [&] {
        rig.h.call(props_move_loose);
        rig.h.call(props_apply_requests);
    };
    const auto offset = [&](uint32_t p) {
        return std::array<float, 3>{state(p).f32(ps::position), state(p).f32(ps::position + 4),
                                    state(p).f32(ps::position + 8)};
    };
    rig.h.call(props_reset_requests);
    frame(); // nothing requested: nothing shown
    EXPECT_EQ(rig.h.read_u32(item(0)) & kHidden, kHidden);

    // Frame 1: wrestler 0 takes prop 0 as kind 0: rotation 0, kind 0's offset, shown, attached.
    request(0).set8(pq::kind, 0);
    request(0).set8(pq::holder, 0);
    rig.h.write_u8(data::prop_of_slot + 0, 0);
    rig.h.write_u32(w0 + wrestler_rec::flags_high, kHoldsProp | 0x8000 | 0x1);
    state(0).set32(ps::angles, 77);
    frame();
    EXPECT_EQ(state(0).u8(ps::holder), 0);
    EXPECT_EQ(state(0).u8(ps::kind), 0);
    EXPECT_EQ(state(0).u8(ps::points), 2);
    EXPECT_EQ(state(0).s32(ps::angles), 0);
    EXPECT_EQ(offset(0), (std::array<float, 3>{-20.0f, -5.0f, 30.0f}));
    EXPECT_EQ(rig.h.read_u32(prop_node(0) + sn::parent), slot_models(0) + kAttachNode);
    EXPECT_EQ(rig.h.read_u32(item(0)) & kHidden, 0u);
    EXPECT_EQ(rig.calls_of({"node_attach_model_part"}).back(),
              "node_attach_model_part(800EE6E0,800EEA98," + match_test::hex(rig.h.read_u32(data::prop_group0_list)) +
                  ",0)");
    frame(); // the same request again changes nothing
    EXPECT_EQ(offset(0), (std::array<float, 3>{-20.0f, -5.0f, 30.0f}));

    // Frame 2: wrestler 1 takes it from wrestler 0; the flags travel with it.
    rig.h.call(prop_hand_over, {w1, w0});
    EXPECT_EQ(rig.h.read_u8(data::prop_of_slot + 1), 0);
    EXPECT_EQ(request(0).u8(pq::holder), 1);
    EXPECT_EQ(rig.h.read_u32(w1 + wrestler_rec::flags_high), kHoldsProp | 0x8000u);
    EXPECT_EQ(rig.h.read_u32(w0 + wrestler_rec::flags_high), 0x1u);
    state(0).set_f32(ps::position, 3.0f);
    frame();
    EXPECT_EQ(state(0).u8(ps::holder), 1);
    EXPECT_EQ(rig.h.read_u32(prop_node(0) + sn::parent), slot_models(1) + kAttachNode);
    EXPECT_EQ(offset(0)[0], -20.0f);

    // Frame 3: wrestler 1 drops it where the last placement put it, turned as its pose was.
    state(0).set_f32(ps::origin, 50.0f);
    state(0).set_f32(ps::origin + 4, 65.0f);
    state(0).set_f32(ps::origin + 8, 70.0f);
    const uint32_t pose = game::data::pose_rec + game::kPoseBytes * 1;
    rig.h.write_f32(pose + 0x78, 1.5f);
    rig.h.write_f32(pose + 0x83C, -0.5f);
    rig.h.write_f32(pose + 0x840, 0.25f);
    rig.h.write_f32(pose + 0x844, 3.0f);
    rig.h.call(prop_drop_pending, {w1});
    EXPECT_EQ(rig.h.read_u32(w1 + wrestler_rec::flags_high), 0u);
    EXPECT_EQ(state(0).u8(ps::holder), 0xFF);
    EXPECT_EQ(rig.h.read_u32(prop_node(0) + sn::parent), 0u);
    EXPECT_EQ(offset(0), (std::array<float, 3>{-50.0f, 65.0f, 70.0f}));
    EXPECT_EQ(state(0).s32(ps::turn), int32_t(1.5 * md::kPoseToAngle));
    EXPECT_EQ(state(0).s32(ps::angles), int32_t(-0.5 * md::kPoseToAngle)); // toward zero
    EXPECT_EQ(state(0).s32(ps::angles + 4), int32_t(0.25 * md::kPoseToAngle));
    EXPECT_EQ(state(0).s32(ps::angles + 8), int32_t(3.0 * md::kPoseToAngle));
    // The request holds the released place in match coordinates and falls.
    EXPECT_EQ(request(0).f32(pq::position), -50.0f);
    EXPECT_EQ(request(0).s32(pq::heading), int32_t(1.5 * md::kPoseToAngle));
    EXPECT_EQ(request(0).u8(pq::flags), pq::kFalling);
    // It sinks 10 a frame: 55, 45, ..., 5, then below 0 the request ends and the prop hides.
    for (int f = 1; f <= 6; ++f) {
        frame();
        EXPECT_FLOAT_EQ(request(0).f32(pq::position + 4), 65.0f - 10.0f * float(f)) << f;
        EXPECT_EQ(state(0).u8(ps::kind), 0) << f;
        // A free prop with a kind follows its request (x negated back into the scene).
        EXPECT_FLOAT_EQ(state(0).f32(ps::position + 4), 65.0f - 10.0f * float(f)) << f;
        EXPECT_EQ(state(0).f32(ps::position), 50.0f) << f;
    }
    frame();
    EXPECT_EQ(request(0).u8(pq::kind), 0xFF);
    EXPECT_EQ(request(0).u8(pq::flags), 0);
    EXPECT_EQ(state(0).u8(ps::kind), 0xFF);
    EXPECT_EQ(state(0).u8(ps::points), 0);
    EXPECT_EQ(rig.h.read_u32(item(0)) & kHidden, kHidden);
}

TEST_F(Props, KindsOutsideTheTablesHideAndADropWithoutTheFlagChangesNothing) {
    // Kind 7 on a shown prop hides it as kind -1; kind -1 on a hidden prop leaves its bit alone.
    rig.h.call(prop_apply, {1u, uint32_t(-1), 2u, 0u});
    EXPECT_EQ(state(1).u8(ps::points), 4);
    rig.h.call(prop_apply, {1u, uint32_t(-1), 7u, 0u});
    EXPECT_EQ(state(1).u8(ps::kind), 0xFF);
    EXPECT_EQ(state(1).u8(ps::points), 0);
    EXPECT_EQ(rig.h.read_u32(item(1)) & kHidden, kHidden);
    rig.h.write_u32(item(1), rig.h.read_u32(item(1)) & ~kHidden);
    rig.h.call(prop_apply, {1u, uint32_t(-1), uint32_t(-1), 0u});
    EXPECT_EQ(rig.h.read_u32(item(1)) & kHidden, 0u);
    // Kind 4 is effect type 6 at the attachment node itself; kind 5 draws its type.
    rig.h.call(prop_apply, {2u, 1u, 4u, 0u});
    EXPECT_EQ(effect(2).u8(pe::type), 6);
    EXPECT_EQ(state(2).f32(ps::position), 0.0f);
    EXPECT_EQ(state(2).f32(ps::position + 8), 0.0f);
    rig.fake(sdk::gu_random, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 8 * 1000 + 3); });
    rig.h.call(prop_apply, {3u, uint32_t(-1), 5u, 0u});
    EXPECT_EQ(effect(3).u8(pe::type), md::kRandomEffectTypes[3]);
    // A holder or prop number outside the four is refused with a line.
    const std::string log = core_test::game_lines_of([&] {
        rig.h.call(prop_apply, {4u, 0u, 0u, 0u});
        rig.h.call(prop_apply, {1u, 9u, 1u, 0u});
        rig.h.write_u8(data::prop_of_slot + 2, 6);
        rig.h.write_u32(wrestler(2) + wrestler_rec::flags_high, kHoldsProp);
        rig.h.call(prop_drop_pending, {wrestler(2)});
    });
    EXPECT_NE(log.find("prop_apply: prop 4 refused (0..3)"), std::string::npos) << log;
    EXPECT_NE(log.find("prop 1: holder 9 refused (0..3)"), std::string::npos) << log;
    EXPECT_NE(log.find("prop_drop_pending: prop 6 refused (0..3)"), std::string::npos) << log;
    EXPECT_EQ(state(1).u8(ps::holder), 0xFF); // still free
    EXPECT_EQ(rig.h.read_u32(prop_node(1) + sn::parent), 0u);

    // No flag 0x4000: nothing, though prop_of_slot names a held prop.
    rig.h.write_u8(data::prop_of_slot + 0, 2);
    request(2).set8(pq::holder, 0);
    rig.h.write_u32(wrestler(0) + wrestler_rec::flags_high, 0x8000);
    rig.h.call(prop_drop_pending, {wrestler(0)});
    EXPECT_EQ(request(2).u8(pq::holder), 0);
    EXPECT_EQ(request(2).u8(pq::flags), 0);
    EXPECT_EQ(rig.h.read_u32(wrestler(0) + wrestler_rec::flags_high), 0x8000u);
}

TEST_F(Props, AFallingPropThatAlsoMovesSinksTenAndRisesByAtLeastOne) {
    const RdramRecord r = request(0);
    r.set8(pq::flags, pq::kFalling | 0x2);
    r.set_f32(pq::position, 0.0f);
    r.set_f32(pq::position + 4, 100.0f);
    r.set32(pq::heading, 1024); // along +x
    r.set_f32(pq::speed, 2.0f);
    r.set_f32(pq::speed_change, -0.5f);
    r.set_f32(pq::rise, 3.0f);
    r.set_f32(pq::rise_change, -1.5f);
    // y: 100 - 10 + 3 = 93, then - 10 + 1.5 and - 10 + 1 (the rise held at 1.0); speed 2 -> 1.5 -> 1.
    const float ys[] = {93.0f, 84.5f, 75.5f, 66.5f};
    const float speeds[] = {1.5f, 1.0f, 1.0f, 1.0f}, rises[] = {1.5f, 1.0f, 1.0f, 1.0f};
    float x = 0.0f;
    const float step_x[] = {2.0f, 1.5f, 1.0f, 1.0f};
    for (int f = 0; f < 4; ++f) {
        rig.h.call(props_move_loose);
        x += step_x[f];
        EXPECT_FLOAT_EQ(r.f32(pq::position + 4), ys[f]) << f;
        EXPECT_NEAR(r.f32(pq::position), x, 1e-4) << f;
        EXPECT_NEAR(r.f32(pq::position + 8), 0.0f, 1e-4) << f;
        EXPECT_EQ(r.f32(pq::speed), speeds[f]) << f;
        EXPECT_EQ(r.f32(pq::rise), rises[f]) << f;
    }
}

} // namespace
