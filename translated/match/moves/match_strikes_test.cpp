// The strike moves and the struck reaction on wrestler records of our own over the synthetic
// cartridge's data: motions of our own in the game core's header tables (their length and hit
// window), the hit search and the strike engine real; the strike members frame by frame, the
// memory of the own strikes, the reaction's motion choice as a table, its rebound and slump, and
// a scripted scene from the neutral state through a landed strike back to neutral.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "../../main/game/core.hpp"
#include "../../main/sdk/sdk.hpp"
#include "../../tests/match_fixture.hpp"
#include "../flow.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

constexpr uint32_t kParams = 0x80300100;
constexpr uint32_t kHeaderWords = 0x80310000, kHeaders = 0x80320000;
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10;
constexpr int16_t kFirstMotion = 4935, kAnimBase = 5493;
constexpr uint8_t kWindowFirst = 3, kWindowLast = 5, kStrikeFrames = 10, kReactionFrames = 6;

// The motion of move m's first step for a data slot whose animation map holds entry i = i.
constexpr int16_t move_motion(uint32_t m) { return int16_t(kAnimBase + md::move_base(m)); }

class MatchStrikeMoves : public ::testing::Test {
protected:
    MatchStrikeMoves() {
        match_test::plant_for_actions(rig, false);
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        rig.use(game::motion_start);
        rig.h.write_u32(game::data::motion_header_words_ptr, kHeaderWords);
        rig.h.write_u32(game::data::motion_headers_ptr, kHeaders);
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t i = 0; i < anim_map_rec::kEntries; ++i)
                rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s + 2 * i, uint16_t(i));
        // Every strike motion: ten frames, the hit window 3..5; every other motion six frames.
        for (uint32_t m = 0; m < 222; ++m) motion(move_motion(m), md::strikes(m) ? kStrikeFrames : kReactionFrames);
        for (int16_t m = 5000; m < 5493; ++m) motion(m, kReactionFrames, 0, 0);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::link1, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::link2, 0xFF);
            rig.h.write_u8(w + wr::follower, 0xFF);
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u16(w + wr::health, 200);
            rig.h.write_u16(w + wr::max_health, 200);
            rig.h.write_u16(w + wr::motion, 0xFFFF);
            rig.h.write_u32(w + wr::flags_low, kRing);
            for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(w + wr::body_parts + p, 100);
            for (uint32_t k : {1u, 3u, 5u})
                rig.h.write_f32(data::hit_radius_table + kHitRadiusRowBytes * s + 4 * k, k == 3 ? 10.0f : 20.0f);
        }
        // Slot 0 at the origin facing +x, slot 1 60 along +x facing it.
        place(0, 0.0f, 0.0f, 1024);
        place(1, 60.0f, 0.0f, -1024);
        rig.h.write_u16(data::intro_flags, 0x0002); // the fight
        rig.fake(prop_drop_pending);
        rig.spy(act_strike_land);
        rig.fake(game::motion_update);
        rig.quiet(game::motion_update);
    }
    // Motion m: frames, the hit window at header bytes 3 and 4, end pose.
    void motion(int16_t m, uint8_t frames, uint8_t first = kWindowFirst, uint8_t last = kWindowLast, uint8_t pose = 0) {
        const uint32_t i = uint32_t(m - kFirstMotion);
        rig.h.write_u32(kHeaderWords + 4 * i, uint32_t(pose) << 26 | frames);
        rig.h.write_u8(kHeaders + 32 * i + 3, first);
        rig.h.write_u8(kHeaders + 32 * i + 4, last);
    }
    // Body centre, position and the striking body point 3 at (x, z), 15 ahead along the facing.
    void place(uint32_t s, float x, float z, int32_t facing) {
        const uint32_t w = wrestler(s);
        for (uint32_t at : {wr::position, wr::centre}) {
            rig.h.write_f32(w + at, x);
            rig.h.write_f32(w + at + 8, z);
        }
        const float ahead = facing == 1024 ? 35.0f : facing == -1024 ? -35.0f : 0.0f;
        rig.h.write_f32(w + 0x80, x + ahead);
        rig.h.write_f32(w + 0x88, z);
        rig.h.write_u32(w + wr::facing, uint32_t(facing));
    }
    static uint32_t w0() { return wrestler(0); }
    static uint32_t w1() { return wrestler(1); }
    int16_t action(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::action); }
    int16_t step(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::phase); }
    int16_t motion_of(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::motion); }
    void start(uint32_t s, int16_t a) {
        rig.h.write_u16(wrestler(s) + wr::action, uint16_t(a));
        rig.h.write_u16(wrestler(s) + wr::phase, 0);
    }
    // One frame: each wrestler's dispatch (again while its action changed), then the motions tick.
    void frame(uint16_t held0, uint16_t pressed0 = 0, bool victim_too = true) {
        for (uint32_t s : {0u, 1u}) {
            if (s == 1 && !victim_too) break;
            rig.h.write_u16(data::act_input_held, s == 0 ? held0 : 0);
            rig.h.write_u16(data::act_input_pressed, s == 0 ? pressed0 : 0);
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u8(data::act_input_opponent, uint8_t(s ^ 1));
            do rig.h.call(wrestler_action_dispatch);
            while (rig.h.read_u32(wrestler(s) + wr::flags_low) & kLowActionChanged);
        }
        rig.h.call(wrestler_motion_tick_all);
    }
    size_t lands() { return rig.calls_of({"act_strike_land"}).size(); }
    MatchRig rig;
};

TEST_F(MatchStrikeMoves, TheChargeLetGoStrikesOnceInTheWindowAndTheVictimReacts) {
    start(0, 29);
    std::vector<int> hit_frames;
    std::vector<int16_t> victim;
    int16_t step_at_hit = -1;
    for (int f = 0; f < 14; ++f) {
        const size_t before = lands();
        frame(f == 0 ? 0x4000 : 0);
        victim.push_back(action(1));
        if (lands() != before) {
            hit_frames.push_back(f);
            step_at_hit = step(0);
        }
        if (f == 1) {
            // Let go on its second frame, 60 away (inside the far distance 100): move 118, whose
            // motion starts at frame 0.
            EXPECT_EQ(action(0), 29);
            EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), 118);
            EXPECT_EQ(motion_of(0), move_motion(118));
        }
    }
    // The motion reaches the window's first frame on the fourth frame of the strike (frame 4 of
    // the test), and the hit moves the step on, so the window's later frames strike nobody.
    EXPECT_EQ(hit_frames, (std::vector<int>{4}));
    EXPECT_EQ(step_at_hit, 3);
    EXPECT_EQ(action(0), kActionNeutral); // ten frames after it started, the strike is over
    // The victim reacts from the hit's frame for its six-frame motion, then stands again.
    EXPECT_EQ(victim, (std::vector<int16_t>{41, 41, 41, 41, 38, 38, 38, 38, 38, 38, 41, 41, 41, 41}));
}

TEST_F(MatchStrikeMoves, AChargeHeldEightFramesChangesActionAndLetGoOnTheSeventhStrikes) {
    struct Case {
        const char* what;
        int held_frames;
        uint32_t high;
        int16_t action;
    };
    for (const Case& c : std::vector<Case>{{"held 8 frames", 8, 0, 30},
                                           {"held 8 frames with a prop", 8, 0x4000, 34},
                                           {"let go on the 7th", 6, 0, 29}}) {
        SCOPED_TRACE(c.what);
        start(0, 29);
        rig.h.write_u32(w0() + wr::flags_high, c.high);
        rig.h.write_u16(w0() + wr::motion, 0xFFFF);
        for (int f = 0; f < 7; ++f) frame(f < c.held_frames ? 0x4000 : 0);
        if (c.held_frames == 8) {
            EXPECT_EQ(action(0), 29) << "not before the 8th frame";
            EXPECT_EQ(rig.h.read_s16(data::hold_frames_b), 7);
            frame(0x4000);
            // The charged strike (30) starts in the same frame; the prop strike (34) too.
            EXPECT_EQ(action(0), c.action);
        } else {
            EXPECT_EQ(action(0), 29);
            EXPECT_EQ(step(0), 2);
            EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), 118);
        }
    }
}

TEST_F(MatchStrikeMoves, ChargeVariantsByDistanceDirectionButtonAndTheRunningOpponent) {
    struct Case {
        const char* what;
        float x;
        uint16_t dirs;
        uint32_t high, o_low;
        int16_t action, move;
    };
    const std::vector<Case> cases = {
        {"near", 60.0f, 0, 0, kRing, 29, 118},
        {"beyond the far distance", 101.0f, 0, 0, kRing, 29, 120},
        {"exactly the far distance", 100.0f, 0, 0, kRing, 29, 118},
        {"a direction during the charge", 60.0f, 0x0100, 0, kRing, 29, 119},
        {"far with a direction", 130.0f, 0x0100, 0, kRing, 29, 121},
        {"started with A", 60.0f, 0, 0x1000000, kRing, 29, 0},
        {"a running opponent", 60.0f, 0, 0, kRing | 0x4000, 31, -1},
        {"holding a prop", 60.0f, 0, 0x4000, kRing, 33, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 29);
        rig.h.write_u16(w0() + wr::move_number, 0xFFFF);
        rig.h.write_u32(w0() + wr::flags_high, c.high);
        rig.h.write_u32(w1() + wr::flags_low, c.o_low);
        place(0, 0.0f, 0.0f, 1024);
        place(1, c.x, 0.0f, -1024);
        const uint16_t button = (c.high & 0x1000000) ? 0x8000 : 0x4000;
        // The opponent is not dispatched: its running mark stays as set.
        frame(button | c.dirs, 0, false);
        frame(0, 0, false);
        EXPECT_EQ(action(0), c.action);
        if (c.move >= 0) {
            EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), c.move);
        }
        rig.h.write_u32(w1() + wr::flags_low, kRing);
        start(1, kActionNeutral);
    }
}

TEST_F(MatchStrikeMoves, AChainFromStepZeroChoosesOnlyThenStartsInTheSameFrame) {
    start(0, 7);
    rig.fake(wrestler_set_motion);
    rig.spy(wrestler_select_move);
    rig.h.write_u8(w0() + wr::mark_a, kWindowFirst);
    rig.h.write_u8(w0() + wr::mark_b, kWindowLast);
    rig.h.write_u8(data::act_input_current, 0);
    rig.h.write_u8(data::act_input_opponent, 1);
    rig.clear();
    rig.h.call(wrestler_action_dispatch);
    // The first dispatch: the move chosen, step 2, the dispatch asked to run again; no motion.
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}),
              (std::vector<std::string>{"wrestler_select_move(" + match_test::hex(w0()) + ",0,7E)"}));
    EXPECT_TRUE(rig.calls_of({"wrestler_set_motion"}).empty());
    EXPECT_EQ(step(0), 2);
    EXPECT_NE(rig.h.read_u32(w0() + wr::flags_low) & kLowActionChanged, 0u);
    rig.h.call(wrestler_action_dispatch);
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}).size(), 1u);
    EXPECT_EQ(step(0), 3);
    // A chained strike entered at step 1 takes the follow-up and turns to face the opponent.
    start(0, 7);
    rig.h.write_u16(w0() + wr::phase, 1);
    rig.h.write_u8(w0() + 0x397, 125);
    rig.h.write_u32(w0() + wr::facing, 0);
    rig.h.write_u32(w0() + wr::flags_low, kRing);
    rig.h.call(wrestler_action_dispatch);
    EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), 125);
    EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), rig.h.read_s32(data::opp_measure + polar_rec::angle));
    EXPECT_NE(rig.h.read_s32(data::opp_measure + polar_rec::angle), 0);
    // The first strike's move by what the opponent does.
    struct Case {
        uint32_t o_low;
        uint16_t o_run, w_run;
        int16_t o_action, move;
    };
    for (const Case& c : std::vector<Case>{{kRing | 0x4000, 0x28, 0, 41, 128},
                                           {kRing | 0x4000, 0x20, 0, 41, 126},
                                           {kRing, 0, 0, 19, 128},
                                           {kRing, 0, 0x4, 41, 125},
                                           {kRing, 0, 0, 41, 126}}) {
        start(0, 7);
        rig.h.write_u32(w1() + wr::flags_low, c.o_low);
        rig.h.write_u16(w1() + 0x20, c.o_run);
        rig.h.write_u16(w0() + 0x20, c.w_run);
        rig.h.write_u16(w1() + wr::action, uint16_t(c.o_action));
        rig.h.write_u32(data::act_ctx_current, w0());
        rig.h.write_u32(data::act_ctx_opponent, w1());
        rig.h.call(move_strike_chain);
        EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), c.move) << c.o_action << " " << c.o_run << " " << c.w_run;
    }
}

TEST_F(MatchStrikeMoves, TheAimedFlagReachesExactly200InFrontAndGoesToOneWrestlerOnly) {
    struct Case {
        const char* what;
        float x, z;
        int32_t facing;
        uint32_t other_high;
        bool aimed;
    };
    const std::vector<Case> cases = {
        {"exactly 200 ahead", 200.0f, 0.0f, 0, 0, true},    {"just past 200", 200.01f, 0.0f, 0, 0, false},
        {"113 off the facing", 100.0f, 0.0f, 113, 0, true}, {"114 off the facing", 100.0f, 0.0f, -114, 0, false},
        {"another holds it", 100.0f, 0.0f, 0, 0x40, false},
    };
    rig.fake(wrestler_set_motion);
    const uint32_t polar = 0x80300040;
    rig.h.call_at(vec_polar_xz, {w0() + wr::centre, w1() + wr::centre, polar});
    const int32_t toward = rig.h.read_s32(polar + 0x0C);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 7);
        rig.h.write_u16(w0() + wr::phase, 2);
        rig.h.write_u32(w0() + wr::flags_high, 0);
        rig.h.write_u32(w1() + wr::flags_high, c.other_high);
        rig.h.write_f32(w1() + wr::centre, c.x);
        rig.h.write_f32(w1() + wr::centre + 8, c.z);
        rig.h.write_u32(w0() + wr::facing, uint32_t((toward + c.facing) & 0xFFF));
        rig.h.write_u32(data::act_ctx_current, w0());
        rig.h.write_u32(data::act_ctx_opponent, w1());
        rig.h.call(move_strike_chain);
        EXPECT_EQ((rig.h.read_u32(w0() + wr::flags_high) & 0x40) != 0, c.aimed);
    }
    // The places must meet: in the ring against the floor, never.
    start(0, 7);
    rig.h.write_u16(w0() + wr::phase, 2);
    rig.h.write_u32(w0() + wr::flags_high, 0);
    rig.h.write_u32(w1() + wr::flags_high, 0);
    rig.h.write_f32(w1() + wr::centre, 100.0f);
    rig.h.write_u32(w1() + wr::flags_low, kFloor);
    rig.h.write_u32(w0() + wr::facing, uint32_t(toward));
    rig.h.call(move_strike_chain);
    EXPECT_EQ(rig.h.read_u32(w0() + wr::flags_high) & 0x40, 0u);
}

TEST_F(MatchStrikeMoves, TheMemoryAveragesTheReachAndWindowOfRememberedMovesOnly) {
    const uint32_t w = w0(), e3 = data::strike_memory + 8 * 3;
    rig.h.write_u8(w + wr::mark_a, 4);
    rig.h.write_u8(w + 0x38B, 3);
    rig.h.write_f32(w + 0x80, 30.0f); // point 3 is 30 from the position (the origin): reach 45
    rig.h.write_u16(w + wr::frame, 4);
    const auto update = [&](int16_t move) {
        rig.h.write_u16(w + wr::move_number, uint16_t(move));
        rig.h.call_at(strike_memory_update, {w});
    };
    for (uint32_t q = 0; q < 8; ++q) {
        rig.h.write_f32(data::strike_memory + 8 * q, 150.0f);
        rig.h.write_u16(data::strike_memory + 8 * q + 4, 15);
        rig.h.write_u16(data::strike_memory + 8 * q + 6, 0);
    }
    update(126);
    EXPECT_FLOAT_EQ(rig.h.read_f32(e3), 45.0f);
    EXPECT_EQ(rig.h.read_s16(e3 + 4), 4);
    EXPECT_EQ(rig.h.read_s16(e3 + 6), 1);
    rig.h.write_f32(w + 0x80, 10.0f); // reach 25: the mean of 45 and 25
    rig.h.write_u8(w + wr::mark_a, 7);
    rig.h.write_u16(w + wr::frame, 7);
    update(126);
    EXPECT_FLOAT_EQ(rig.h.read_f32(e3), 35.0f);
    EXPECT_EQ(rig.h.read_s16(e3 + 4), 5); // (4 + 7) / 2
    EXPECT_EQ(rig.h.read_s16(e3 + 6), 2);
    rig.h.write_u16(w + wr::frame, 8); // off the window's first frame: nothing
    update(126);
    EXPECT_EQ(rig.h.read_s16(e3 + 6), 2);
    rig.h.write_u16(w + wr::frame, 7);
    const std::vector<uint8_t> before = rig.h.read_block(data::strike_memory, 64);
    update(127); // no entry for move 127
    EXPECT_EQ(rig.h.read_block(data::strike_memory, 64), before);
    rig.h.write_u8(w + 0x38B, 20); // a striking part past the body points: one line, nothing kept
    update(122);
    EXPECT_EQ(rig.h.read_block(data::strike_memory, 64), before);
    // Moves 4 and 122 share entry 7.
    rig.h.write_u8(w + 0x38B, 3);
    update(4);
    update(122);
    EXPECT_EQ(rig.h.read_s16(data::strike_memory + 8 * 7 + 6), 2);
}

TEST_F(MatchStrikeMoves, KeepInAreaByPlaceActionAndWindow) {
    struct Case {
        uint32_t low;
        int16_t action, frame;
        std::string clamp; // "" none
    };
    const std::string w = match_test::hex(w0());
    const std::string four = "wrestler_clamp_to_area(" + w + ",40800000,0,FFFFE)",
                      two_all = "wrestler_clamp_to_area(" + w + ",40000000,0,FFFFE)",
                      two_feet = "wrestler_clamp_to_area(" + w + ",40000000,0,E)";
    const std::vector<Case> cases = {
        {kFloor, 41, 0, two_all}, {kRing, 7, 6, four},       {kRing, 7, 5, two_feet},
        {kRing, 81, 6, four},     {kRing, 21, 5, ""},        {kRing, 21, 6, two_feet},
        {kRing, 33, 0, two_feet}, {kApron, 29, 9, two_feet}, {kRing, 41, 9, ""},
    };
    rig.fake(wrestler_clamp_to_area);
    rig.h.write_u8(w0() + wr::mark_b, kWindowLast);
    for (const Case& c : cases) {
        rig.h.write_u32(w0() + wr::flags_low, c.low);
        rig.h.write_u16(w0() + wr::action, uint16_t(c.action));
        rig.h.write_u16(w0() + wr::frame, uint16_t(c.frame));
        rig.clear();
        rig.h.call_at(move_strike_keep_in_area, {w0()});
        EXPECT_EQ(rig.calls_of({"wrestler_clamp_to_area"}),
                  c.clamp.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.clamp})
            << c.action << " " << c.frame;
    }
}

TEST_F(MatchStrikeMoves, GroundAndHoldBreakStrikesActWithoutTheEngine) {
    // The ground strike at a lying opponent knocks it into 82 and ties it to the striker.
    start(0, 80);
    rig.h.write_u32(w1() + wr::flags_low, kRing | 0x10000);
    rig.h.write_u8(w1() + wr::target, 3);
    // Only the striker is dispatched: the lying wrestler's own state would renew its lying mark.
    for (int f = 0; f < 4 && action(1) != 82; ++f) frame(0, 0, false);
    EXPECT_EQ(action(1), 82);
    EXPECT_EQ(rig.h.read_u8(w1() + wr::link1), 0);
    EXPECT_EQ(rig.h.read_u8(w1() + wr::target), 0);
    EXPECT_EQ(lands(), 0u);
    EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), 154); // the opponent lies on its first side
    // The hold-break strike on a held wrestler flags its holder, not the wrestler hit.
    rig.fake(act_find_hit_victim, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    rig.h.write_u16(wrestler(2) + wr::character, 2);
    rig.h.write_u32(w1() + wr::flags_high, 0x1000);
    rig.h.write_u8(w1() + wr::target, 2);
    rig.h.write_u16(w1() + wr::sub_state, 0);
    rig.h.write_u16(wrestler(2) + wr::sub_state, 0);
    start(0, 36);
    rig.h.write_u8(w0() + wr::hit_count, 3);
    rig.h.write_u32(data::act_ctx_current, w0());
    rig.h.write_u32(data::act_ctx_opponent, w1());
    rig.h.call(move_strike_hold_break);
    EXPECT_EQ(rig.h.read_u16(wrestler(2) + wr::sub_state), 0x10);
    EXPECT_EQ(rig.h.read_u16(w1() + wr::sub_state), 0);
    EXPECT_EQ(rig.h.read_u8(w0() + wr::hit_count), 0);
    EXPECT_EQ(step(0), 2);
    // The holding side in action 107 takes 0x4; a holder slot byte of 255 flags nobody.
    for (const auto& [high, act, holder, want1, want2] :
         std::vector<std::tuple<uint32_t, int16_t, uint8_t, uint16_t, uint16_t>>{
             {0x800, 107, 2, 0x4, 0}, {0x800, 41, 2, 0x10, 0}, {0x1000, 41, 0xFF, 0, 0}}) {
        rig.h.write_u32(w1() + wr::flags_high, high);
        rig.h.write_u16(w1() + wr::action, uint16_t(act));
        rig.h.write_u8(w1() + wr::target, holder);
        rig.h.write_u16(w1() + wr::sub_state, 0);
        rig.h.write_u16(wrestler(2) + wr::sub_state, 0);
        start(0, 36);
        rig.h.call(move_strike_hold_break);
        EXPECT_EQ(rig.h.read_u16(w1() + wr::sub_state), want1);
        EXPECT_EQ(rig.h.read_u16(wrestler(2) + wr::sub_state), want2);
    }
}

TEST_F(MatchStrikeMoves, ApronAndCornerStrikes) {
    // From the apron: the move and hit kind by action; a victim in the ring is struck.
    struct Case {
        int16_t action;
        uint32_t high;
        int16_t move;
        uint32_t kind;
    };
    std::vector<uint32_t> kinds;
    rig.fake(act_find_hit_victim, [&](uint8_t*, RegisterContext* ctx) {
        kinds.push_back(gpr_u32(ctx, reg::a1));
        set_result_u32(ctx, uint32_t(-1));
    });
    for (const Case& c : std::vector<Case>{{26, 0, 130, 14}, {27, 0, 131, 16}, {28, 0, 132, 15}, {28, 0x20, 133, 15}}) {
        kinds.clear();
        start(0, c.action);
        rig.h.write_u32(w0() + wr::flags_high, c.high);
        rig.h.write_u32(w0() + wr::flags_low, kApron);
        rig.h.write_u32(data::act_ctx_current, w0());
        rig.h.write_u32(data::act_ctx_opponent, w1());
        rig.h.write_u8(data::act_input_current, 0);
        rig.h.call(move_strike_apron);
        EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), c.move);
        EXPECT_EQ(kinds, std::vector<uint32_t>{c.kind});
        EXPECT_EQ(step(0), 1);
    }
    // The corner strike stands at its corner's spot, turns 341 a frame to the corner's heading,
    // counts once, and strikes with move 126 when the turning motion is over.
    rig.real(act_find_hit_victim);
    start(0, 20);
    rig.h.write_u16(w0() + wr::side_index, 1);
    rig.h.write_u32(w0() + wr::facing, 0);
    rig.spy(stats_count_move);
    rig.clear();
    rig.h.call(move_strike_corner);
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position), md::kSidePoints[1][0]);
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position + 8), md::kSidePoints[1][1]);
    EXPECT_EQ(step(0), 0); // 924 to turn: three frames of at most 341
    EXPECT_EQ(motion_of(0), 5036);
    for (int i = 0; i < 2; ++i) rig.h.call(move_strike_corner);
    EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), md::kStruggleAngles[1]);
    EXPECT_EQ(motion_of(0), 5037);
    EXPECT_EQ(step(0), 1);
    EXPECT_EQ(rig.calls_of({"stats_count_move"}).size(), 2u);
    rig.h.write_u16(w0() + wr::frames_left, 0);
    rig.h.call(move_strike_corner);
    EXPECT_EQ(rig.h.read_s16(w0() + wr::move_number), 126);
    EXPECT_EQ(step(0), 2);
    // A corner index outside 0..3 stands the wrestler again.
    start(0, 20);
    rig.h.write_u16(w0() + wr::side_index, 4);
    rig.h.call(move_strike_corner);
    EXPECT_EQ(action(0), kActionNeutral);
}

// Slot 0's pad: B pressed and held for one frame in the neutral state, then let go. The charge
// (29) strikes with move 118 on the next frame; its motion reaches the hit window three frames
// later; the victim takes the move's damage, reacts for six frames and stands again; the striker
// stands again when its ten frames are over.
// The stick pushed in the neutral state starts the stick's move (action 22), which lands when
// its motion ends whatever the distance: the cartridge's stick moves play to the crowd, so the
// opponent keeps its health and is never struck, near or far.
TEST_F(MatchStrikeMoves, TheStickMoveLowersNoHealthNearOrFar) {
    constexpr int16_t kStickAction = 22;
    // Within a strike's reach, and the distances at which the opponent used to lose health.
    for (const float distance : {60.0f, 95.0f, 241.0f}) {
        SCOPED_TRACE(distance);
        place(0, -100.0f, 0.0f, 1024);
        place(1, -100.0f + distance, 0.0f, -1024);
        for (uint32_t s : {0u, 1u}) {
            start(s, kActionNeutral);
            rig.h.write_u16(wrestler(s) + wr::health, 200);
        }
        rig.h.write_u16(data::last_hit_damage + 2, 0x7FFF);
        rig.h.write_u16(data::act_input_stick_x, 0);
        rig.h.write_u16(data::act_input_stick_y, 80);
        int starts = 0, ends = 0;
        for (int f = 0; f < 30; ++f) {
            // Pushed for three frames (held on, each end of the move would start the next at once).
            rig.h.write_u8(data::act_input_stick_deflected, f < 3 ? 1 : 0);
            const int16_t before = action(0);
            frame(0);
            if (action(0) == kStickAction && before != kStickAction) ++starts;
            if (before == kStickAction && action(0) != kStickAction) ++ends;
            EXPECT_EQ(rig.h.read_s16(w1() + wr::health), 200) << "frame " << f;
            EXPECT_NE(action(1), kActionStruck) << "frame " << f;
        }
        EXPECT_EQ(starts, 1);
        EXPECT_EQ(ends, 1) << "the stick's move ran to its end";
        EXPECT_EQ(rig.h.read_s16(w0() + wr::health), 200);
        // It landed on the opponent (its last blow's damage written), for nothing.
        EXPECT_EQ(rig.h.read_s16(data::last_hit_damage + 2), 0);
    }
}

TEST_F(MatchStrikeMoves, SceneOfALandedStrikeFromTheNeutralState) {
    rig.h.write_u32(game::data::slot_param, 4); // the striker's level: damage factor 1
    struct Row {
        int16_t w_action, w_step, v_action, v_health;
    };
    // Move 118 of slot 0's table has power 118 % 64 = 54 and hits with part 0 (100 each):
    // 54 * (100 + 50) / 100 = 81, the parameter blocks and gauges adding nothing.
    constexpr int16_t kHit = 200 - 81;
    const Row want[] = {
        {29, 1, 41, 200},  {29, 2, 41, 200},  {29, 2, 41, 200},  {29, 2, 41, 200},
        {29, 3, 38, kHit}, {29, 3, 38, kHit}, {29, 3, 38, kHit}, {29, 3, 38, kHit},
        {29, 3, 38, kHit}, {29, 3, 38, kHit}, {41, 0, 41, kHit}, {41, 0, 41, kHit},
    };
    std::vector<int16_t> victim_motions;
    for (size_t f = 0; f < std::size(want); ++f) {
        SCOPED_TRACE(f);
        frame(f == 0 ? 0x4000 : 0, f == 0 ? 0x4000 : 0);
        EXPECT_EQ(action(0), want[f].w_action);
        EXPECT_EQ(step(0), want[f].w_step);
        EXPECT_EQ(action(1), want[f].v_action);
        EXPECT_EQ(rig.h.read_s16(w1() + wr::health), want[f].v_health);
        if (action(1) == 38) victim_motions.push_back(motion_of(1));
    }
    // Level 0 (the roll's first weight), class 0, struck from the front: 5311 + 1.
    EXPECT_EQ(victim_motions, std::vector<int16_t>(6, 5312));
    EXPECT_EQ(lands(), 1u);
    EXPECT_EQ(rig.h.read_u32(w1() + wr::hit_word) & 0x80A800, 0x802800u);
}

// ---- the struck reaction ----

class MatchStruck : public MatchStrikeMoves {
protected:
    MatchStruck() {
        rig.h.write_u32(data::act_ctx_current, w1());
        rig.h.write_u32(data::act_ctx_link1_2, w0());
        rig.fake(wrestler_set_motion, [this](uint8_t*, RegisterContext* ctx) {
            motions.push_back(std::to_string(gpr_s32(ctx, reg::a1)) + "/" + std::to_string(gpr_u32(ctx, reg::a2)));
        });
        rig.fake(act_apply_move_damage);
        rig.fake(wrestler_get_health,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(health)); });
        rig.fake(act_recovery_time, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 77); });
        rig.fake(wrestler_change_action);
        rig.fake(wrestler_clamp_to_area, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, pushed); });
        rig.fake(input_side_facing_check, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, side_ok); });
        rig.fake(wrestler_find_corner_in_range,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(corner)); });
        rig.fake(wrestler_apply_motion_end);
        rig.fake(act_end_move);
        rig.fake(wrestler_separate_from_others);
    }
    void react() {
        motions.clear();
        rig.clear();
        rig.h.call(move_struck_reaction);
    }
    std::vector<std::string> actions() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls_of({"wrestler_change_action"})) out.push_back(c.substr(c.find(',') + 1));
        return out;
    }
    std::vector<std::string> motions;
    int32_t health = 200;
    uint32_t pushed = 0, side_ok = 1;
    int32_t corner = -1;
};

TEST_F(MatchStruck, TheFirstFrameChoosesTheMotionByTheWord) {
    struct Case {
        const char* what;
        uint32_t word;
        uint8_t a_class;
        int16_t a_move;
        uint32_t a_flags;
        int32_t health;
        std::vector<std::string> motions;
        std::vector<std::string> actions;
        uint32_t word_after; // 0: unchanged
    };
    const std::vector<Case> cases = {
        {"level 0 class 2 from behind", 0x1002000, 2, 0, 0, 200, {"5315/3"}, {}, 0},
        {"level 0 class 2 from the front", 0x1002800, 2, 0, 0, 200, {"5316/3"}, {}, 0},
        {"level 0 class 0", 0x802000, 0, 0, 0, 200, {"5311/3"}, {}, 0},
        {"level 0 class 4", 0x2002000, 4, 0, 0, 200, {"5358/3"}, {}, 0},
        {"level 0 class 5", 0x1002000, 5, 0, 0, 200, {"5319/3"}, {}, 0},
        {"level 0 class 6: no motion, the current one plays on", 0x2000, 6, 0, 0, 200, {}, {}, 0},
        {"level 1 class bit 0x800000", 0x804000, 0, 0, 0, 200, {"5321/3"}, {}, 0},
        {"level 1 class bit 0x2000000, front", 0x2004800, 3, 0, 0, 200, {"5326/3"}, {}, 0},
        {"level 2 at health 192", 0x1008000, 2, 0, 0, 192, {"5334/3"}, {}, 0},
        {"level 2 at health 191: six ids on", 0x1008000, 2, 0, 0, 191, {"5340/3"}, {}, 0},
        {"level 2 at health 191 from the front", 0x1008800, 2, 0, 0, 191, {"5341/3"}, {}, 0},
        {"the move's reaction motion, no front variant", 0x10800, 0, 0, 0, 200, {"5347/3"}, {}, 0},
        {"0x20000", 0x20800, 0, 0, 0, 200, {"5041/3"}, {}, 0},
        {"0x40000", 0x40800, 0, 0, 0, 200, {"5039/3"}, {}, 0},
        {"0x80000 faces its side, mode 2", 0x80800, 0, 0, 0, 200, {"5415/2"}, {}, 0},
        {"0x400000 with its recovery time", 0x400000, 0, 0, 0, 200, {"5424/2"}, {}, 0},
        {"apron outcome 0x100000", 0x102000, 0, 0, 0, 200, {}, {"5B)"}, 0},
        {"apron outcome 0x200000", 0x200000, 0, 0, 0, 200, {}, {"5B)"}, 0},
        {"move 167", 0x400, 0, 167, 0, 200, {"5321/3"}, {}, 0x804400},
        {"move 172 from the front", 0xC00, 0, 172, 0, 200, {"5348/3"}, {}, 0x1008C00},
        {"move 170 with bit 0x80", 0x400, 0, 170, 0x80, 200, {"5347/3"}, {}, 0x1008400},
        {"move 170", 0x400, 0, 170, 0, 200, {"5338/3"}, {}, 0x808400},
        {"move 174 chooses nothing", 0x400, 0, 174, 0, 200, {}, {}, 0x400},
        {"move 183 chooses nothing", 0x400, 0, 183, 0, 200, {}, {}, 0x400},
        {"no bits at all", 0x0, 0, 0, 0, 200, {}, {}, 0},
    };
    rig.h.write_u8(w0() + 0x395, 3);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(w1() + wr::phase, 0);
        rig.h.write_u32(w1() + wr::hit_word, c.word);
        rig.h.write_u8(w0() + 0x38F, c.a_class);
        rig.h.write_u16(w0() + wr::move_number, uint16_t(c.a_move));
        rig.h.write_u32(w0() + wr::move_word, c.a_flags);
        rig.h.write_u16(w1() + wr::ring_side, 2);
        rig.h.write_u32(w1() + wr::facing, 5);
        rig.h.write_u16(w1() + wr::counter, 0);
        health = c.health;
        react();
        EXPECT_EQ(motions, c.motions);
        EXPECT_EQ(actions(), c.actions);
        EXPECT_EQ(rig.h.read_u32(w1() + wr::hit_word), c.word_after ? c.word_after : c.word);
        EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}).size(), 1u); // by the striker's move
        const bool apron = (c.word & 0x300000) != 0;
        EXPECT_EQ(rig.h.read_s16(w1() + wr::phase), apron ? 0 : 1);
        const bool sided = (c.word & 0x480000) != 0;
        EXPECT_EQ(rig.h.read_s32(w1() + wr::facing), sided ? md::kSideAnglesB[2] : 5);
        EXPECT_EQ(rig.h.read_s16(w1() + wr::counter), (c.word & 0x400000) ? 77 : 0);
    }
}

TEST_F(MatchStruck, ABystanderTakesNoDamageAndAStrikerOfNoSlotChoosesNothingByItsMove) {
    rig.h.write_u32(w1() + wr::hit_word, 0x4802000);
    rig.h.write_u8(w0() + 0x38F, 0);
    react();
    EXPECT_TRUE(rig.calls_of({"act_apply_move_damage"}).empty());
    EXPECT_EQ(motions, std::vector<std::string>{"5311/3"});
    // A beaten-by slot of 255 names the word before the first record: no damage, no class, one
    // line; the level's class bits still choose.
    rig.h.write_u32(data::act_ctx_link1_2, wrestler_signed(-1));
    for (const auto& [word, want] : std::vector<std::pair<uint32_t, std::vector<std::string>>>{
             {0x802000, {}}, {0x804000, {"5321/3"}}, {0x400, {}}, {0x10000, {}}}) {
        rig.h.write_u16(w1() + wr::phase, 0);
        rig.h.write_u32(w1() + wr::hit_word, word);
        react();
        EXPECT_TRUE(rig.calls_of({"act_apply_move_damage"}).empty()) << std::hex << word;
        EXPECT_EQ(motions, want) << std::hex << word;
        EXPECT_EQ(rig.h.read_u32(w1() + wr::hit_word), word);
    }
}

TEST_F(MatchStruck, ReboundOffTheRopesEarlyInTheMotionAndTheSlumpIntoACorner) {
    struct Case {
        const char* what;
        uint32_t word, low;
        int16_t frame;
        uint32_t pushed, side_ok;
        int32_t corner, facing_off;
        std::vector<std::string> actions;
    };
    const std::vector<Case> cases = {
        {"level 1 at frame 10", 0x4000, kRing, 10, 0x100, 1, -1, 0, {"5B)"}},
        {"level 1 at frame 11", 0x4000, kRing, 11, 0x100, 1, -1, 0, {}},
        {"level 2 at frame 4", 0x8000, kRing, 4, 0x100, 1, -1, 0, {"5B)"}},
        {"level 2 at frame 5", 0x8000, kRing, 5, 0x100, 1, -1, 0, {}},
        {"the move's motion at frame 4", 0x10000, kRing, 4, 0x100, 1, -1, 0, {"5B)"}},
        {"the side check refuses", 0x4000, kRing, 3, 0x100, 0, -1, 0, {}},
        {"not pushed", 0x4000, kRing, 3, 0, 1, -1, 0, {}},
        {"on the apron", 0x4000, kApron, 3, 0x100, 1, 1, 0, {}},
        {"slump 767 off the corner's heading", 0x4000, kRing, 11, 0x100, 1, 1, 767, {"13)"}},
        {"slump 767 the other way", 0x4000, kRing, 11, 0x100, 1, 1, -767, {"13)"}},
        {"no slump at 768", 0x4000, kRing, 11, 0x100, 1, 1, 768, {}},
        {"no slump at level 2", 0x8000, kRing, 11, 0x100, 1, 1, 0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(w1() + wr::phase, 1);
        rig.h.write_u32(w1() + wr::hit_word, c.word);
        rig.h.write_u32(w1() + wr::flags_low, c.low);
        rig.h.write_u32(w1() + wr::flags_high, 0);
        rig.h.write_u16(w1() + wr::frame, uint16_t(c.frame));
        rig.h.write_u16(w1() + wr::frames_left, 3);
        rig.h.write_u16(w1() + wr::side_index, 0x7F);
        rig.h.write_u32(w1() + wr::facing, uint32_t((md::kStruggleAngles[1] + c.facing_off) & 0xFFF));
        pushed = c.pushed;
        side_ok = c.side_ok;
        corner = c.corner;
        react();
        EXPECT_EQ(actions(), c.actions);
        const bool slumped = !c.actions.empty() && c.actions[0] == "13)";
        EXPECT_EQ(rig.h.read_s16(w1() + wr::side_index), slumped ? 1 : 0x7F);
        EXPECT_EQ((rig.h.read_u32(w1() + wr::flags_high) & 0x400000) != 0, slumped);
    }
    // Knocked down (0x20000 or 0x40000): no clamp at all; the motion's end rests the wrestler.
    rig.h.write_u32(w1() + wr::hit_word, 0x20000);
    rig.h.write_u32(w1() + wr::flags_low, kRing);
    rig.h.write_u16(w1() + wr::frames_left, 0);
    react();
    EXPECT_TRUE(rig.calls_of({"wrestler_clamp_to_area"}).empty());
    EXPECT_EQ(rig.calls_of({"wrestler_apply_motion_end", "act_end_move"}).size(), 2u);
}

} // namespace
