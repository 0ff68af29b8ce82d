// Running, the running attacks, the neutral state's branches and the direction tests on wrestler
// records of our own over the synthetic cartridge's data: the branch outcomes as one table, the
// apron side change over frames, the running attacks' band, option and arming, the side check,
// the run-edge and contact tests, and a scripted scene.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "../branch_helpers.hpp"
#include "../props.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/match_motion_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

constexpr uint32_t kParams = 0x80300100, kAbilities = kParams + 0x24;
constexpr uint32_t kRunFlags = 0x20;
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10, kLying = 0x10000;

class MatchBranches : public ::testing::Test {
protected:
    MatchBranches() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::link1, 0xFF);
            rig.h.write_u8(w + wr::follower, 0xFF);
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u16(w + wr::side_index, 0x7F);
            place(s, s == 0 ? 0.0f : 300.0f, 0.0f);
        }
        rig.h.write_u32(data::act_ctx_current, w0());
        rig.h.write_u32(data::act_ctx_opponent, w1());
        rig.fake(prop_drop_pending);
    }
    static uint32_t w0() { return wrestler(0); }
    static uint32_t w1() { return wrestler(1); }
    void place(uint32_t s, float x, float z) {
        for (uint32_t at : {wr::position, uint32_t(0x50), wr::centre}) {
            rig.h.write_f32(wrestler(s) + at, x);
            rig.h.write_f32(wrestler(s) + at + 8, z);
        }
    }
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(wrestler(s) + wr::flags_low, v); }
    void set_high(uint32_t s, uint32_t v) { rig.h.write_u32(wrestler(s) + wr::flags_high, v); }
    uint32_t high(uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_high); }
    int16_t action(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::action); }
    int16_t phase(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::phase); }
    int16_t side(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::side_index); }
    uint16_t run(uint32_t s) { return rig.h.read_u16(wrestler(s) + kRunFlags); }
    // The measurement the dispatch leaves: the distance and the angle toward the opponent.
    void measure(float distance, int32_t angle) {
        rig.h.write_f32(data::opp_measure + polar_rec::distance, distance);
        rig.h.write_u32(data::opp_measure + polar_rec::angle, uint32_t(angle));
    }
    MatchRig rig;
};

// ---- the branches and the run services: one frame each ----

TEST_F(MatchBranches, OneFrameOutcomesOfTheBranchesAndTheRunServices) {
    struct Case {
        const char* what;
        std::function<void()> setup;
        uint32_t routine;
        std::vector<uint32_t> args;
        uint32_t result;
        int16_t action, side; // side 0x7F: untouched
        uint16_t run;
        int16_t phase = 0;
    };
    const uint32_t W = w0(), O = w1();
    // The lying opponent at the origin faces +z; the wrestler stands 35 along it (its ellipse's
    // radius that way is 30, every reach is at least 10).
    const auto lying_beside = [this](uint32_t w_level, uint32_t o_level) {
        set_low(0, w_level);
        set_low(1, o_level | kLying);
        place(1, 0.0f, 0.0f);
        place(0, 0.0f, 35.0f);
        measure(35.0f, 2048);
    };
    const uint32_t dist35 = fbits(35.0f);
    // A rebound run meeting the floor's wall: the area clamp answers the given wall bits.
    const auto floor_rebound = [this](uint32_t walls, float x, float z) {
        return [this, walls, x, z] {
            set_low(0, kFloor);
            place(0, x, z);
            rig.h.write_u16(w0() + kRunFlags, 0x0022);
            rig.fake(wrestler_clamp_to_area, [walls](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, walls); });
        };
    };
    const std::vector<Case> cases = {
        {"a diagonal run toward the corner the wrestler stands at does not start",
         [&] {
             set_low(0, kRing);
             place(0, 190.0f, 190.0f);
         },
         move_run_step,
         {W, 0x0904, data::run_heading},
         1,
         41,
         0,
         0},
        {"a straight run in the ring starts along its side",
         [&] { set_low(0, kRing); },
         move_run_step,
         {W, 0x0100, data::run_heading},
         0,
         41,
         1,
         0x0003},
        {"R on the apron gives 8 before any other test",
         [&] { lying_beside(kApron, kApron); },
         act_neutral_try_r,
         {W, O, 0x0010, dist35},
         1,
         8,
         0x7F,
         0},
        {"R beside a lying opponent in the ring: the pair 47",
         [&] { lying_beside(kRing, kRing); },
         act_neutral_try_r,
         {W, O, 0x0010, dist35},
         1,
         47,
         0x7F,
         0},
        {"A with ability 0x2 on the apron: the apron strike toward the ring",
         [&] {
             set_low(0, kApron);
             set_low(1, kRing);
             rig.h.write_u32(kAbilities, 0x2);
         },
         act_neutral_try_a,
         {W, O, 0x8000, data::opp_measure},
         1,
         26,
         0x7F,
         0},
        {"A with ability 0x2 on the apron, opponent on the floor: toward the floor",
         [&] {
             set_low(0, kApron);
             set_low(1, kFloor);
             rig.h.write_u32(kAbilities, 0x2);
         },
         act_neutral_try_a,
         {W, O, 0x8000, data::opp_measure},
         1,
         27,
         0x7F,
         0},
        {"A without it: 63",
         [&] {
             set_low(0, kApron);
             set_low(1, kRing);
         },
         act_neutral_try_a,
         {W, O, 0x8000, data::opp_measure},
         1,
         63,
         0x7F,
         0},
        {"C-down with a direction beside a lying opponent: a run",
         [&] { lying_beside(kRing, kRing); },
         act_neutral_try_cdown,
         {W, O, 0x0804, dist35},
         1,
         3,
         0x7F,
         0},
        {"C-down without a direction beside it: the pair 49",
         [&] { lying_beside(kRing, kRing); },
         act_neutral_try_cdown,
         {W, O, 0x0004, dist35},
         1,
         49,
         0x7F,
         0},
        {"B beside a lying opponent: 80",
         [&] { lying_beside(kRing, kRing); },
         act_neutral_try_b,
         {W, O, 0x4000, data::opp_measure},
         1,
         80,
         0x7F,
         0},
        {"B beside it with 0x4000 of +0x18: 35",
         [&] {
             lying_beside(kRing, kRing);
             set_high(0, 0x4000);
         },
         act_neutral_try_b,
         {W, O, 0x4000, data::opp_measure},
         1,
         35,
         0x7F,
         0},
        {"B beside a lying opponent already in a pair: still 80",
         [&] {
             lying_beside(kFloor, kFloor);
             set_high(1, kHighProtected);
         },
         act_neutral_try_b,
         {W, O, 0x4000, data::opp_measure},
         1,
         80,
         0x7F,
         0},
        {"B with the opponent standing far: the strike 29",
         [&] {
             set_low(0, kRing);
             set_low(1, kRing);
             measure(300.0f, 1024);
         },
         act_neutral_try_b,
         {W, O, 0x4000, data::opp_measure},
         1,
         29,
         0x7F,
         0},
        {"C-down along the apron toward a corner, the related slot byte 7 naming no record: the ability allows it",
         [&] {
             set_low(0, kApron);
             rig.h.write_u16(w0() + wr::ring_side, 0);
             rig.h.write_u8(w0() + wr::target, 7);
             rig.h.write_u32(kAbilities, 0x4000);
         },
         act_neutral_try_corner,
         {W, 0x0004, 0x0100, 0x0100},
         1,
         9,
         3,
         0,
         1},
        {"the same without the ability: nothing",
         [&] {
             set_low(0, kApron);
             rig.h.write_u16(w0() + wr::ring_side, 0);
             rig.h.write_u8(w0() + wr::target, 7);
         },
         act_neutral_try_corner,
         {W, 0x0004, 0x0100, 0x0100},
         0,
         41,
         0x7F,
         0},
        {"corner arrival after a rebound with 0x400 and 0x800: 20",
         [&] {
             set_low(0, kRing);
             place(0, 195.0f, 195.0f);
             rig.h.write_u16(w0() + wr::side_index, 0);
             rig.h.write_u16(w0() + kRunFlags, 0x0C28);
         },
         move_run_edge_check,
         {W, 0, 1},
         1,
         20,
         0,
         0x0C28},
        {"a floor rebound pushed back by high wall bits only: 17",
         floor_rebound(0x00010000, 0.0f, 0.0f),
         move_run_edge_check,
         {W, 0, 1},
         1,
         17,
         0x7F,
         0x0022},
        {"a floor rebound within 55.0 of a floor corner: 18",
         floor_rebound(0x0800, 345.0f, 345.0f),
         move_run_edge_check,
         {W, 0, 1},
         1,
         18,
         0x7F,
         0x0022},
        {"a floor rebound 55.5 from the corner: 16",
         floor_rebound(0x0800, 380.0f, 324.5f),
         move_run_edge_check,
         {W, 0, 1},
         1,
         16,
         0x7F,
         0x0022},
        {"the match's end brakes a run frame before any wall test",
         [&] {
             set_low(0, kRing);
             rig.h.write_u8(data::match_state_flags, kEndStarted);
             rig.h.write_u16(w0() + kRunFlags, 0x0003);
             rig.h.write_u16(w0() + wr::action, 3);
             rig.h.write_u16(w0() + wr::side_index, 0);
             rig.fake(wrestler_clamp_to_area, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x0800); });
         },
         move_run_edge_check,
         {W, 0, 1},
         1,
         3,
         0,
         0x0003,
         3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t s : {0u, 1u}) {
            set_high(s, 0);
            rig.h.write_u16(wrestler(s) + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u16(wrestler(s) + wr::phase, 0);
            rig.h.write_u16(wrestler(s) + wr::side_index, 0x7F);
            rig.h.write_u16(wrestler(s) + kRunFlags, 0);
            rig.h.write_u8(wrestler(s) + wr::target, uint8_t(s ^ 1));
            place(s, s == 0 ? 0.0f : 300.0f, 0.0f);
        }
        rig.h.write_u32(kAbilities, 0);
        rig.h.write_u8(data::match_state_flags, 0);
        rig.real(wrestler_clamp_to_area);
        measure(300.0f, 1024);
        c.setup();
        switch (c.args.size()) {
        case 3: rig.h.call_at(c.routine, {c.args[0], c.args[1], c.args[2]}); break;
        default: rig.h.call_at(c.routine, {c.args[0], c.args[1], c.args[2], c.args[3]}); break;
        }
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(action(0), c.action);
        EXPECT_EQ(side(0), c.side);
        EXPECT_EQ(run(0), c.run);
        EXPECT_EQ(phase(0), c.phase);
    }
}

// The side change along the apron starts on the 13th frame in a row pushing along it; a frame
// without the push or an action change starts the count again, a frame the partner rule blocks
// leaves it as it is, and a side another wrestler is already taking is refused.
TEST_F(MatchBranches, SideChangeOnTheThirteenthMatchingFrame) {
    // Quarter 3: up runs along it (toward quarter 2); the partner rule reserves up for slot 0.
    set_low(0, kApron | 0x2);
    rig.h.write_u16(w0() + wr::ring_side, 3);
    rig.h.write_u16(game::data::rule_flags, kRuleTag);
    const auto frame = [&](uint16_t held, bool active = true) {
        set_low(0, kApron | (active ? 0x2 : 0));
        rig.h.call_at(act_try_side_hold, {w0(), held, 0x0800, 1});
        return rig.h.v0();
    };
    const auto count = [&] { return rig.h.read_s16(data::side_hold_frames); };
    for (int i = 0; i < 6; ++i) EXPECT_EQ(frame(0x0800), 0u);
    EXPECT_EQ(count(), 6);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(frame(0x0800, false), 0u); // blocked: kept
    EXPECT_EQ(count(), 6);
    EXPECT_EQ(frame(0), 0u); // no push: again from 0
    EXPECT_EQ(count(), 0);
    for (int i = 0; i < 5; ++i) frame(0x0800);
    rig.h.call_at(wrestler_set_action, {w0(), uint32_t(kActionNeutral)}); // an action change
    EXPECT_EQ(count(), 0);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(frame(0x0800), 0u) << i;
    // Another wrestler taking side 2 refuses every frame while it lasts.
    rig.h.write_u16(w1() + wr::action, 2);
    rig.h.write_u16(w1() + wr::side_index, 2);
    EXPECT_EQ(frame(0x0800), 0u);
    EXPECT_EQ(action(0), kActionNeutral);
    rig.h.write_u16(w1() + wr::action, uint16_t(kActionNeutral));
    EXPECT_EQ(frame(0x0800), 1u);
    EXPECT_EQ(action(0), 2);
    EXPECT_EQ(side(0), 2); // the lower neighbour of quarter 3
    EXPECT_TRUE(high(0) & 0x20u);
}

// The pair starts of the branches: both actions set without the change flag, the links and the
// protection; a protected opponent is taken only into 124/125.
TEST_F(MatchBranches, PairStartsLinkBothAndSpareAProtectedOpponentExceptTheRisingPair) {
    struct Case {
        const char* what;
        uint32_t routine;
        uint16_t held;
        uint32_t o_low;
        int16_t o_action, o_phase;
        int16_t leader;
        bool first_link; // +0x345 of the taken wrestler set too
    };
    const std::vector<Case> cases = {
        {"C-down: 49/50", act_neutral_try_cdown, 0x0004, kRing | kLying, kActionNeutral, 0, 49, true},
        {"R: 47/48", act_neutral_try_r, 0x0010, kRing | kLying, kActionNeutral, 0, 47, false},
        {"A: 53/54", act_neutral_try_a, 0x8000, kRing | kLying, kActionNeutral, 0, 53, true},
        {"L on a lying opponent: 45/46", act_neutral_try_l, 0x0020, kRing | kLying, kActionNeutral, 0, 45, true},
        {"L on a rising opponent: 124/125", act_neutral_try_l, 0x0020, kRing, 43, 1, 124, true},
    };
    for (bool protect : {false, true}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (protect ? ", protected" : ""));
            for (uint32_t s : {0u, 1u}) {
                rig.h.write_u8(wrestler(s) + wr::follower, 0xFF);
                rig.h.write_u8(wrestler(s) + wr::link1, 0xFF);
                rig.h.write_u8(wrestler(s) + wr::target, 0xFF);
                rig.h.write_u16(wrestler(s) + wr::phase, 0);
            }
            rig.h.write_u16(w0() + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u16(w1() + wr::action, uint16_t(c.o_action));
            rig.h.write_u16(w1() + wr::phase, uint16_t(c.o_phase));
            set_low(0, kRing);
            set_low(1, c.o_low);
            set_high(0, 0x04000000);
            set_high(1, protect ? kHighProtected : 0);
            place(1, 0.0f, 0.0f);
            place(0, 0.0f, 35.0f);
            measure(35.0f, 2048);
            const bool measured = c.routine != act_neutral_try_cdown && c.routine != act_neutral_try_r;
            rig.h.call_at(c.routine, {w0(), w1(), c.held, measured ? data::opp_measure : fbits(35.0f)});
            const bool taken = !protect || c.leader == 124;
            if (!taken) {
                EXPECT_NE(action(1), c.leader + 1);
                EXPECT_EQ(rig.h.read_u8(w0() + wr::follower), 0xFF);
                continue;
            }
            EXPECT_EQ(rig.h.v0(), 1u);
            EXPECT_EQ(action(0), c.leader);
            EXPECT_EQ(action(1), c.leader + 1);
            const uint32_t l0 = rig.h.read_u32(w0() + wr::flags_low), l1 = rig.h.read_u32(w1() + wr::flags_low);
            EXPECT_EQ(l0 & (kLowActionChanged | kLowUpdated | kLowLeader), kLowUpdated | kLowLeader);
            EXPECT_EQ(l1 & (kLowActionChanged | kLowUpdated | kLowLeader), kLowUpdated);
            EXPECT_TRUE(high(0) & kHighProtected);
            EXPECT_TRUE(high(1) & kHighProtected);
            EXPECT_EQ(rig.h.read_u8(w0() + wr::follower), 1); // +0x35A
            EXPECT_EQ(rig.h.read_u8(w1() + wr::target), 0);   // +0x347
            EXPECT_EQ(rig.h.read_u8(w1() + wr::link1), c.first_link ? 0 : 0xFF);
        }
    }
}

// Body contact during a run, the other standing 10 in front.
TEST_F(MatchBranches, RunBumpsByWhatTheOtherDoes) {
    struct Case {
        const char* what;
        uint32_t w_level, o_low;
        int16_t o_action;
        uint16_t run;
        uint32_t result;
        int16_t w_action, w_phase, o_action_after;
    };
    const std::vector<Case> cases = {
        {"the other running too: both bump (5)", kRing, kRing | 0x4000, kActionNeutral, 0x3, 1, 5, 0, 5},
        {"the other guarding (59) without the front-contact mark: 5 and 60 at step 2", kRing, kRing, 59, 0x3, 1, 5, 0,
         60},
        {"the other guarding with the mark: the runner brakes", kRing, kRing, 59, 0x3, 1, 3, 3, 59},
        {"the related slot during a rebound's first part: passed through", kRing, kRing, kActionNeutral, 0x63, 0, 3, 2,
         kActionNeutral},
        {"anyone else: the runner brakes", kRing, kRing, kActionNeutral, 0x3, 1, 3, 3, kActionNeutral},
        {"on the apron against a free wrestler: both 38", kApron, kApron, kActionNeutral, 0x3, 1, 38, 0, 38},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_low(0, c.w_level);
        set_low(1, c.o_low);
        set_high(1, 0);
        rig.h.write_u16(w0() + wr::action, 3);
        rig.h.write_u16(w0() + wr::phase, 2);
        rig.h.write_u16(w1() + wr::action, uint16_t(c.o_action));
        rig.h.write_u16(w0() + kRunFlags, c.run);
        rig.h.write_u8(w0() + wr::link1, 1);
        place(0, 0.0f, 0.0f);
        place(1, 0.0f, 10.0f);
        // The runner faces the other; the other faces it too, except where it is to be marked: the
        // relative-facing service's bit 0x8 (the runner outside the other's front quarter) marks it.
        const bool marked = c.o_action == 59 && c.w_action == 3;
        rig.h.write_u32(w0() + wr::facing, 0);
        rig.h.write_u32(w1() + wr::facing, marked ? 0u : 2048u);
        rig.h.call_at(move_run_bump, {w0(), 1});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(action(0), c.w_action);
        EXPECT_EQ(phase(0), c.w_phase);
        EXPECT_EQ(action(1), c.o_action_after);
        if (c.o_action_after == 60) {
            EXPECT_EQ(phase(1), 2);
        }
    }
}

TEST_F(MatchBranches, PlacedOnTheApronLineOfItsQuarter) {
    place(0, 10.0f, 250.0f);
    set_low(0, kApron | kLowActionChanged);
    rig.h.call_at(wrestler_place_on_apron_line, {w0()});
    EXPECT_EQ(rig.h.read_s16(w0() + wr::ring_side), 0);
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position), 10.0f);
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position + 8), md::kApronLines[0]);
    EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), md::kSideAnglesB[0]);
    EXPECT_FALSE(rig.h.read_u32(w0() + wr::flags_low) & kLowActionChanged);
}

// The rope line and the corner: past the snap depth the runner is put on its side's rope line;
// within the corner's reach at the distance kept from it; near the ropes only while facing them.
TEST_F(MatchBranches, RopeLineAndCornerSnapsAndTheNearRopesTest) {
    set_low(0, kRing);
    rig.h.write_u16(w0() + kRunFlags, 0);
    struct Snap {
        int16_t side;
        float x, z;
        uint32_t result;
        float want_x, want_z;
    };
    const float line = float(md::kRopeLine), from = float(md::kRopeSnapFrom);
    const std::vector<Snap> snaps = {
        {0, 5.0f, from, 1, 5.0f, line},
        {1, from + 1.0f, 5.0f, 1, line, 5.0f},
        {2, 5.0f, -from, 1, 5.0f, -line},
        {3, -from - 1.0f, 5.0f, 1, -line, 5.0f},
        {0, 5.0f, from - 0.5f, 0, 5.0f, from - 0.5f},
        {-1, 5.0f, from, 0, 5.0f, from},
    };
    for (const Snap& c : snaps) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.x << " " << c.z);
        rig.h.write_u16(w0() + wr::side_index, uint16_t(c.side));
        place(0, c.x, c.z);
        rig.h.call_at(run_rope_line_check, {w0(), 1});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_NEAR(rig.h.read_f32(w0() + wr::centre), c.want_x, 1e-3);
        EXPECT_NEAR(rig.h.read_f32(w0() + wr::centre + 8), c.want_z, 1e-3);
    }
    // The corner snap: 50 from corner 0 along -z is inside the reach (60); it ends 30 from it.
    rig.h.write_u16(w0() + wr::side_index, 0);
    rig.h.write_u32(w0() + wr::displacement, 0);
    rig.h.write_u32(w0() + wr::displacement + 8, 0);
    place(0, md::kCorners[0][0], md::kCorners[0][1] - 50.0f);
    rig.h.call_at(move_run_edge_or_corner_snap, {w0()});
    EXPECT_EQ(rig.h.v0(), 1u);
    EXPECT_NEAR(rig.h.read_f32(w0() + wr::centre), md::kCorners[0][0], 1e-2);
    EXPECT_NEAR(rig.h.read_f32(w0() + wr::centre + 8), md::kCorners[0][1] - float(md::kCornerKeep), 1e-2);
    place(0, md::kCorners[0][0], md::kCorners[0][1] - 61.0f);
    rig.h.call_at(move_run_edge_or_corner_snap, {w0()});
    EXPECT_EQ(rig.h.v0(), 0u);
    // Near the ropes of side 0: past the line and facing them (under 967 off their facing).
    const int32_t toward = md::kSideAnglesB[0];
    const float near = float(md::kNearRopeDepth);
    for (const auto& [z, off, want] : std::vector<std::tuple<float, int32_t, uint32_t>>{
             {near + 1.0f, 966, 1}, {near + 1.0f, 967, 0}, {near - 1.0f, 0, 0}}) {
        SCOPED_TRACE(testing::Message() << z << " " << off);
        rig.h.write_u16(w0() + wr::side_index, 0);
        place(0, 0.0f, z);
        rig.h.write_u32(w0() + wr::facing, uint32_t(((toward + off + 2048) & 4095) - 2048));
        rig.h.call_at(run_near_ropes_check, {w0()});
        EXPECT_EQ(rig.h.v0(), want);
    }
}

// A run starts where the pad points (up +z, right +x): straight along the pad's axis; a diagonal
// in the ring toward the ring's corner on that diagonal's side (the corners are where the ring's
// edges, 230, less a standing wrestler's box of 30, meet), on the floor at 45 degrees. The run's
// first step and its heading word, from the singles' start (-100, 0) facing the opponent at
// (100, 0), or (0, 320) on the floor beyond side 0.
TEST_F(MatchBranches, RunsStartWhereThePadPoints) {
    const float corner = md::kRingEdge - 30.0f, d = float(1.0 / std::sqrt(2.0));
    const auto toward = [](float x, float z, float tx, float tz) {
        const float n = std::hypot(tx - x, tz - z);
        return std::pair<float, float>{(tx - x) / n, (tz - z) / n};
    };
    struct Case {
        const char* what;
        uint32_t level;
        uint16_t pad;
        std::pair<float, float> way;
    };
    const Case cases[] = {
        {"up", kRing, 0x0800, {0.0f, 1.0f}},
        {"right", kRing, 0x0100, {1.0f, 0.0f}},
        {"down", kRing, 0x0400, {0.0f, -1.0f}},
        {"left", kRing, 0x0200, {-1.0f, 0.0f}},
        {"up-right", kRing, 0x0900, toward(-100.0f, 0.0f, corner, corner)},
        {"down-right", kRing, 0x0500, toward(-100.0f, 0.0f, corner, -corner)},
        {"down-left", kRing, 0x0600, toward(-100.0f, 0.0f, -corner, -corner)},
        {"up-left", kRing, 0x0A00, toward(-100.0f, 0.0f, -corner, corner)},
        {"floor: up", kFloor, 0x0800, {0.0f, 1.0f}},
        {"floor: right", kFloor, 0x0100, {1.0f, 0.0f}},
        {"floor: up-right", kFloor, 0x0900, {d, d}},
        {"floor: down-right", kFloor, 0x0500, {d, -d}},
        {"floor: down-left", kFloor, 0x0600, {-d, -d}},
        {"floor: up-left", kFloor, 0x0A00, {-d, d}},
    };
    rig.h.write_u8(kParams + 4, 3);
    for (uint32_t s : {0u, 1u})
        for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(wrestler(s) + wr::body_parts + p, 100);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_low(0, c.level);
        set_low(1, kRing);
        place(0, c.level == kRing ? -100.0f : 0.0f, c.level == kRing ? 0.0f : 320.0f);
        place(1, 100.0f, 0.0f);
        rig.h.write_u32(w0() + wr::facing, 1024);
        measure(200.0f, 1024);
        rig.h.call_at(move_run_step, {w0(), uint32_t(c.pad), uint32_t(data::run_heading)});
        ASSERT_EQ(rig.h.v0(), 0u) << "the run starts";
        const float dx = rig.h.read_f32(w0() + wr::displacement), dz = rig.h.read_f32(w0() + wr::displacement + 8);
        const float speed = std::hypot(dx, dz);
        ASSERT_GT(speed, 0.0f);
        // A 12-bit heading is good to 1/1300 of a turn's radian.
        EXPECT_NEAR(dx / speed, c.way.first, 2e-3);
        EXPECT_NEAR(dz / speed, c.way.second, 2e-3);
        const double heading = rig.h.read_s32(data::run_heading) * md::kPi / 2048.0;
        EXPECT_NEAR(std::sin(heading), c.way.first, 2e-3);
        EXPECT_NEAR(std::cos(heading), c.way.second, 2e-3);
    }
}

// ---- running attacks ----

TEST_F(MatchBranches, RunningAttacksBandOptionAndCornerArming) {
    set_low(0, kRing);
    set_low(1, kFloor);
    // The ring's edge straight ahead (+z) from the centre, as the ring's ray service finds it; the
    // runner stands `edge` short of it.
    constexpr uint32_t kPoint = 0x80300200, kEdge = 0x80300220;
    rig.h.write_floats(kPoint, std::vector<float>{0.0f, 0.0f, 0.0f});
    rig.h.call_at(vec_ray_to_ring_edge, {kPoint, 0, kEdge});
    const float edge_z = rig.h.read_f32(kEdge + 8);
    ASSERT_GT(edge_z, 100.0f);
    struct Band {
        uint32_t ability;
        float edge;
        bool attack;
    };
    const std::vector<Band> bands = {
        {0x100, 180.0f, true}, {0x100, 168.0f, true}, {0x100, 167.5f, false}, {0x100, 180.5f, false},
        {0x200, 390.0f, true}, {0x200, 378.0f, true}, {0x200, 377.0f, false}, {0x200, 180.0f, false},
    };
    for (const Band& b : bands) {
        SCOPED_TRACE(testing::Message() << b.ability << " " << b.edge);
        rig.h.write_u16(w0() + wr::action, 3);
        rig.h.write_u32(kAbilities, b.ability);
        place(0, 0.0f, edge_z - b.edge);
        // B is held too: a frame that does not qualify still ends the routine.
        rig.h.call_at(move_run_contact, {w0(), w1(), 0xC000, 0, 0});
        EXPECT_EQ(action(0), b.attack ? 92 : 3);
    }
    // Option 0x4: neither attack onto the floor, the rope-line attack still.
    rig.h.write_u16(game::data::option_flags, 0x4);
    place(0, 0.0f, edge_z - 180.0f);
    rig.h.write_u16(w0() + wr::action, 3);
    rig.h.write_u32(kAbilities, 0x100);
    rig.h.call_at(move_run_contact, {w0(), w1(), 0x8000, 0, 0});
    EXPECT_EQ(action(0), 3);
    set_low(0, kApron);
    rig.h.write_u32(kAbilities, 0x20000);
    rig.h.call_at(move_run_contact, {w0(), w1(), 0x8000, 0, 0});
    EXPECT_EQ(action(0), 3);
    set_low(0, kRing);
    set_low(1, kRing);
    rig.h.write_u32(kAbilities, 0x80000);
    rig.h.write_u16(w0() + kRunFlags, 0x0003);
    rig.h.write_u16(w0() + wr::side_index, 0);
    place(0, 0.0f, float(md::kRopeWindowLow));
    rig.h.call_at(move_run_contact, {w0(), w1(), 0x8000, 0x8000, 0});
    EXPECT_EQ(action(0), 97);
    EXPECT_FALSE(rig.h.read_u32(w0() + wr::flags_low) & kLowActionChanged); // from the next frame

    // The corner attack: armed once a run inside the window, even when the roll fails.
    int roll = 0;
    rig.fake(act_chance_roll, [&roll](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(roll)); });
    struct Arm {
        const char* what;
        float distance;
        uint16_t pressed;
        int roll;
        uint16_t before, after;
    };
    const std::vector<Arm> arms = {
        {"outside the window: not armed", float(md::kCornerWindowHigh) + 1.0f, 0x8000, 1, 0x28, 0x28},
        {"inside, the roll fails: armed without a variant", float(md::kCornerWindowHigh), 0x8000, 0, 0x28, 0x228},
        {"armed already: no second try", float(md::kCornerWindowLow), 0x8000, 1, 0x228, 0x228},
        {"inside with A: the A variant", float(md::kCornerWindowLow), 0x8000, 1, 0x28, 0xA28},
        {"inside with B: the other variant", 80.0f, 0x4000, 1, 0x28, 0x628},
        {"no attack button: nothing", 80.0f, 0x0100, 1, 0x28, 0x28},
        {"passing the partner (0x40): nothing", 80.0f, 0x8000, 1, 0x68, 0x68},
    };
    for (const Arm& a : arms) {
        SCOPED_TRACE(a.what);
        rig.h.write_u16(w0() + wr::side_index, 0);
        rig.h.write_u16(w0() + kRunFlags, a.before);
        place(0, 200.0f, 200.0f - a.distance);
        roll = a.roll;
        rig.h.call_at(move_run_contact, {w0(), w1(), 0, a.pressed, 0});
        EXPECT_EQ(run(0), a.after);
    }
}

// ---- the side check, the run-edge and contact tests, the C-up branch ----

TEST_F(MatchBranches, SideCheckResolvesDiagonalsAndTestsTheFacing) {
    const int32_t up = rig.h.read_s32(data::side_run_headings); // the heading of up; right is a quarter turn on
    const auto wrap = [](int32_t a) { return ((a + 2048) & 4095) - 2048; };
    struct Case {
        const char* what;
        uint16_t bits;
        uint32_t reaction;
        int32_t off; // facing - up heading
        uint32_t result;
        int16_t side;
    };
    const std::vector<Case> cases = {
        {"up-right 1024 off up resolves to right and agrees closely", 0x0900, 0x800, 1024, 1, 1},
        {"up-right 512 off up stays up: 512 off is not close", 0x0900, 0x800, 512, 0, 0x7F},
        {"up facing away by 2048 agrees without 0x800", 0x0800, 0, 2048, 1, 0},
        {"up by 1821 agrees", 0x0800, 0, 1821, 1, 0},
        {"up by 1820 does not", 0x0800, 0, 1820, 0, 0x7F},
        {"with 0x800, 226 off agrees", 0x0800, 0x800, 226, 1, 0},
        {"with 0x800, 227 off does not", 0x0800, 0x800, 227, 0, 0x7F},
        {"neither a direction nor a diagonal pair: no heading", 0x0300, 0, 2048, 0, 0x7F},
        {"no direction: no heading", 0x0000, 0, 2048, 0, 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(w0() + wr::side_index, 0x7F);
        rig.h.write_u32(w0() + wr::hit_word, c.reaction);
        rig.h.write_u32(w0() + wr::facing, uint32_t(wrap(up + c.off)));
        rig.h.call_at(input_side_facing_check, {w0(), c.bits});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(side(0), c.side);
    }
}

// The cartridge's lines of the carried run: from the ring's middle no way is at its limit; past the
// line toward where it steers, it is.
TEST_F(MatchBranches, TheCarriedRunsLinesOnTheCartridgeLieAcrossTheRing) {
    const float past = float(md::kRunEdgeLine) + 1.0f;
    struct Case {
        int16_t side;
        uint16_t steer;
        float x, z;
        uint32_t result;
    };
    const Case cases[] = {
        {0, 0x0200, 0, 0, 0},     {0, 0x0100, 0, 0, 0},    {1, 0x0400, 0, 0, 0},     {1, 0x0800, 0, 0, 0},
        {0, 0x0200, -past, 0, 1}, {2, 0x0100, past, 0, 1}, {1, 0x0400, 0, -past, 1}, {3, 0x0800, 0, past, 1},
    };
    set_low(0, kRing);
    set_low(1, kRing);
    place(1, 0.0f, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << " " << c.steer << " " << c.x << " " << c.z);
        rig.h.write_u16(w0() + wr::side_index, uint16_t(c.side));
        place(0, c.x, c.z);
        rig.h.call_at(run_edge_check, {w0(), w1(), uint32_t(c.steer)});
        EXPECT_EQ(rig.h.v0(), c.result);
    }
}

TEST_F(MatchBranches, RunEdgeOccupiedAndTouchTests) {
    constexpr double kLeft = -150.0, kRight = 150.0, kDown = -160.0, kUp = 160.0, kLine0 = 100.0;
    for (uint32_t i = 0; i < 4; ++i) rig.h.write_f64(data::run_edge_occupied_lines + 8 * i, i < 2 ? kLine0 : -kLine0);
    rig.h.write_f64(data::run_edge_left_limit, kLeft);
    rig.h.write_f64(data::run_edge_right_limit, kRight);
    rig.h.write_f64(data::run_edge_down_limit, kDown);
    rig.h.write_f64(data::run_edge_up_limit, kUp);
    set_low(0, kRing);
    set_low(1, kRing);
    struct Case {
        const char* what;
        int16_t s;
        float x, z;
        uint16_t steered;
        uint32_t o_low;
        float ox, oz;
        uint32_t result;
    };
    const std::vector<Case> cases = {
        {"both sideways bits left of the limit: the left test, nobody beyond", 0, -151.0f, 0.0f, 0x0300, kRing, 0.0f,
         0.0f, 1},
        {"both bits right of the right limit", 0, 151.0f, 0.0f, 0x0300, kRing, 0.0f, 0.0f, 1},
        {"exactly at the left limit: inside", 0, -150.0f, 0.0f, 0x0200, kRing, 0.0f, 0.0f, 0},
        {"only the up bit along z: 0", 0, -151.0f, 500.0f, 0x0800, kRing, 0.0f, 0.0f, 0},
        {"index -1: 0", -1, -151.0f, 500.0f, 0x0F00, kRing, 0.0f, 0.0f, 0},
        {"along x, down below the limit", 1, 0.0f, -161.0f, 0x0400, kRing, 0.0f, 0.0f, 1},
        {"another in the ring beyond the line, to the left", 0, -151.0f, 0.0f, 0x0200, kRing, -200.0f, 101.0f, 2},
        {"another beyond but to the right: not steered", 0, -151.0f, 0.0f, 0x0200, kRing, 0.0f, 101.0f, 1},
        {"another beyond on the floor is never occupying", 0, -151.0f, 0.0f, 0x0200, kFloor, -200.0f, 101.0f, 1},
        {"exactly level with the runner counts to the right", 0, 151.0f, 0.0f, 0x0100, kRing, 151.0f, 101.0f, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(w0() + wr::side_index, uint16_t(c.s));
        place(0, c.x, c.z);
        place(1, c.ox, c.oz);
        set_low(1, c.o_low);
        rig.h.call_at(run_edge_check, {w0(), 0, c.steered});
        EXPECT_EQ(rig.h.v0(), c.result);
    }
    // The occupied directions leave out the wrestler named; level gives 0x100.
    rig.h.write_u16(w0() + wr::side_index, 0);
    place(0, 10.0f, 0.0f);
    place(1, 10.0f, 120.0f);
    set_low(1, kApron);
    rig.h.call_at(run_edge_occupied_dirs, {w0(), 0});
    EXPECT_EQ(rig.h.v0(), 0x0100u);
    rig.h.call_at(run_edge_occupied_dirs, {w0(), w1()});
    EXPECT_EQ(rig.h.v0(), 0u);

    // Contact in front: the other 10 along +z (angle 0) from the wrestler.
    set_low(1, kRing);
    place(0, 0.0f, 0.0f);
    place(1, 0.0f, 10.0f);
    for (const auto& [facing, want] :
         std::vector<std::pair<int32_t, uint32_t>>{{1024, 0}, {1023, 1}, {-1023, 1}, {-1024, 0}}) {
        SCOPED_TRACE(facing);
        rig.h.write_u32(w0() + wr::facing, uint32_t(facing));
        rig.h.call_at(wrestler_touch_in_front, {w0(), wrestler(2)});
        EXPECT_EQ(rig.h.v0(), want);
    }
    rig.h.write_u32(w0() + wr::facing, 0);
    rig.h.call_at(wrestler_touch_in_front, {w0(), w1()}); // the one in contact left out
    EXPECT_EQ(rig.h.v0(), 0u);
}

TEST_F(MatchBranches, CUpFromTheFloorStartsTheWalkToTheRingOnlyWithAnAllowedDirection) {
    // The masks by eight-way index: up (1) allows up, up-right (2) allows only up.
    const uint16_t masks[9] = {0, 0x0800, 0x0800, 0x0100, 0, 0x0400, 0, 0x0200, 0};
    for (uint32_t i = 0; i < 9; ++i) rig.h.write_u16(data::cup_mask_head + 2 * i, masks[i]);
    struct Case {
        const char* what;
        uint32_t level;
        uint16_t held, pressed, dirs;
        uint32_t result;
        int16_t action, side;
    };
    const std::vector<Case> cases = {
        {"in the ring: nothing", kRing, 0x0800, 0x0008, 0x0800, 0, 41, 0x7F},
        {"on the floor without C-up: nothing", kFloor, 0x0800, 0x0000, 0x0800, 0, 41, 0x7F},
        {"on the floor, up held against up: 116 toward side 0", kFloor, 0x0800, 0x0008, 0x0800, 1, 116, 0},
        {"the mask does not cover the direction", kFloor, 0x0100, 0x0008, 0x0900, 0, 41, 0x7F},
        {"the diagonal whose mask covers its up bit: the first straight one", kFloor, 0x0800, 0x0008, 0x0900, 1, 116,
         0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_low(0, c.level);
        rig.h.write_u16(w0() + wr::action, uint16_t(kActionNeutral));
        rig.h.write_u16(w0() + wr::side_index, 0x7F);
        rig.h.call_at(act_neutral_try_cup, {w0(), c.held, c.pressed, c.dirs});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(action(0), c.action);
        EXPECT_EQ(side(0), c.side);
    }
}

} // namespace

// ---- a scene on the synthetic cartridge's data ----

namespace scene {
struct Frame {
    int16_t action, step;
    float x, z;
    float other_x = 0, other_z = 0; // slot 1's position
    int16_t other_action = 0;
    int32_t facing = 0; // slot 0's
};
} // namespace scene

// Two wrestlers; slot 0's pad as `pad` gives it for each frame (held, pressed); slot 1's untouched.
// Motions last three frames (the rig's motion fake); the wrestlers update in slot order.
using ScenePad = std::function<std::pair<uint16_t, uint16_t>(int frame)>;
std::vector<scene::Frame> run_scene(MatchRig& rig, const ScenePad& pad, int frames) {
    rig.use(sdk::gu_random);
    rig.fake(wrestler_set_motion, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
        if (rdram_read_s16(rdram, w + wr::motion) == id) return;
        rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
        rdram_write_u16(rdram, w + wr::frames_left, 3);
    });
    for (uint32_t s : {0u, 1u}) {
        rig.h.write_u32(wrestler(s) + wr::flags_low, kRing);
        rig.h.write_u8(wrestler(s) + wr::link2, 0xFF);
        for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(wrestler(s) + wr::body_parts + p, 100);
    }
    rig.h.write_u16(data::intro_flags, 0x0002); // the fight
    rig.h.write_u32(kAbilities, 0x80000);       // the rope-line attack
    rig.h.write_u8(kParams + 4, 3);
    rig.h.write_u32(wrestler(1) + wr::facing, uint32_t(-2048));
    std::vector<scene::Frame> trace;
    for (int frame = 0; frame < frames; ++frame) {
        const auto [held, pressed] = pad(frame);
        for (uint32_t s : {0u, 1u}) {
            rig.h.write_u16(data::act_input_held, s == 0 ? held : 0);
            rig.h.write_u16(data::act_input_pressed, s == 0 ? pressed : 0);
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u8(data::act_input_opponent, uint8_t(s ^ 1));
            do rig.h.call(wrestler_action_dispatch);
            while (rig.h.read_u32(wrestler(s) + wr::flags_low) & kLowActionChanged);
        }
        for (uint32_t s : {0u, 1u})
            rig.h.write_u16(wrestler(s) + wr::frames_left, uint16_t(rig.h.read_s16(wrestler(s) + wr::frames_left) - 1));
        const uint32_t w = wrestler(0), o = wrestler(1);
        trace.push_back({rig.h.read_s16(w + wr::action), rig.h.read_s16(w + wr::phase),
                         rig.h.read_f32(w + wr::position), rig.h.read_f32(w + wr::position + 8),
                         rig.h.read_f32(o + wr::position), rig.h.read_f32(o + wr::position + 8),
                         rig.h.read_s16(o + wr::action), rig.h.read_s32(w + wr::facing)});
    }
    return trace;
}

// Slot 0 frame by frame: walking right (2 a frame, the retreat speed: the opponent is not to the
// right), the run-up (3, 1) along +x at 8 a frame (twice the approach speed 4), full speed, the
// rebound off the ropes (4) once the ring's box would take the body centre past 230 - 30, the run
// back across the ring and, A pressed inside the far rope line's window (depth 150..190), the
// rope-line attack 97 from the next frame's dispatch on: the run goes on until the snap depth
// (185), then onto the rope line (200), where its flight starts. The run's heading and speeds are
// the synthetic cartridge's tables; the table was checked against them by hand.
TEST_F(MatchBranches, SceneOfAWalkARunARopeReboundAndARunningAttack) {
    const scene::Frame want[] = {
        {41, 0, 2.00f, 0.00f},    {41, 0, 4.00f, 0.00f},    {41, 0, 6.00f, 0.00f},    {41, 0, 8.00f, 0.00f},
        {41, 0, 10.00f, 0.00f},   {41, 0, 12.00f, 0.00f},   {41, 0, 14.00f, 0.00f},   {41, 0, 16.00f, 0.00f},
        {41, 0, 18.00f, 0.00f},   {41, 0, 20.00f, 0.00f},   {41, 0, 22.00f, 0.00f},   {41, 0, 24.00f, 0.00f},
        {41, 0, 26.00f, 0.00f},   {41, 0, 28.00f, 0.00f},   {41, 0, 30.00f, 0.00f},   {41, 0, 32.00f, 0.00f},
        {41, 0, 34.00f, 0.00f},   {41, 0, 36.00f, 0.00f},   {41, 0, 38.00f, 0.00f},   {41, 0, 40.00f, 0.00f},
        {3, 1, 50.00f, 0.00f},    {3, 1, 58.00f, 0.00f},    {3, 1, 66.00f, 0.00f},    {3, 2, 74.00f, 0.00f},
        {3, 2, 82.00f, 0.00f},    {3, 2, 90.00f, 0.00f},    {3, 2, 98.00f, 0.00f},    {3, 2, 106.00f, 0.00f},
        {3, 2, 114.00f, 0.00f},   {3, 2, 122.00f, 0.00f},   {3, 2, 130.00f, 0.00f},   {3, 2, 138.00f, 0.00f},
        {3, 2, 146.00f, 0.00f},   {3, 2, 154.00f, 0.00f},   {3, 2, 162.00f, 0.00f},   {3, 2, 170.00f, 0.00f},
        {3, 2, 178.00f, 0.00f},   {3, 2, 186.00f, 0.00f},   {3, 2, 194.00f, 0.00f},   {4, 1, 201.50f, 0.00f},
        {4, 1, 203.00f, 0.00f},   {4, 1, 204.50f, 0.00f},   {4, 2, 206.00f, 0.00f},   {4, 2, 206.50f, 0.00f},
        {4, 2, 207.00f, 0.00f},   {3, 2, 199.50f, 0.00f},   {3, 2, 191.50f, 0.00f},   {3, 2, 183.50f, 0.00f},
        {3, 2, 175.50f, 0.00f},   {3, 2, 167.50f, 0.00f},   {3, 2, 159.50f, 0.00f},   {3, 2, 151.50f, 0.00f},
        {3, 2, 143.50f, 0.00f},   {3, 2, 135.50f, 0.00f},   {3, 2, 127.50f, 0.00f},   {3, 2, 119.50f, 0.00f},
        {3, 2, 111.50f, 0.00f},   {3, 2, 103.50f, 0.00f},   {3, 2, 95.50f, 0.00f},    {3, 2, 87.50f, 0.00f},
        {3, 2, 79.50f, 0.00f},    {3, 2, 71.50f, 0.00f},    {3, 2, 63.50f, 0.00f},    {3, 2, 55.50f, 0.00f},
        {3, 2, 47.50f, 0.00f},    {3, 2, 39.50f, 0.00f},    {3, 2, 31.50f, 0.00f},    {3, 2, 23.50f, 0.00f},
        {3, 2, 15.50f, 0.00f},    {3, 2, 7.50f, 0.00f},     {3, 2, -0.50f, 0.00f},    {3, 2, -8.50f, 0.00f},
        {3, 2, -16.50f, 0.00f},   {3, 2, -24.50f, 0.00f},   {3, 2, -32.50f, 0.00f},   {3, 2, -40.50f, 0.00f},
        {3, 2, -48.50f, 0.00f},   {3, 2, -56.50f, 0.00f},   {3, 2, -64.50f, 0.00f},   {3, 2, -72.50f, 0.00f},
        {3, 2, -80.50f, 0.00f},   {3, 2, -88.50f, 0.00f},   {3, 2, -96.50f, 0.00f},   {3, 2, -104.50f, 0.00f},
        {3, 2, -112.50f, 0.00f},  {3, 2, -120.50f, 0.00f},  {3, 2, -128.50f, 0.00f},  {3, 2, -136.50f, 0.00f},
        {3, 2, -144.50f, 0.00f},  {3, 2, -152.50f, 0.00f},  {97, 0, -160.50f, 0.00f}, {97, 0, -168.50f, 0.00f},
        {97, 0, -176.50f, 0.00f}, {97, 0, -184.50f, 0.00f}, {97, 1, -200.00f, 0.00f},
    };
    place(1, 0.0f, 150.0f);
    // Right held 20 frames, then C-down with it, then A once near the far ropes.
    const ScenePad pad = [](int frame) -> std::pair<uint16_t, uint16_t> {
        if (frame < 20) return {0x0100, frame == 0 ? 0x0100 : 0};
        if (frame == 20) return {0x0104, 0x0004};
        if (frame == 90) return {0x8000, 0x8000};
        return {0, 0};
    };
    const std::vector<scene::Frame> trace = run_scene(rig, pad, int(std::size(want)));
    ASSERT_EQ(trace.size(), std::size(want));
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(trace[i].action, want[i].action);
        EXPECT_EQ(trace[i].step, want[i].step);
        EXPECT_NEAR(trace[i].x, want[i].x, 0.01);
        EXPECT_NEAR(trace[i].z, want[i].z, 0.01);
    }
    // The run leaves along +x, the way right points, with no step across it; the rebound sends it
    // back along -x; the ring's box holds the runner's centre to 200 until the rebound leans it
    // into the ropes; and the opponent stood throughout.
    for (size_t i = 20; i < 39; ++i) EXPECT_NEAR(trace[i].z, 0.0f, 1e-4) << i;
    EXPECT_NEAR(trace[30].x - trace[29].x, 8.0f, 1e-4);
    EXPECT_LT(trace[60].x, trace[50].x);
    for (size_t i = 0; i < trace.size(); ++i) {
        if (trace[i].action != 4) {
            EXPECT_LE(std::abs(trace[i].x), md::kRingEdge - 30.0f) << i;
        }
    }
    EXPECT_EQ(action(1), kActionNeutral);
}

// Up-left with C-down, from the singles' start facing the opponent (+x): the runner turns during
// the run-up to the heading of the corner up and to the left and runs along it, 8 a frame (twice
// the approach speed), x falling and z rising, until the ring's box stops it short of the corner.
TEST_F(MatchBranches, TheRunnerTurnsToWhereThePadPoints) {
    place(0, -100.0f, 0.0f);
    place(1, 100.0f, 0.0f);
    rig.h.write_u32(w0() + wr::facing, 1024);
    const ScenePad up_left = [](int frame) -> std::pair<uint16_t, uint16_t> {
        return {frame == 0 ? 0x0A04 : 0x0A00, frame == 0 ? 0x0A04 : 0};
    };
    const std::vector<scene::Frame> trace = run_scene(rig, up_left, 40);
    const float corner = md::kRingEdge - 30.0f;
    const int32_t heading = int32_t(std::lround(std::atan2(-corner + 100.0f, corner) / md::kPi * 2048.0));
    ASSERT_EQ(trace[0].action, 3);
    EXPECT_NE(trace[0].facing, 1024) << "turning from the first frame on";
    size_t at_speed = 0;
    while (at_speed < trace.size() && trace[at_speed].step != 2) ++at_speed;
    ASSERT_LT(at_speed, trace.size());
    EXPECT_NEAR(trace[at_speed].facing, heading, 8);
    for (size_t i = at_speed + 1; i < trace.size() && trace[i].action == 3 && trace[i].step == 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(trace[i].x, trace[i - 1].x);
        EXPECT_GT(trace[i].z, trace[i - 1].z);
        EXPECT_NEAR(std::hypot(trace[i].x - trace[i - 1].x, trace[i].z - trace[i - 1].z), 8.0f, 1e-3);
    }
    for (const scene::Frame& f : trace) {
        EXPECT_GE(f.x, -corner - 0.01f);
        EXPECT_LE(f.z, corner + 0.01f);
    }
}

// The ropes hold: slot 0 walks down at a dazed slot 1 (action 43, its countdown far off) that stands
// in its way, pushes it into side 2's ropes, then walks along them to the right and into the
// corner. No frame takes either body centre past the ring's edge; the walker's box of 30 keeps
// its own centre to 200 and the pushed one comes back within its box on its own clamp.
TEST_F(MatchBranches, TheRopesHoldAWalkerAndTheOneItPushes) {
    place(0, -100.0f, 0.0f);
    place(1, -100.0f, -40.0f);
    rig.h.write_u32(w0() + wr::facing, uint32_t(-2048));
    rig.h.write_u16(w1() + wr::action, 43);
    rig.h.write_u16(w1() + wr::countdown, 30000);
    const ScenePad pad = [](int frame) -> std::pair<uint16_t, uint16_t> {
        const uint16_t dir = frame < 120 ? 0x0400 : frame < 180 ? 0x0500 : 0x0100;
        return {dir, frame == 0 || frame == 120 || frame == 180 ? dir : 0};
    };
    const std::vector<scene::Frame> trace = run_scene(rig, pad, 300);
    const float edge = md::kRingEdge, box = md::kRingEdge - 30.0f;
    float deepest = 0.0f;
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        const scene::Frame& f = trace[i];
        EXPECT_LE(std::max(std::abs(f.x), std::abs(f.z)), box + 1e-3f);
        EXPECT_LE(std::max(std::abs(f.other_x), std::abs(f.other_z)), edge);
        deepest = std::min(deepest, f.other_z);
    }
    EXPECT_EQ(trace.back().other_action, 43) << "pushed all along";
    EXPECT_LT(deepest, -box + 20.0f) << "pushed to the ropes";
    EXPECT_NEAR(trace.back().x, box, 1.0f) << "walked on into the corner";
}

// A run into side 0's ropes and the rebound, with the cartridge's motion lengths and rope steps:
// the runner leans into the ropes and is thrown back, never past the ring's edge, and runs back
// from about where it met them.
TEST_F(MatchBranches, ARopeReboundStaysInsideTheRingAndEndsWhereItMetTheRopes) {
    rig.use(sdk::gu_random);
    rig.fake(wrestler_set_motion, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
        if (rdram_read_s16(rdram, w + wr::motion) == id) return;
        rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
        rdram_write_u16(rdram, w + wr::frames_left, uint16_t(zarn_test::match_motions::frames(uint32_t(id))));
        rdram_write_u16(rdram, w + wr::frame, 0);
    });
    for (uint32_t s : {0u, 1u}) {
        set_low(s, kRing);
        for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(wrestler(s) + wr::body_parts + p, 100);
    }
    rig.h.write_u8(kParams + 4, 3);
    rig.h.write_u16(data::intro_flags, 0x0002);
    const float limit = md::kRingEdge - 30.0f;
    place(0, 0.0f, limit);
    place(1, 150.0f, -100.0f);
    rig.h.write_u16(w0() + wr::side_index, 0);
    rig.h.write_u16(w0() + wr::action, 4);
    rig.h.write_u16(w0() + wr::phase, 0);
    float deepest = 0.0f;
    int frames = 0;
    for (; frames < 60 && action(0) == 4; ++frames) {
        rig.h.write_u16(data::act_input_held, 0);
        rig.h.write_u16(data::act_input_pressed, 0);
        rig.h.write_u8(data::act_input_current, 0);
        rig.h.write_u8(data::act_input_opponent, 1);
        do rig.h.call(wrestler_action_dispatch);
        while (rig.h.read_u32(w0() + wr::flags_low) & kLowActionChanged);
        deepest = std::max(deepest, rig.h.read_f32(w0() + wr::centre + 8));
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(rig.h.read_s16(w0() + wr::frames_left) - 1));
        rig.h.write_u16(w0() + wr::frame, uint16_t(rig.h.read_s16(w0() + wr::frame) + 1));
    }
    EXPECT_EQ(action(0), 3) << "back to the run after " << frames << " frames";
    EXPECT_EQ(side(0), 2) << "running back toward side 2";
    EXPECT_GT(deepest, limit) << "leaned into the ropes";
    EXPECT_LE(deepest, md::kRingEdge);
    // The frame that ends the rebound takes the run's first step back, 8 (twice the approach speed).
    EXPECT_NEAR(rig.h.read_f32(w0() + wr::centre + 8), limit - 8.0f, 1.0f);
}

// Slot 0 walks right into slot 1, which stands 100 ahead, and keeps right held: it stops at
// contact. It walks at the approach speed (4); within the contact distance (40) each is pushed back
// a quarter of its overlap with the contact radius (44) each frame, so the walker never comes
// nearer than 44 - 3 x 4, and the two settle at one distance inside contact, the walker leaning the
// standing one back. Neither passes the other, and the other stays standing.
TEST_F(MatchBranches, ClosingInOnAStandingWrestlerStopsAtContact) {
    place(1, 100.0f, 0.0f);
    const ScenePad right = [](int frame) -> std::pair<uint16_t, uint16_t> { return {0x0100, frame == 0 ? 0x0100 : 0}; };
    const std::vector<scene::Frame> trace = run_scene(rig, right, 60);
    const auto distance = [](const scene::Frame& f) { return std::hypot(f.other_x - f.x, f.other_z - f.z); };
    EXPECT_NEAR(distance(trace[9]), 60.0f, 1e-3f); // 4 a frame until contact
    for (size_t i = 0; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_GE(distance(trace[i]), 44.0f - 3 * 4.0f);
        EXPECT_LT(trace[i].x, trace[i].other_x);
        EXPECT_EQ(trace[i].action, kActionNeutral);
        EXPECT_EQ(trace[i].other_action, kActionNeutral);
    }
    for (size_t i = 40; i < trace.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_LT(distance(trace[i]), 40.0f);
        EXPECT_NEAR(distance(trace[i]), distance(trace[30]), 0.01f);
    }
}

// A related-wrestler slot byte: 0..3 name a record, 255 none without a word, any other value is
// refused with one line.
TEST(MatchSlotByte, NoneIsQuietAndABadByteIsRefusedWithALine) {
    const struct {
        uint8_t slot;
        uint32_t want;
        bool line;
    } cases[] = {{0, match::wrestler(0), false},
                 {3, match::wrestler(3), false},
                 {255, 0, false},
                 {4, 0, true},
                 {7, 0, true},
                 {254, 0, true}};
    for (const auto& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(match::branches::record_of_slot(c.slot, "act_neutral_try_corner"), c.want) << int(c.slot);
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), c.line ? 1 : 0) << int(c.slot) << log;
        if (c.line) {
            EXPECT_NE(log.find("act_neutral_try_corner: target slot " + std::to_string(c.slot) + " refused"),
                      std::string::npos)
                << log;
        }
    }
}
