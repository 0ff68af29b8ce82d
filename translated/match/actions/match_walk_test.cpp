// Walking, contact and area limits on wrestler records of our own over the match data's speeds,
// radii and areas: steps by pad direction and posture, the push of a dazed target, the walk with
// a partner, pushes out of overlapping wrestlers and the area clamps with what they carry along;
// then mash and struggle counters.
#include <gtest/gtest.h>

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

constexpr uint32_t kParams = 0x80300100; // slot s's parameter block at kParams + 0x40 * s
constexpr uint32_t kVec = 0x80300300, kPoint = 0x80300340, kCurve = 0x80300380;
constexpr float kDistance = 50.0f; // below the walk motions' thresholds: the ordinary motion
constexpr uint32_t kInRing = 0x4;
// Without a level bit a wrestler stands on the floor beyond a ring side: the body centre's box of
// 30 stops short of the arena's wall (area 4 beyond the +x side, say, holds x to 380).
constexpr float kFloorLimit = md::kArenaWall - 30.0f;
const int16_t kOrdinaryWalk = md::style_ordinary(0, 0), kOrdinaryStand = md::style_ordinary(1, 0);

class MatchWalk : public ::testing::Test {
protected:
    MatchWalk() {
        match_test::plant_for_actions(rig, false);
        rig.fake(wrestler_set_motion);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams + 0x40 * s);
            rig.h.write_u8(kParams + 0x40 * s + 4, 3);
            rig.h.write_u32(kParams + 0x40 * s + 0x24, 0x4);
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(w + wr::body_parts + p, 100);
            place(s, 0.0f, 0.0f);
        }
    }
    // The wrestler's root, body centre and every other body point of both arrays at (x, z).
    void place(uint32_t slot, float x, float z) {
        const uint32_t w = wrestler(slot);
        for (uint32_t p : {wr::position, 0x50u, wr::parts2}) {
            for (uint32_t i = 0; i < 20; ++i) {
                if (p == wr::position && i > 0) break;
                rig.h.write_f32(w + p + 16 * i, x);
                rig.h.write_f32(w + p + 16 * i + 4, 10.0f * float(i));
                rig.h.write_f32(w + p + 16 * i + 8, z);
            }
        }
    }
    void present(uint32_t slot) { rig.h.write_u16(wrestler(slot) + wr::character, uint16_t(slot)); }
    float x(uint32_t slot) { return rig.h.read_f32(wrestler(slot) + wr::position); }
    float z(uint32_t slot) { return rig.h.read_f32(wrestler(slot) + wr::position + 8); }
    uint32_t walk(uint16_t buttons, int16_t mode = 0) {
        rig.h.call(act_walk_by_input, {wrestler(0), wrestler(1), uint32_t(buttons), int32_t(mode), kDistance});
        return rig.h.v0();
    }
    std::string motion_call(uint32_t slot, int32_t id, uint32_t value) {
        return "wrestler_set_motion(" + match_test::hex(wrestler(slot)) + "," + match_test::hex(uint32_t(id)) + "," +
               match_test::hex(value) + ")";
    }
    uint32_t keep(uint32_t w, uint32_t mask, int16_t apply, uint32_t p1 = 0, uint32_t p2 = 0, uint32_t motion = 0,
                  uint32_t curve = 0, uint32_t point = 0, uint32_t dir = 0, float divisor = 1.0f) {
        rig.h.call(wrestler_keep_in_area, {w, p1, p2, divisor, motion, curve, point, dir, mask, int32_t(apply)});
        return rig.h.v0();
    }
    MatchRig rig;
};

TEST_F(MatchWalk, MoveByShiftsTheRootAndBodyPointsOneToNineteenOfBothArrays) {
    const uint32_t w = wrestler(0);
    place(0, 5.0f, -5.0f);
    rig.h.write_f32(kVec, 1.5f);
    rig.h.write_f32(kVec + 4, 99.0f);
    rig.h.write_f32(kVec + 8, -2.0f);
    rig.h.call(wrestler_move_by, {w, kVec});
    EXPECT_EQ(x(0), 6.5f);
    EXPECT_EQ(z(0), -7.0f);
    EXPECT_EQ(rig.h.read_f32(w + wr::position + 4), 0.0f);
    for (uint32_t base : {0x50u, wr::parts2}) {
        EXPECT_EQ(rig.h.read_f32(w + base), 5.0f) << "point 0 stays";
        EXPECT_EQ(rig.h.read_f32(w + base + 8), -5.0f);
        for (uint32_t i = 1; i < 20; ++i) {
            EXPECT_EQ(rig.h.read_f32(w + base + 16 * i), 6.5f) << i;
            EXPECT_EQ(rig.h.read_f32(w + base + 16 * i + 4), 10.0f * float(i)) << i;
            EXPECT_EQ(rig.h.read_f32(w + base + 16 * i + 8), -7.0f) << i;
        }
    }
}

TEST_F(MatchWalk, SpeedsByStyleLevelLegThresholdsAndKind) {
    const uint32_t w = wrestler(0), params = kParams, pair = kVec;
    struct Case {
        int style, leg;
        uint32_t posture;
        int16_t kind;
        float result, approach, retreat;
    };
    // Lists (md::kLegThresholds): level 1 {40}, level 2 {60, 30}, level 3 {70, 45, 20}.
    const Case cases[] = {
        {3, 70, 0, 0, 4.0f, 4.0f, 2.0f},
        {3, 69, 0, 0, 3.0f, 3.0f, 1.5f},
        {3, 44, 0, 0, 2.0f, 2.0f, 1.0f},
        {3, 19, 0, 0, 1.0f, 1.0f, 0.5f},
        {3, -128, 0, 0, 1.0f, 1.0f, 0.5f},
        {2, 60, 0, 0, 3.0f, 3.0f, 1.5f},
        {2, 29, 0, 0, 1.0f, 1.0f, 0.5f},
        {1, 39, 0, 0, 1.0f, 1.0f, 0.5f},
        {1, 40, 0, 0, 2.0f, 2.0f, 1.0f},
        // Levels without a list are taken to the nearest list.
        {0, 50, 0, 0, 2.0f, 2.0f, 1.0f},
        {9, 50, 0, 0, 3.0f, 3.0f, 1.5f},
        {9, 10, 0, 0, 1.0f, 1.0f, 0.5f},
        // Kinds: 2 doubles both; in posture 8 kind 2 answers 12 and kind 0 answers 3, the pair
        // keeps the table's values; 3 and 4 walk at 1.5; 5 at 8 in any posture.
        {3, 100, 0, 2, 8.0f, 8.0f, 4.0f},
        {3, 100, 8, 2, 12.0f, 8.0f, 4.0f},
        {3, 100, 8, 0, 3.0f, 4.0f, 2.0f},
        {3, 100, 0, 3, 1.5f, 1.5f, 2.0f},
        {3, 100, 0, 4, 1.5f, 1.5f, 2.0f},
        {3, 100, 8, 5, 8.0f, 4.0f, 2.0f},
        {2, 100, 0, 1, 3.0f, 3.0f, 1.5f},
    };
    for (const Case& c : cases) {
        rig.h.write_u8(params + 4, uint8_t(c.style));
        rig.h.write_u8(w + wr::body_parts + 3, uint8_t(int8_t(c.leg)));
        rig.h.write_u32(w + wr::flags_low, c.posture);
        rig.h.call(wrestler_move_speed, {w, pair, int32_t(c.kind)});
        const std::string at =
            "style " + std::to_string(c.style) + " leg " + std::to_string(c.leg) + " kind " + std::to_string(c.kind);
        EXPECT_EQ(rig.h.f0(), c.result) << at;
        EXPECT_EQ(rig.h.read_f32(pair), c.approach) << at;
        EXPECT_EQ(rig.h.read_f32(pair + 8), c.retreat) << at;
    }
    // Without a pair only the result.
    rig.h.write_u8(params + 4, 3);
    rig.h.write_u32(pair, 0);
    rig.h.call(wrestler_move_speed, {w, 0u, 0});
    EXPECT_EQ(rig.h.f0(), 4.0f);
    EXPECT_EQ(rig.h.read_u32(pair), 0u);
}

TEST_F(MatchWalk, WalkStepsByDirectionPostureModeAndWhereTheOtherStands) {
    const float diag4 = float(4.0 * md::kWalkDiagonal), diag2 = float(2.0 * md::kWalkDiagonal);
    struct Case {
        const char* name;
        uint32_t posture;
        uint16_t buttons;
        int16_t mode;
        float ox, oz, dx, dz;
        int32_t motion; // the motion started, -1 none
        bool separated;
        int leg = 100; // below 70 and 45 (two of style level 3's thresholds): level 1
    };
    const Case cases[] = {
        {"up toward the other", kInRing, 0x0800, 0, 0, 200, 0, 4.0f, kOrdinaryWalk, true},
        {"up away from it", kInRing, 0x0800, 0, 0, -200, 0, 2.0f, kOrdinaryWalk, true},
        {"up toward it on an injured leg", kInRing, 0x0800, 0, 0, 200, 0, 2.0f, kOrdinaryWalk, true, 44},
        {"up away on an injured leg", kInRing, 0x0800, 0, 0, -200, 0, 1.0f, kOrdinaryWalk, true, 44},
        {"right with the other level on x", kInRing, 0x0100, 0, 0, 200, 2.0f, 0, kOrdinaryWalk, true},
        {"left with the other level on x", kInRing, 0x0200, 0, 0, 200, -2.0f, 0, kOrdinaryWalk, true},
        {"down toward it", kInRing, 0x0400, 0, 0, -200, 0, -4.0f, kOrdinaryWalk, true},
        {"up-right toward it", kInRing, 0x0900, 0, 200, 200, diag4, diag4, kOrdinaryWalk, true},
        {"down-left away", kInRing, 0x0600, 0, 200, 200, -diag2, -diag2, kOrdinaryWalk, true},
        // Down overwrites up; opposite directions have no index, taken as the diagonals' 0.
        {"up with down", kInRing, 0x0C00, 0, 0, 200, 0, -diag2, kOrdinaryWalk, true},
        {"slow: 2/5 of the step", kInRing, 0x0100, 1, 200, 0, float(4.0 / 2.5), 0, -1, false},
        {"slow diagonal", kInRing, 0x0500, 1, 200, -200, float(double(diag4) / 2.5), float(double(-diag4) / 2.5), -1,
         false},
        {"axis-bound up with down", 8, 0x0C00, 0, 0, 200, 0, -3.0f, 5384, true},
        {"axis-bound right with left", 8, 0x0300, 0, 0, 200, -3.0f, 0, 5384, true},
        {"axis-bound diagonal", 8, 0x0900, 0, 0, 200, 3.0f, 3.0f, 5384, true},
        {"axis-bound slow is not slow", 8, 0x0800, 1, 0, 200, 0, 3.0f, 5384, true},
        {"axis-bound still", 8, 0x0000, 0, 0, 200, 0, 0, 5370, true},
        {"still", kInRing, 0x0000, 0, 0, 200, 0, 0, kOrdinaryStand, true},
        {"still and slow", kInRing, 0x0000, 1, 0, 200, 0, 0, -1, true},
        {"buttons other than directions", kInRing, 0xF0FF, 0, 0, 200, 0, 0, kOrdinaryStand, true},
    };
    rig.spy(wrestler_separate_from_others);
    rig.spy(wrestler_clamp_to_area);
    for (const Case& c : cases) {
        // The axis-bound walk on side 0's apron, a few steps out from its line; the others in the ring's middle.
        const float z0 = c.posture == 8 ? md::kRingEdge + 7.0f : 0.0f;
        place(0, 0, z0);
        place(1, c.ox, c.oz);
        rig.h.write_u32(wrestler(0) + wr::flags_low, c.posture);
        rig.h.write_u32(wrestler(1) + wr::flags_low, kInRing);
        rig.h.write_u8(wrestler(0) + wr::body_parts + 3, uint8_t(c.leg));
        rig.clear();
        EXPECT_EQ(walk(c.buttons, c.mode), 0u) << c.name;
        EXPECT_FLOAT_EQ(x(0), c.dx) << c.name;
        EXPECT_FLOAT_EQ(z(0), z0 + c.dz) << c.name;
        EXPECT_EQ(x(1), c.ox) << c.name;
        std::vector<std::string> motions;
        if (c.motion >= 0)
            motions.push_back(
                motion_call(0, c.motion, c.motion == kOrdinaryWalk || c.motion == kOrdinaryStand ? 3 : 0));
        EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}), motions) << c.name;
        EXPECT_EQ(rig.calls_of({"wrestler_separate_from_others"}).size(), c.separated ? 1u : 0u) << c.name;
        EXPECT_EQ(rig.calls_of({"wrestler_clamp_to_area"}),
                  std::vector<std::string>{"wrestler_clamp_to_area(" + match_test::hex(wrestler(0)) + ",3F800000,0,2)"})
            << c.name;
    }
}

TEST_F(MatchWalk, WalkingIntoADazedTargetStartsAPushWithinTheFacingAndStickLimits) {
    // The other stands 36 ahead along +x once the wrestler has stepped right by 4: in contact.
    struct Case {
        int32_t facing, right_angle;
        uint32_t high;
        int16_t other_action;
        bool push;
    };
    const Case cases[] = {
        {1024 + 22, 1024, 0, 43, true},  {1024 + 23, 1024, 0, 43, false},      {1024 - 22, 1024, 0, 43, true},
        {1024 - 23, 1024, 0, 43, false}, {1024 + 22, 1046 - 256, 0, 43, true}, {1024 + 22, 1046 - 257, 0, 43, false},
        {1024, 1024, 0x4000, 43, false}, {1024, 1024, 0, 41, false},
    };
    for (uint32_t slot : {0u, 1u}) rig.h.write_u32(wrestler(slot) + wr::flags_low, kInRing);
    for (const Case& c : cases) {
        place(0, 0, 0);
        place(1, 40, 0);
        rig.h.write_u32(wrestler(0) + wr::facing, uint32_t(c.facing));
        rig.h.write_u32(wrestler(0) + wr::flags_high, c.high);
        rig.h.write_u16(wrestler(1) + wr::action, uint16_t(c.other_action));
        rig.h.write_u32(data::ai_octant_angles + 4 * (3 - 1), uint32_t(c.right_angle));
        rig.clear();
        walk(0x0100);
        const std::string at = "facing " + std::to_string(c.facing) + " stick " + std::to_string(c.right_angle);
        EXPECT_EQ((rig.h.read_u32(wrestler(0) + wr::flags_high) & 0x2u) != 0, c.push) << at;
        // Bit 0x4000 also makes the walking motion the held one (5281).
        const int32_t walking = (c.high & 0x4000u) ? 5281 : kOrdinaryWalk;
        EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
                  std::vector<std::string>{c.push ? motion_call(0, 4949, 1) : motion_call(0, walking, 3)})
            << at;
        // Stepped 4 to x = 4, then pushed back a quarter of the overlap (44 - 36) / 4.
        EXPECT_NEAR(x(0), 2.0f, 1e-5f) << at;
    }
}

TEST_F(MatchWalk, APushMovesBothByHalfAStepUntilTheStickTurnsAwayOrLetsGo) {
    const uint32_t w = wrestler(0);
    rig.spy(wrestler_separate_from_others);
    rig.spy(wrestler_clamp_to_area);
    rig.spy(act_try_side_hold);
    for (uint32_t slot : {0u, 1u}) rig.h.write_u32(wrestler(slot) + wr::flags_low, kInRing);
    const auto start = [&] {
        place(0, 0, 0);
        place(1, 38, 0);
        rig.h.write_u32(w + wr::facing, 1024);
        rig.h.write_u32(w + wr::flags_high, 0x2);
        rig.h.write_u16(wrestler(1) + wr::action, 43);
        rig.clear();
    };
    // Under way: both move by half the step; no contact test and no motion change; only the
    // pusher is clamped.
    start();
    walk(0x0100);
    EXPECT_EQ(x(0), 2.0f);
    EXPECT_EQ(x(1), 40.0f);
    EXPECT_NE(rig.h.read_u32(w + wr::flags_high) & 0x2u, 0u);
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion", "wrestler_separate_from_others"}), std::vector<std::string>{});
    EXPECT_EQ(rig.calls_of({"wrestler_clamp_to_area"}).size(), 1u);
    // A direction more than 256 off the facing breaks it off: the full step alone, a new motion.
    start();
    walk(0x0800);
    EXPECT_EQ(rig.h.read_u32(w + wr::flags_high) & 0x2u, 0u);
    EXPECT_EQ(z(0), 2.0f); // level on z with the other: the retreat speed
    EXPECT_EQ(x(1), 38.0f);
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}), std::vector<std::string>{motion_call(0, kOrdinaryWalk, 1)});
    // The target no longer dazed breaks it off too.
    start();
    rig.h.write_u16(wrestler(1) + wr::action, 41);
    walk(0x0100);
    EXPECT_EQ(rig.h.read_u32(w + wr::flags_high) & 0x2u, 0u);
    EXPECT_EQ(x(0), 4.0f);
    // Letting go ends it, resets the side hold, separates and stands.
    start();
    walk(0x0000);
    EXPECT_EQ(rig.h.read_u32(w + wr::flags_high) & 0x2u, 0u);
    EXPECT_EQ(rig.calls_of({"act_try_side_hold"}),
              std::vector<std::string>{"act_try_side_hold(" + match_test::hex(w) + ",0,0,0)"});
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}), std::vector<std::string>{motion_call(0, kOrdinaryStand, 3)});
}

TEST_F(MatchWalk, WalkingWithAPartnerCarriesItAlongAndTurnsBoth) {
    const uint32_t w = wrestler(0), p = wrestler(1);
    const float pair_diag = float(1.5 * md::kPairDiagonal);
    struct Case {
        uint16_t buttons;
        float wz0, dx, dz;
        int32_t turn;
    };
    const Case cases[] = {
        {0x0800, 0, 0, 1.5f, 0},
        {0x8800, 0, 0, 1.5f, 34},
        {0x4800, 0, 0, 1.5f, -34},
        {0xC800, 0, 0, 1.5f, 0},
        {0x0900, 0, pair_diag, pair_diag, 0},
        {0x8000, 0, 0, 0, 34},
        // At the ring's limit (its edge less the box's 30) the partner follows the net step only.
        {0x0800, md::kRingEdge - 31.0f, 0, 1.0f, 0},
    };
    for (const Case& c : cases) {
        place(0, 0, c.wz0);
        place(1, 30, c.wz0); // in contact, but the partner does not push
        rig.h.write_u32(w + wr::flags_low, kInRing);
        rig.h.write_u32(p + wr::flags_low, kInRing);
        rig.h.write_u32(w + wr::facing, 2040);
        rig.h.write_u32(p + wr::facing, 100);
        rig.h.call(act_walk_pair_by_input, {w, p, uint32_t(c.buttons)});
        const std::string at = "buttons " + match_test::hex(c.buttons);
        EXPECT_FLOAT_EQ(x(0), c.dx) << at;
        EXPECT_FLOAT_EQ(z(0), c.wz0 + c.dz) << at;
        EXPECT_FLOAT_EQ(x(1), 30.0f + c.dx) << at;
        EXPECT_FLOAT_EQ(z(1), c.wz0 + c.dz) << at;
        const int32_t wf = 2040 + c.turn;
        EXPECT_EQ(rig.h.read_s32(w + wr::facing), wf > 2047 ? wf - 4096 : wf) << at;
        EXPECT_EQ(rig.h.read_s32(p + wr::facing), 100 + c.turn) << at;
    }
}

TEST_F(MatchWalk, DirectionChecksAndCornerAngles) {
    const uint32_t w = wrestler(0);
    struct Case {
        int16_t side;
        uint16_t bits;
        int result;
    };
    const Case cases[] = {{0, 0x0100, 1}, {0, 0x0800, 2}, {0, 0x0900, 1}, {1, 0x0100, 2},
                          {1, 0x0400, 1}, {3, 0x00FF, 0}, {2, 0x0000, 0}, {4, 0x0100, 0}};
    for (const Case& c : cases) {
        rig.h.write_u16(w + wr::ring_side, uint16_t(c.side));
        rig.h.call(wrestler_motion_dir_check, {w, uint32_t(c.bits)});
        EXPECT_EQ(rig.h.v0_s32(), c.result) << c.side << " " << c.bits;
    }
    // Corners (200, 200), (200, -200), (-200, -200), (-200, 200) seen from the ring's centre:
    // the diagonals, within the truncation of the single-precision angle.
    const int32_t angles[4] = {512, 1536, -1536, -512};
    for (int16_t k = 0; k < 4; ++k) {
        rig.h.call(wrestler_angle_to_corner, {w, int32_t(k)});
        EXPECT_NEAR(rig.h.v0_s32(), angles[k], 1) << k;
    }
    place(0, 200, 0);
    rig.h.call(wrestler_angle_to_corner, {w, 0});
    EXPECT_EQ(rig.h.v0_s32(), 0);
}

TEST_F(MatchWalk, ContactAtTheDistanceAndAroundALyingWrestler) {
    const uint32_t w = wrestler(0);
    const auto separate = [&](uint32_t dir, int32_t excluded, int16_t mode) {
        rig.h.call(wrestler_separate_from_others, {w, dir, excluded, int32_t(mode)});
        return rig.h.v0_s32();
    };
    // Standing: in contact up to and at 40, pushed back to 44.
    place(1, 40, 0);
    EXPECT_EQ(separate(0, -1, 0), 1);
    EXPECT_EQ(x(0), 0.0f) << "mode 0 only reports";
    place(1, 40.01f, 0);
    EXPECT_EQ(separate(0, -1, 2), -1);
    EXPECT_EQ(x(0), 0.0f);
    place(1, 36, 0);
    EXPECT_EQ(separate(0, -1, 1), 1); // backwards from a facing of 0: along -z, half the overlap
    EXPECT_NEAR(z(0), -4.0f, 1e-4f);
    EXPECT_NEAR(x(0), 0.0f, 1e-4f);
    // Lying (facing 0): the ellipse's radius straight ahead is 30, so contact reaches 80.
    place(0, 0, 0);
    place(1, 0, -80);
    rig.h.write_u32(wrestler(1) + wr::flags_low, kLowLying);
    EXPECT_EQ(separate(0, -1, 2), 1);
    EXPECT_NEAR(z(0), 0.0f, 1e-5f) << "a push of 0";
    place(1, 0, -80.5f);
    EXPECT_EQ(separate(0, -1, 2), -1);
    place(1, 0, -60);
    EXPECT_EQ(separate(0, -1, 2), 1);
    EXPECT_NEAR(z(0), 5.0f, 1e-4f); // (80 - 60) / 4 away
    // A wrestler of another posture is not listed.
    rig.h.write_u32(wrestler(1) + wr::flags_low, 0);
    rig.h.write_u32(w + wr::flags_low, 0x4);
    place(0, 0, 0);
    place(1, 10, 0);
    EXPECT_EQ(separate(0, -1, 2), -1);
}

TEST_F(MatchWalk, EveryOverlapPushesByItsOwnQuarterMeasuredBeforeAnyPush) {
    for (uint32_t s = 2; s < 4; ++s) present(s);
    place(1, 30, 0);
    place(2, 0, 35);
    place(3, -38, 0);
    rig.h.call(wrestler_separate_from_others, {wrestler(0), 0u, -1, 2});
    EXPECT_EQ(rig.h.v0_s32(), 1) << "nearest first";
    // (44 - 30) / 4 toward -x, (44 - 35) / 4 toward -z, (44 - 38) / 4 toward +x.
    EXPECT_NEAR(x(0), -3.5f + 1.5f, 1e-4f);
    EXPECT_NEAR(z(0), -2.25f, 1e-4f);
    // The excluded slot is skipped; the others still push.
    place(0, 0, 0);
    rig.h.call(wrestler_separate_from_others, {wrestler(0), 0u, 1, 2});
    EXPECT_EQ(rig.h.v0_s32(), 2);
    EXPECT_NEAR(x(0), 1.5f, 1e-4f);
    EXPECT_NEAR(z(0), -2.25f, 1e-4f);
    // Along x only: the z parts are dropped, not given to x.
    place(0, 0, 0);
    rig.h.call(wrestler_separate_from_others, {wrestler(0), 0x0300u, -1, 2});
    EXPECT_NEAR(x(0), -2.0f, 1e-4f);
    EXPECT_EQ(z(0), 0.0f);
    place(0, 0, 0);
    rig.h.call(wrestler_separate_from_others, {wrestler(0), 0x0C00u, -1, 2});
    EXPECT_NEAR(x(0), 0.0f, 1e-4f);
    EXPECT_NEAR(z(0), -2.25f, 1e-4f);
}

TEST_F(MatchWalk, AreaLimitsReportTheSamePassedLimitsWhetherAppliedOrNot) {
    const uint32_t w = wrestler(0);
    // With no level bit (the floor's area 3 + side 1) the box of 30 around the centre stops short
    // of the wall; the floor's areas continue nowhere here, so the limit passed stands in the high half.
    const float wall = kFloorLimit;
    place(0, wall + 20, 0);
    EXPECT_EQ(keep(w, 2, 0), 0x01000000u);
    EXPECT_EQ(x(0), wall + 20);
    EXPECT_EQ(keep(w, 2, 1), 0x01000000u);
    EXPECT_EQ(x(0), wall);
    EXPECT_EQ(keep(w, 2, 1), 0u);
    // A divisor takes a part of the gap; direction bits leave the other axes alone (the floor
    // beyond the -z side, area 5, holds both x and z at the wall).
    place(0, wall + 20, -wall - 20);
    EXPECT_EQ(keep(w, 2, 1, 0, 0, 0, 0, 0, 0, 4.0f), 0x05000000u);
    EXPECT_EQ(x(0), wall + 15);
    EXPECT_EQ(z(0), -wall - 15);
    place(0, wall + 20, -wall - 20);
    EXPECT_EQ(keep(w, 2, 1, 0, 0, 0, 0, 0, 0x0400), 0x05000000u);
    EXPECT_EQ(x(0), wall + 20);
    EXPECT_EQ(z(0), -wall);
    // A box wider than the ring's area: past both x limits, the greater one's correction.
    rig.h.write_u32(w + wr::flags_low, kInRing);
    place(0, 0, 0);
    rig.h.write_f32(w + 0x50 + 16 * 2, -500.0f);
    rig.h.write_f32(w + 0x50 + 16 * 3, 500.0f);
    EXPECT_EQ(keep(w, 14, 1), 0x0300u);
    EXPECT_EQ(x(0), md::kRingEdge - 500.0f);
    // On the apron: the root alone, whatever the mask selects (side 1's apron reaches x 245).
    rig.h.write_u32(w + wr::flags_low, 0x8);
    place(0, md::kApronOuter - 5, 0);
    rig.h.write_f32(w + 0x50 + 16 * 2, 500.0f);
    EXPECT_EQ(keep(w, 0xFFFFE, 1), 0u);
    place(0, md::kApronOuter + 5, 0);
    EXPECT_EQ(keep(w, 0xFFFFE, 1), 0x0100u);
    EXPECT_EQ(x(0), md::kApronOuter);
}

TEST_F(MatchWalk, EachLevelIsKeptInsideItsOwnArea) {
    const uint32_t w = wrestler(0);
    // Areas told apart by their +x limit alone: the ring's one area 0, the floor's and the
    // apron's areas of side 1 (+x), 4 and 8.
    for (const auto& [area, greatest_x] : std::vector<std::pair<uint32_t, float>>{{0, 100}, {4, 300}, {8, 250}}) {
        const uint32_t t = data::area_bounds + 16 * area;
        rig.h.write_f32(t, 1000.0f);
        rig.h.write_f32(t + 4, greatest_x);
        rig.h.write_f32(t + 8, -1000.0f);
        rig.h.write_f32(t + 12, -1000.0f);
    }
    struct Case {
        uint32_t level;
        uint32_t bits;
        float x;
    };
    // The ring and the floor keep the box of 30 inside; the apron only the root. Area 4 continues
    // nowhere, so its limit stands in the high half.
    const Case cases[] = {
        {0x4, 0x0100, 70.0f}, {0x10, 0x01000000, 270.0f}, {0x0, 0x01000000, 270.0f}, {0x8, 0x0100, 250.0f}};
    for (const Case& c : cases) {
        rig.h.write_u32(w + wr::flags_low, c.level);
        place(0, 350, 0);
        EXPECT_EQ(keep(w, 2, 1), c.bits) << c.level;
        EXPECT_EQ(x(0), c.x) << c.level;
    }
}

TEST_F(MatchWalk, AnAreaThatContinuesKeepsItsMaskInTheLowHalf) {
    const uint32_t w = wrestler(0);
    // Area 4 (the floor beyond +x) continues toward +z: past z and x near the wall's corner,
    // still on side 1.
    const float wall = kFloorLimit;
    rig.h.write_u32(data::area_continuation_masks + 4 * (4 - 3), 0x0800);
    place(0, wall + 20, wall + 10);
    EXPECT_EQ(keep(w, 2, 1), 0x01000800u);
    EXPECT_EQ(x(0), wall);
    EXPECT_EQ(z(0), wall);
    // A box whose centre lies on another side than the body centre: area 3 (continuing toward
    // +x) hands over to area 4 once, with the limits already taken.
    rig.h.write_u32(data::area_continuation_masks + 4 * (3 - 3), 0x0100);
    place(0, wall - 5, wall + 5);
    rig.h.write_f32(w + 0x50 + 16 * 3, wall + 80);
    EXPECT_EQ(keep(w, 0xA, 0), 0x01000800u);
    rig.h.write_u32(data::area_continuation_masks + 4 * (4 - 3), 0);
    EXPECT_EQ(keep(w, 0xA, 0), 0x09000000u);
}

TEST_F(MatchWalk, ClampsCarryPartnersUpToTheMotionsFrameMarkAndMoveCurvesAndPoints) {
    const uint32_t w = wrestler(0);
    present(2);
    struct Case {
        uint8_t mark;
        int16_t frame;
        bool follow;
    };
    const Case cases[] = {{20, 19, true}, {20, 20, true}, {20, 21, false}, {0, 500, true}};
    for (const Case& c : cases) {
        place(0, kFloorLimit + 20, 0);
        place(1, 50, 0);
        place(2, -50, 0);
        rig.h.write_u8(w + wr::motion_state + 0x0F, c.mark);
        rig.h.write_u16(w + wr::frame, uint16_t(c.frame));
        rig.h.call(wrestler_clamp_to_area_in_motion, {w, wrestler(1), wrestler(2), 1.0f, 0u, 2u});
        EXPECT_EQ(rig.h.v0(), 0x01000000u);
        EXPECT_EQ(x(0), kFloorLimit);
        EXPECT_EQ(x(1), c.follow ? 30.0f : 50.0f) << int(c.frame);
        EXPECT_EQ(x(2), c.follow ? -70.0f : -50.0f) << int(c.frame);
    }
    // A curve's three points and a point follow the correction.
    place(0, kFloorLimit + 20, 0);
    for (uint32_t i = 0; i < 3; ++i) rig.h.write_f32(kCurve + 16 * i, float(i));
    rig.h.call(wrestler_clamp_to_area_with_curve, {w, 0u, 2.0f, kCurve, 2u});
    EXPECT_EQ(x(0), kFloorLimit + 10);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rig.h.read_f32(kCurve + 16 * i), float(i) - 10.0f);
    rig.h.write_f32(kPoint, 7.0f);
    rig.h.call(wrestler_clamp_to_area_with_point, {w, 0u, 0u, 1.0f, kPoint, 2u});
    EXPECT_EQ(x(0), kFloorLimit);
    EXPECT_EQ(rig.h.read_f32(kPoint), -3.0f);
}

TEST_F(MatchWalk, ProbesTestAMoveWithoutMakingIt) {
    const uint32_t w = wrestler(0);
    place(0, kFloorLimit - 30, 0);
    place(1, kFloorLimit - 10, 60); // 36 from where the vector would take it
    rig.h.write_f32(kVec, 40.0f);
    rig.h.write_f32(kVec + 8, 30.0f);
    rig.h.call(wrestler_probe_area, {w, 2u, kVec});
    EXPECT_EQ(rig.h.v0(), 0x01000000u);
    rig.h.call(wrestler_probe_contact, {w, kVec});
    EXPECT_EQ(rig.h.v0_s32(), 1);
    EXPECT_EQ(x(0), kFloorLimit - 30);
    EXPECT_EQ(z(0), 0.0f);
}

// ---- a scripted scene ----

// One frame's state of the two wrestlers.
struct SceneRow {
    float x0, z0;
    int32_t facing0;
    uint32_t bits0;
    float x1, z1;
    int32_t facing1;
    uint32_t bits1;
    int32_t contact; // the first wrestler in contact with slot 0 after the frame, or -1
    bool pushing;
};

// Two wrestlers walk toward each other from 120 apart, turning toward each other at 128 a frame;
// the second is dazed (action 43) from frame 9 on and stops walking, and the first, now facing it,
// pushes it along until it lets go in frame 15; then it walks up-left away.
std::vector<SceneRow> run_scene(MatchRig& rig, uint32_t frames) {
    std::vector<SceneRow> rows;
    for (uint32_t f = 0; f < frames; ++f) {
        const uint16_t pad0 = f < 15 ? 0x0100 : f < 16 ? 0x0000 : 0x0A00;
        const uint16_t pad1 = f < 9 ? 0x0200 : 0x0000;
        if (f == 9) rig.h.write_u16(wrestler(1) + wr::action, 43);
        uint32_t bits[2] = {0, 0};
        for (uint32_t slot = 0; slot < 2; ++slot) {
            const uint32_t w = wrestler(slot), o = wrestler(slot ^ 1);
            if (rig.h.read_s16(w + wr::action) != kActionNeutral) continue;
            const float dx = rig.h.read_f32(o + wr::centre) - rig.h.read_f32(w + wr::centre);
            const float dz = rig.h.read_f32(o + wr::centre + 8) - rig.h.read_f32(w + wr::centre + 8);
            rig.h.call(act_walk_by_input, {w, o, uint32_t(slot == 0 ? pad0 : pad1), 0, std::sqrt(dx * dx + dz * dz)});
            bits[slot] = rig.h.v0();
            rig.h.call(wrestler_measure_to, {w, o, 0x80300300u, 0u});
            rig.h.call(wrestler_turn_toward, {w, rig.h.read_u32(0x80300300), 128, 0u, 0u, 0u});
        }
        rig.h.call(wrestler_separate_from_others, {wrestler(0), 0u, -1, 0});
        const int32_t contact = rig.h.v0_s32();
        const auto at = [&](uint32_t slot, uint32_t off) { return rig.h.read_f32(wrestler(slot) + off); };
        rows.push_back({at(0, wr::position), at(0, wr::position + 8), rig.h.read_s32(wrestler(0) + wr::facing), bits[0],
                        at(1, wr::position), at(1, wr::position + 8), rig.h.read_s32(wrestler(1) + wr::facing), bits[1],
                        contact, (rig.h.read_u32(wrestler(0) + wr::flags_high) & 0x2u) != 0});
    }
    return rows;
}

TEST_F(MatchWalk, TwoWrestlersWalkIntoEachOtherFrameByFrame) {
    place(0, -60, 196);
    place(1, 60, 196);
    for (uint32_t slot : {0u, 1u}) rig.h.write_u32(wrestler(slot) + wr::flags_low, kInRing);
    rig.h.write_u32(wrestler(1) + wr::facing, uint32_t(-2048));
    // Worked by hand from the match data: 4 a frame toward the other (approach speed), 2 away
    // (retreat); contact within 40, each overlap pushed back a quarter of the way to 44; a push
    // moves both by half the step; a diagonal away is 2 x 0.7071 on each axis; the ring's box
    // stops the body centre at its edge less 30, 200 (the ring's one area reports the limit passed
    // in the low half, 0x0800).
    // Facings turn 128 a frame toward the angle from one body centre to the other.
    const SceneRow expected[] = {
        {-56.0000f, 196.0000f, 128, 0x0, 56.0000f, 196.0000f, -1920, 0x0, -1, false},
        {-52.0000f, 196.0000f, 256, 0x0, 52.0000f, 196.0000f, -1792, 0x0, -1, false},
        {-48.0000f, 196.0000f, 384, 0x0, 48.0000f, 196.0000f, -1664, 0x0, -1, false},
        {-44.0000f, 196.0000f, 512, 0x0, 44.0000f, 196.0000f, -1536, 0x0, -1, false},
        {-40.0000f, 196.0000f, 640, 0x0, 40.0000f, 196.0000f, -1408, 0x0, -1, false},
        {-36.0000f, 196.0000f, 768, 0x0, 36.0000f, 196.0000f, -1280, 0x0, -1, false},
        {-32.0000f, 196.0000f, 896, 0x0, 32.0000f, 196.0000f, -1152, 0x0, -1, false},
        {-28.0000f, 196.0000f, 1024, 0x0, 28.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-24.0000f, 196.0000f, 1024, 0x0, 24.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-20.0000f, 196.0000f, 1024, 0x0, 24.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-17.0000f, 196.0000f, 1024, 0x0, 24.0000f, 196.0000f, -1024, 0x0, -1, true},
        {-15.0000f, 196.0000f, 1024, 0x0, 26.0000f, 196.0000f, -1024, 0x0, -1, true},
        {-13.0000f, 196.0000f, 1024, 0x0, 28.0000f, 196.0000f, -1024, 0x0, -1, true},
        {-11.0000f, 196.0000f, 1024, 0x0, 30.0000f, 196.0000f, -1024, 0x0, -1, true},
        {-9.0000f, 196.0000f, 1024, 0x0, 32.0000f, 196.0000f, -1024, 0x0, -1, true},
        {-9.0000f, 196.0000f, 1024, 0x0, 32.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-10.4142f, 197.4142f, 1045, 0x0, 32.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-11.8284f, 198.8284f, 1066, 0x0, 32.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-13.2426f, 200.0000f, 1081, 0x0800, 32.0000f, 196.0000f, -1024, 0x0, -1, false},
        {-14.6569f, 200.0000f, 1079, 0x0800, 32.0000f, 196.0000f, -1024, 0x0, -1, false},
    };
    const std::vector<SceneRow> rows = run_scene(rig, std::size(expected));
    for (size_t i = 0; i < rows.size(); ++i) {
        const SceneRow &r = rows[i], &e = expected[i];
        EXPECT_NEAR(r.x0, e.x0, 1e-3f) << "frame " << i;
        EXPECT_NEAR(r.z0, e.z0, 1e-3f) << "frame " << i;
        EXPECT_EQ(r.facing0, e.facing0) << "frame " << i;
        EXPECT_EQ(r.bits0, e.bits0) << "frame " << i;
        EXPECT_NEAR(r.x1, e.x1, 1e-3f) << "frame " << i;
        EXPECT_NEAR(r.z1, e.z1, 1e-3f) << "frame " << i;
        EXPECT_EQ(r.facing1, e.facing1) << "frame " << i;
        EXPECT_EQ(r.bits1, e.bits1) << "frame " << i;
        EXPECT_EQ(r.contact, e.contact) << "frame " << i;
        EXPECT_EQ(r.pushing, e.pushing) << "frame " << i;
    }
}

// ---- mash and struggle ----

class MatchMash : public MatchWalk {
protected:
    int32_t mash(uint16_t buttons, int16_t mode) {
        rig.h.call(act_mash_counter, {wrestler(0), uint32_t(buttons), int32_t(mode)});
        return rig.h.v0_s32();
    }
    void pin(int16_t count, int16_t frames) {
        rig.h.write_u16(data::pin_clocks + 2, uint16_t(count));
        rig.h.write_u16(data::pin_clocks + 4, uint16_t(frames));
    }
    void action(int16_t a) { rig.h.write_u16(wrestler(0) + wr::action, uint16_t(a)); }
    int16_t series() { return rig.h.read_s16(data::series_presses); }
    int16_t total() { return rig.h.read_s16(data::total_presses); }
};

TEST_F(MatchMash, SeriesNeedPressesByActionAndPinCount) {
    action(54);
    for (int i = 1; i <= 7; ++i) EXPECT_EQ(mash(0x8000, 1), 2) << i;
    EXPECT_EQ(mash(0x0010, 1), 1);
    EXPECT_EQ(series(), 0);
    EXPECT_EQ(mash(0x4000, 1), 2);
    struct Case {
        int16_t action, count, frames;
        int presses; // the press that completes the series
        int last;
    };
    const Case cases[] = {{52, 0, 0, 3, 1},  {58, 1, 40, 2, 1}, {52, 2, 15, 1, 1}, {52, 2, 16, 1, 3},
                          {58, 2, 16, 1, 3}, {52, 3, 0, 1, 1},  {52, -1, 0, 1, 1}, {41, 2, 16, 4, 1}};
    for (const Case& c : cases) {
        action(c.action);
        pin(c.count, c.frames);
        mash(0, 0);
        for (int i = 1; i < c.presses; ++i) EXPECT_EQ(mash(0x0020, 1), 2) << c.action << " " << c.count;
        EXPECT_EQ(mash(0x0020, 1), c.last) << c.action << " count " << c.count << " frame " << c.frames;
        EXPECT_EQ(series(), 0);
    }
}

TEST_F(MatchMash, NoPressChangesNothingAndTheTotalCounts) {
    action(41);
    mash(0x8000, 1);
    mash(0x8000, 2);
    mash(0x8000, 2);
    for (int16_t mode : {1, 2}) {
        EXPECT_EQ(mash(0x0F0F, mode), 0) << mode;
        EXPECT_EQ(series(), 1);
        EXPECT_EQ(total(), 2);
    }
    EXPECT_EQ(mash(0, 3), 2);
    EXPECT_EQ(mash(0x8000, 4), 0);
    EXPECT_EQ(mash(0, 0), 0);
    EXPECT_EQ(series(), 0);
    EXPECT_EQ(total(), 0);
    // A record naming no slot counts nothing.
    rig.h.write_u8(wrestler(0) + wr::slot, 7);
    EXPECT_EQ(mash(0x8000, 2), 0);
    EXPECT_EQ(rig.h.read_s16(data::total_presses + 2 * 7), 0);
}

TEST_F(MatchMash, StruggleTicksCountDownFasterWithEverySeries) {
    const uint32_t w = wrestler(0);
    const auto tick = [&](const Routine& f, int16_t countdown, uint16_t buttons, uint32_t hold = 0) {
        rig.h.write_u16(w + wr::countdown, uint16_t(countdown));
        rig.h.call(f, {w, uint32_t(buttons), hold});
        return rig.h.v0_s32();
    };
    action(41);
    mash(0, 0);
    EXPECT_EQ(tick(act_struggle_tick, 0, 0), 1);
    EXPECT_EQ(rig.h.read_s16(w + wr::countdown), -1);
    EXPECT_EQ(tick(act_struggle_tick, 1, 0), 0);
    for (int i = 0; i < 3; ++i) mash(0x8000, 1);
    EXPECT_EQ(tick(act_struggle_tick, 1, 0x8000), 1) << "the fourth press completes a series";
    EXPECT_EQ(rig.h.read_s16(w + wr::countdown), -1);
    // Holding keeps it at 0.
    EXPECT_EQ(tick(act_struggle_tick_hold, 0, 0, 1), 0);
    EXPECT_EQ(rig.h.read_s16(w + wr::countdown), 0);
    EXPECT_EQ(tick(act_struggle_tick_hold, 0, 0, 0), 1);
    // The slow tick: the 75% roll gives the frame's step back; it ends at 0.
    bool roll = true;
    rig.fake(random_chance, [&roll](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll ? 1 : 0); });
    EXPECT_EQ(tick(act_struggle_tick_slow, 1, 0), 0);
    EXPECT_EQ(rig.h.read_s16(w + wr::countdown), 1);
    EXPECT_EQ(rig.calls_of({"random_chance"}).back(), "random_chance(2EE)");
    roll = false;
    EXPECT_EQ(tick(act_struggle_tick_slow, 1, 0), 1);
    EXPECT_EQ(tick(act_struggle_tick_slow, 1, 0, 1), 0);
    EXPECT_EQ(rig.h.read_s16(w + wr::countdown), 0);
    roll = true;
    for (int i = 0; i < 3; ++i) mash(0x8000, 1);
    EXPECT_EQ(tick(act_struggle_tick_slow, 1, 0x8000), 1) << "a completed series still costs its step";
}

} // namespace
