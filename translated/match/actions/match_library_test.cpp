// The action library's base on wrestler records of our own in RDRAM: 12-bit angles and vectors
// (sine, cosine and the arctangent are the game's own routines), the match's random numbers
// against a model of the generators written from their formulas, health, gauge and the special
// state over frame scripts, ring sides and edges, curves and the pad direction numberings.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

constexpr uint32_t kA = 0x80300000, kB = 0x80300010, kOut = 0x80300020, kRec = 0x80300040, kParams = 0x80300100;

class MatchLibrary : public ::testing::Test {
protected:
    MatchLibrary() {
        match_test::plant_for_actions(rig, true);
        for (uint32_t s = 0; s < 4; ++s) {
            rig.h.write_u8(wrestler(s) + wr::slot, uint8_t(s));
            rig.h.write_u32(wrestler(s) + wr::params, kParams);
        }
        rig.h.write_u8(kParams + 1, 2); // regeneration amounts: normal 2, slow 5
        rig.h.write_u8(kParams + 2, 5);
    }
    int32_t call_i(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(f, args);
        return rig.h.v0_s32();
    }
    float call_f(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(f, args);
        return rig.h.f0();
    }
    float sdk_sin(float r) { return call_f(sdk::gu_sinf, {r}); }
    float sdk_cos(float r) { return call_f(sdk::gu_cosf, {r}); }
    void point(uint32_t at, float x, float y, float z) {
        rig.h.write_f32(at, x);
        rig.h.write_f32(at + 4, y);
        rig.h.write_f32(at + 8, z);
    }
    MatchRig rig;
};

TEST_F(MatchLibrary, AnglesAndVectorsAtTheirEdges) {
    struct IntCase {
        const char* what;
        Routine f;
        int32_t a, b, want;
    };
    const IntCase ints[] = {
        {"wrap 2048", angle_wrap, 2048, 0, -2048},
        {"wrap -2049", angle_wrap, -2049, 0, 2047},
        {"wrap 4101", angle_wrap, 4101, 0, 5},
        {"add 2047+1", angle_add, 2047, 1, -2048},
        {"delta 2047,-2047", angle_delta, 2047, -2047, -2},
        {"delta 1024,-1024", angle_delta, 1024, -1024, 2048},
        {"delta 0,10000", angle_delta, 0, 10000, -5904},
        {"octant 0", angle_to_octant, 0, 0, 4},
        {"octant 256", angle_to_octant, 256, 0, 5},
        {"octant -2048", angle_to_octant, -2048, 0, 0},
        {"octant 2047", angle_to_octant, 2047, 0, 0},
        {"octant -257", angle_to_octant, -257, 0, 3},
        {"abs -7", math_abs, -7, 0, 7},
        {"abs INT_MIN wraps", math_abs, INT32_MIN, 0, INT32_MIN},
    };
    for (const IntCase& c : ints) EXPECT_EQ(call_i(c.f, {c.a, c.b}), c.want) << c.what;

    // Radians back to angles truncate toward zero; a NaN gives 0.
    const float pi = float(md::kPi);
    EXPECT_EQ(call_i(radians_to_angle, {float(1023.9 / 2048.0 * md::kPi)}), 1023);
    EXPECT_EQ(call_i(radians_to_angle, {float(-1023.9 / 2048.0 * md::kPi)}), -1023);
    EXPECT_EQ(call_i(radians_to_angle, {std::nanf("")}), 0);
    EXPECT_EQ(call_f(angle_to_radians, {1024}), float((1024.0 / 2048.0) * md::kPi));
    EXPECT_EQ(call_f(math_fabsf, {-2.5f}), 2.5f);

    // Spline weights at both ends.
    for (const auto& [t, w0, w1, w2] :
         std::vector<std::array<float, 4>>{{0.0f, 0.5f, 0.5f, 0.0f}, {1.0f, 0.0f, 0.5f, 0.5f}}) {
        rig.h.call(quad_spline_weights, {t, kOut});
        EXPECT_EQ(rig.h.read_f32(kOut), w0) << t;
        EXPECT_EQ(rig.h.read_f32(kOut + 4), w1) << t;
        EXPECT_EQ(rig.h.read_f32(kOut + 8), w2) << t;
    }

    // Polar forms: b - a, the distance in the unused axis' slot; no record, nothing written.
    point(kA, 1, 2, 3);
    point(kB, 4, 6, 3);
    rig.h.fill(kRec, 16, 0xAB);
    EXPECT_EQ(call_f(vec_polar_xz, {kA, kB, 0u}), 3.0f);
    EXPECT_EQ(rig.h.read_u32(kRec), 0xABABABABu);
    EXPECT_EQ(call_f(vec_polar_xy, {kA, kB, kRec}), 5.0f);
    EXPECT_EQ(rig.h.read_f32(kRec), 3.0f);
    EXPECT_EQ(rig.h.read_f32(kRec + 4), 4.0f);
    EXPECT_EQ(rig.h.read_f32(kRec + 8), 5.0f);
    // In range at exactly the distance.
    EXPECT_EQ(call_i(vec_in_range_xz, {kA, kB, 3.0f, 0u}), 1);
    EXPECT_EQ(call_i(vec_in_range_xz, {kA, kB, 2.999f, 0u}), 0);
    // Steps: undivided with 0 frames.
    point(kB, 7, 0, 9);
    rig.h.call(vec_step_xz, {kA, kB, 0, kOut});
    EXPECT_EQ(rig.h.read_f32(kOut), 6.0f);
    EXPECT_EQ(rig.h.read_f32(kOut + 8), 6.0f);
    rig.h.call(vec_step_xz, {kA, kB, 3, kOut});
    EXPECT_EQ(rig.h.read_f32(kOut), 2.0f);

    // A vector from an angle and a length, with the SDK's sine and cosine.
    rig.h.call(vec_from_angle, {512, 10.0f, kOut});
    EXPECT_EQ(rig.h.read_f32(kOut), 10.0f * sdk_sin(float(512.0 / 2048.0 * md::kPi)));
    EXPECT_EQ(rig.h.read_f32(kOut + 8), 10.0f * sdk_cos(float(512.0 / 2048.0 * md::kPi)));
    EXPECT_EQ(call_i(angle_of_vector, {1.0f, 0.0f}), 1024); // along +x
    EXPECT_EQ(call_i(angle_of_vector, {0.0f, -1.0f}), 2048);
    (void)pi;
}

TEST_F(MatchLibrary, RelativeFacingAndTheContactEllipse) {
    // a at the origin facing +z, b ahead at z = 50 facing back toward a: both in front.
    point(wrestler(0) + wr::centre, 0, 0, 0);
    point(wrestler(1) + wr::centre, 0, 0, 50);
    rig.h.write_u32(wrestler(0) + wr::facing, 0);
    rig.h.write_u32(wrestler(1) + wr::facing, uint32_t(-2048));
    EXPECT_EQ(call_i(wrestler_relative_facing, {wrestler(0), wrestler(1)}), 1 + 4);
    rig.h.write_u32(wrestler(1) + wr::facing, 0); // b turned away
    EXPECT_EQ(call_i(wrestler_relative_facing, {wrestler(0), wrestler(1)}), 1 + 8);
    rig.h.write_u32(wrestler(0) + wr::facing, 2048); // a turned away too
    EXPECT_EQ(call_i(wrestler_relative_facing, {wrestler(0), wrestler(1)}), 2 + 8);

    // The ellipse: 20 across the facing, 30 along it; points at one place give the first, not NaN.
    point(kA, 0, 0, 0);
    point(kB, 10, 0, 0);
    EXPECT_NEAR(call_f(vec_ellipse_radius, {kA, kB, 0}), md::kEllipseAcross, 1e-4);
    point(kB, 0, 0, 10);
    EXPECT_NEAR(call_f(vec_ellipse_radius, {kA, kB, 0}), md::kEllipseAlong, 1e-4);
    point(kB, 0, 0, 0);
    const float same = call_f(vec_ellipse_radius, {kA, kB, 0});
    EXPECT_FALSE(std::isnan(same));
    EXPECT_NEAR(same, md::kEllipseAcross, 1e-4);
}

// The match's generators as their formulas give them.
struct RandomModel {
    uint32_t sdk_seed, state = 0, inc = 0;
    std::array<int16_t, 32> table{};
    uint32_t sdk() {
        const uint32_t y = 4 * sdk_seed + 2;
        sdk_seed = (y * (y + 1)) >> 2;
        return sdk_seed;
    }
    uint32_t lcg() {
        for (;;) {
            state = state * 0x5D588B65u + inc;
            const uint32_t v = (state & 0xFFFFF) / 1000;
            if (v < 1000) return v;
        }
    }
    void init(uint32_t seed) {
        state = sdk();
        for (uint32_t i = 0; i < (seed & 15); ++i) sdk();
        inc = sdk() | 1;
        for (auto& e : table) e = int16_t(lcg());
    }
    int32_t draw() {
        const uint32_t slot = sdk() & 31;
        const int32_t r = table[slot];
        table[slot] = int16_t(lcg());
        return r;
    }
};

TEST_F(MatchLibrary, TheMatchsRandomNumbersFollowTheirFormulasAndRepeatFromOneSeed) {
    const auto run = [&](uint32_t seed, uint32_t init, int n) {
        rig.h.write_u32(sdk::data::random_seed, seed);
        rig.h.call(random_init, {init});
        std::vector<int32_t> out;
        for (int i = 0; i < n; ++i) {
            out.push_back(call_i(random_draw, {}));
            if (i % 3 == 0) out.push_back(call_i(sdk::gu_random, {})); // another user of the SDK's generator
        }
        return out;
    };
    const std::vector<int32_t> first = run(0x1234, 10, 10000);
    EXPECT_EQ(run(0x1234, 10, 10000), first);
    RandomModel m{0x1234};
    m.init(10);
    for (int i = 0, at = 0; i < 10000; ++i) {
        ASSERT_EQ(first[size_t(at++)], m.draw()) << i;
        if (i % 3 == 0) {
            ASSERT_EQ(first[size_t(at++)], int32_t(m.sdk())) << i;
        }
    }
    // Only the seed's low four bits count: 26 skips ten values as 10 does; 16 skips none.
    const auto state_after = [&](uint32_t init) {
        rig.h.write_u32(sdk::data::random_seed, 77);
        rig.h.call(random_init, {init});
        return rig.h.read_words(data::rng_state, 2 + 16);
    };
    EXPECT_EQ(state_after(26), state_after(10));
    EXPECT_EQ(state_after(16), state_after(0));
    EXPECT_NE(state_after(16), state_after(10));

    // Chances: -1 never, 999 always, 65541 as 5, 0 as the model says.
    struct Chance {
        uint32_t arg;
        int32_t as;
    };
    for (const Chance c :
         {Chance{0xFFFFFFFFu, -1}, Chance{999, 999}, Chance{65541, 5}, Chance{0, 0}, Chance{32767, 32767}}) {
        rig.h.write_u32(sdk::data::random_seed, 4242);
        rig.h.call(random_init, {10});
        RandomModel cm{4242};
        cm.init(10);
        int hits = 0, want = 0;
        for (int i = 0; i < 3000; ++i) {
            hits += call_i(random_chance, {c.arg});
            want += cm.draw() <= c.as ? 1 : 0;
        }
        EXPECT_EQ(hits, want) << c.arg;
        if (c.as < 0) {
            EXPECT_EQ(hits, 0);
        }
        if (c.as >= 999) {
            EXPECT_EQ(hits, 3000);
        }
    }
    // The LCG stays below 1000, however often it steps.
    uint32_t top = 0;
    for (int i = 0; i < 100000; ++i) top = std::max(top, uint32_t(call_i(random_lcg_next, {})));
    EXPECT_LE(top, 999u);
    EXPECT_GE(top, 990u);
}

TEST_F(MatchLibrary, GaugeHealthAndTheSpecialStateOverFrameScripts) {
    const uint32_t w = wrestler(1);
    const auto gauge = [&] { return rig.h.read_s16(w + wr::gauge); };
    const auto flags = [&] { return rig.h.read_u32(w + wr::flags_low); };
    const auto hud = [&] {
        rig.h.call(wrestler_gauge_for_hud, {1, kOut, kOut + 2});
        return std::pair<int16_t, int16_t>(rig.h.read_s16(kOut), rig.h.read_s16(kOut + 2));
    };
    rig.h.call(wrestler_gauge_update, {w, 0});
    rig.h.write_u16(w + wr::gauge, 95);
    rig.h.call(wrestler_add_gauge, {w, 10});
    EXPECT_EQ(gauge(), 100);
    EXPECT_EQ(hud().first, 99); // not special until the next idle frame
    rig.h.call(wrestler_gauge_update, {w, 2});
    EXPECT_EQ(flags() & kFlagSpecial, 0u);
    rig.h.call(wrestler_gauge_update, {w, 1});
    EXPECT_EQ(flags() & kFlagSpecial, kFlagSpecial);
    EXPECT_EQ(hud(), (std::pair<int16_t, int16_t>(100, 900)));
    // In the special state: full health, every body part 50, the gauge does not move.
    rig.h.write_u16(w + wr::health, 10);
    rig.h.write_u16(w + wr::max_health, 200);
    EXPECT_EQ(call_i(wrestler_get_health, {w}), 200);
    EXPECT_EQ(call_i(wrestler_body_part, {w, 3}), 50);
    rig.h.call(wrestler_add_gauge, {w, -30});
    EXPECT_EQ(gauge(), 100);
    int frames = 0;
    while ((flags() & kFlagSpecial) && frames < 2000) {
        rig.h.call(wrestler_gauge_update, {w, 2});
        ++frames;
    }
    EXPECT_EQ(frames, 900);
    EXPECT_EQ(gauge(), 50);
    // A hit taken with 50 frames left leaves -10: the next frame ends the state.
    rig.h.write_u32(w + wr::flags_low, kFlagSpecial | kFlagShortPose);
    rig.h.write_u16(data::special_timer + 2, 50);
    rig.h.call(wrestler_gauge_update, {w, 3});
    EXPECT_EQ(rig.h.read_s16(data::special_timer + 2), -10);
    rig.h.call(wrestler_gauge_update, {w, 2});
    EXPECT_EQ(flags(), 0u);
    EXPECT_EQ(call_i(wrestler_gauge_update, {w, 4}), 900);

    // Drift after 120 idle frames.
    for (const auto& [from, to] :
         std::vector<std::pair<int16_t, int16_t>>{{31, 33}, {30, 33}, {51, 50}, {50, 50}, {49, 51}}) {
        rig.h.call(wrestler_gauge_update, {w, 0});
        rig.h.write_u16(w + wr::gauge, uint16_t(from));
        for (int f = 0; f < 119; ++f) rig.h.call(wrestler_gauge_update, {w, 1});
        EXPECT_EQ(gauge(), from) << from;
        rig.h.call(wrestler_gauge_update, {w, 1});
        EXPECT_EQ(gauge(), to) << from;
    }
    // An empty gauge: the low state, 300 frames.
    rig.h.write_u16(w + wr::gauge, 0);
    rig.h.call(wrestler_gauge_update, {w, 1});
    EXPECT_EQ(flags() & kFlagLow, kFlagLow);
    for (int f = 0; f < 300; ++f) rig.h.call(wrestler_gauge_update, {w, 2});
    EXPECT_EQ(flags() & kFlagLow, 0u);
    EXPECT_EQ(gauge(), 50);

    // Regeneration: 2 every 60 idle frames (5 every 90 while staggered), within the maximum.
    rig.h.write_u16(w + wr::health, 100);
    rig.h.call(wrestler_health_regen_tick, {w, 0});
    for (int f = 0; f < 59; ++f) rig.h.call(wrestler_health_regen_tick, {w, 1});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 100);
    rig.h.call(wrestler_health_regen_tick, {w, 1});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 102);
    EXPECT_EQ(rig.h.read_s16(data::regen_timer + 2), 0);
    rig.h.write_u32(w + wr::flags_low, kFlagStaggered);
    for (int f = 0; f < 90; ++f) rig.h.call(wrestler_health_regen_tick, {w, 1});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 107);
    rig.h.call(wrestler_add_health, {w, 500, 1});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 200);
    rig.h.call(wrestler_add_health, {w, -37, 0});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 163);
    EXPECT_EQ(rig.h.read_s16(data::last_hit_damage + 2), 37);
    rig.h.call(wrestler_add_health, {w, -400, 2});
    EXPECT_EQ(rig.h.read_s16(w + wr::health), 0);
    EXPECT_EQ(rig.h.read_s16(data::last_hit_damage + 2), 0);

    // Body parts: a byte past 127 or below 0 becomes 0.
    rig.h.write_u32(w + wr::flags_low, 0);
    rig.h.write_u8(w + wr::body_parts + 2, 120);
    rig.h.call(wrestler_add_body_part, {w, 2, 10});
    EXPECT_EQ(call_i(wrestler_body_part, {w, 2}), 0);
    rig.h.write_u8(w + wr::body_parts + 4, 15);
    rig.h.call(wrestler_add_body_part, {w, 4, -20});
    EXPECT_EQ(call_i(wrestler_body_part, {w, 4}), 0);
    rig.h.write_u8(w + wr::body_parts + 1, 15);
    rig.h.call(wrestler_add_body_part, {w, 1, 20});
    EXPECT_EQ(call_i(wrestler_body_part, {w, 1}), 35);

    // A part or slot index out of range: one log line, nothing written elsewhere.
    testing::internal::CaptureStderr();
    rig.h.call(wrestler_add_body_part, {w, 5, 1});
    rig.h.write_u8(wrestler(2) + wr::slot, 9);
    const uint32_t before = rig.h.read_u32(data::last_hit_damage + 8);
    rig.h.call(wrestler_add_health, {wrestler(2), -5, 0});
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(log.find("body part 5 is not one of 0..4"), std::string::npos) << log;
    EXPECT_NE(log.find("names slot 9"), std::string::npos) << log;
    EXPECT_EQ(rig.h.read_u32(data::last_hit_damage + 8), before);
    EXPECT_EQ(rig.h.read_u8(w + wr::body_parts + 5), 0);
}

TEST_F(MatchLibrary, RingSidesEdgesCornersAndCurves) {
    point(kA, 100, 0, 10);
    EXPECT_EQ(call_i(vec_ring_side, {kA}), 1);
    point(kA, -10, 0, -100);
    EXPECT_EQ(call_i(vec_ring_side, {kA}), 2);

    // Rays: from the centre at 256 to the z edge; from (200, 0) past the accepted x range to the x edge.
    point(kA, 0, 0, 0);
    EXPECT_EQ(call_i(vec_ray_to_ring_edge, {kA, 256, kOut}), 0);
    EXPECT_NEAR(rig.h.read_f32(kOut), 230.0 * std::tan(md::kPi / 8), 0.01);
    EXPECT_EQ(rig.h.read_f32(kOut + 8), 230.0f);
    point(kA, 200, 0, 0);
    EXPECT_EQ(call_i(vec_ray_to_ring_edge, {kA, 256, kOut}), 1);
    EXPECT_EQ(rig.h.read_f32(kOut), 230.0f);
    EXPECT_NEAR(rig.h.read_f32(kOut + 8), 30.0 / std::tan(md::kPi / 8), 0.01);
    EXPECT_EQ(call_i(vec_ray_to_ring_edge, {kA, -2048, kOut}), 2);
    EXPECT_EQ(rig.h.read_f32(kOut), 200.0f);
    EXPECT_EQ(rig.h.read_f32(kOut + 8), -230.0f);

    // Corners in reach by kind; a kind without a reach is refused.
    point(wrestler(0) + wr::centre, 180, 0, -170);
    EXPECT_EQ(call_i(wrestler_find_corner_in_range, {wrestler(0), 0u, 0}), 1); // 36 from corner 1, reach 40
    point(kA, 150, 0, -150);
    EXPECT_EQ(call_i(wrestler_find_corner_in_range, {wrestler(0), kA, 0}), -1); // 71 away
    EXPECT_EQ(call_i(wrestler_find_corner_in_range, {wrestler(0), kA, 2}), 1);  // reach 80
    EXPECT_EQ(call_i(wrestler_find_corner_in_range, {wrestler(0), kA, 7}), -1);

    // A degenerate curve (centre, mover and target one point): B on the first step, T on the second.
    constexpr uint32_t kSet = 0x80301000;
    rig.h.write_u8(data::act_input_current, 2);
    for (uint32_t s : {0u, 1u}) point(wrestler(s) + wr::position, 50, 0, 60);
    point(kB, 50, 0, 60);
    EXPECT_EQ(call_i(wrestler_curve_setup, {wrestler(0), wrestler(1), kB, kSet}), 1);
    EXPECT_EQ(call_i(wrestler_curve_step, {wrestler(1), kSet}), 0);
    EXPECT_EQ(rig.h.read_f32(wrestler(1) + wr::position), 50.0f);
    EXPECT_EQ(call_i(wrestler_curve_step, {wrestler(1), kSet}), 1);
    EXPECT_EQ(rig.h.read_f32(wrestler(1) + wr::position + 8), 60.0f);

    // A real curve: B around A to T; it starts on B, ends exactly on T, an overshoot taken at 1.0.
    point(wrestler(0) + wr::position, 0, 0, 0);
    point(wrestler(1) + wr::position, 100, 0, 0);
    point(kB, 0, 0, 100);
    const int32_t frames = call_i(wrestler_curve_setup, {wrestler(0), wrestler(1), kB, kSet});
    EXPECT_GT(frames, 10);
    EXPECT_EQ(rig.h.read_f32(data::curve_t + 8), 0.0f);
    EXPECT_EQ(call_i(wrestler_curve_step, {wrestler(1), kSet}), 0);
    // The reflected end points go through 12-bit angles: within a unit of the wrestler's place.
    EXPECT_NEAR(rig.h.read_f32(wrestler(1) + wr::position), 100.0f, 0.2);
    EXPECT_NEAR(rig.h.read_f32(wrestler(1) + wr::position + 8), 0.0f, 0.2);
    rig.h.write_f32(data::curve_t + 8, 1.7f);
    EXPECT_EQ(call_i(wrestler_curve_step, {wrestler(1), kSet}), 1);
    EXPECT_EQ(rig.h.read_f32(data::curve_t + 8), 1.0f);
    EXPECT_NEAR(rig.h.read_f32(wrestler(1) + wr::position), 0.0f, 0.2);
    EXPECT_NEAR(rig.h.read_f32(wrestler(1) + wr::position + 8), 100.0f, 0.2);
}

TEST_F(MatchLibrary, EveryDirectionPatternThroughTheThreeNumberings) {
    struct Case {
        uint32_t bits;
        int32_t dir8, dir4, diag;
    };
    const Case cases[] = {
        {0x0000, 0, -1, -1}, {0x0800, 1, 0, -1}, {0x0900, 2, 0, 0},  {0x0100, 3, 1, -1},
        {0x0500, 4, 1, 1},   {0x0400, 5, 2, -1}, {0x0600, 6, 2, 2},  {0x0200, 7, 3, -1},
        {0x0A00, 8, 0, 3},   {0x0C00, 0, 0, -1}, {0x0300, 0, 1, -1}, {0x0D00, 0, 0, -1},
        {0x0B00, 0, 0, -1},  {0x0700, 0, 1, -1}, {0x0E00, 0, 0, -1}, {0x0F00, 0, 0, -1},
    };
    for (const Case& c : cases) {
        // Bits outside the directions change nothing.
        for (uint32_t extra : {0u, 0xF0FFu}) {
            EXPECT_EQ(call_i(input_dir8_index, {c.bits | extra}), c.dir8) << std::hex << c.bits;
            EXPECT_EQ(call_i(input_dir4_index, {c.bits | extra}), c.dir4) << std::hex << c.bits;
            EXPECT_EQ(call_i(input_diag_index, {c.bits | extra}), c.diag) << std::hex << c.bits;
        }
    }
}

} // namespace
