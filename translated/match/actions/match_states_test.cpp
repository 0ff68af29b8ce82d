// The neutral state, the running states, the short states and the forwarding handlers on
// wrestler records of our own: the neutral state's order of steps and branches against recording
// fakes, the lying pair C-down starts, the run and the rope rebound, the short states' endings,
// and every forwarder against a table of what it must call.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "../props.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// One parameter record that all four wrestlers point at, so a write through this address changes
// what every slot reads.
constexpr uint32_t kParams = 0x80300100;
// The first two are byte offsets into a wrestler record; the third is a bit of its flags_low word.
constexpr uint32_t kRopeField = 0x20, kTurnStep = 0x33C, kLowRunning = 0x4000;

// Cuts a recorded call down to its routine name: "act_switch_target(80...,8000)" gives
// "act_switch_target". A string without a parenthesis comes back whole, because find then returns
// npos and substr takes everything.
std::string name(const std::string& call) { return call.substr(0, call.find('(')); }

// GoogleTest builds a new fixture for each test, so fakes and memory writes never leak from one
// test to the next. Inside a test the cases of a loop share one rig, which is why the loops below
// write their inputs again on each pass.
class MatchStates : public ::testing::Test {
protected:
    MatchStates() {
        // The rig's own planting comes first, so that the field values written below stand on top
        // of it.
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Slots 0 and 1 get characters 0 and 1. The other two get 0xFFFF, which is -1 when the
            // field is read as signed.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            // Flipping bit 0 pairs the slots as mutual targets: 0 with 1, 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
        }
        rig.h.write_u8(kParams + 4, 3);
        // The state handlers are called without arguments and take their wrestlers from these two
        // pointers. Tests that go through wrestler_action_dispatch also set act_input_current and
        // act_input_opponent, which hold slot numbers instead of addresses.
        rig.h.write_u32(data::act_ctx_current, wrestler(0));
        rig.h.write_u32(data::act_ctx_opponent, wrestler(1));
        // With 0 here the neutral state does nothing but mark its frame, as the first case of the
        // branch-order test shows. The value 2 lets its steps run, so tests that want the short
        // form must write 0 themselves.
        rig.h.write_u16(data::intro_flags, 0x0002);
    }
    uint32_t w0() const { return wrestler(0); }
    uint32_t w1() const { return wrestler(1); }
    int16_t action(uint32_t slot) { return rig.h.read_s16(wrestler(slot) + wr::action); }
    int16_t phase(uint32_t slot) { return rig.h.read_s16(wrestler(slot) + wr::phase); }
    // Replaces the whole word instead of setting bits in it, so flags left by an earlier case or
    // handler are gone afterwards.
    void set_low(uint32_t slot, uint32_t v) { rig.h.write_u32(wrestler(slot) + wr::flags_low, v); }
    uint32_t low(uint32_t slot) { return rig.h.read_u32(wrestler(slot) + wr::flags_low); }
    uint32_t high(uint32_t slot) { return rig.h.read_u32(wrestler(slot) + wr::flags_high); }
    // The recorded calls in call order with their arguments dropped, for tests in which the
    // sequence alone matters.
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls()) out.push_back(name(c));
        return out;
    }
    MatchRig rig;
};

// ---- the neutral state ----

const std::vector<uint32_t> kBranches = {act_try_side_hold,          act_neutral_try_a_corner, act_neutral_try_corner,
                                         act_neutral_try_go_to_side, act_neutral_try_cup,      act_neutral_try_cdown,
                                         act_neutral_try_r,          act_neutral_try_b,        act_neutral_try_a,
                                         act_neutral_try_l,          act_neutral_try_stick};

// Each case sets the flags and the fakes' answers, runs the state for one frame and compares the
// complete list of calls. An extra, missing or swapped call therefore fails the case.
TEST_F(MatchStates, NeutralStateStepsAndBranchOrderOneFrameEach) {
    struct Case {
        const char* what;
        uint16_t phase_flags;
        uint8_t end_flags;
        uint32_t low;
        // switched is what the target switch answers, and a 1 ends the frame there. walk_result is
        // what the walk answers; its bits decide which branches are tried at all.
        uint32_t switched, walk_result, handled_by; // handled_by: the branch that answers 1, or 0
        std::vector<std::string> want;
    };
    // The common beginning of every case that gets as far as the walk. Cases that leave earlier
    // spell out their shorter lists.
    const std::vector<std::string> kSteps = {"act_switch_target",     "team_update_stray_flag",
                                             "wrestler_turn_toward",  "wrestler_health_regen_tick",
                                             "wrestler_gauge_update", "act_walk_by_input"};
    // Works on a copy of kSteps, so each case appends its own branches and the shared prefix stays
    // as it is.
    auto steps_then = [&](std::initializer_list<std::string> more) {
        std::vector<std::string> v = kSteps;
        v.insert(v.end(), more);
        return v;
    };
    // The walk result picks the entry point. 0x0800 tries the four side and corner branches, skips
    // C-up and goes on at C-down; 0x04000000 puts C-up in front; 0 starts at C-down. In flags_low,
    // 0x1000 replaces the walk by an action change, and with the match ended 0x90 gives an action
    // change without even the turn.
    const std::vector<Case> cases = {
        {"before the fight phase only the mark", 0, 0, 0x4, 0, 0, 0, {}},
        {"match ended: turn, then a walk with no buttons",
         2,
         0x40,
         0x4,
         0,
         0,
         0,
         {"wrestler_turn_toward", "act_walk_by_input"}},
        {"match ended, lying posture kept: action 103", 2, 0x40, 0x90, 0, 0, 0, {"wrestler_change_action"}},
        {"C-right switched: nothing after", 2, 0, 0x4, 1, 0, 0, {"act_switch_target"}},
        {"special state: action 23 before walking",
         2,
         0,
         0x1004,
         0,
         0,
         0,
         {"act_switch_target", "team_update_stray_flag", "wrestler_turn_toward", "wrestler_health_regen_tick",
          "wrestler_gauge_update", "wrestler_change_action"}},
        {"pushed against an edge: side and corner first", 2, 0, 0x4, 0, 0x0800, act_neutral_try_a,
         steps_then({"act_try_side_hold", "act_neutral_try_a_corner", "act_neutral_try_corner",
                     "act_neutral_try_go_to_side", "act_neutral_try_cdown", "act_neutral_try_r", "act_neutral_try_b",
                     "act_neutral_try_a"})},
        {"high contact bits try C-up", 2, 0, 0x4, 0, 0x04000000, act_neutral_try_cup,
         steps_then({"act_neutral_try_cup"})},
        {"no edge: from C-down to the stick", 2, 0, 0x4, 0, 0, 0,
         steps_then({"act_neutral_try_cdown", "act_neutral_try_r", "act_neutral_try_b", "act_neutral_try_a",
                     "act_neutral_try_l", "act_neutral_try_stick"})},
        {"the first branch that handles stops the rest", 2, 0, 0x4, 0, 0x0100, act_neutral_try_corner,
         steps_then({"act_try_side_hold", "act_neutral_try_a_corner", "act_neutral_try_corner"})},
        {"R handled: no B, A, L or stick", 2, 0, 0x4, 0, 0, act_neutral_try_r,
         steps_then({"act_neutral_try_cdown", "act_neutral_try_r"})},
    };
    // All cases run on the same rig, so every input the state depends on here is written again
    // before the call.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(data::intro_flags, c.phase_flags);
        rig.h.write_u8(data::match_state_flags, c.end_flags);
        set_low(0, c.low);
        // Cleared so that the head-look check at the end proves this frame set the bit, not an
        // earlier case.
        rig.h.write_u32(w0() + wr::flags_high, 0);
        // The answer is read through a reference to the current case, so both fakes are registered
        // again on every pass.
        rig.fake(act_switch_target, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, c.switched); });
        rig.fake(act_walk_by_input, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, c.walk_result); });
        // These steps are replaced by fakes that just record the call; the state's order does not
        // depend on an answer from them.
        for (uint32_t b : {team_update_stray_flag, wrestler_turn_toward, wrestler_health_regen_tick,
                           wrestler_gauge_update, wrestler_change_action})
            rig.fake(b);
        // b is captured by value because each fake must remember its own branch after the loop
        // variable has moved on. A handled_by of 0 equals no branch address, so then every branch
        // answers 0 and the chain runs to its end.
        for (uint32_t b : kBranches)
            rig.fake(b, [&, b](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, b == c.handled_by); });
        // Drops the recorded calls while the fakes just registered stay in force.
        rig.clear();
        rig.h.call(act_state_neutral);
        EXPECT_EQ(names(), c.want);
        // Checked for every case, including the one that makes no calls: the mark comes before any
        // early return.
        EXPECT_TRUE(high(0) & kHighHeadLook);
    }
}

// Gives each input a value that can be recognised, then checks which argument it arrives in. No
// branch reports the frame as handled, so one call passes through all eleven.
TEST_F(MatchStates, NeutralStateArgumentsOfTheWalkAndTheBranches) {
    // A is 0x8000 and up is 0x0800, so the held word shows as 8800 and the pressed word as 8000 in
    // the recorded arguments. Having them differ tells the two apart where a branch takes both.
    rig.h.write_u16(data::act_input_held, kButtonA | kButtonUp);
    rig.h.write_u16(data::act_input_pressed, kButtonA);
    rig.h.write_u8(data::act_input_stick_deflected, 1);
    // The distance travels as the raw bits of the float: 42.0 appears as 42280000. The angle 300
    // appears as 12C.
    rig.h.write_f32(data::opp_measure + polar_rec::distance, 42.0f);
    rig.h.write_u32(data::opp_measure + polar_rec::angle, 300);
    set_low(0, 0x10);
    // Both halves of the result are in use. The low half arrives at the side and corner branches
    // as 800, the high half arrives at C-up as 2, and together they open every branch in a single
    // frame.
    rig.fake(act_walk_by_input, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x00020800); });
    for (uint32_t b : {act_switch_target, team_update_stray_flag, wrestler_turn_toward, wrestler_health_regen_tick,
                       wrestler_gauge_update})
        rig.fake(b);
    for (uint32_t b : kBranches) rig.fake(b);
    // Both counters start above zero so that the reset to 0 by the neutral state can be seen at
    // the end.
    rig.h.write_u16(w0() + wr::times_down, 5);
    rig.h.write_u16(data::run_edge_stops, 7);
    rig.h.call(act_state_neutral);
    const std::string W = match_test::hex(w0()), O = match_test::hex(w1());
    // The full call strings fix order and arguments together. Held and pressed do not keep one
    // position: act_neutral_try_corner takes the pressed word before the held one, while its
    // neighbours take held first. C-down and R receive the distance bits, where B, A and L receive
    // 800F2C68.
    const std::vector<std::string> want = {"act_switch_target(" + W + ",8000)",
                                           "team_update_stray_flag(" + W + ")",
                                           "wrestler_turn_toward(" + W + ",12C,155,0,0,10000000)",
                                           "wrestler_health_regen_tick(" + W + ",1)",
                                           "wrestler_gauge_update(" + W + ",1)",
                                           "act_walk_by_input(" + W + "," + O + ",8800,0,42280000)",
                                           "act_try_side_hold(" + W + ",8800,800,1)",
                                           "act_neutral_try_a_corner(" + W + "," + O + ",8800,8000,800)",
                                           "act_neutral_try_corner(" + W + ",8000,8800,800)",
                                           "act_neutral_try_go_to_side(" + W + ",8800,8000,800)",
                                           "act_neutral_try_cup(" + W + ",8800,8000,2)",
                                           "act_neutral_try_cdown(" + W + "," + O + ",8800,42280000)",
                                           "act_neutral_try_r(" + W + "," + O + ",8800,42280000)",
                                           "act_neutral_try_b(" + W + "," + O + ",8800,800F2C68)",
                                           "act_neutral_try_a(" + W + "," + O + ",8800,800F2C68)",
                                           "act_neutral_try_l(" + W + "," + O + ",8800,800F2C68)",
                                           "act_neutral_try_stick(" + W + ",1)"};
    EXPECT_EQ(rig.calls(), want);
    EXPECT_EQ(rig.h.read_s16(w0() + wr::times_down), 0);
    EXPECT_EQ(rig.h.read_s16(data::run_edge_stops), 0);
}

// Calls the C-down branch directly with its four arguments. The held direction is decided first;
// without one, the opponent must be lying, unprotected and in reach for the pair to start, and
// everything else becomes a run.
TEST_F(MatchStates, CDownStartsARunOrTheLinkedLyingPair) {
    struct Case {
        const char* what;
        // 0x0004 is C-down alone; 0x0804 adds up, which is enough to choose the run.
        uint16_t held;
        uint32_t opp_high, opp_low;
        float distance;
        int16_t want_w, want_o; // actions after the frame (set actions show in +0x0A at once)
        bool pair;
    };
    // Reach: the lying opponent's ellipse toward the wrestler (along its facing, 30) plus the margin.
    const float reach = float(md::kEllipseAlong + md::kLyingPairMargin);
    // The distances reach - 1 and reach + 1 lie on either side of the limit. The protected case
    // keeps the distance and posture of the pair case, so the flag alone turns it into a run; the
    // standing case is well inside the reach, so there the posture decides.
    const std::vector<Case> cases = {
        {"a direction held: a run even beside a lying opponent", 0x0804, 0, 0x10004, 1.0f, 3, kActionNeutral, false},
        {"no direction, lying and in reach: the pair 49/50", 0x0004, 0, 0x10004, reach - 1.0f, 49, 50, true},
        {"protected opponent: a run", 0x0004, kHighProtected, 0x10004, reach - 1.0f, 3, kActionNeutral, false},
        {"out of reach: a run", 0x0004, 0, 0x10004, reach + 1.0f, 3, kActionNeutral, false},
        {"opponent standing: a run", 0x0004, 0, 0x4, 1.0f, 3, kActionNeutral, false},
    };
    rig.fake(prop_drop_pending);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The pair case rewrites actions, follower, target and link, so all of them go back to
        // their starting values. 0xFF is no valid slot, which makes an untouched follower or link
        // easy to tell from a written one.
        for (uint32_t s : {0u, 1u}) {
            rig.h.write_u16(wrestler(s) + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u8(wrestler(s) + wr::follower, 0xFF);
            rig.h.write_u8(wrestler(s) + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(wrestler(s) + wr::link1, 0xFF);
        }
        // Points the opponent at slot 3 on purpose. Left at 0 by the loop above, its target could
        // not show that the pair start turns it to the wrestler.
        rig.h.write_u8(w1() + wr::target, 3);
        // Planted so that the pair start can be seen to clear this bit while it sets
        // kHighProtected.
        rig.h.write_u32(w0() + wr::flags_high, 0x04000000);
        set_low(0, 0x4);
        rig.h.write_u32(w1() + wr::flags_high, c.opp_high);
        set_low(1, c.opp_low);
        // The opponent lies along +z at the origin, facing the wrestler at (0, 0, d).
        for (uint32_t at : {wr::position, wr::centre}) {
            // Offset +8 of a vector is its z component. Position and centre are moved together, so
            // the result is the same whichever of them the reach is measured from.
            rig.h.write_f32(w0() + at + 8, c.distance);
            rig.h.write_f32(w1() + at + 8, 0.0f);
        }
        rig.h.write_u32(w1() + wr::facing, 0);
        // The distance is passed as its float bits in an integer register, the same form the
        // neutral state uses.
        rig.h.call_at(act_neutral_try_cdown, {w0(), w1(), uint32_t(c.held), fbits(c.distance)});
        // A run and a pair both count as handled, so the neutral state tries no further branch in
        // that frame.
        EXPECT_EQ(rig.h.v0(), 1u);
        EXPECT_EQ(action(0), c.want_w);
        EXPECT_EQ(action(1), c.want_o);
        if (c.pair) {
            // Both wrestlers must carry kLowUpdated without kLowActionChanged, so the dispatch
            // loop is not asked to run them again this frame. The leader bit belongs to slot 0
            // alone.
            EXPECT_EQ(low(0) & (kLowActionChanged | kLowUpdated | kLowLeader), kLowUpdated | kLowLeader);
            EXPECT_EQ(low(1) & (kLowActionChanged | kLowUpdated | kLowLeader), kLowUpdated);
            EXPECT_EQ(high(0) & (kHighProtected | 0x04000000u), kHighProtected);
            EXPECT_TRUE(high(1) & kHighProtected);
            // The links are slot numbers: slot 0 names 1 as its follower, and slot 1 names 0 as
            // both target and first link.
            EXPECT_EQ(rig.h.read_u8(w0() + wr::follower), 1);
            EXPECT_EQ(rig.h.read_u8(w1() + wr::target), 0);
            EXPECT_EQ(rig.h.read_u8(w1() + wr::link1), 0);
        } else {
            // In contrast to the pair, a run asks for another dispatch, so its first step falls
            // into the same frame. The follower stays unset.
            EXPECT_TRUE(low(0) & kLowActionChanged);
            EXPECT_EQ(rig.h.read_u8(w0() + wr::follower), 0xFF);
        }
    }
}

// ---- running ----

TEST_F(MatchStates, RunningMarkIsSetByEveryRunAndClearedByTheNextDispatch) {
    // With the movement, contact and motion routines faked, none of them can end the run or touch
    // the flags, so the mark must come from the state handlers and the dispatcher.
    for (uint32_t f : {move_run_step, move_run_edge_check, move_run_contact, wrestler_set_motion, act_hit_bystanders,
                       wrestler_step_along_side})
        rig.fake(f);
    // The dispatcher is told its wrestlers by slot number, so these are needed in addition to the
    // pointers set by the fixture.
    rig.h.write_u8(data::act_input_current, 0);
    rig.h.write_u8(data::act_input_opponent, 1);
    rig.h.write_u16(data::intro_flags, 0); // the neutral state only marks its frame
    for (int16_t a : {int16_t(3), int16_t(4)}) {
        SCOPED_TRACE(a);
        rig.h.write_u16(w0() + wr::action, uint16_t(a));
        rig.h.write_u16(w0() + wr::phase, 2);
        // Frames are left over so that the motion does not end. At 0 the rope run in phase 2 would
        // rebound into action 3, as the rebound test shows.
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(5));
        // Also removes a mark from the previous pass, so the first check sees the bit this
        // dispatch set.
        set_low(0, 0x4);
        rig.h.call(wrestler_action_dispatch);
        EXPECT_TRUE(low(0) & kLowRunning);
        rig.h.write_u16(w0() + wr::action, uint16_t(kActionNeutral));
        // The neutral state does not set the mark, so this second dispatch shows that the old one
        // is dropped and has to be renewed by each running frame.
        rig.h.call(wrestler_action_dispatch);
        EXPECT_FALSE(low(0) & kLowRunning);
    }
}

// Phase 0 spreads the difference between facing and run heading over the length of the motion.
// Here it is -203 - 100 = -303. A motion of 0 frames must not be used as a divisor; the whole
// difference then becomes the step.
TEST_F(MatchStates, RunStartTurnsOverTheMotionsFramesAndAZeroLengthMotionTurnsAtOnce) {
    rig.fake(move_run_step);
    rig.fake(move_run_edge_check);
    for (int16_t frames : {int16_t(4), int16_t(0)}) {
        SCOPED_TRACE(frames);
        // Stands in for the motion data: it writes the length under test into the record whose
        // address arrives in a0, where the state reads it back.
        rig.fake(wrestler_set_motion, [&](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::frames_left, uint16_t(frames));
        });
        rig.h.write_u16(w0() + wr::phase, 0);
        rig.h.write_u32(w0() + wr::facing, 100);
        rig.h.write_u32(data::run_heading, uint32_t(-203)); // the run heading of slot 0
        set_low(0, 0x4);
        rig.h.call(act_state_run);
        // -303 over four frames truncates toward zero.
        EXPECT_EQ(rig.h.read_s32(w0() + kTurnStep), frames == 4 ? -75 : -303);
        // -303 / 4 is -75.75, cut to -75. The facing already reads 100 - 75 = 25, so phase 0 falls
        // through into phase 1 within the same call.
        if (frames == 4) {
            EXPECT_EQ(phase(0), 1);
            EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), 25); // phase 1 ran: one turn applied
        } else {
            EXPECT_EQ(phase(0), 2); // motion over at once: heading taken, re-dispatch asked
            EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), -203);
            EXPECT_TRUE(low(0) & kLowActionChanged);
        }
    }
}

// Starts at the last moment of the rope state, phase 2 with no frames left, and checks everything
// the run back relies on: action, phase, side, flags and displacement.
TEST_F(MatchStates, RopeReboundReversesTheSideAndRunsBackInActionThreePhaseTwo) {
    rig.fake(wrestler_step_along_side);
    rig.fake(wrestler_set_motion);
    for (int16_t side : {int16_t(0), int16_t(1), int16_t(2), int16_t(3)}) {
        SCOPED_TRACE(side);
        // The previous pass ended in action 3, so action and phase are put back to the rope run
        // before each side.
        rig.h.write_u16(w0() + wr::action, 4);
        rig.h.write_u16(w0() + wr::phase, 2);
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(0));
        rig.h.write_u16(w0() + wr::side_index, uint16_t(side));
        rig.h.write_u16(w0() + kRopeField, 0x0044);
        rig.h.write_u32(w0() + wr::facing, 1024); // toward +x
        // 0x80000 is set beforehand so that its removal by the rebound can be checked below.
        set_low(0, 0x80004);
        rig.h.call(act_state_rope_run);
        EXPECT_EQ(action(0), 3);
        EXPECT_EQ(phase(0), 2);
        // Flipping bit 1 gives the opposite side: 0 and 2 swap, as do 1 and 3.
        EXPECT_EQ(rig.h.read_s16(w0() + wr::side_index), side ^ 2);
        EXPECT_EQ(rig.h.read_u16(w0() + kRopeField), 0x0003);
        EXPECT_FALSE(low(0) & 0x80000u);
        EXPECT_TRUE(low(0) & kLowActionChanged);
        // The displacement's x is positive and its z is near 0 for all four sides, so its
        // direction follows the facing of 1024 and not the side index. The tolerance allows for
        // rounding in the sine and cosine.
        EXPECT_GT(rig.h.read_f32(w0() + wr::displacement), 0.0f);
        EXPECT_NEAR(rig.h.read_f32(w0() + wr::displacement + 8), 0.0f, 1e-4f);
    }
}

// Two conditions have to hold at once: the count in slot_tally_d is 1 and the frame is no later
// than 2. The cases break one at a time.
TEST_F(MatchStates, EarlyRopeActionOnlyOnTheFirstRunDuringFramesZeroToTwo) {
    rig.fake(wrestler_step_along_side);
    rig.fake(act_hit_bystanders);
    rig.fake(stats_count_received);
    // The chance roll is forced to succeed, so a refusal in a case below can only come from the
    // run count or the frame.
    rig.fake(act_chance_roll, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    // Collects the requested motion ids from a1, which shows both that a motion was started and
    // which one.
    std::vector<int> motions;
    rig.fake(wrestler_set_motion, [&](uint8_t*, RegisterContext* ctx) { motions.push_back(gpr_s32(ctx, reg::a1)); });
    rig.h.write_u16(data::act_input_pressed, kButtonB);
    struct Case {
        int16_t runs, frame;
        bool want;
    };
    // Frames 2 and 3 are the two sides of the limit. The last case has an allowed frame with a
    // second run, so there the count alone refuses.
    for (const Case& c : {Case{1, 0, true}, Case{1, 2, true}, Case{1, 3, false}, Case{2, 0, false}}) {
        // Packs both values into one number for the failure message: run 1, frame 3 shows as 13.
        SCOPED_TRACE(c.frame + 10 * c.runs);
        motions.clear();
        rig.h.write_u16(w0() + wr::phase, 1);
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(5));
        rig.h.write_u16(w0() + wr::frame, uint16_t(c.frame));
        rig.h.write_u16(w0() + kRopeField, 0x0020);
        rig.h.write_u16(data::slot_tally_d, uint16_t(c.runs));
        rig.h.call(act_state_rope_run);
        // Accepted means phase 3 and exactly one motion request, 5032. Refused means the state
        // stays in phase 1 and requests no motion at all.
        EXPECT_EQ(phase(0), c.want ? 3 : 1);
        EXPECT_EQ(motions, c.want ? std::vector<int>{5032} : std::vector<int>{});
    }
}

// Follows phases 5 to 7 of the rope state: the turn is set up and spread over six frames, then the
// glide goes on in phase 6 until the clamp reports the ropes of the wrestler's own side.
TEST_F(MatchStates, GlideTowardASideTurnsForSixFramesAtMostAndStopsAtItsRopes) {
    rig.fake(wrestler_set_motion);
    rig.fake(wrestler_move_by);
    uint32_t clamp_result = 0;
    // Reads clamp_result by reference, so the test can change the clamp's answer later without
    // registering the fake again.
    rig.fake(wrestler_clamp_to_area, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, clamp_result); });
    rig.h.write_u16(w0() + wr::phase, 5);
    rig.h.write_u16(w0() + wr::side_index, 2);
    rig.h.write_u32(w0() + wr::facing, 600); // side B of 2 is 0: -600 over six frames
    std::vector<int32_t> facings;
    // Nine frames for a turn of six: the three extra ones prove that the facing stays at 0 and
    // does not overshoot to -100.
    for (int f = 0; f < 9; ++f) {
        rig.h.call(act_state_rope_run);
        facings.push_back(rig.h.read_s32(w0() + wr::facing));
    }
    EXPECT_EQ(facings, (std::vector<int32_t>{500, 400, 300, 200, 100, 0, 0, 0, 0}));
    EXPECT_EQ(phase(0), 6);
    // Contact with another side's ropes must not end the glide, so the phase stays at 6.
    clamp_result = 0x0100; // the ropes of side 1, not 2
    rig.h.call(act_state_rope_run);
    EXPECT_EQ(phase(0), 6);
    clamp_result = 0x0400;
    // Set to 0 just before the frame that reaches the right ropes, so the 1 found afterwards is
    // the count made by that arrival.
    rig.h.write_u16(data::slot_tally_d, uint16_t(0));
    rig.h.call(act_state_rope_run);
    EXPECT_EQ(phase(0), 7);
    EXPECT_EQ(rig.h.read_s16(data::slot_tally_d), 1);
}

// Valid sides are 0 to 3. For 7 the state has no heading to turn to, so it prints a line, leaves
// the facing at 300 and still advances to phase 1 instead of hanging in phase 0.
TEST_F(MatchStates, ASideOutsideTheFourIsRefusedWithALineAndKeepsTheFacing) {
    rig.fake(wrestler_set_motion);
    rig.fake(act_hit_bystanders);
    rig.fake(wrestler_step_along_side);
    rig.h.write_u16(w0() + wr::side_index, 7);
    rig.h.write_u32(w0() + wr::facing, 300);
    rig.h.write_u16(w0() + wr::phase, 0);
    // The motion fake writes no length here, so these three frames keep the state from running
    // past phase 1 in the same call.
    rig.h.write_u16(w0() + wr::frames_left, 3);
    // Runs the state while collecting the lines it prints; the text is also attached to the check
    // so that a failure shows what was printed.
    const std::string log = core_test::game_lines_of([&] { rig.h.call(act_state_rope_run); });
    EXPECT_NE(log.find("side index"), std::string::npos) << log;
    EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), 300);
    EXPECT_EQ(phase(0), 1);
}

// ---- short states ----

TEST_F(MatchStates, ShortStatesEndingsAndTheirFirstRun) {
    struct Case {
        const char* what;
        Routine handler;
        int16_t frames_left;
        int16_t want_phase;
        std::vector<std::string> want_tail; // names of the last calls
    };
    rig.fake(wrestler_set_motion, [](uint8_t* rdram, RegisterContext* ctx) {
        rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::frames_left, 0);
    });
    // The routines that end a state are faked too, so they are recorded without acting and the
    // record keeps the phase the state itself left.
    for (uint32_t f :
         {wrestler_set_action, wrestler_change_action, act_try_side_hold, wrestler_separate_from_others,
          wrestler_clamp_to_area, wrestler_apply_motion_end, wrestler_select_move, action_animation_number})
        rig.fake(f);
    // The motion fake leaves 0 frames: the side turn and the flinch end in their first run.
    const std::vector<Case> first = {
        {"side turn: set action", act_state_side_turn, 0, 1, {"wrestler_set_motion", "wrestler_set_action"}},
        {"flinch: change action",
         act_state_flinch,
         0,
         1,
         {"wrestler_separate_from_others", "wrestler_clamp_to_area", "wrestler_change_action"}},
        {"solo move: not in its first run",
         act_state_solo_move,
         0,
         1,
         {"action_animation_number", "wrestler_set_motion"}},
        {"motion then idle: not in its first run", act_state_motion_then_idle, 0, 1, {"wrestler_set_motion"}},
    };
    // Starts each state from phase 0 and looks at the end of its call list, where it shows whether
    // the state finished in its first run and by which routine.
    for (const Case& c : first) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(w0() + wr::phase, 0);
        rig.clear();
        rig.h.call(c.handler);
        EXPECT_EQ(phase(0), c.want_phase);
        std::vector<std::string> n = names();
        // Keeps the last want_tail.size() names: with five calls and a tail of two, the first
        // three are erased. The minimum covers a list shorter than the tail; nothing is erased
        // then and the comparison fails normally, where the plain subtraction would step before
        // begin().
        n.erase(n.begin(), n.end() - std::ptrdiff_t(std::min(n.size(), c.want_tail.size())));
        EXPECT_EQ(n, c.want_tail);
    }
    // Phase 1: the solo move ends at exactly one frame left, the others at 0 or below.
    struct End {
        Routine handler;
        int16_t frames_left;
        bool ends;
    };
    // The values lie around each limit. The solo move tests for equality with 1, so 0 and -1 do
    // not end it; a caller that skips past 1 would leave it running. The other two test for 0 or
    // below, so -2 still ends them.
    for (const End& e :
         {End{act_state_solo_move, 1, true}, End{act_state_solo_move, 0, false}, End{act_state_solo_move, -1, false},
          End{act_state_motion_then_idle, 1, false}, End{act_state_motion_then_idle, 0, true},
          End{act_state_motion_then_idle, -2, true}, End{act_state_flinch, 1, false}, End{act_state_flinch, 0, true}}) {
        SCOPED_TRACE(e.frames_left);
        rig.h.write_u16(w0() + wr::phase, 1);
        // The cast keeps the bit pattern: -1 is stored as 0xFFFF and reads back as -1 through the
        // signed field.
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(e.frames_left));
        rig.clear();
        rig.h.call(e.handler);
        // Compares whether an action change was recorded with whether one is expected, so the
        // cases that must not end are checked as strictly as those that must.
        EXPECT_EQ(!rig.calls_of({"wrestler_change_action"}).empty(), e.ends);
    }
}

// ---- a scene on the synthetic cartridge's data ----

// Two wrestlers face each other; slot 0 walks, starts a run with C-down and a direction, runs to
// the ropes, rebounds, runs back and stands again after a new direction brakes the run. Motions
// last three frames (the rig's motion fake), the wrestlers update in slot order.
TEST_F(MatchStates, SceneOfAWalkARunARopeReboundAndBackToStanding) {
    rig.use(sdk::gu_random);
    // Asking for the motion that is already playing returns early and leaves its countdown alone.
    // Without that, a state that requests its motion every frame would reset frames_left to 3 each
    // time and never see it end.
    rig.fake(wrestler_set_motion, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
        if (rdram_read_s16(rdram, w + wr::motion) == id) return;
        rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
        rdram_write_u16(rdram, w + wr::frames_left, 3);
    });
    rig.fake(prop_drop_pending);
    for (uint32_t s : {0u, 1u}) {
        set_low(s, 0x4);
        rig.h.write_u8(wrestler(s) + wr::link1, 0xFF);
        rig.h.write_u8(wrestler(s) + wr::link2, 0xFF);
        rig.h.write_u8(wrestler(s) + wr::follower, 0xFF);
        for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(wrestler(s) + wr::body_parts + p, 100);
    }
    rig.h.write_u32(kParams + 0x24, 0x4);
    // Slot 1 stands to the right, out of the run's way.
    for (uint32_t at : {wr::position, uint32_t(0x50), wr::centre}) rig.h.write_f32(w1() + at, 120.0f);
    // 1024 points along +x, so -1024 points along -x: from x = 120 slot 1 looks toward slot 0 at x
    // = 0.
    rig.h.write_u32(w1() + wr::facing, uint32_t(-1024));

    // One row for each frame, taken after both wrestlers have updated and the motion counters have
    // stepped.
    struct Step {
        int16_t action0, phase0, action1, phase1;
        float x0, z0, z1;
    };
    // Slot 0: four frames walking up (2 a frame, the retreat speed: the other is not ahead along z),
    // the run (3: run-up 1, full speed 2) straight up at 8 a frame, the rebound (4) off side 0's
    // ropes once the ring's box would take the body centre past 200, the run back toward side 2
    // and, on the new direction press of frame 50, the brake (3, 3) and its stop motion back to
    // standing. Slot 1 stands.
    const Step want[] = {
        {41, 0, 41, 0, 0.00f, 2.00f, 0.00f},  {41, 0, 41, 0, 0.00f, 4.00f, 0.00f},
        {41, 0, 41, 0, 0.00f, 6.00f, 0.00f},  {41, 0, 41, 0, 0.00f, 8.00f, 0.00f},
        {3, 1, 41, 0, 0.00f, 18.00f, 0.00f},  {3, 1, 41, 0, 0.00f, 26.00f, 0.00f},
        {3, 1, 41, 0, 0.00f, 34.00f, 0.00f},  {3, 2, 41, 0, 0.00f, 42.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 50.00f, 0.00f},  {3, 2, 41, 0, 0.00f, 58.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 66.00f, 0.00f},  {3, 2, 41, 0, 0.00f, 74.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 82.00f, 0.00f},  {3, 2, 41, 0, 0.00f, 90.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 98.00f, 0.00f},  {3, 2, 41, 0, 0.00f, 106.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 114.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 122.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 130.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 138.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 146.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 154.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 162.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 170.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 178.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 186.00f, 0.00f},
        {3, 2, 41, 0, 0.00f, 194.00f, 0.00f}, {4, 1, 41, 0, 0.00f, 201.50f, 0.00f},
        {4, 1, 41, 0, 0.00f, 203.00f, 0.00f}, {4, 1, 41, 0, 0.00f, 204.50f, 0.00f},
        {4, 2, 41, 0, 0.00f, 206.00f, 0.00f}, {4, 2, 41, 0, 0.00f, 206.50f, 0.00f},
        {4, 2, 41, 0, 0.00f, 207.00f, 0.00f}, {3, 2, 41, 0, 0.00f, 199.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 191.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 183.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 175.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 167.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 159.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 151.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 143.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 135.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 127.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 119.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 111.50f, 0.00f}, {3, 2, 41, 0, 0.00f, 103.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 95.50f, 0.00f},  {3, 2, 41, 0, 0.00f, 87.50f, 0.00f},
        {3, 2, 41, 0, 0.00f, 79.50f, 0.00f},  {3, 2, 41, 0, 0.00f, 71.50f, 0.00f},
        {3, 3, 41, 0, 0.00f, 63.50f, 0.00f},  {3, 3, 41, 0, 0.00f, 63.50f, 0.00f},
        {3, 3, 41, 0, 0.00f, 63.50f, 0.00f},  {3, 3, 41, 0, 0.00f, 63.50f, 0.00f},
        {41, 0, 41, 0, 0.00f, 63.50f, 0.00f}, {41, 0, 41, 0, 0.00f, 63.50f, 0.00f},
        {41, 0, 41, 0, 0.00f, 63.50f, 0.00f}, {41, 0, 41, 0, 0.00f, 63.50f, 0.00f},
        {41, 0, 41, 0, 0.00f, 63.50f, 0.00f}, {41, 0, 41, 0, 0.00f, 63.50f, 0.00f},
        {41, 0, 41, 0, 0.00f, 63.50f, 0.00f},
    };
    // The whole scene is recorded first and compared afterwards, so a wrong frame does not cut the
    // run short.
    std::vector<Step> trace;
    for (int frame = 0; frame < int(std::size(want)); ++frame) {
        // Up is held on frames 0 to 4, joined by C-down on frame 4. That frame moves from 8 to 18:
        // 2 for the walk, which comes before the C-down branch, and 8 for the first step of the
        // run started in the same frame.
        const uint16_t held = frame < 4 ? 0x0800 : frame == 4 ? 0x0804 : 0;
        // Presses last one frame, as new presses do: up on frame 0, C-down on frame 4, and on
        // frame 50 the direction that brakes the run. Nothing is held on frame 50, so the press
        // alone causes the brake.
        const uint16_t pressed = frame == 0 ? 0x0800 : frame == 4 ? 0x0004 : frame == 50 ? 0x0400 : 0;
        for (uint32_t s : {0u, 1u}) {
            // Both slots read the same input words, so these are rewritten before each slot's
            // dispatch; slot 1 gets no buttons.
            rig.h.write_u16(data::act_input_held, s == 0 ? held : 0);
            rig.h.write_u16(data::act_input_pressed, s == 0 ? pressed : 0);
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u8(data::act_input_opponent, uint8_t(s ^ 1));
            // A changed action asks to be dispatched again, so the new state makes its first step
            // in the frame of the change. At least one dispatch takes place for each slot.
            do rig.h.call(wrestler_action_dispatch);
            while (low(s) & kLowActionChanged);
        }
        // Plays the part of the animation clock, after both slots have updated. The run-up gets 3
        // frames on frame 4 and is counted down to 2, 1 and 0, so frame 7 finds 0 and enters phase
        // 2, as the table has it.
        for (uint32_t s : {0u, 1u})
            rig.h.write_u16(wrestler(s) + wr::frames_left, uint16_t(rig.h.read_s16(wrestler(s) + wr::frames_left) - 1));
        trace.push_back({action(0), phase(0), action(1), phase(1), rig.h.read_f32(w0() + wr::position),
                         rig.h.read_f32(w0() + wr::position + 8), rig.h.read_f32(w1() + wr::position + 8)});
    }
    for (size_t i = 0; i < trace.size(); ++i) {
        // The index is the frame number, so a failure names the frame in which the scene leaves
        // the table.
        SCOPED_TRACE(i);
        EXPECT_EQ(trace[i].action0, want[i].action0);
        EXPECT_EQ(trace[i].phase0, want[i].phase0);
        EXPECT_EQ(trace[i].action1, want[i].action1);
        EXPECT_EQ(trace[i].phase1, want[i].phase1);
        EXPECT_NEAR(trace[i].x0, want[i].x0, 0.01);
        EXPECT_NEAR(trace[i].z0, want[i].z0, 0.01);
        EXPECT_NEAR(trace[i].z1, want[i].z1, 0.01);
    }
    EXPECT_EQ(rig.h.read_s16(w0() + wr::side_index), 2); // the rebound turned side 0 to 2
    // One trip to the ropes was made, so slot 0's count stands at 1.
    EXPECT_EQ(rig.h.read_s16(data::slot_tally_d), 1);
}

// ---- forwarders ----

struct Forward {
    // Both are routine addresses in the game's address space, not host function pointers, so they
    // can be called and faked through the rig.
    uint32_t handler, implementation;
};
// From the lists of the forwarding handlers: handler address -> the implementation it calls.
constexpr Forward kForwards[] = {
    {act_forward_800A3124, move_strike_chain},
    {act_forward_800A320C, move_corner_climb},
    {act_forward_800A3234, move_corner_sequence},
    {act_forward_800A325C, move_thrown_sequence},
    {act_forward_800A3284, move_run_glide},
    {act_forward_800A32AC, move_common_strike},
    {act_forward_800A32D4, move_run_glide},
    {act_forward_800A32FC, move_common_strike},
    {act_forward_800A3EB8, move_strike_corner},
    {act_forward_800A4CD8, move_strike_apron},
    {act_forward_800A4D00, move_strike_charge},
    {act_forward_800A4D28, move_strike_charged},
    {act_forward_800A4D50, move_strike_at_runner},
    {act_forward_800A4D78, move_strike_single},
    {act_forward_800A4DA0, move_strike_prop},
    {act_forward_800A4DC8, move_strike_hold_break},
    {act_forward_800A4DF0, move_struck_reaction},
    {act_forward_800A68CC, move_surround_attacker},
    {act_forward_800A68F4, move_surround_defender},
    {act_forward_800A691C, move_flank_attacker},
    {act_forward_800A6944, move_flank_defender},
    {act_forward_800A696C, move_side_approach},
    {act_forward_800A6994, move_side_approach_follow},
    {act_forward_800A69BC, move_pair_throw},
    {act_forward_800A69E4, move_hold_struggle},
    {act_forward_800A6A0C, act_carry_attacker},
    {act_forward_800A6A34, act_carry_defender},
    {act_forward_800A6A5C, act_hold_holder},
    {act_forward_800A6A84, act_hold_victim},
    {act_forward_800A6AAC, move_pair_throw},
    {act_forward_800A6AD4, move_hold_struggle},
    {act_forward_800A7278, move_getup_plain},
    {act_forward_800A72A0, move_getup_hold_attack},
    {act_forward_800A72C8, act_grapple_attempt},
    {act_forward_800A72F0, act_grapple_attacker},
    {act_forward_800A7318, act_grapple_defender},
    {act_forward_800A7340, act_lockup_leader},
    {act_forward_800A7368, act_lockup_partner},
    {act_forward_800A7850, strike_combo_attacker},
    {act_forward_800A7878, strike_combo_defender},
    {act_forward_800A78A0, act_charge_attacker},
    {act_forward_800A78C8, act_charge_defender},
    {act_forward_800A8230, move_strike_ground},
    {act_forward_800A9214, act_ring_exit},
    {act_forward_800A923C, act_ring_enter},
    {act_forward_800A9264, act_fall_out_of_ring},
    {act_forward_800A928C, edge_move_172},
    {act_forward_800A92B4, edge_move_175},
    {act_forward_800A92DC, edge_move_176},
    {act_forward_800A9304, edge_move_177},
    {act_forward_800A932C, edge_move_178},
    {act_forward_800A9354, edge_move_180},
    {act_forward_800A937C, move_corner_dive},
    {act_forward_800A93A4, act_walk_out_by_octant},
    {act_forward_800A978C, carry_hold_holder_step},
    {act_forward_800A97B4, carry_hold_held_step},
    {act_forward_800A97DC, grapple_hold_holder_step},
    {act_forward_800A9804, grapple_hold_held_step},
    {act_forward_800AA8EC, move_prop_search},
    {act_forward_800AA914, act_walk_to_corner},
    {act_forward_800AA93C, team_exchange_in_step},
    {act_forward_800AA964, team_exchange_out_step},
    {act_forward_800AA98C, team_corner_reach_step},
    {act_forward_800AA9B4, presentation_wait_step},
    {act_forward_800AA9DC, presentation_step},
    {act_forward_800AAA04, act_walk_to_side},
    {act_forward_800AB0A4, act_side_roll},
};

TEST_F(MatchStates, EveryForwarderCallsExactlyItsImplementationOnce) {
    // Catches a row dropped from or added to the table by accident, which the loop below could not
    // notice.
    ASSERT_EQ(std::size(kForwards), 67u);
    // Every implementation is faked before the first call, so a forwarder that goes to the wrong
    // one is recorded by name instead of running it. Some implementations serve two handlers,
    // move_run_glide for example, and are simply registered twice.
    for (const Forward& f : kForwards) rig.fake(f.implementation);
    for (const Forward& f : kForwards) {
        SCOPED_TRACE(match_test::hex(f.handler));
        rig.clear();
        rig.h.call_at(f.handler);
        // Has to be an ASSERT, because the next line reads element 0, which does not exist when
        // nothing was called.
        ASSERT_EQ(rig.calls().size(), 1u);
        // The empty parentheses belong to the check: the recorded call carries no arguments.
        EXPECT_EQ(rig.calls()[0], std::string(match_test::name_of(f.implementation).name) + "()");
    }
}

// Shows that the dispatch loop and the forwarders work together: a change made deep inside an
// implementation is acted on before the frame ends, not in the next one.
TEST_F(MatchStates, AChangeInsideAnImplementationRedispatchesIntoAnotherForwarderInTheSameFrame) {
    // Actions 60 and 61 have two forwarders; the first implementation changes to 61.
    rig.h.write_u32(data::action_handler_table + 4 * 60, act_forward_800A4D50);
    // The table holds one 4-byte handler address for each action, so action 61 is at byte offset
    // 244.
    rig.h.write_u32(data::action_handler_table + 4 * 61, act_forward_800A69BC);
    // The fake calls wrestler_change_action itself, which is not faked here, so the action field
    // and the flag the loop waits on change as they would in the game.
    rig.fake(move_strike_at_runner, [](uint8_t* rdram, RegisterContext* ctx) {
        call(rdram, ctx, wrestler_change_action, {rdram_read_u32(rdram, data::act_ctx_current), 61});
    });
    // This one changes nothing, so no further dispatch is asked for and the loop below ends.
    rig.fake(move_pair_throw);
    rig.h.write_u8(data::act_input_current, 0);
    rig.h.write_u8(data::act_input_opponent, 1);
    rig.h.write_u16(w0() + wr::action, 60);
    do rig.h.call(wrestler_action_dispatch);
    while (low(0) & kLowActionChanged);
    // Filtering by the two names leaves them in call order, which proves that each ran once and
    // the old action's implementation came first.
    EXPECT_EQ(rig.calls_of({"move_strike_at_runner", "move_pair_throw"}),
              (std::vector<std::string>{"move_strike_at_runner()", "move_pair_throw()"}));
    EXPECT_EQ(action(0), 61);
}

} // namespace
