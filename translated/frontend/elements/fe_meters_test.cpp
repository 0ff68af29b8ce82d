// The coloured-geometry elements: the segment meter's lit and dark quads, the slot badge's colour,
// model call and squares, the highlight pulse of one component, and the pie's disc in the vertex
// pool (its count, positions, sector colours and the empty chart), all from hand-planted tables.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/fe_fixture.hpp"
#include "../fe.hpp"
#include "../layers.hpp"
#include "../menu_state.hpp"

namespace {

using namespace frontend;

constexpr uint32_t kCursor = 0x80400000, kList = 0x80410000, kPool = 0x80420000;
constexpr uint32_t kElement = 0x80500000, kDef = 0x80501000, kModelDl = 0x80502000, kModelVerts = 0x80503000;
constexpr uint32_t kPrim = 0xFA000000u;
// The microcode's triangle pair of template quad k, as the element notation gives it.
constexpr uint32_t kQuad0[2] = {0xB1020604u, 0x00020400u}, kQuad3[2] = {0xB11A1E1Cu, 0x001A1C18u};

class Meters : public ::testing::Test {
protected:
    Meters() {
        rig.fake(sdk::gu_sinf, "", 0, [](uint8_t* rdram, RegisterContext* ctx) { sdk::gu_sinf.func(rdram, ctx); });
        rig.fake(sdk::gu_cosf, "", 0, [](uint8_t* rdram, RegisterContext* ctx) { sdk::gu_cosf.func(rdram, ctx); });
        rig.fake(sprite_load_ci, "load_ci", 2);
        rig.answer(slot_pad_port, "pad_port", 1, 2);
        h.write_u32(data::fe_vertex_pool, kPool);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        h.write_u32(data::menu_dl_half, 0);
        h.write_u32(kElement + element_rec::def, kDef);
        h.write_u8(kDef + element_def::model, 5);
        h.write_u32(data::element_model_rec + 16 * 5, kModelDl);
        h.write_u8(kElement + element_rec::alpha, 200);
        h.write_u8(kElement + element_rec::grey, 0x80);
        for (uint32_t i = 0; i < 4; ++i) h.write_u32(data::menu_scratch_words + 4 * i, 0xFF);
    }
    std::vector<uint32_t> run(const Routine& f) {
        h.write_u32(kCursor, kList);
        rig.calls().clear();
        h.call(f, {kCursor, kElement});
        std::vector<uint32_t> w;
        for (uint32_t a = kList; a < h.read_u32(kCursor); a += 4) w.push_back(h.read_u32(a));
        return w;
    }
    static size_t find(const std::vector<uint32_t>& w, uint32_t w0, size_t from = 0) {
        for (size_t i = from; i + 1 < w.size(); i += 2)
            if (w[i] == w0) return i;
        return w.size();
    }
    static size_t count_of(const std::vector<uint32_t>& w, uint32_t top, size_t from, size_t to) {
        size_t n = 0;
        for (size_t i = from; i < to && i < w.size(); i += 2) n += (w[i] >> 24) == top;
        return n;
    }
    std::vector<uint32_t> run_row(const Routine& f, uint32_t r) {
        h.write_u32(kCursor, kList);
        h.call(f, {kCursor, r});
        std::vector<uint32_t> w;
        for (uint32_t a = kList; a < h.read_u32(kCursor); a += 4) w.push_back(h.read_u32(a));
        return w;
    }
    uint32_t taken() const { return (h.read_u32(data::fe_vertex_pool_next) - kPool) / 16; }
    int16_t vx(uint32_t v) const { return h.read_s16(kPool + 16 * v); }
    int16_t vy(uint32_t v) const { return h.read_s16(kPool + 16 * v + 2); }
    uint32_t vc(uint32_t v) const { return h.read_u32(kPool + 16 * v + 12); }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(Meters, SegmentMeterLightsTheFirstNAndDimsTheRest) {
    struct Row {
        int8_t n;
        uint8_t alpha;
        size_t lit, dark;
    };
    // A value above 8 shows eight; a negative one draws all eight dark.
    const Row rows[] = {{0, 200, 0, 8}, {3, 255, 3, 5}, {8, 200, 8, 0}, {-2, 200, 0, 8}, {12, 200, 8, 0}};
    for (const Row& r : rows) {
        SCOPED_TRACE(int(r.n));
        h.write_u8(kElement + element_rec::requested, uint8_t(r.n));
        h.write_u8(kElement + element_rec::alpha, r.alpha);
        const auto w = run(elem_draw_segment_meter);
        ASSERT_GE(w.size(), 6u);
        EXPECT_EQ(w[0], 0xE7000000u);
        EXPECT_EQ(w[2], 0xFC51FEA3u);
        EXPECT_EQ(w[3], 0x44FE773Bu);
        EXPECT_EQ(w[4], kPrim);
        EXPECT_EQ(w[5], 0x80808000u | r.alpha);
        const size_t dim = find(w, kPrim, 6);
        ASSERT_LT(dim, w.size());
        EXPECT_EQ(w[dim + 1], uint32_t(r.alpha >> 2)); // 255 -> 63
        EXPECT_EQ(count_of(w, 0xB1, 6, dim), r.lit);
        EXPECT_EQ(count_of(w, 0xB1, dim, w.size()), r.dark);
        EXPECT_EQ(w.size(), 8 + 2 * (r.lit + r.dark));
        if (r.n == 3) {
            EXPECT_EQ(w[dim + 2], kQuad3[0]);
            EXPECT_EQ(w[dim + 3], kQuad3[1]);
        }
        if (r.lit > 0) {
            EXPECT_EQ(w[6], kQuad0[0]);
            EXPECT_EQ(w[7], kQuad0[1]);
        }
    }
}

TEST_F(Meters, SlotBadgeColourModelAndSquares) {
    const uint32_t m19 = data::element_model_rec + 16 * 19;
    h.write_u32(m19, 0x000D5000);
    h.write_u32(m19 + 4, kModelVerts);
    h.write_u16(m19 + 8, 8);
    h.write_u8(data::slot_pad_colours + 6, 0x11), h.write_u8(data::slot_pad_colours + 7, 0x22),
        h.write_u8(data::slot_pad_colours + 8, 0x33);
    for (uint32_t i = 0; i < 24; ++i) h.write_u8(data::slot_square_colours + i, uint8_t(i + 1));
    struct Row {
        uint16_t code, squares;
        bool prim;
        uint32_t shown;
    };
    // Slot 3 is the screen's third scratch word: no colour of its own. Nine squares show eight.
    const Row rows[] = {{0x4201, 0, true, 0}, {0x4203, 3, false, 3}, {0x4201, 8, true, 8}, {0x4201, 9, true, 8}};
    h.write_u32(data::menu_scratch_words + 8, 3);
    for (const Row& r : rows) {
        SCOPED_TRACE(r.squares);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        h.write_u16(kElement + element_rec::code, r.code);
        h.write_u16(kElement + element_rec::param2, r.squares);
        const auto w = run(elem_draw_slot_badge);
        size_t i = 0;
        if (r.prim) {
            ASSERT_GE(w.size(), 2u);
            EXPECT_EQ(w[0], kPrim);
            EXPECT_EQ(w[1], 200u);
            i = 2;
        }
        EXPECT_EQ(rig.calls(), std::vector<std::string>{"pad_port(" + fe_test::hex(r.code & 0xFF) + ")"});
        ASSERT_GE(w.size(), i + 20);
        EXPECT_EQ(w[i], 0x04000000u | 8 << 10 | 0x7F);
        EXPECT_EQ(w[i + 1], kModelVerts & 0x1FFFFFFF);
        for (uint32_t v = 0; v < 8; ++v) {
            EXPECT_EQ(w[i + 2 + 2 * v], 0xB2100000u | 2 * v);
            EXPECT_EQ(w[i + 3 + 2 * v], 0x112233FFu);
        }
        EXPECT_EQ(w[i + 18], 0x06000000u);
        EXPECT_EQ(w[i + 19], 0x800D5000u);
        i += 20;
        if (r.shown == 0) {
            EXPECT_EQ(w.size(), i);
            EXPECT_EQ(taken(), 0u);
            continue;
        }
        const uint32_t n = 4 * r.shown;
        ASSERT_EQ(w.size(), i + 2 + 2 * r.shown);
        EXPECT_EQ(w[i], 0x04000000u | n << 10 | (16 * n - 1));
        EXPECT_EQ(w[i + 1], kPool & 0x1FFFFFFF);
        EXPECT_EQ(taken(), n);
        for (uint32_t q = 0; q < r.shown; ++q) {
            const int x = int(std::trunc((q - 3.5) * 10.0));
            EXPECT_EQ(vx(4 * q), x - 4);
            EXPECT_EQ(vy(4 * q), -2);
            EXPECT_EQ(vx(4 * q + 3), x + 4);
            EXPECT_EQ(vy(4 * q + 3), 2);
            EXPECT_EQ(vc(4 * q + 1),
                      uint32_t(3 * q + 1) << 24 | uint32_t(3 * q + 2) << 16 | uint32_t(3 * q + 3) << 8 | 0xFF);
        }
        EXPECT_EQ(vx(0), -39);
    }
}

TEST_F(Meters, PulseComponentDarkensBelow256AndBrightensAbove) {
    struct Row {
        uint8_t pulse;
        uint32_t x, want;
    };
    // P = pulse + 128: P x X / 255 below 256, X + (255 - X)(P - 256) / 255 from 256 on.
    const Row rows[] = {{0, 200, 100}, {127, 200, 200}, {128, 200, 200}, {255, 200, 227}, {255, 0, 127}, {0, 255, 128}};
    for (const Row& r : rows) {
        h.write_u8(data::menu_pulse, r.pulse);
        h.call(elem_pulse_component, {r.x});
        EXPECT_EQ(h.v0_s32(), int32_t(r.want)) << int(r.pulse) << " " << r.x;
    }
}

class Pie : public Meters {
protected:
    Pie() {
        h.write_f64(data::pie_angle_factor, 3.14159265358979);
        h.write_f64(data::pie_angle_divisor, 180.0);
        for (uint32_t k = 0; k < 8; ++k) h.write_u8(data::elem_pie_category + k, uint8_t(k));
        for (uint32_t g = 0; g < 7; ++g)
            h.write_u8(data::elem_colour_table + 3 * g, uint8_t(10 * g)),
                h.write_u8(data::elem_colour_table + 1 + 3 * g, 0x40),
                h.write_u8(data::elem_colour_table + 2 + 3 * g, 0xFF);
        h.write_u16(data::screen_rec + 0x1FB4, 9);
    }
    void bounds(std::initializer_list<int32_t> b) {
        uint32_t k = 0;
        for (int32_t v : b) h.write_u32(data::stats_angles + 4 * k++, uint32_t(v));
    }
    static uint32_t colour(uint32_t g, uint32_t a) { return (10 * g) << 24 | 0x40FF00u | a; }
};

TEST_F(Pie, SixSectorsWrite33VerticesAndLoad31) {
    bounds({0, 60, 120, 180, 240, 300, 360, 999});
    h.write_u8(data::menu_pulse, 0);
    h.write_u16(data::screen_rec + 0x1FB4, 3); // category 2
    h.write_u32(data::elem_pie_frames, 41);
    const auto w = run(elem_draw_pie_chart);
    EXPECT_EQ(h.read_u32(data::elem_pie_frames), 42u);
    EXPECT_EQ(taken(), 33u);
    ASSERT_EQ(w.size(), 8u);
    EXPECT_EQ(w[0], 0x04007DEFu);
    EXPECT_EQ(w[1], kPool & 0x1FFFFFFF);
    EXPECT_EQ(w[2], 0x06000000u);
    EXPECT_EQ(w[3], kModelDl & 0x1FFFFFFF);
    EXPECT_EQ(rig.calls(), std::vector<std::string>{"load_ci(" + fe_test::hex(kCursor) + ",80)"});
    EXPECT_EQ(w[4], 0x06000000u);
    EXPECT_EQ(w[5], 0x000D4758u);
    EXPECT_EQ(w[6], 0xB8000000u);
    // Centre, boundary 0 and the rim's first vertex at the top; boundaries come before the rim
    // vertex at their angle.
    EXPECT_EQ(vx(0), 0);
    EXPECT_EQ(vy(0), 0);
    EXPECT_EQ(vc(0), 0x0000FFFFu);
    EXPECT_EQ(vx(1), 0);
    EXPECT_EQ(vy(1), -40);
    EXPECT_EQ(vc(1), colour(0, 100));
    EXPECT_EQ(vx(2), 0);
    EXPECT_EQ(vy(2), -40);
    EXPECT_EQ(vc(2), colour(0, 100));
    // 45 degrees: vertex 1 + 1 + 3 = 5 (rims 0, 15, 30, 45).
    EXPECT_EQ(vx(5), 28);
    EXPECT_EQ(vy(5), -28);
    // Boundary 2 (120 degrees) and the rim after it carry category 2, pulsed at P = 128
    // (128 x X / 255) and the element's full alpha.
    const uint32_t b2 = 1 + 1 + 4 + 1 + 4; // centre, b0, rims 0..45, b1 at 60, rims 60..105, then b2
    EXPECT_EQ(vx(b2 - 1), int(std::trunc(std::sin(float(105 * 3.14159265358979 / 180)) * 40.0)));
    EXPECT_EQ(vc(b2),
              uint32_t(20 * 128 / 255) << 24 | uint32_t(0x40 * 128 / 255) << 16 | uint32_t(255 * 128 / 255) << 8 | 200);
    EXPECT_EQ(vc(b2 + 1), vc(b2));
    EXPECT_EQ(vx(b2), 34); // sin 120 x 40 = 34.6
    // The boundary at 360 and the rim's last vertex.
    EXPECT_EQ(vx(31), 0);
    EXPECT_EQ(vy(31), -40);
    EXPECT_EQ(vx(32), 0);
    EXPECT_EQ(vy(32), -40);
    EXPECT_EQ(vc(32), colour(6, 100));
}

TEST_F(Pie, ZeroSectorEmptyChartAndUnboundedEntries) {
    // Sector 1 is empty: two boundary vertices at 60 degrees, no rim vertex between.
    bounds({0, 60, 60, 180, 240, 300, 360, 999});
    run(elem_draw_pie_chart);
    EXPECT_EQ(taken(), 33u); // seven boundaries and the 25 rim vertices still
    const uint32_t b1 = 1 + 1 + 4;
    EXPECT_EQ(vc(b1), colour(1, 100));
    EXPECT_EQ(vc(b1 + 1), colour(2, 100));
    EXPECT_EQ(vx(b1), vx(b1 + 1));
    EXPECT_EQ(vy(b1), vy(b1 + 1));
    EXPECT_EQ(vc(b1 + 2), colour(2, 100));

    // No data: 0 six times, then 0 and 360: the disc takes colour-table entry 6 at half alpha.
    h.write_u32(data::fe_vertex_pool_next, kPool);
    bounds({0, 0, 0, 0, 0, 0, 0, 360, 999});
    run(elem_draw_pie_chart);
    EXPECT_EQ(taken(), 1u + 6 + 24 + 1 + 1);
    EXPECT_EQ(vc(6), colour(6, 100));
    for (uint32_t v = 7; v < 31; ++v) EXPECT_EQ(vc(v), colour(6, 100)) << v;

    // Entries that never reach 360: the walk takes eight boundaries and ends at 360 degrees.
    h.write_u32(data::fe_vertex_pool_next, kPool);
    bounds({0, 10, 20, 30, 40, 50, 70, 80, 90, 100});
    const auto w = run(elem_draw_pie_chart);
    EXPECT_EQ(taken(), 1u + 8 + 25);
    EXPECT_EQ(w[0], 0x04007DEFu);
    EXPECT_EQ(vx(33), 0);
    EXPECT_EQ(vy(33), -40);

    // A full pool half: no vertices and no fan, the sprite and the fixed list still drawn.
    h.write_u32(data::fe_vertex_pool_next, kPool + kVertexHalfBytes - 16 * 10);
    const auto full = run(elem_draw_pie_chart);
    ASSERT_EQ(full.size(), 4u);
    EXPECT_EQ(full[0], 0x06000000u);
    EXPECT_EQ(full[1], 0x000D4758u);
}

class Bracket : public Meters {
protected:
    static constexpr uint32_t kLook = 0x80460000, kList8 = 0x80470000, kList2 = 0x80470100;
    static constexpr uint32_t kTourElements = 0x80480000, kTourDef = 0x80481000;
    Bracket() {
        h.write_u32(screen_at(kScreenTournament) + screen_rec::elements, kTourElements);
        h.write_u16(screen_at(kScreenTournament) + screen_rec::current, 2);
        h.write_u32(kTourElements + 2 * element_rec::kBytes + element_rec::def, kTourDef);
        h.write_u16(kTourDef + element_def::action, act::kNextMatch);
        h.write_u32(data::bracket_lists + 4 * 8, kList8);
        h.write_u32(data::bracket_lists + 4 * 2, kList2);
        // Eight entrants: four first-round matches, two semi-finals, the final (winner 15).
        const uint32_t words[7] = {0x1018, 0x1239, 0x145A, 0x167B, 0x289C, 0x2ABD, 0x3CDF};
        for (uint32_t i = 0; i < 7; ++i) h.write_u32(kList8 + 4 * i, words[i]);
        h.write_u32(kList2, 0x101F);
        h.write_u16(game::data::comp_entrant_count, 8);
        h.write_u32(game::data::comp_match_sides, 0);
        h.write_u32(game::data::comp_match_sides + 4, 1);
    }
    struct LookWords {
        int32_t near_red, far_red, near_gb, far_gb, growth, grow_red;
        bool operator==(const LookWords&) const = default;
    };
    LookWords colours(uint32_t e, int32_t u, int32_t c0, int32_t c1) {
        if (e < 8) h.write_u16(game::data::tournament_shown_columns + 2 * e, uint16_t(u));
        h.call(bracket_leg_colours, {e, kLook, uint32_t(c0), uint32_t(c1)});
        return {h.read_s32(kLook),      h.read_s32(kLook + 4),  h.read_s32(kLook + 8),
                h.read_s32(kLook + 12), h.read_s32(kLook + 16), h.read_s32(kLook + 20)};
    }
    int32_t call_code(const Routine& f, uint32_t code) {
        h.call(f, {code});
        return h.v0_s32();
    }
    void row(uint32_t r, uint8_t first, uint8_t second) {
        h.write_u8(match_row_at(r) + match_row::first, first);
        h.write_u8(match_row_at(r) + match_row::second, second);
    }
};

TEST_F(Bracket, LegColoursAlongALeg) {
    const LookWords grey{128, 128, 128, 128, 0, 0};
    struct Row {
        uint32_t e;
        int32_t u, c0, c1;
        LookWords want;
    };
    // Entrant 0 is on the current match (255), entrant 4 is not (128).
    const Row rows[] = {
        {0, 16, 0, 64, {128, 128, 128, 128, 16, 255}}, // a red piece half way along the bar
        {0, 32, 0, 64, {255, 128, 0, 128, 32, 255}},   // first half red, no piece
        {0, 48, 0, 64, {255, 128, 0, 128, 48, 255}},   // piece half way down the second half
        {0, 64, 0, 64, {255, 255, 0, 0, 0, 0}},        // arrived: all red
        {4, 90, 0, 64, {128, 128, 0, 0, 0, 0}},
        {0, -1, 0, 64, grey},                       // not yet at the leg's start
        {255, 64, 0, 64, grey},                     // entrant not known
        {0, 0, 0, 32, {255, 128, 0, 128, 32, 255}}, // a leg one half long: g = 32, not a division by 0
    };
    for (const Row& r : rows) EXPECT_EQ(colours(r.e, r.u, r.c0, r.c1), r.want) << r.e << " " << r.u;
    h.write_u16(kTourDef + element_def::action, act::kStartMatch);
    EXPECT_EQ(colours(0, 64, 0, 64), grey);
}

TEST_F(Bracket, PointsOfEntrantsAndWinners) {
    for (uint32_t e = 0; e < 8; ++e) EXPECT_EQ(call_code(bracket_code_y, e), -42 + 14 * int32_t(e)) << e;
    EXPECT_EQ(call_code(bracket_code_x, 3), -21);
    EXPECT_EQ(call_code(bracket_code_x, 0xC), -1);
    EXPECT_EQ(call_code(bracket_code_y, 0xC), -35 + 14);
    EXPECT_EQ(call_code(bracket_code_x, 15), 9);
    EXPECT_EQ(call_code(bracket_code_y, 15), 7);
    // A winner code absent from the list: round 0, between entrants 0 and 1.
    EXPECT_EQ(call_code(bracket_find_word, 14), 16);
    EXPECT_EQ(call_code(bracket_code_x, 14), -21);
    EXPECT_EQ(call_code(bracket_code_y, 14), -35);
    // A list whose words name each other in a ring ends.
    h.write_u32(kList8, 0x1998);
    h.write_u32(kList8 + 4, 0x1889);
    (void)call_code(bracket_code_y, 8);
    SUCCEED();
}

TEST_F(Bracket, LegsTheChampionLineAndTheMatchLine) {
    // Row 4 joins winners 8 and 9 (round 1, column 32) at 12 (round 2, column 64): legs one half
    // long. Entrants 0 (on the current match) and 2 stand at their start column.
    row(4, 0, 2);
    h.write_u16(game::data::tournament_shown_columns, 32);
    h.write_u16(game::data::tournament_shown_columns + 4, 32);
    auto w = run_row(elem_draw_bracket_legs, 4);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0x0400595Fu);
    EXPECT_EQ(taken(), 22u);
    // (xa, ya) = (-11, -35), (xb, yb) = (-11, -7), (xm, ym) = (-1, -21).
    EXPECT_EQ(vx(0), -12);
    EXPECT_EQ(vy(0), -35);
    EXPECT_EQ(vx(3), -2);
    EXPECT_EQ(vy(3), -34);
    EXPECT_EQ(vx(7), -2);
    EXPECT_EQ(vy(7), -21);
    EXPECT_EQ(vx(17), 0);
    EXPECT_EQ(vy(17), -20);
    // The divisor c1 - c0 - 32 is 0: g = 32, the first half lit (255 on the match, 128 off it),
    // the second grey, no piece.
    EXPECT_EQ(vc(0), 0xFF0000FFu);
    EXPECT_EQ(vc(5), 0x808080FFu);
    EXPECT_EQ(vc(9), 0x800000FFu);
    EXPECT_EQ(vc(18), 0x000000FFu);
    EXPECT_EQ(vx(18), 0);
    // Entrant 0 at column 40: D = 24, g = 40, a piece 8/32 down the vertical bar.
    h.write_u16(game::data::tournament_shown_columns, 40);
    h.write_u32(data::fe_vertex_pool_next, kPool);
    w = run_row(elem_draw_bracket_legs, 4);
    EXPECT_EQ(vc(18), 0xFF0000FFu);
    EXPECT_EQ(vx(18), -2);
    EXPECT_EQ(vy(18), -34);
    EXPECT_EQ(vx(19), 0);
    EXPECT_EQ(vy(19), -36);
    EXPECT_EQ(vy(20), -34 + 13 * 8 / 32);
    EXPECT_EQ(vy(21), -36 + 14 * 8 / 32);

    // The champion line of two entrants: from code 15's point (-11, 7) to x = 59.
    h.write_u16(game::data::comp_entrant_count, 2);
    row(7, 1, 0xFF);
    h.write_u32(data::fe_vertex_pool_next, kPool);
    w = run_row(elem_draw_bracket_legs, 7);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0x0400248Fu);
    EXPECT_EQ(taken(), 9u);
    EXPECT_EQ(vx(0), -12);
    EXPECT_EQ(vy(0), 7);
    EXPECT_EQ(vx(3), 59);
    EXPECT_EQ(vy(3), 8);
    EXPECT_EQ(vy(4), 6);

    // The match line of entrants 2 and 5.
    row(3, 2, 5);
    h.write_u32(data::fe_vertex_pool_next, kPool);
    w = run_row(elem_draw_match_line, 3);
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0], 0x0400103Fu);
    EXPECT_EQ(w[1], kPool & 0x1FFFFFFF);
    const int16_t want[4][2] = {{-28, 13}, {28, -15}, {-28, 15}, {28, -13}};
    for (uint32_t v = 0; v < 4; ++v) {
        EXPECT_EQ(vx(v), want[v][0]);
        EXPECT_EQ(vy(v), want[v][1]);
        EXPECT_EQ(vc(v), 0xFFFFFFFFu);
    }
}

class GridText : public Meters {
protected:
    static constexpr uint32_t kImage = 0x80490000;
    GridText() {
        rig.fake(text_code_string, "", 2, [](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, 0x80491000 + 16 * gpr_u32(ctx, reg::a0) + gpr_u32(ctx, reg::a1));
        });
        rig.fake(img_cache_get, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            EXPECT_EQ(gpr_u32(ctx, reg::a1), 0x88u);
            set_result_u32(ctx, image);
        });
        rig.fake(game::gfx_load_tlut16, "tlut", 1);
        h.write_u32(kImage + 4, 0x80600000);
        h.write_u16(kImage + 0x0C, 300);
        h.write_u16(kElement + element_rec::code, 0x7C03);
        h.write_u16(kElement + element_rec::param2, 2);
        h.write_u32(data::menu_scratch_words + 4, 2);
    }
    std::vector<uint32_t> draw(int32_t col) {
        h.write_u32(data::menu_scratch_words, uint32_t(col));
        h.write_u32(data::fe_vertex_pool_next, kPool);
        return run(elem_draw_grid_text);
    }
    uint32_t image = kImage;
};

TEST_F(GridText, BandsBoxAndRing) {
    h.write_u32(data::elem_grid_cycle, 0xF8); // V = 0x100
    auto w = draw(4);
    ASSERT_GE(w.size(), 8u);
    EXPECT_EQ(w[0], 0xE7000000u);
    EXPECT_EQ(w[2], 0xFC51FEA3u);
    EXPECT_EQ(w[4], kPrim);
    EXPECT_EQ(w[5], 100u);
    EXPECT_EQ(w[6], 0xB11E2220u);
    EXPECT_EQ(w[7], 0x001E201Cu);
    EXPECT_EQ(w[8], kPrim);
    EXPECT_EQ(w[9], 0x808080C8u);
    EXPECT_EQ(w[10], 0x0428207Fu);
    EXPECT_EQ(w[11], kPool & 0x1FFFFFFF);
    EXPECT_EQ(w[12], 0xB12A2E2Cu);
    EXPECT_EQ(w[14], kPrim);
    EXPECT_EQ(w[15], 200u);
    EXPECT_EQ(taken(), 8u);
    // Column 4: g = 2, X = 11; row 2: Y = 24.
    EXPECT_EQ(vx(0), 5);
    EXPECT_EQ(vy(0), 19);
    EXPECT_EQ(vx(7), 18);
    EXPECT_EQ(vy(7), 32);
    // b0 = 0 (bit 8 set, low byte 0), b4 = 0xFF - 0x40, b8 = 0x80; b1 = 0x50.
    EXPECT_EQ(vc(0), 0x80DFC0FFu);
    EXPECT_EQ(vc(4), 0x80DFC0FFu);
    EXPECT_EQ(vc(1) >> 24, 0xA8u);
    EXPECT_EQ(rig.calls(), std::vector<std::string>{"tlut(" + fe_test::hex(kCursor) + ")"});
    // Six bands of nine commands after the text's PRIM, then the ring.
    ASSERT_EQ(w.size(), 16 + 6 * 18 + 14u);
    const size_t b5 = 16 + 5 * 18;
    EXPECT_EQ(w[b5 + 2], 0xFD480095u);
    EXPECT_EQ(w[b5 + 3], 0x80600000u);
    EXPECT_EQ(w[b5 + 8], 0xF4000118u);
    EXPECT_EQ(w[b5 + 9], 0x071FE150u);
    EXPECT_EQ(w[b5 + 14], 0xF2000118u);
    EXPECT_EQ(w[b5 + 15], 0x003FC150u);
    EXPECT_EQ(w[b5 + 16], 0xB1161A18u);
    EXPECT_EQ(w[b5 + 17], 0x00161814u);
    EXPECT_EQ(w[16 + 6 * 18], kPrim);
    EXPECT_EQ(w[w.size() - 2], 0xB1282C34u);
    EXPECT_EQ(h.read_u32(data::elem_grid_cycle), 0x100u);

    // Columns: 5 is 18 right of 4, 10 is 18 right of 9, otherwise 12; with bit 7, always 12.
    auto x_of = [&](int32_t col) {
        draw(col);
        return vx(0) + 6;
    };
    EXPECT_EQ(x_of(0), -37);
    EXPECT_EQ(x_of(5) - x_of(4), 18);
    EXPECT_EQ(x_of(10) - x_of(9), 18);
    EXPECT_EQ(x_of(14), 143);
    h.write_u16(kElement + element_rec::code, 0x7C83);
    EXPECT_EQ(x_of(5) - x_of(4), 12);
    EXPECT_EQ(x_of(0), -25);
}

TEST_F(GridText, HiddenCursorAndNoTextImage) {
    // A column above 14: no box, no ring, no vertices.
    auto w = draw(15);
    EXPECT_EQ(taken(), 0u);
    ASSERT_EQ(w.size(), 10 + 6 * 18u);
    EXPECT_EQ(w[8], kPrim);
    EXPECT_EQ(w[9], 200u);
    // No text image: nothing of the call kept, the counter and the pool advanced all the same.
    image = 0;
    h.write_u32(data::elem_grid_cycle, 40);
    w = draw(3);
    EXPECT_TRUE(w.empty());
    EXPECT_EQ(h.read_u32(data::elem_grid_cycle), 48u);
    EXPECT_EQ(taken(), 8u);
    EXPECT_TRUE(rig.calls().empty());
}

class LeagueGrid : public Meters {
protected:
    static constexpr uint32_t kLeagueEls = 0x804A0000;
    LeagueGrid() {
        rig.fake(sprite_load_ci_rows, "rows", 4);
        rig.fake(league_match_result, "", 2, [this](uint8_t*, RegisterContext* ctx) {
            const int32_t a = gpr_s32(ctx, reg::a0), b = gpr_s32(ctx, reg::a1);
            set_result_u32(ctx, a == b ? 4 : (a == zero_a && b == zero_b) ? 0 : a > b ? 1 : 2);
        });
        h.write_u32(data::screen_rec + 0x125C, kLeagueEls);
        h.write_u16(kLeagueEls + 0x2B9A, kElHidden);
        h.write_u16(kElement + element_rec::code, 0x1000);
    }
    void league(int16_t n, int32_t a, int32_t b, uint32_t level = 0x180) {
        h.write_u16(game::data::comp_entrant_count, uint16_t(n));
        h.write_u32(game::data::comp_match_sides, uint32_t(a));
        h.write_u32(game::data::comp_match_sides + 4, uint32_t(b));
        h.call(elem_league_grid_set_levels, {level});
        h.write_u32(data::fe_vertex_pool_next, kPool);
    }
    uint16_t level(uint32_t i, uint32_t j) const { return h.read_u16(data::league_grid_levels + 16 * i + 2 * j); }
    // The primitive colours of pass 1 (before the texel combine), or of the whole list.
    std::vector<uint32_t> prims(const std::vector<uint32_t>& w, bool first_pass = false) const {
        std::vector<uint32_t> out;
        for (size_t k = 0; k + 1 < w.size(); k += 2) {
            if (first_pass && w[k] == 0xFC5196A3u) break;
            if (w[k] == kPrim) out.push_back(w[k + 1]);
        }
        return out;
    }
    int32_t zero_a = 3, zero_b = 0;
};

TEST_F(LeagueGrid, LevelsAndAnEmptyLeague) {
    h.write_u16(data::league_grid_levels + 16 * 3, 0x1234);
    league(3, 1, -1);
    for (uint32_t i = 0; i < 3; ++i)
        for (uint32_t j = 0; j < 3; ++j) EXPECT_EQ(level(i, j), i == 1 ? 0x180 : 0xFF) << i << j;
    EXPECT_EQ(level(3, 0), 0x1234); // outside N x N
    // No column chosen: no cell at full alpha.
    for (uint32_t p : prims(run(elem_draw_league_grid), true)) EXPECT_EQ(p & 0xFF, 100u);
    league(3, 1, 2);
    EXPECT_EQ(level(1, 2), 0x180);
    EXPECT_EQ(level(1, 1), 0xFF);

    league(0, 0, 1);
    const auto w = run(elem_draw_league_grid);
    EXPECT_EQ(
        w, (std::vector<uint32_t>{0xE7000000u, 0, 0xFC51FEA3u, 0x44FE773Bu, 0xE7000000u, 0, 0xFC5196A3u, 0x112CFE7Fu}));
    // Ten entrants show eight.
    league(10, 0, 1);
    run(elem_draw_league_grid);
    EXPECT_EQ(taken(), 256u);
}

TEST_F(LeagueGrid, FullGridColoursVerticesAndBands) {
    league(8, 2, 3);
    const auto w = run(elem_draw_league_grid);
    EXPECT_EQ(taken(), 256u); // four vertices a cell, built once
    // Pass 1: half alpha for the first cell, full for (2, 3), then (2, 4) emits again; pass 2
    // sets its own colour once for level 0xFF and once around (2, 3).
    const std::vector<uint32_t> p = prims(w);
    ASSERT_GE(p.size(), 3u);
    EXPECT_EQ(p[0], 0x00000064u);
    EXPECT_EQ(p[1], 0x808080C8u);
    EXPECT_EQ(p[2], 0x00000064u);
    EXPECT_EQ(p.size(), 3u + 3u);
    // Cell (0, 1): odd, so bright 0xFF and dark 0x40.
    const uint32_t cell01 = 4;
    EXPECT_EQ(vx(cell01), 7);
    EXPECT_EQ(vy(cell01), -7);
    EXPECT_EQ(vc(cell01), 0x404040FFu);
    EXPECT_EQ(vc(cell01 + 1), 0xFFFFFFFFu);
    EXPECT_EQ(h.read_s16(kPool + 16 * (cell01 + 1) + 8), 0x3E0);
    EXPECT_EQ(h.read_s16(kPool + 16 * (cell01 + 3) + 10), 0x3E0);
    EXPECT_EQ(vc(0), 0x000000FFu);
    EXPECT_EQ(vc(1), 0x808080FFu); // (0, 0): even
    // Bands load only on a change: row 0 needs 4 then 1 (the cell of result 0 keeps band 1),
    // rows 1..6 need 2, 4, 1, row 7 needs 2, 4.
    EXPECT_EQ(rig.calls_of("rows(").size(), 2u + 6 * 3 + 2);
    EXPECT_EQ(rig.calls_of("rows(").front(), "rows(" + fe_test::hex(kCursor) + ",80,20,58)");
    size_t vtx = 0;
    for (size_t k = 0; k < w.size(); k += 2) vtx += w[k] == 0x0400103Fu;
    EXPECT_EQ(vtx, 64u + 63u);
    EXPECT_EQ(h.read_u32(data::league_grid_vtx + 32 * 7 + 4 * 7), kPool + 16 * 4 * 63);
}

TEST_F(LeagueGrid, ThePairingWhileItsResultComesInAndTheSingleCells) {
    h.write_u16(kLeagueEls + 0x2B9A, 0);
    league(3, 1, 2);
    const auto w = run(elem_draw_league_grid);
    EXPECT_EQ(taken(), 4u * 7); // (1, 2) and (2, 1) left out
    for (uint32_t p : prims(w, true)) EXPECT_NE(p & 0xFF, 200u) << "no full-alpha cell in pass 1";

    h.write_u16(data::league_grid_levels + 16 * 1 + 2 * 2, 0x40);
    h.write_u16(data::league_grid_levels + 16 * 2 + 2 * 1, 0x1C0);
    h.write_u16(kElement + element_rec::param2, 0x31);
    for (uint16_t code : {0x1001, 0x1002}) {
        h.write_u16(kElement + element_rec::code, code);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        const auto s = run(elem_draw_league_grid);
        ASSERT_EQ(s.size(), 2u * 10);
        EXPECT_EQ(s[4], 0xFB000000u);
        EXPECT_EQ(s[5], code == 0x1001 ? 0x000000FFu : 0xFFFFFFFFu);
        EXPECT_EQ(s[7], code == 0x1001 ? 0xBFBFBFC8u : 0xC0C0C0C8u);
        EXPECT_EQ(s[8], 0xB1020604u);
        EXPECT_EQ(s[10], 0xB10A0E0Cu);
        EXPECT_EQ(s[14], 0xFC5196A3u);
        EXPECT_EQ(s[16], 0xB1020604u);
        EXPECT_EQ(s[18], 0xB10A0E0Cu);
        const std::string cur = fe_test::hex(kCursor);
        EXPECT_EQ(rig.calls(), (std::vector<std::string>{"rows(" + cur + ",20,20,58)", "rows(" + cur + ",60,20,58)"}));
        EXPECT_EQ(taken(), 0u);
    }
}

TEST_F(LeagueGrid, AFullGridThatDoesNotFitTheListHalfIsLeftOut) {
    // The dispatcher makes room for 48 commands; a full grid needs more than a nearly full half has.
    constexpr uint32_t kBuffer = 0x80600000;
    h.write_u32(data::menu_dl_buffer, kBuffer);
    h.write_u32(data::menu_dl_half, 0);
    league(8, 2, 3);
    const uint32_t near_end = kBuffer + kDlHalfBytes - 8 * 200;
    h.write_u32(kCursor, near_end);
    h.call(elem_draw_league_grid, {kCursor, kElement});
    EXPECT_EQ(h.read_u32(kCursor), near_end);
    EXPECT_EQ(taken(), 0u);
    // With room the grid is drawn.
    h.write_u32(kCursor, kBuffer);
    h.call(elem_draw_league_grid, {kCursor, kElement});
    EXPECT_GT(h.read_u32(kCursor), kBuffer);
    EXPECT_EQ(taken(), 256u);
}

TEST_F(LeagueGrid, ASmallLeaguesGridNeedsRoomForItsOwnCellsOnly) {
    // Three entrants: 9 cells of at most 24 commands each and the two pipe-sync pairs, 220 in all,
    // where a full grid would want 1540.
    constexpr uint32_t kBuffer = 0x80600000;
    h.write_u32(data::menu_dl_buffer, kBuffer);
    h.write_u32(data::menu_dl_half, 0);
    league(3, 0, 1);
    for (const auto& [left, drawn] : {std::pair{300u, true}, {222u, true}, {200u, false}}) {
        const uint32_t at = kBuffer + kDlHalfBytes - 8 * left;
        h.write_u32(kCursor, at);
        h.write_u32(data::fe_vertex_pool_next, kPool);
        h.call(elem_draw_league_grid, {kCursor, kElement});
        if (drawn) {
            EXPECT_GT(h.read_u32(kCursor), at) << left;
            EXPECT_EQ(taken(), 9u * 4u) << left;
        } else {
            EXPECT_EQ(h.read_u32(kCursor), at) << left;
            EXPECT_EQ(taken(), 0u) << left;
        }
    }
}

} // namespace
