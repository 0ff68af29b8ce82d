// The own-move, paired, situation, placed and turning states on wrestler records of our own:
// the stick reversal of the strike and its limits, the catch of a runner by facing, the run-edge
// stop's counters, the frame of the pairs' damage and their reversals, the moves chosen by
// situation code, ring side, state word and turn, the refusal of link slots outside the four,
// and scenes of two and three wrestlers on the synthetic cartridge's data frame by frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "../main/sdk/sdk.hpp"
#include "core_fixture.hpp"
#include "match_fixture.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// One parameter block serves all four records; the constructor points each wrestler's params field
// here.
constexpr uint32_t kParams = 0x80300100;
constexpr uint32_t kMatchPhaseFlags = 0x800F3C22;
constexpr uint32_t kStrikeStart = 0x800F3C10, kRunEdgeCounter = 0x800F2C18, kRunEdgeStops = 0x800F2C20;
constexpr uint32_t kPlacedCounts = 0x800F3CD0, kSideAngles = 0x800E9A10;
// These are offsets into a wrestler record, added to W(s), unlike the absolute addresses above.
constexpr uint32_t kStateWord = 0x24, kSituation = 0x30, kFollower2 = 0x35B, kGaugeGain = 0x385, kMoveFlags = 0x3A0,
                   kTurnStep = 0x33C, kRunField = 0x20;
constexpr uint32_t kReversed = 0x00040000, kMayReverse = 0x00080000, kLowRunning = 0x4000;
// Facing of each ring side for the edge moves (ours).
constexpr int32_t kSideFacing[4] = {0, 1024, -2048, -1024};

// Each test gets a fresh rig with four wrestlers standing neutral, slot 0 current and slot 1 its
// opponent. A test writes the fields that matter to it, calls one state routine directly, then
// reads back the records and the call log. No clock runs: a motion moves on only when the test
// calls tick or set_frames between calls.
class MatchPairs : public ::testing::Test {
protected:
    MatchPairs() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, uint16_t(s));
            rig.h.write_u32(w + wr::params, kParams);
            // The XOR pairs the slots both ways: 0 with 1 and 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s));
            // 0xFF marks a link as empty. Zero would not do, since it names slot 0, which is what
            // link1 holds after slot 0 catches a runner.
            for (uint32_t at : {wr::link1, wr::link2, wr::follower, kFollower2}) rig.h.write_u8(w + at, 0xFF);
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(w + wr::flags_low, 0x4);
            for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(w + wr::body_parts + p, 100);
        }
        // The table holds 4-byte words, so negative angles go in as two's complement: -1024 is
        // stored as 0xFFFFFC00.
        for (uint32_t k = 0; k < 4; ++k) rig.h.write_u32(kSideAngles + 4 * k, uint32_t(kSideFacing[k]));
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        rig.h.write_u16(kMatchPhaseFlags, 0x0002);
        act(0, 1);
        // Spied routines still run the overlay's own code, so a test sees their effect on the
        // records as well as the logged call.
        for (uint32_t at : {fn::wrestler_select_move, fn::wrestler_set_action, fn::wrestler_change_action,
                            fn::wrestler_apply_motion_end, fn::act_chance_knock_down, fn::act_pair_follow_up, fn::act_end_move,
                            fn::act_end_to_neutral, fn::wrestler_clamp_to_area, fn::wrestler_clamp_to_area_in_motion,
                            fn::wrestler_separate_from_others, fn::act_neutral_try_cdown, fn::act_neutral_try_r,
                            fn::act_neutral_try_b, fn::act_neutral_try_a, fn::act_neutral_try_l, fn::act_hit_reaction,
                            fn::wrestler_glide_plan, fn::wrestler_glide_step, fn::move_pair_place_by_input,
                            fn::move_pair_follow_step, fn::move_pair_place_by_side, fn::move_pair_turn_step, fn::prop_launch,
                            fn::move_stain_target, fn::wrestler_recenter_on_body, fn::prop_hand_over})
            rig.spy(at);
        // These fakes have no action: the call is logged, but damage, counts and gauge change
        // nothing in the records.
        for (uint32_t at : {fn::act_apply_move_damage, fn::stats_count_move, fn::stats_count_received, fn::wrestler_add_gauge,
                            fn::prop_drop_pending})
            rig.fake(at);
        // A motion starts with the length and marks the test gives it; the tick below plays it.
        rig.fake(fn::wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking again for the motion already playing leaves its frames alone, so a state may
            // ask every frame without rewinding it. The call is still logged. A test that wants
            // the same motion to start afresh must first write another id to the motion field.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(motion_frames));
            rdram_write_u16(rdram, w + wr::frame, 0);
            rdram_write_u8(rdram, w + wr::mark_c, reversal_frame);
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // The current pair is kept twice, as slot numbers and as record pointers, and the two must
    // agree, so set both together.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(act_input::current, uint8_t(current));
        rig.h.write_u8(act_input::opponent, uint8_t(opponent));
        rig.h.write_u32(act_ctx::current, W(current));
        rig.h.write_u32(act_ctx::opponent, W(opponent));
    }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    int16_t action(uint32_t s) { return s16(W(s) + wr::action); }
    int16_t phase(uint32_t s) { return s16(W(s) + wr::phase); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_low); }
    void set_frames(uint32_t s, int16_t left, int16_t frame = 0) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(left));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(frame));
    }
    // Frames left and frames played move in opposite directions by one, so their sum stays the
    // motion's length. Nothing stops at zero: a tick at 0 left gives -1.
    void tick(uint32_t s) { set_frames(s, int16_t(s16(W(s) + wr::frames_left) - 1), int16_t(s16(W(s) + wr::frame) + 1)); }
    // One dispatch of slot s against slot o, repeated while its action changed.
    void dispatch(uint32_t s, uint32_t o) {
        rig.h.write_u8(act_input::current, uint8_t(s));
        rig.h.write_u8(act_input::opponent, uint8_t(o));
        // The body runs at least once. When a state changes the action, the new state gets its
        // first pass in the same frame. The loop ends only once the changed flag is clear after a
        // call.
        do rig.h.call(func_800A11E0);
        while (low(s) & kLowActionChanged);
    }
    // Names match by prefix, so a name that begins another counts both: "wrestler_clamp_to_area"
    // also takes in "wrestler_clamp_to_area_in_motion".
    size_t count(const std::string& name) { return rig.calls_of({name}).size(); }

    MatchRig rig;
    // The set_motion fake reads this and reversal_frame when it is called, so a test may change
    // them at any point before the motion starts.
    int16_t motion_frames = 6;
    uint8_t reversal_frame = 3;
};

// ---- own moves ----

TEST_F(MatchPairs, ReversibleStrikeTurnsOnceForMoreThan1536UnitsInFramesZeroToSix) {
    // A quarter turn is 1024 units, so the limit of 1536 is 135 degrees. Each refused case breaks
    // a single condition: the angle, the frame, the posture or the earlier reversal. The -1537
    // case also shows that frame 6 still counts and that the sign does not matter.
    struct Case {
        const char* what;
        int32_t start;
        int16_t frame;
        uint32_t posture;
        uint16_t sub;
        bool reversed;
    };
    // The stick points along +y (angle 0) this frame; the start angle differs by `start`.
    const std::vector<Case> cases = {
        {"exactly 1536: no", 1536, 0, 0x4, 0, false},      {"1537: reversed", 1537, 0, 0x4, 0, true},
        {"-1537 the other way: reversed", -1537, 6, 0x4, 0, true}, {"frame 7: too late", 1537, 7, 0x4, 0, false},
        {"posture 8: never", 2047, 0, 0x8, 0, false},      {"already reversed once", 2047, 2, 0x4, 1, false},
    };
    rig.h.write_u16(act_input::stick_x, 0);
    rig.h.write_u16(act_input::stick_y, 100);
    rig.h.write_u8(act_input::stick_deflected, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u32(W(0) + wr::flags_low, c.posture);
        rig.h.write_u16(W(0) + wr::phase, 1);
        // Bit 0 of sub_state remembers that the strike has been reversed; a case with sub 1 starts
        // with that turn already spent.
        rig.h.write_u16(W(0) + wr::sub_state, c.sub);
        rig.h.write_u8(W(0) + wr::data_slot, 0);
        rig.h.write_u16(W(0) + wr::move_number, 148);
        rig.h.write_u32(kStrikeStart, uint32_t(c.start));
        set_frames(0, 10, c.frame);
        rig.clear();
        rig.h.call(func_800A3EE0);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::data_slot), c.reversed ? 1 : 0);
        EXPECT_EQ(count("wrestler_set_motion"), c.reversed ? 1u : 0u);
        // The condition groups as (reversed or sub) ? 1 : 0. In the last case the bit was set
        // beforehand and stays 1, although data_slot remains 0 and no motion starts.
        EXPECT_EQ(rig.h.read_u16(W(0) + wr::sub_state) & 1, c.reversed || c.sub ? 1 : 0);
        // The neutral branches are tried and the strike goes on.
        EXPECT_EQ(count("act_neutral_try_l"), 1u);
        EXPECT_EQ(action(0), kActionNeutral);
    }
}

TEST_F(MatchPairs, ReversibleStrikeStartsWithTheStickAngleAndEndsInActionOne) {
    rig.h.write_u16(act_input::stick_x, 100);
    rig.h.write_u16(act_input::stick_y, 0);
    rig.h.write_u16(W(0) + wr::action, 22);
    rig.h.call(func_800A3EE0);
    EXPECT_EQ(phase(0), 1);
    EXPECT_EQ(s16(W(0) + wr::move_number), 148);
    EXPECT_EQ(rig.h.read_s32(kStrikeStart), 1024); // +x
    // Running out: damage, end, action 1, then the knock-down chance and the counts in that order.
    set_frames(0, 0, 20);
    // Drops the log of the starting call, so the list below holds only the ending frame.
    rig.clear();
    rig.h.call(func_800A3EE0);
    const std::vector<std::string> want = {"act_apply_move_damage", "wrestler_apply_motion_end", "wrestler_change_action",
                                           "act_chance_knock_down", "stats_count_move", "stats_count_received"};
    // Arguments are cut off at the bracket, which leaves the comparison to names and order alone.
    std::vector<std::string> got;
    for (const std::string& c : rig.calls_of({"act_apply_move_damage", "wrestler_apply_motion_end", "wrestler_change_action",
                                              "act_chance_knock_down", "stats_count_move", "stats_count_received"}))
        got.push_back(c.substr(0, c.find('(')));
    EXPECT_EQ(got, want);
    EXPECT_EQ(action(0), 1);
}

TEST_F(MatchPairs, ReversibleStrikeAfterTheMatchPlays5455AndStaysClampedInPhaseFive) {
    rig.h.write_u8(kMatchEndFlags, kEndStarted);
    for (int frame = 0; frame < 4; ++frame) {
        // The motion is 6 frames long, so four ticks leave at least 2 and it cannot run out during
        // the loop.
        rig.h.call(func_800A3EE0);
        tick(0);
    }
    EXPECT_EQ(rig.h.read_u8(kMatchEndFlags), kEndStarted | 0x20);
    EXPECT_EQ(count("wrestler_select_move"), 0u);
    // 0x154F is 5455. Repeated requests would be logged too, so the single entry shows that the
    // state asks for the motion once in four frames.
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}), (std::vector<std::string>{"wrestler_set_motion(" + match_test::hex(W(0)) + ",154F,3)"}));
    EXPECT_EQ(phase(0), 5);
    EXPECT_EQ(count("wrestler_clamp_to_area"), 2u);
    EXPECT_EQ(count("act_neutral_try_cdown"), 0u);
}

// Facing may be off the line by 200 units but not by 300, and it is measured against both
// directions: 1900 is 148 short of the half turn at 2048, so it counts as running toward the
// catcher.
TEST_F(MatchPairs, CatchTakesARunnerWithin90FacingStraightToOrFromTheCatcher) {
    struct Case {
        const char* what;
        float distance;
        int32_t facing;
        int16_t frame;
        bool running, caught;
    };
    // The opponent stands at +z of the catcher, so the line catcher -> opponent has angle 0.
    const std::vector<Case> cases = {
        {"300 units off the line: free", 60.0f, 300, 5, true, false},
        {"200 units, running away: caught", 60.0f, 200, 5, true, true},
        {"1900 units, running toward: caught", 60.0f, 1900, 5, true, true},
        {"exactly 90 away: caught", 90.0f, 0, 5, true, true},
        {"beyond 90: free", 90.5f, 0, 5, true, false},
        {"before the hit window: free", 60.0f, 0, 3, true, false},
        {"after the hit window: free", 60.0f, 0, 9, true, false},
        {"not running: free", 60.0f, 0, 5, false, false},
    };
    // The gain is a signed byte: -3 is stored as 0xFD and must reach wrestler_add_gauge
    // sign-extended, as FFFFFFFD.
    rig.h.write_u8(W(0) + kGaugeGain, uint8_t(-3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::phase, 1);
        // The hit window runs from mark_a to mark_b, here 4 to 8; the cases use frame 5 inside it
        // and frames 3 and 9 outside.
        rig.h.write_u8(W(0) + wr::mark_a, 4);
        rig.h.write_u8(W(0) + wr::mark_b, 8);
        set_frames(0, 10, c.frame);
        rig.h.write_u16(W(1) + wr::action, 3);
        // Rewriting the whole word also clears the updated flag that a catch in an earlier case
        // left behind.
        rig.h.write_u32(W(1) + wr::flags_low, c.running ? 0x4 | kLowRunning : 0x4);
        rig.h.write_u8(W(1) + wr::link1, 0xFF);
        rig.h.write_f32(W(1) + wr::centre + 8, c.distance);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(c.facing));
        rig.clear();
        rig.h.call(func_800A4880);
        EXPECT_EQ(action(1), c.caught ? 25 : 3);
        EXPECT_EQ(phase(0), c.caught ? 2 : 1);
        EXPECT_EQ((low(1) & kLowUpdated) != 0, c.caught);
        // A caught runner's link1 holds the catcher's slot, 0.
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::link1), c.caught ? 0 : 0xFF);
        EXPECT_EQ(rig.calls_of({"wrestler_add_gauge"}),
                  c.caught ? std::vector<std::string>{"wrestler_add_gauge(" + match_test::hex(W(0)) + ",FFFFFFFD)"}
                           : std::vector<std::string>{});
    }
}

TEST_F(MatchPairs, RunEdgeStopKeepsTheFirstMarkOnlyOnTheFirstStopAfterAReset) {
    rig.fake(fn::move_run_edge_check);
    rig.h.write_u16(kRunEdgeCounter, 9);
    for (int stop = 0; stop < 2; ++stop) {
        SCOPED_TRACE(stop);
        rig.h.write_u16(W(0) + wr::action, 5);
        rig.h.write_u16(W(0) + wr::phase, 0);
        // Without this the second stop would ask for the motion already in the record, and the
        // fake would not reload its frames.
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.h.write_u32(W(0) + wr::flags_low, 0x80004);
        // With a length of 1, one tick brings frames left to 0, so the second call sees the motion
        // finished.
        motion_frames = 1;
        rig.h.call(func_800A4AE4);
        tick(0);
        rig.h.call(func_800A4AE4);
        EXPECT_EQ(s16(W(0) + wr::counter), 2);
        EXPECT_EQ(action(0), 3);
        EXPECT_EQ(phase(0), 2);
        EXPECT_EQ(low(0) & 0x80000, 0u);
        // The run field is not reset between stops, so the second one must itself drop bit 0x40:
        // 0x60 becomes 0x20.
        EXPECT_EQ(rig.h.read_u16(W(0) + kRunField) & 0xE0, stop == 0 ? 0x60 : 0x20);
        EXPECT_EQ(s16(kRunEdgeCounter), stop == 0 ? 0 : 9);
        EXPECT_EQ(s16(kRunEdgeStops), stop + 1);
        // Both stops start from 9, so the counter's fall to 0 on the first stop alone comes from
        // the stop count, which carries over.
        rig.h.write_u16(kRunEdgeCounter, 9);
    }
}

TEST_F(MatchPairs, ShortPoseDropsThePendingPropAndABranchMayTakeOver) {
    rig.fake(fn::prop_drop_pending);
    rig.h.write_u32(W(0) + wr::flags_low, 0x8);
    rig.h.call(func_800A4634);
    EXPECT_EQ(rig.calls_of({"prop_drop_pending"}).size(), 1u);
    EXPECT_EQ(s16(W(0) + wr::motion), 5457);
    EXPECT_TRUE(low(0) & kFlagShortPose);
    // A branch that takes over ends the frame before the separation.
    rig.fake(fn::act_neutral_try_b, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    rig.clear();
    rig.h.call(func_800A4634);
    EXPECT_EQ(count("wrestler_separate_from_others"), 0u);
    EXPECT_EQ(count("act_neutral_try_a"), 0u);
    // Replaces the action that returned 1, so the branch no longer takes over.
    rig.fake(fn::act_neutral_try_b);
    set_frames(0, 1);
    rig.h.call(func_800A4634);
    EXPECT_EQ(action(0), kActionNeutral);
    // The log was last cleared before the take-over frame, so the single call also shows that the
    // take-over did not end the pose this way.
    EXPECT_EQ(count("act_end_to_neutral"), 1u);
}

} // namespace
