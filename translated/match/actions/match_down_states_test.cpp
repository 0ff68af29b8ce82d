// The damage states of the common moves, the hit reactions and knock-downs, lying, landing and
// getting up, the guard, the stun and the short standing states, frame by frame on wrestler
// records of our own: motions have lengths and end poses of our choosing (the rig's motion
// start), each frame dispatches the wrestlers as the match flow does and then ticks every motion.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "../props.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// One address serves as the parameter block of all four wrestler records.
constexpr uint32_t kParams = 0x80300100;
// Action ids of our own for the states the synthetic cartridge binds to no action.
constexpr int16_t kStruggleAction = 100, kSelfHitAction = 101, kGuardHitAction = 102, kStunAction = 103,
                  kCountedAction = 104, kCommonHitAction = 105, kPartnerHitAction = 106, kCollapseAction = 107,
                  kRollAction = 108, kLandAction = 109;
// Unsigned here, while the handler table and start() take a signed action id, hence the casts
// where it is used.
constexpr uint16_t kStrikeAction = 60; // bound to the forwarder of move_strike_at_runner

// What the replaced motion_start needs to know of a motion: its length, which must fit in a byte,
// and the pose its end leaves the wrestler in. From pose 7 up, the end poses used here lead to
// lying.
struct Motion {
    uint8_t frames, end_pose;
};

// Holds four wrestler records on a rig whose motion data, recovery times and chance rolls the test
// controls through the members at the bottom. GoogleTest builds a new fixture for each TEST_F, so
// nothing carries over between tests, but cases looped inside one test share the records and must
// reset the fields they depend on.
class MatchDown : public ::testing::Test {
protected:
    // Order matters: the planted data comes first, so the records, the handler bindings and the
    // replaced routines written afterwards stand over it.
    MatchDown() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Slots 0 and 1 take their own number as character; slots 2 and 3 get 0xFFFF, so the
            // tests play out between the first two.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            // Flipping the lowest bit pairs slot 0 with 1 and slot 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            // 0xFF in a link byte names no wrestler; the partner hit test depends on that reading.
            for (uint32_t b : {wr::link1, wr::link2, wr::follower, wr::watched}) rig.h.write_u8(w + b, 0xFF);
            // 0x4 is the ordinary standing posture used as the base of the flag words in the case
            // tables; cases add marks to it, as in 0x104, or replace it, as in 0x110.
            rig.h.write_u32(w + wr::flags_low, 0x4);
        }
        // Position and centre are separate fields, so both are moved to keep slot 1 in one place,
        // 80 units along z from slot 0.
        rig.h.write_f32(w1() + wr::position + 8, 80.0f);
        rig.h.write_f32(w1() + wr::centre + 8, 80.0f);
        // Tests that call a state's handler directly, without a dispatch before it, depend on
        // these two pointers to say who acts and who is the opponent.
        rig.h.write_u32(data::act_ctx_current, w0());
        rig.h.write_u32(data::act_ctx_opponent, w1());
        const std::pair<int16_t, uint32_t> bound[] = {{kStruggleAction, act_state_side_struggle},
                                                      {kSelfHitAction, act_state_side_self_hit},
                                                      {kGuardHitAction, act_state_guard_hit},
                                                      {kStunAction, act_state_stunned},
                                                      {kCountedAction, act_state_single_motion_counted},
                                                      {kCommonHitAction, act_state_common_hit},
                                                      {kPartnerHitAction, act_state_partner_hit},
                                                      {kCollapseAction, act_state_collapse},
                                                      {kRollAction, act_state_roll_to_side},
                                                      {kLandAction, act_state_land},
                                                      {int16_t(kStrikeAction), act_forward_800A4D50}};
        // The table holds one 32-bit handler address per action id, so action 100 sits at byte
        // offset 400.
        for (const auto& [id, handler] : bound)
            rig.h.write_u32(data::action_handler_table + 4u * uint32_t(id), handler);
        // Motions: four frames ending standing unless a test says otherwise; they play once.
        rig.fake(game::motion_start, [this](uint8_t* rdram, RegisterContext* ctx) {
            // The first argument is the address of the motion state inside the record, the second
            // the motion id. The map is looked up at call time, so a test may add or change
            // motions after the fixture is built.
            const uint32_t state = gpr_u32(ctx, reg::a0);
            const auto m = motions.find(int16_t(gpr_u32(ctx, reg::a1)));
            const Motion mo = m == motions.end() ? Motion{4, 0} : m->second;
            // Starts the motion state afresh: length in byte 4, end pose in byte 7, everything
            // else zero. A motion of N frames shows N-1 frames left after the frame that starts
            // it, because the tick follows the dispatch.
            rdram_write_u32(rdram, state, 0);
            rdram_write_u8(rdram, state + 4, mo.frames);
            rdram_write_u8(rdram, state + 5, 0);
            rdram_write_u8(rdram, state + 6, 0);
            rdram_write_u8(rdram, state + 7, mo.end_pose);
        });
        rig.quiet(game::motion_start);
        // Spied rather than replaced: the record must really take the motion, since the tests read
        // it back, while motions_started() needs the logged calls.
        rig.spy(wrestler_set_motion);
        rig.quiet(game::motion_update);
        // These are replaced, so their own effects on the records do not happen; the tests look at
        // the logged calls instead. The roll test later replaces wrestler_clamp_to_area once more
        // with a version that reports an edge.
        for (uint32_t f :
             {wrestler_clamp_to_area, wrestler_separate_from_others, wrestler_select_common_move, act_apply_move_damage,
              stats_count_move, stats_count_received, act_walk_by_input, hud_target_changed})
            rig.fake(f);
        // Reads the member at call time, so countdowns start at 2 unless a test changes it.
        rig.fake(act_recovery_time,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(recovery)); });
        // The third argument is the kind of chance. Exactly one kind can succeed, and a negative
        // roll_kind makes every roll fail. The count goes up either way, so a test can tell a
        // failed roll from one that was never made.
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) {
            ++rolls;
            set_result_u32(ctx, roll_kind >= 0 && arg_s16(ctx, reg::a2) == roll_kind);
        });
    }
    uint32_t w0() const { return wrestler(0); }
    uint32_t w1() const { return wrestler(1); }
    int16_t action(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::action); }
    int16_t phase(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::phase); }
    int16_t motion(uint32_t s) { return rig.h.read_s16(wrestler(s) + wr::motion); }
    int16_t field(uint32_t s, uint32_t at) { return rig.h.read_s16(wrestler(s) + at); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_low); }
    uint32_t high(uint32_t s) { return rig.h.read_u32(wrestler(s) + wr::flags_high); }
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(wrestler(s) + wr::flags_low, v); }
    // Puts a wrestler into a state by hand. Motion, counters, flags and pose keep their old
    // values, so a test that loops over cases clears those that matter to it.
    void start(uint32_t s, int16_t a, int16_t p = 0) {
        rig.h.write_u16(wrestler(s) + wr::action, uint16_t(a));
        rig.h.write_u16(wrestler(s) + wr::phase, uint16_t(p));
    }
    // One wrestler's update as the match flow runs it: dispatched again while its action changed.
    void update(uint32_t s, uint16_t held = 0, uint16_t pressed = 0, bool stick = false) {
        // Writes the input of this one wrestler before its dispatch. Two wrestlers updated in the
        // same frame therefore each see their own buttons and stick, provided their updates follow
        // one another.
        rig.h.write_u8(data::act_input_current, uint8_t(s));
        rig.h.write_u8(data::act_input_opponent, uint8_t(s ^ 1));
        rig.h.write_u16(data::act_input_held, held);
        rig.h.write_u16(data::act_input_pressed, pressed);
        rig.h.write_u8(data::act_input_stick_deflected, stick ? 1 : 0);
        // A state that changes the action with the changed flag set has the new action's first
        // phase run in the same frame. The loop ends when a dispatch leaves the flag clear, which
        // is why some expected rows show a new action already in phase 1 or 2.
        do rig.h.call(wrestler_action_dispatch);
        while (low(s) & kLowActionChanged);
    }
    // Runs the motions of all wrestlers, so it belongs once at the end of a frame, after the last
    // update. Calling it per wrestler would use up motion frames twice.
    void tick() { rig.h.call(wrestler_motion_tick_all); }
    // One frame of slot 0 alone.
    void frame(uint16_t held = 0, uint16_t pressed = 0, bool stick = false) {
        // Slot 1 is not dispatched here, though its motion is ticked with the others.
        update(0, held, pressed, stick);
        tick();
    }
    std::vector<std::string> names() {
        std::vector<std::string> out;
        for (const std::string& c : rig.calls()) out.push_back(c.substr(0, c.find('(')));
        return out;
    }
    // Recovers the motion ids from the call log, in the order they were started since the last
    // clear of the rig.
    std::vector<int16_t> motions_started() {
        std::vector<int16_t> out;
        for (const std::string& c : rig.calls_of({"wrestler_set_motion"})) {
            // Arguments are logged in hexadecimal without a prefix, so the text between the first
            // and second comma is parsed in base 16: "13EC" gives 5100.
            const size_t a = c.find(',') + 1;
            out.push_back(int16_t(std::stoul(c.substr(a, c.find(',', a) - a), nullptr, 16)));
        }
        return out;
    }

    MatchRig rig;
    // Motions missing here last four frames and end in pose 0.
    std::map<int16_t, Motion> motions;
    int32_t recovery = 2;
    int32_t roll_kind = -1; // the chance kind that succeeds; every other fails
    int rolls = 0;
};

// Action, phase and one key field of slot 0 after each frame.
struct Row {
    // The key is whichever field the test cares about, such as the motion or the countdown; a
    // comment beside the expected rows says which.
    int16_t action, phase, key;
    bool operator==(const Row&) const = default;
};
// Lets GoogleTest print rows readably when two sequences differ.
std::ostream& operator<<(std::ostream& o, const Row& r) {
    return o << "{" << r.action << "," << r.phase << "," << r.key << "}";
}

// ---- the damage states of the common moves ----

TEST_F(MatchDown, TurnAndPressTurnsSixUnitsInFourStepsAndTakesOnePressEvenOnTheLastFrame) {
    struct Case {
        const char* what;
        std::vector<uint16_t> presses; // pressed buttons by frame
        int32_t win_kind;
        int want_rolls;
        int16_t want_end_motion, want_phase;
    };
    // Motion 5046 is found finished at the fifth dispatch, and a press in that same frame still
    // counts. Success in chance kind 3 leads to motion 5045 and phase 3, anything else to 5044 and
    // phase 2. In the second case the press of frame 2 loses, and the three later ones must not
    // roll.
    const std::vector<Case> cases = {
        {"a press on the motion's last frame wins", {0, 0, 0, 0, 0x0010}, 3, 1, 5045, 3},
        {"a failed press cannot be retried", {0, 0x8000, 0x4000, 0x0020, 0x8000}, -1, 1, 5044, 2},
        {"no press", {0, 0, 0, 0, 0}, 3, 0, 5044, 2},
    };
    motions[5046] = {4, 0};
    motions[5044] = motions[5045] = {2, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rolls = 0;
        roll_kind = c.win_kind;
        start(0, 16);
        // The previous case leaves its last motion and its press mark behind, so both are cleared
        // before the state starts again.
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u16(w0() + wr::sub_state, 0);
        // A full turn is 4096 units, so -2048 and 2048 are the same heading and the way from 2042
        // is +6. A plain subtraction would give -4090 and turn the wrestler the long way round.
        rig.h.write_f32(w0() + wr::centre + 8, -100.0f); // side 2 (toward -z): its heading -2048
        rig.h.write_u32(w0() + wr::facing, 2042);        // 6 short of it, across the wrap
        std::vector<int32_t> facings;
        for (uint16_t p : c.presses) {
            frame(0, p);
            facings.push_back(rig.h.read_s32(w0() + wr::facing));
        }
        EXPECT_EQ(rig.h.read_s32(w0() + wr::turn_step), 1);
        EXPECT_EQ(rig.h.read_s16(w0() + wr::side_index), 2);
        // 6 / 4 truncates to 1: four steps leave the facing 2 short of the heading.
        EXPECT_EQ(facings, (std::vector<int32_t>{2043, 2044, 2045, 2046, 2046}));
        EXPECT_EQ(rolls, c.want_rolls);
        EXPECT_EQ(motion(0), c.want_end_motion);
        EXPECT_EQ(phase(0), c.want_phase);
        // Bit 0 remembers that a press was taken, whether its roll won or lost, and so blocks a
        // second roll.
        EXPECT_EQ(rig.h.read_u16(w0() + wr::sub_state) & 1u, c.presses != std::vector<uint16_t>(5, 0) ? 1u : 0u);
        // The ending two frames later: move 16 and standing, or move 15, the recovery and the end pose.
        rig.clear();
        // The closing motion started in frame 5 with two frames: one is left after that frame,
        // none after the next, and the second dispatch here ends the state.
        frame();
        frame();
        // The move number is logged in hexadecimal, so 10 is move 16 and F is move 15.
        const std::vector<std::string> want =
            c.want_phase == 3
                ? std::vector<std::string>{"wrestler_select_common_move(" + match_test::hex(w0()) + ",10)"}
                : std::vector<std::string>{"wrestler_select_common_move(" + match_test::hex(w0()) + ",F)"};
        EXPECT_EQ(rig.calls_of({"wrestler_select_common_move"}), want);
        EXPECT_EQ(action(0), kActionNeutral);
        EXPECT_EQ(rig.calls_of({"act_recovery_time"}).size(), c.want_phase == 2 ? 1u : 0u);
        EXPECT_EQ(field(0, wr::counter), c.want_phase == 2 ? 2 : 5); // the recovery, or the frames counted
    }
}

// The state ends in two steps: act_end_move picks the action from the end pose, then
// act_hit_reaction may still replace it with a reversal or an escape. The order of the logged
// calls is therefore part of what is checked.
TEST_F(MatchDown, CommonHitTakesMoveTenThenEndsThroughTheEndPoseAndTheHitReaction) {
    motions[5349] = {2, 7};
    rig.spy(act_end_move);
    rig.spy(act_hit_reaction);
    start(0, kCommonHitAction);
    // Motion 5349 lasts two frames, so two frames play it and the third dispatch finds it
    // finished. Clearing the log before that third frame leaves just the ending in it.
    frame();
    frame();
    rig.clear();
    frame();
    const std::string W = match_test::hex(w0()), O = match_test::hex(w1());
    // Move A is move 10. In the reaction call the opponent comes first, as the one who made the
    // move, and the wrestler itself second, as the one who may reverse it; the last argument is
    // context 2.
    EXPECT_EQ(
        rig.calls_of({"wrestler_select_common_move", "act_apply_move_damage", "act_end_move", "act_hit_reaction"}),
        (std::vector<std::string>{"wrestler_select_common_move(" + W + ",A)",
                                  "act_apply_move_damage(" + W + "," + O + "," + W + ")", "act_end_move(" + W + ")",
                                  "act_hit_reaction(" + O + "," + W + ",2)"}));
    EXPECT_EQ(action(0), 42); // the lying pose 7; no reversal or escape rolled
}

// Follows the struggle from placement to neutral. Countdown and stick work together: the countdown
// runs down regardless of the stick, but it passes below zero, and so ends the struggle, when the
// stick is released.
TEST_F(MatchDown, SideStruggleRunsPhasesOneAndTwoInOneFrameAndAHeldStickKeepsTheCountdownAtZero) {
    motions[5037] = {2, 0};
    // Nine frames outlast the struggle, which starts in frame 3 and is left in frame 8, so it is
    // the countdown and not the motion's end that moves the state on.
    motions[5038] = {9, 0};
    motions[5040] = {2, 0};
    start(0, kStruggleAction);
    rig.h.write_u16(w0() + wr::side_index, 1);
    // Starts 100 units off the struggle angle, so the check after the first frame proves that the
    // facing is set at once, without a gradual turn.
    rig.h.write_u32(w0() + wr::facing, uint32_t(md::kStruggleAngles[1] + 100));
    struct F {
        bool stick;
        Row want; // key: the countdown
    };
    const std::vector<F> frames = {
        {false, {kStruggleAction, 1, 0}},  {false, {kStruggleAction, 1, 0}},
        {false, {kStruggleAction, 3, 2}}, // damage, the second placement and the struggle's start
        {false, {kStruggleAction, 3, 1}},  {false, {kStruggleAction, 3, 0}},
        {true, {kStruggleAction, 3, 0}},   {true, {kStruggleAction, 3, 0}},
        {false, {kStruggleAction, 4, -1}}, {false, {kStruggleAction, 4, -1}},
        {false, {kActionNeutral, 0, -1}},
    };
    for (size_t i = 0; i < frames.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Clears the log just before the third frame, so the two calls checked below, the damage
        // and the recovery time, belong to that frame.
        if (i == 2) rig.clear();
        frame(0, 0, frames[i].stick);
        EXPECT_EQ((Row{action(0), phase(0), field(0, wr::countdown)}), frames[i].want);
        if (i == 0) {
            EXPECT_EQ(rig.h.read_f32(w0() + wr::position), md::kSidePoints[1][0]);
            EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), md::kStruggleAngles[1]);
            EXPECT_EQ(rig.calls_of({"stats_count_move"}).size(), 2u);
        }
        if (i == 2) {
            EXPECT_EQ(rig.calls_of({"act_apply_move_damage", "act_recovery_time"}).size(), 2u);
        }
    }
}

// The self hit first turns to its diagonal heading and then plays its motion; the counting waits
// for the arrival.
TEST_F(MatchDown, SelfHitPlacementTurnsThreeHundredFortyOneAFrameAndCountsOnArrival) {
    motions[5043] = {6, 0};
    struct Case {
        int32_t from;
        std::vector<int32_t> want_facings;
    };
    // From t+1000 the steps give t+659 and t+318. The remaining 318 is less than 341, so the third
    // step lands exactly on t instead of passing it. A start at t+340, one unit under a full step,
    // arrives in a single frame.
    const int32_t t = md::kDiagonalHeadings[2];
    for (const Case& c : {Case{t + 1000, {t + 659, t + 318, t}}, Case{t + 340, {t}}}) {
        SCOPED_TRACE(c.from);
        rig.clear();
        start(0, kSelfHitAction);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u16(w0() + wr::side_index, 2);
        rig.h.write_u32(w0() + wr::facing, uint32_t(c.from));
        rig.h.write_u32(w0() + wr::flags_high, 0x00400000); // no effect here: the self hit always counts
        std::vector<int32_t> facings;
        for (size_t i = 0; i < c.want_facings.size(); ++i) {
            frame();
            facings.push_back(rig.h.read_s32(w0() + wr::facing));
            // No move is counted while the turn is under way; both counts come together in the
            // frame that reaches the heading.
            EXPECT_EQ(rig.calls_of({"stats_count_move"}).size(), i + 1 == c.want_facings.size() ? 2u : 0u);
        }
        EXPECT_EQ(facings, c.want_facings);
        EXPECT_EQ(rig.calls_of({"stats_count_received"}).size(), 1u);
        EXPECT_EQ(phase(0), 1);
        while (action(0) == kSelfHitAction) frame();
        const std::string W = match_test::hex(w0());
        // All three arguments name the same wrestler: it is hurt by its own move.
        EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
                  std::vector<std::string>{"act_apply_move_damage(" + W + "," + W + "," + W + ")"});
        // The final facing comes from the struggle angles of side 2, a different table from the
        // diagonal heading used for the placement.
        EXPECT_EQ(rig.h.read_s32(w0() + wr::facing), md::kStruggleAngles[2]);
    }
}

// ---- hit reactions and knock-downs ----

TEST_F(MatchDown, KnockdownFromTheMatShowsTheRestMotionInTheFirstFrame) {
    // Bit 0x08 of the reaction marks a wrestler already on the mat. The fall is skipped, so the
    // one motion started is the rest motion of its pose, and the first frame already reaches phase
    // 3.
    start(0, 39);
    rig.h.write_u8(w0() + wr::reaction, 0x09);
    rig.h.write_u8(w0() + wr::pose, 9);
    frame();
    EXPECT_EQ(motions_started(), std::vector<int16_t>{md::rest_motion(9)});
    EXPECT_EQ(phase(0), 3);
    EXPECT_TRUE(high(0) & kHighProtected);
}

// Follows one knock-down through all its phases without any press, so the slow rise is taken and
// no chance is rolled.
TEST_F(MatchDown, KnockdownFallsRestsRisesHalfAndSlowlyRaisingTheChanceCounterOnce) {
    // Pose 8 is even and sets the pose side, so the mirrored motions 5355 and 5361 are used;
    // without it the rise runs through 5354 and 5360.
    motions[5349] = {3, 8};
    motions[md::rest_motion(8)] = {4, 8};
    motions[5355] = {3, 8};
    motions[5361] = {3, 0};
    start(0, 39);
    rig.h.write_u8(w0() + wr::reaction, 0x01);
    rig.h.write_u16(data::slot_tally_c, 5);
    // The rest motion has four frames but fills a single row: phase 3 does not wait for its end
    // here. The falling and rising motions do run out, three rows each, and the next dispatch
    // moves on.
    const std::vector<Row> want = {// key: the motion
                                   {39, 1, 5349},
                                   {39, 1, 5349},
                                   {39, 1, 5349},
                                   {39, 3, md::rest_motion(8)},
                                   {39, 4, 5355},
                                   {39, 4, 5355},
                                   {39, 4, 5355},
                                   {39, 5, 5361},
                                   {39, 5, 5361},
                                   {39, 5, 5361},
                                   {kActionNeutral, 0, 5361}};
    std::vector<Row> got;
    for (size_t i = 0; i < want.size(); ++i) {
        frame();
        got.push_back({action(0), phase(0), motion(0)});
        if (i == 9) {
            EXPECT_TRUE(low(0) & 0x40u);
        } // the last frame of the rise
    }
    EXPECT_EQ(got, want);
    // Starting from 5, one knock-down adds one, however many frames and phases it takes.
    EXPECT_EQ(rig.h.read_s16(data::slot_tally_c), 6);
    EXPECT_EQ(rolls, 0);
}

TEST_F(MatchDown, KnockdownRiseFastOrSlowByPressesTeamRulesAndMarks) {
    struct Case {
        const char* what;
        uint16_t rules;
        uint32_t low;
        uint8_t reaction;
        std::vector<uint16_t> presses; // in phase 4, the last frame being the motion's end
        int32_t win_kind;
        int want_rolls;
        int16_t want_motion, want_phase;
    };
    // Phase 4 ends either in the fast rise, motion 5362 and phase 6, or in the slow one, 5360 and
    // phase 5. A won roll of kind 6, the match-end mark and the hit's fast bit 0x20 each lead to
    // the fast one, and in a team match so do a missing team flag and posture 0x10. The pose side
    // adds one to the motion id.
    const std::vector<Case> cases = {
        {"no press: slow", 0, 0x4, 0x01, {0, 0}, 6, 0, 5360, 5},
        {"two attack buttons in one frame roll once", 0, 0x4, 0x01, {0, 0xC000}, 6, 1, 5362, 6},
        {"one press a frame rolls each frame", 0, 0x4, 0x01, {0x0010, 0x0020}, -1, 2, 5360, 5},
        {"a direction is no attack button", 0, 0x4, 0x01, {0x0800, 0}, 6, 0, 5360, 5},
        {"team match without the team flag: always fast", kRuleTag, 0x4, 0x01, {0, 0}, -1, 0, 5362, 6},
        {"team match with the flag: slow", kRuleTag, 0x6, 0x01, {0, 0}, -1, 0, 5360, 5},
        {"team match with the flag, the hit's fast bit", kRuleTag, 0x6, 0x21, {0, 0}, -1, 0, 5362, 6},
        {"team match with the flag and posture 0x10", kRuleTag, 0x16, 0x01, {0, 0}, -1, 0, 5362, 6},
        {"the match-end mark 0x100", 0, 0x104, 0x01, {0, 0}, -1, 0, 5362, 6},
        {"pose side: the mirrored fast rise", 0, 0x8004, 0x21, {0}, -1, 0, 5363, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(game::data::rule_flags, c.rules);
        set_low(0, c.low);
        rig.h.write_u8(w0() + wr::reaction, c.reaction);
        roll_kind = c.win_kind;
        rolls = 0;
        start(0, 39, 4);
        rig.h.write_u16(w0() + wr::motion, 5354);
        // With two presses one frame is left, which the first tick uses up, so the second press
        // arrives in the dispatch that finds the motion finished. The last press in every list
        // falls on that deciding frame.
        rig.h.write_u16(w0() + wr::frames_left, uint16_t(c.presses.size() - 1));
        for (uint16_t p : c.presses) frame(0, p);
        EXPECT_EQ(rolls, c.want_rolls);
        EXPECT_EQ(motion(0), c.want_motion);
        EXPECT_EQ(phase(0), c.want_phase);
    }
    // The fast rise ends in action 41 whatever the end pose; the slow one's pose decides.
    motions[5362] = {1, 8};
    // Bit 0x10 of the reaction takes the fast rise without a press. Its motion has one frame here,
    // so the second dispatch ends it. The slow motion would still be running, as it has the
    // default four frames.
    start(0, 39, 4);
    rig.h.write_u16(game::data::rule_flags, 0);
    set_low(0, 0x4);
    rig.h.write_u8(w0() + wr::reaction, 0x10);
    rig.h.write_u16(w0() + wr::frames_left, 0);
    frame();
    frame();
    EXPECT_EQ(action(0), kActionNeutral);
    // The rise's sound on its motion frame 41.
    start(0, 39, 5);
    // Frames are left over so that the rise does not end, and update() is used without a tick so
    // that the motion frame is still exactly 41 when the state looks at it.
    rig.h.write_u16(w0() + wr::frames_left, 5);
    rig.h.write_u16(w0() + wr::frame, 41);
    rig.clear();
    update(0);
    EXPECT_EQ(rig.calls_of({"sfx_play_for_wrestler"}), std::vector<std::string>{"sfx_play_for_wrestler(0,1)"});
}

// Phase 1 exists for a wrestler hit while lying: it shows the rest motion for one frame, and the
// recoil starts in the next.
TEST_F(MatchDown, StaggerRecoilsAtOnceOrFromTheMatThroughPhaseOne) {
    struct Case {
        const char* what;
        uint8_t reaction;
        uint32_t low;
        std::vector<Row> want; // key: the motion
    };
    motions[md::rest_motion(9)] = {3, 9};
    // Reaction 0x0D contains both 0x08, on the mat, and 0x04, hit in action 19. The latter wins,
    // since that case recoils with 5352 at once and never shows the rest motion. The facing flag
    // 0x800000 selects the same motion.
    const std::vector<Case> cases = {
        {"from the mat", 0x09, 0x4, {{40, 1, md::rest_motion(9)}, {40, 2, 5356}}},
        {"from the mat, pose side", 0x09, 0x8004, {{40, 1, md::rest_motion(9)}, {40, 2, 5357}}},
        {"hit in action 19", 0x0D, 0x4, {{40, 2, 5352}, {40, 2, 5352}}},
        {"the blow along the facing", 0x01, 0x800004, {{40, 2, 5352}, {40, 2, 5352}}},
        {"plain", 0x01, 0x4, {{40, 2, 5351}, {40, 2, 5351}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 40);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u8(w0() + wr::reaction, c.reaction);
        rig.h.write_u8(w0() + wr::pose, 9);
        set_low(0, c.low);
        rig.clear();
        std::vector<Row> got;
        for (size_t i = 0; i < c.want.size(); ++i) {
            frame();
            got.push_back({action(0), phase(0), motion(0)});
        }
        EXPECT_EQ(got, c.want);
        // Two frames are run but one call is expected: the colour tables are applied on entry and
        // not repeated in the frame after.
        EXPECT_EQ(rig.calls_of({"wrestler_apply_colour_tables"}),
                  std::vector<std::string>{"wrestler_apply_colour_tables(0)"});
        EXPECT_TRUE(low(0) & kFlagStaggered);
    }
}

// The damage comes from the wrestler named by the first link, not from the opponent as such. The
// action then passes straight to the lying phase of action 42, keeping the countdown it brought
// along.
TEST_F(MatchDown, PartnerHitDamagesFromTheLinkAndLiesWithAShortenedCountdownThatStopsAtZero) {
    motions[5219] = {2, 7};
    struct Case {
        int16_t countdown, want;
    };
    // Fifteen is taken off: 40 gives 25, and 10 stops at 0. A negative countdown is left as it is;
    // from -32760 the subtraction would wrap in 16 bits to 32761 and keep the wrestler down for a
    // very long time.
    for (const Case& c : {Case{40, 25}, Case{10, 0}, Case{-3, -3}, Case{-32760, -32760}}) {
        SCOPED_TRACE(c.countdown);
        rig.clear();
        start(0, kPartnerHitAction);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u8(w0() + wr::link1, 1);
        rig.h.write_u16(w0() + wr::countdown, uint16_t(c.countdown));
        frame();
        frame();
        frame();
        EXPECT_EQ(action(0), 42);
        EXPECT_EQ(phase(0), 2); // action 42 entered at its lying phase, which ran
        EXPECT_EQ(field(0, wr::countdown), c.want);
        const std::string W = match_test::hex(w0()), P = match_test::hex(w1());
        EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
                  std::vector<std::string>{"act_apply_move_damage(" + P + "," + P + "," + W + ")"});
        EXPECT_TRUE(rig.calls_of({"act_recovery_time"}).empty()); // the countdown is its own
    }
    // A link that names no wrestler strikes nothing: one line, no damage.
    start(0, kPartnerHitAction);
    // The link is an index into the wrestler records, so 0xFF must be caught before any record
    // address is formed from it.
    rig.h.write_u8(w0() + wr::link1, 0xFF);
    rig.clear();
    const std::string log = core_test::game_lines_of([&] { frame(); });
    EXPECT_NE(log.find("names no wrestler"), std::string::npos) << log;
    EXPECT_TRUE(rig.calls_of({"act_apply_move_damage"}).empty());
}

// End pose 10 is given to motion 5360 alone, so finding the rest motion of pose 10 at the end
// proves that the second fall was played to its end.
TEST_F(MatchDown, CollapseFallsRisesHalfFallsAgainAndStaysDown) {
    motions[5349] = {2, 8};
    motions[5354] = {2, 8};
    motions[5360] = {2, 10};
    start(0, kCollapseAction);
    // Three motions of two frames are long over by then. Being still in phase 7 after forty frames
    // shows that the state has no ending of its own.
    for (int i = 0; i < 40; ++i) frame();
    EXPECT_EQ(action(0), kCollapseAction);
    EXPECT_EQ(phase(0), 7);
    EXPECT_EQ(motion(0), md::rest_motion(10));
    EXPECT_TRUE(low(0) & kLowPoseSide);
}

// ---- lying, landing and getting up ----

TEST_F(MatchDown, LyingQuickGetUpOnTheSecondFrameUnlessTheMatchHasEnded) {
    // Chance kind 8 is the quick get-up. It succeeds in both runs, so the difference in the second
    // frame comes from the end of the match alone.
    for (bool ended : {false, true}) {
        SCOPED_TRACE(ended);
        rig.h.write_u8(data::match_state_flags, ended ? kEndStarted : 0);
        roll_kind = 8;
        start(0, 42);
        rig.h.write_u8(w0() + wr::pose, 7);
        rig.h.write_u16(w0() + wr::times_down, 2);
        rig.h.write_u8(w0() + wr::hit_count, 3);
        // The entry frame does the bookkeeping: one more time down, the hit count cleared and the
        // countdown set from the recovery time. The quick get-up is decided in the following
        // frame.
        frame();
        EXPECT_EQ(phase(0), 2);
        EXPECT_EQ(motion(0), md::rest_motion(7));
        EXPECT_EQ(field(0, wr::times_down), 3);
        EXPECT_EQ(rig.h.read_u8(w0() + wr::hit_count), 0);
        EXPECT_EQ(field(0, wr::countdown), recovery);
        frame();
        EXPECT_EQ(phase(0), ended ? 3 : 4);
        EXPECT_EQ(motion(0), ended ? md::rest_motion(7) : 5087);
        EXPECT_FALSE(high(0) & 0x08000000u);
    }
}

// Same rule as in the side struggle: a held stick does not stop the countdown but holds it at
// zero.
TEST_F(MatchDown, LyingStaysDownWhileTheStickIsHeldAndRisesTheFrameAfterItsRelease) {
    start(0, 42);
    rig.h.write_u8(w0() + wr::pose, 12);
    const std::vector<bool> stick = {false, false, false, false, true, true, true, false};
    // The countdown is set in frame 1, and phase 3 is entered in frame 2 without touching it; it
    // then falls to 1 and 0. On release it reaches -1, and action 62 already shows phase 1 because
    // the dispatch repeats in the same frame.
    const std::vector<Row> want = {// key: the countdown
                                   {42, 2, 2}, {42, 3, 2}, {42, 3, 1}, {42, 3, 0},
                                   {42, 3, 0}, {42, 3, 0}, {42, 3, 0}, {62, 1, -1}};
    std::vector<Row> got;
    for (bool s : stick) {
        frame(0, 0, s);
        got.push_back({action(0), phase(0), field(0, wr::countdown)});
    }
    EXPECT_EQ(got, want);
    // A countdown long run out stays at its floor: no wrap round to a wait of minutes.
    start(0, 42, 3);
    // 0x8000 reads as -32768; taking one off would wrap to 32767. With the stick held the value is
    // brought back to 0, and without it the wrestler rises while the value stays put.
    rig.h.write_u16(w0() + wr::countdown, 0x8000);
    frame(0, 0, true);
    EXPECT_EQ(field(0, wr::countdown), 0);
    start(0, 42, 3);
    rig.h.write_u16(w0() + wr::countdown, 0x8000);
    frame();
    EXPECT_EQ(action(0), 62);
    EXPECT_EQ(field(0, wr::countdown), -32768);
}

TEST_F(MatchDown, LyingAfterTheMatchAndWithTheMatchEndMarks) {
    struct Case {
        const char* what;
        bool ended;
        uint32_t low;
        int frames;
        int16_t want_action;
    };
    // Five frames is the normal time with a recovery of 2: entry, the first phase 3 frame, then
    // countdowns 1, 0 and -1. Mark 0x80 cuts this to three frames, and mark 0x100 alone after the
    // match keeps the wrestler down.
    const std::vector<Case> cases = {
        {"after the match, mark 0x80: action 62 on the first struggle frame", true, 0x84, 3, 62},
        {"after the match, mark 0x100 only: never rises", true, 0x104, 30, 42},
        {"after the match, no mark: rises when the countdown runs out", true, 0x4, 5, 62},
        {"during the match, 0x100 and posture 4: action 126", false, 0x104, 5, 126},
        {"during the match, 0x100 without posture 4: action 62", false, 0x110, 5, 62},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u8(data::match_state_flags, c.ended ? kEndStarted : 0);
        start(0, 42);
        rig.h.write_u8(w0() + wr::pose, 12);
        set_low(0, c.low);
        // Runs up to the frame before the expected change and checks that action 42 still holds,
        // so rising too early fails as well as rising too late.
        for (int i = 0; i < c.frames - 1; ++i) frame();
        EXPECT_EQ(action(0), 42);
        frame();
        EXPECT_EQ(action(0), c.want_action);
        if (c.low & 0x100) {
            EXPECT_TRUE(low(0) & 0x200u);
        }
    }
}

// Each row pairs an end pose with flags and expects the motion started and the action taken. Poses
// 6, 29 and 200 start nothing and leave the wrestler in the landing action, in phase 1.
TEST_F(MatchDown, LandingByEndPose) {
    struct Case {
        uint8_t pose;
        uint32_t high, low;
        int16_t want_motion; // -1: none started
        uint32_t want_value;
        int16_t want_action, want_phase; // after the second frame
        bool want_snap;
    };
    // Flag 0x8 in the low word is the apron posture: poses 0 and 3 then use another motion and
    // snap to the apron. Among the lying poses, high flag 0x00200000 decides between getting up,
    // action 62, and action 61.
    const std::vector<Case> cases = {
        {0, 0x4000, 0x4, -1, 0, 1, 0, false},
        {0, 0, 0x4, 5490, 1, 1, 0, false},
        {0, 0, 0x8, 5370, 0, 1, 0, true},
        {1, 0, 0x4, 5089, 1, 61, 2, false},
        {2, 0, 0x4, -1, 0, 44, 0, false},
        {3, 0, 0x4, 5490, 1, 43, 0, false},
        {3, 0, 0x8, 5124, 0, 43, 0, true},
        {5, 0, 0x4, 5490, 1, 1, 0, false},
        {6, 0, 0x4, -1, 0, kLandAction, 1, false},
        {7, 0x00200000, 0x8004, md::rest_motion(7), 1, 62, 0, false},
        {8, 0, 0x4, md::rest_motion(8), 1, 61, 0, false},
        {28, 0x00200000, 0x4, md::rest_motion(28), 1, 62, 0, false},
        {29, 0, 0x4, -1, 0, kLandAction, 1, false},
        {200, 0x00200000, 0x4, -1, 0, kLandAction, 1, false},
    };
    rig.spy(wrestler_place_on_apron_line);
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.pose));
        start(0, kLandAction);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u8(w0() + wr::end_pose, c.pose);
        rig.h.write_u32(w0() + wr::flags_high, c.high);
        set_low(0, c.low);
        // A marker that is neither 0 nor 1, so a landing that forgot to set the motion argument
        // would be noticed.
        rig.h.write_u32(data::motion_arg, 0xAAAA);
        rig.clear();
        // The handler is called directly, so a change of action is not followed by a second
        // dispatch, and the phase read afterwards is the one the landing itself wrote.
        rig.h.call(act_state_land);
        EXPECT_EQ(rig.h.read_u8(w0() + wr::pose), c.pose);
        EXPECT_EQ(motions_started(), c.want_motion < 0 ? std::vector<int16_t>{} : std::vector<int16_t>{c.want_motion});
        if (c.want_motion >= 0) {
            EXPECT_EQ(rig.h.read_u32(data::motion_arg), c.want_value);
        }
        EXPECT_EQ(rig.calls_of({"apron_snap"}).size(), c.want_snap ? 1u : 0u);
        // Even poses lie on one side, odd ones on the other. Pose 7 begins with the side bit set
        // and must clear it; poses 8 and 28 begin without it and must set it.
        if (c.pose >= 7 && c.pose <= 28) {
            EXPECT_EQ((low(0) & kLowPoseSide) != 0, c.pose % 2 == 0);
        }
        if (action(0) == kLandAction) rig.h.call(act_state_land);
        EXPECT_EQ(action(0), c.want_action);
        EXPECT_EQ(phase(0), c.want_phase);
        if (c.pose != 0 && c.pose != 2) {
            EXPECT_FALSE(high(0) & kHighPoseZeroEnd);
        }
    }
}

// Covers the whole roll: sixty frames lying, the rise, then one step per frame toward the side
// until the area clamp reports the edge.
TEST_F(MatchDown, RollLiesSixtyFramesRisesAndMovesTowardItsSideUntilTheEdge) {
    motions[5078] = {2, 0};
    // The replaced clamp refers to these locals and reports the edge once it has been called more
    // often than edge_after. 1000 keeps the edge out of reach until the test lowers it.
    uint32_t edge_after = 1000;
    int clamps = 0;
    rig.fake(wrestler_clamp_to_area,
             [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, ++clamps > int(edge_after)); });
    start(0, kRollAction);
    rig.h.write_f32(w0() + wr::position, 150.0f); // nearest side 1 (toward +x)
    rig.h.write_f32(w0() + wr::centre, 150.0f);
    int frames = 0;
    // The limit of 100 makes a state that never rises fail the check below instead of hanging the
    // test.
    while (phase(0) < 2 && frames < 100) {
        frame();
        ++frames;
    }
    // Sixty frames of lying and the one in which the rise begins.
    EXPECT_EQ(frames, 61);
    EXPECT_EQ(motion(0), 5078);
    frame();
    frame(); // the rise is over: the style motion, the side and the step, and the first step
    EXPECT_EQ(phase(0), 3);
    EXPECT_EQ(field(0, wr::side_index), 1);
    EXPECT_EQ(rig.h.read_s32(data::place_point + kPlacePointAngle), md::kRollFacings[1]);
    const float x0 = rig.h.read_f32(w0() + wr::position);
    // Allows two more steps from the present call count. The third call reports the edge, so the
    // frame after the two measured ones ends the roll.
    edge_after = uint32_t(clamps + 2);
    frame();
    frame();
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position), x0 + 2 * md::kRollSteps[1][0]);
    EXPECT_EQ(action(0), kRollAction);
    frame();
    EXPECT_EQ(action(0), 89); // set for the next frame
    EXPECT_EQ(phase(0), 0);
}

// ---- guard, stun and short standing states ----

TEST_F(MatchDown, GuardReleasedEndsOnItsTwelfthFrameAndHeldKeepsTheCounterAtOneHundred) {
    struct Case {
        const char* what;
        uint16_t held;
        bool ended;
        int16_t want_action, want_phase, want_counter; // after twelve frames
    };
    // A release sets the counter to 100 and ends the guard at 106: when it starts in frame 6,
    // frames 7 to 12 count 101 to 106. A guard still held has merely counted its own frames, 0 to
    // 11. Once the match has ended, R is ignored.
    const std::vector<Case> cases = {
        {"R released", 0, false, 1, 0, 106},
        {"R held", 0x0010, false, 59, 1, 11},
        {"R held after the match has ended", 0x0010, true, 1, 0, 106},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u8(data::match_state_flags, c.ended ? kEndStarted : 0);
        start(0, 59);
        for (int f = 1; f <= 12; ++f) {
            frame(c.held);
            if (f == 11) {
                EXPECT_EQ(action(0), 59);
            }
            // Frame 6 is where the two ways part: a held guard stays in phase 1, otherwise the
            // release of phase 2 has begun.
            if (f == 6) {
                EXPECT_EQ(phase(0), c.held && !c.ended ? 1 : 2);
            }
        }
        EXPECT_EQ(action(0), c.want_action);
        EXPECT_EQ(phase(0), c.want_phase);
        EXPECT_EQ(field(0, wr::counter), c.want_counter);
        // Just the held case goes on from here; the other two have left the guard.
        if (action(0) != 59) continue;
        // Held on: the counter stops at 100; the guard faces the opponent.
        for (int f = 0; f < 100; ++f) frame(c.held);
        EXPECT_EQ(field(0, wr::counter), 100);
        EXPECT_EQ(phase(0), 1);
        EXPECT_TRUE(low(0) & kLowFacingTarget);
    }
}

// Covers three parts of the guard: the return after a blocked hit, the choice of the hit motion
// from the hit word, and the guard break.
TEST_F(MatchDown, BlockedHitReturnsToTheGuardInTheSameFrameAndAGuardBreakEndsInNeutral) {
    motions[md::style_kind(6, 0)] = {2, 0};
    for (uint16_t held : {uint16_t(0x0010), uint16_t(0)}) {
        SCOPED_TRACE(held);
        start(0, kGuardHitAction);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_u32(w0() + wr::hit_word, 0x00800000);
        rig.clear();
        frame(held);
        EXPECT_EQ(motions_started(), std::vector<int16_t>{md::style_kind(6, 0)});
        frame(held);
        frame(held);
        EXPECT_EQ(action(0), 59);
        // Both runs show a counter of 100, so the phase is what tells them apart: 1 with R held, 2
        // when the release has begun.
        EXPECT_EQ(phase(0), held ? 1 : 2); // the guard ran again: without R its release started
        EXPECT_EQ(field(0, wr::counter), 100);
        const std::string W = match_test::hex(w0());
        EXPECT_EQ(rig.calls_of({"wrestler_select_common_move", "act_apply_move_damage"}),
                  (std::vector<std::string>{"wrestler_select_common_move(" + W + ",3)",
                                            "act_apply_move_damage(" + W + "," + W + "," + W + ")"}));
    }
    // The family and the variant: bits 0xE1 give kinds 3..5, the last variant bit set wins.
    for (const auto& [word, kind] : {std::pair<uint32_t, uint32_t>{0x01000001, 4}, {0x03800000, 8}, {0x02800020, 5}}) {
        SCOPED_TRACE(word);
        start(0, kGuardHitAction);
        rig.h.write_u16(w0() + wr::motion, 0);
        // Bits 0x00800000, 0x01000000 and 0x02000000 are variants 0, 1 and 2; a bit of 0xE1 makes
        // the base 3 instead of 6. So 0x01000001 gives 3+1=4, 0x03800000 gives 6+2=8 as the
        // highest variant wins, and 0x02800020 gives 3+2=5.
        rig.h.write_u32(w0() + wr::hit_word, word);
        rig.clear();
        frame();
        EXPECT_EQ(motions_started(), std::vector<int16_t>{md::style_kind(kind, 0)});
    }
    // A guard broken from outside: shared move 2 hurts the guard itself, then neutral.
    motions[5001] = {2, 0};
    // Phase 3 is the guard break, which nothing in the guard's own run above enters. R stays held
    // in all three frames to show that it cannot keep a broken guard up.
    start(0, 59, 3);
    rig.clear();
    frame(0x0010);
    frame(0x0010);
    frame(0x0010);
    const std::string W = match_test::hex(w0());
    EXPECT_EQ(rig.calls_of({"wrestler_select_common_move", "act_apply_move_damage"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + W + ",2)",
                                        "act_apply_move_damage(" + W + "," + W + "," + W + ")"}));
    EXPECT_EQ(action(0), kActionNeutral);
}

// Two separate things are followed: sub_state names the last attack button pressed while it
// matters, and the counter measures how long that button is held.
TEST_F(MatchDown, StunnedNamesTheLastAttackButtonCountsItsHoldAndStaysWhileTheStickIsHeld) {
    // Fifty frames, together with the countdown of 40 set below, keep the stun from ending while
    // the button checks run.
    motions[5122] = {50, 0};
    start(0, kStunAction);
    rig.h.write_u16(w0() + wr::countdown, 40);
    frame();
    frame(0x8010, 0x8010); // A then R in one frame: R named
    // With both bits pressed in one frame the later one in the state's order is kept. The count
    // then follows R alone: two more frames of R bring it to 3, and holding A adds nothing.
    EXPECT_EQ(rig.h.read_u16(w0() + wr::sub_state), 2);
    EXPECT_EQ(field(0, wr::counter), 1);
    frame(0x0010);
    frame(0x0010);
    EXPECT_EQ(field(0, wr::counter), 3);
    frame(0x8000);
    EXPECT_EQ(field(0, wr::counter), 3);
    frame(0);
    EXPECT_EQ(rig.h.read_u16(w0() + wr::sub_state), 0);
    // Six frames have run, but the entry frame does not walk, which leaves five calls.
    EXPECT_EQ(rig.calls_of({"act_walk_by_input"}).size(), 5u);
    // The countdown runs out while the stick is held: still stunned, at 0; released, it recovers.
    rig.h.write_u16(w0() + wr::countdown, 0);
    frame(0, 0, true);
    frame(0, 0, true);
    EXPECT_EQ(phase(0), 1);
    EXPECT_EQ(field(0, wr::countdown), 0);
    frame(0, 0, false);
    EXPECT_EQ(phase(0), 2);
    EXPECT_EQ(motion(0), 5123);
}

TEST_F(MatchDown, ShortStandingStatesEndOnTheirFrames) {
    // The counted single motion ends on its last frame, one frame left.
    motions[4997] = {4, 0};
    start(0, kCountedAction);
    std::vector<Row> got;
    for (int i = 0; i < 4; ++i) {
        frame();
        got.push_back({action(0), phase(0), field(0, wr::counter)});
    }
    // The counter shows 3 when the state ends: the fourth dispatch finds one frame left and leaves
    // then, without waiting for zero.
    EXPECT_EQ(got,
              (std::vector<Row>{
                  {kCountedAction, 1, 0}, {kCountedAction, 1, 1}, {kCountedAction, 1, 2}, {kActionNeutral, 0, 3}}));
    // The stumble's two motions, the single motion's end through the neutral ending, the centre start.
    struct Case {
        // The handler is called directly and not through the action table. Action 70 merely marks
        // that the state has not ended yet, so the loop below stops as soon as the action becomes
        // something else.
        Routine handler;
        uint16_t held;
        std::vector<int16_t> want_motions;
        int16_t want_action;
    };
    motions[5128] = {2, 0};
    motions[5129] = {2, 0};
    motions[5000] = {3, 0};
    motions[8936] = {2, 0};
    for (const Case& c :
         {Case{act_state_stumble, 0, {5128, 5129}, kActionNeutral},
          Case{act_state_single_motion, 0, {5000}, kActionNeutral}, Case{act_state_centre_start, 0x0100, {8936}, 1}}) {
        start(0, 70);
        rig.h.write_u16(w0() + wr::motion, 0);
        rig.h.write_f32(w0() + wr::position, 55.0f);
        // No update() runs in this loop, so the held buttons are written here by hand.
        rig.h.write_u16(data::act_input_held, c.held);
        rig.clear();
        for (int i = 0; i < 8 && action(0) == 70; ++i) {
            rig.h.call(c.handler);
            tick();
        }
        EXPECT_EQ(motions_started(), c.want_motions);
        EXPECT_EQ(action(0), c.want_action);
    }
    // Every case puts the wrestler at x 55, so the zero read here was written by the last one, the
    // centre start.
    EXPECT_EQ(rig.h.read_f32(w0() + wr::position), 0.0f);
}

// ---- the hit reaction ----

TEST_F(MatchDown, HitReactionReversesOrEscapesByTheMovesValuesAndTheRolls) {
    struct Case {
        const char* what;
        uint8_t reversal, escape;
        uint16_t options, rules;
        int32_t health;
        uint32_t low;
        int16_t context, action;
        uint8_t end_pose;
        int32_t win_kind; // -2: every roll succeeds
        uint8_t want_bits;
        int16_t want_action;
    };
    // A reversal sets bit 0x02 and action 40, an escape bit 0x01 and action 39; when both succeed,
    // action 40 is taken. The both case gives 0x07, where 0x04 comes from action 19 with context
    // 0. The partner case gives 0x29: the escape 0x01, 0x08 for context 1 and 0x20 for the team
    // rule.
    const std::vector<Case> cases = {
        {"a move without a reversal value is never reversed", 0, 0, 0, 0, 100, 0x4, 0, 41, 0, -2, 0x00, 41},
        {"a reversal", 1, 0, 0, 0, 100, 0x4, 0, 41, 0, -2, 0x02, 40},
        {"the carried flag stops reversals", 1, 0, 0, 0, 100, 0x40000004, 0, 41, 0, -2, 0x00, 41},
        {"escapes off: 1 health only reverses", 0, 1, 0, 0, 1, 0x4, 0, 41, 0, -2, 0x00, 41},
        {"escape at 25 health", 0, 1, 1, 0, 25, 0x4, 0, 41, 0, -2, 0x01, 39},
        {"no escape at 26", 0, 1, 1, 0, 26, 0x4, 0, 41, 0, -2, 0x00, 41},
        {"no escape on the apron", 0, 1, 1, 0, 5, 0xC, 0, 41, 0, -2, 0x00, 41},
        {"no escape in the special state", 0, 1, 1, 0, 5, 0x1004, 0, 41, 0, -2, 0x00, 41},
        {"a reversal on the apron", 1, 1, 1, 0, 5, 0xC, 0, 41, 0, -2, 0x02, 40},
        {"both: action 40; in action 19 with context 0", 1, 1, 1, 0, 5, 0x4, 0, 19, 0, -2, 0x07, 40},
        {"the own partner's move under the team rule", 0, 1, 1, kRuleTag, 5, 0x4, 1, 41, 0, -2, 0x29, 39},
        {"context 2, end pose 7: odd side", 1, 0, 0, 0, 100, 0x8004, 2, 41, 7, -2, 0x0A, 40},
        {"context 2, end pose 8: even side", 1, 0, 0, 0, 100, 0x4, 2, 41, 8, -2, 0x0A, 40},
        {"context 2, end pose 6: standing", 1, 0, 0, 0, 100, 0x4, 2, 41, 6, -2, 0x02, 40},
    };
    int32_t health = 0;
    rig.fake(wrestler_get_health, [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(health)); });
    // Takes the place of the fixture's version and lets every kind of roll succeed, so a case that
    // expects no reaction is refused by a rule and not by chance.
    rig.fake(act_chance_roll, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        health = c.health;
        rig.h.write_u8(w0() + wr::move_reversal, c.reversal);
        rig.h.write_u8(w0() + wr::move_escape, c.escape);
        rig.h.write_u8(w0() + wr::watched, 1);
        rig.h.write_u16(w0() + 0x382, 0x1234);
        // A signed byte: 0xFE must arrive in the 16-bit last_hit_value as -2, not as 254.
        rig.h.write_u8(w0() + wr::move_value, 0xFE);
        rig.h.write_u16(game::data::option_flags, c.options);
        rig.h.write_u16(game::data::rule_flags, c.rules);
        set_low(1, c.low);
        start(1, c.action);
        rig.h.write_u8(w1() + wr::end_pose, c.end_pose);
        // Slot 0 made the move and holds its reversal and escape values; slot 1 is the one whose
        // action, flags and reaction bits may change.
        rig.h.call_at(act_hit_reaction, {w0(), w1(), uint32_t(c.context)});
        // The result says whether the receiver reacted, that is, whether its action was replaced.
        EXPECT_EQ(rig.h.v0(), c.want_action != c.action ? 1u : 0u);
        EXPECT_EQ(rig.h.read_u8(w1() + wr::reaction), c.want_bits);
        EXPECT_EQ(action(1), c.want_action);
        EXPECT_EQ(rig.h.read_u16(w1() + wr::last_hit_move), 0x1234);
        EXPECT_EQ(rig.h.read_s16(w1() + wr::last_hit_value), -2);
        // Lying poses start at 7, so pose 6 leaves the side alone. Pose 7 must clear the bit that
        // its case sets beforehand, and pose 8 must set it.
        if (c.context == 2 && c.end_pose > 6) {
            EXPECT_EQ((low(1) & kLowPoseSide) != 0, c.end_pose % 2 == 0);
        }
    }
}

// ---- values outside the tables ----

TEST_F(MatchDown, PosesAndHitWordsOutsideTheTablesStartNoMotionWithOneLine) {
    struct Case {
        const char* what;
        int16_t action, phase;
        uint8_t pose;
        uint32_t hit_word;
        int16_t want_phase;
    };
    // Rest motions exist for poses 7 to 28, so 29, 30 and 40 fall outside. The word 0xE1 picks a
    // family but no variant. The phase still advances in all four, so a bad value costs a motion
    // but does not leave the state stuck.
    const std::vector<Case> cases = {
        {"knock-down rest of pose 40", 39, 2, 40, 0, 3},
        {"stagger from the mat in pose 29", 40, 0, 29, 0, 1},
        {"lying in pose 30", 42, 2, 30, 0, 3},
        {"guard hit without a variant bit", kGuardHitAction, 0, 0, 0x000000E1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.action, c.phase);
        rig.h.write_u8(w0() + wr::pose, c.pose);
        rig.h.write_u8(w0() + wr::reaction, 0x09);
        rig.h.write_u32(w0() + wr::hit_word, c.hit_word);
        // Flags raised by an earlier case, such as the protection of a knock-down, would otherwise
        // carry over into the next.
        rig.h.write_u32(w0() + wr::flags_high, 0);
        rig.clear();
        const std::string log = core_test::game_lines_of([&] { update(0); });
        EXPECT_TRUE(motions_started().empty());
        EXPECT_EQ(phase(0), c.want_phase);
        // One newline means one line: the bad value is reported once, not once per attempt to use
        // it.
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << log;
    }
}

// ---- a scene on the synthetic cartridge's data ----

// Slot 0 strikes (its move's script stands in for the strike implementation); slot 1 reverses
// into the recoil, which ends on the mat in pose 7; it lies with the stick held from frame 8 to
// 12 and rises on frame 13 (the get-up's motion 5080 starts). Both records after every frame:
// action, phase, motion, frames left, countdown.
TEST_F(MatchDown, SceneStrikeRecoilLieHoldTheStickAndRise) {
    motions[5100] = {4, 0};
    motions[5351] = {3, 7};
    motions[md::rest_motion(7)] = {5, 7};
    // Plays the strike with the usual two-phase shape: phase 0 starts the motion, later frames run
    // it. It acts through the context pointers, as it receives no arguments.
    rig.fake(move_strike_at_runner, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = rdram_read_u32(rdram, data::act_ctx_current),
                       o = rdram_read_u32(rdram, data::act_ctx_opponent);
        if (rdram_read_s16(rdram, w + wr::phase) == 0) {
            call(rdram, ctx, wrestler_set_motion, {w, 5100, 1});
            rdram_write_u16(rdram, w + wr::phase, 1);
            return;
        }
        // Two frames are left at the dispatch of frame 3, so the blow lands exactly once.
        // act_end_to_neutral is called in every later frame but changes the action in frame 4,
        // when a single frame is left.
        if (rdram_read_s16(rdram, w + wr::frames_left) == 2) call(rdram, ctx, act_hit_reaction, {w, o, 0});
        call(rdram, ctx, act_end_to_neutral, {w});
    });
    // Without a reversal value the move could not be reversed, whatever the roll says.
    rig.h.write_u8(w0() + wr::move_reversal, 1);
    roll_kind = 4; // the reversal roll succeeds; no other chance does
    start(0, int16_t(kStrikeAction));
    struct Rec {
        int16_t action, phase, motion, frames_left, countdown;
        bool operator==(const Rec&) const = default;
    };
    struct FrameRow {
        Rec w0, w1;
        bool operator==(const FrameRow&) const = default;
    };
    // Slot 0 keeps motion 5100 after its strike, since returning to action 41 starts no motion of
    // its own here.
    const Rec s1{60, 1, 5100, 3, 0}, s2{60, 1, 5100, 2, 0}, s3{60, 1, 5100, 1, 0}, stand{41, 0, 5100, 0, 0};
    const int16_t rest = md::rest_motion(7);
    // Slot 1 recoils in frame 3 itself, lies from frame 6 with a countdown of 2, and reaches 0 in
    // frame 9. The stick holds it there through frame 12, while the rest motion runs out and stays
    // at 0 frames left. Frame 13 takes the countdown to -1 and starts the rise.
    const std::vector<FrameRow> want = {
        {s1, {41, 0, 0, 0, 0}},        {s2, {41, 0, 0, 0, 0}},        {s3, {40, 2, 5351, 2, 0}},
        {stand, {40, 2, 5351, 1, 0}},  {stand, {40, 2, 5351, 0, 0}},  {stand, {42, 2, rest, 4, 2}},
        {stand, {42, 3, rest, 3, 2}},  {stand, {42, 3, rest, 2, 1}},  {stand, {42, 3, rest, 1, 0}},
        {stand, {42, 3, rest, 0, 0}},  {stand, {42, 3, rest, 0, 0}},  {stand, {42, 3, rest, 0, 0}},
        {stand, {62, 1, 5080, 3, -1}}, {stand, {62, 1, 5080, 2, -1}},
    };
    std::vector<FrameRow> got;
    for (int f = 1; f <= int(want.size()); ++f) {
        // Slot 0 goes first, so the action its blow gives slot 1 is dispatched in the same frame.
        // In the other order every row of slot 1 after the blow would come a frame later.
        update(0);
        update(1, 0, 0, f >= 8 && f <= 12);
        tick();
        const auto rec = [&](uint32_t s) {
            return Rec{action(s), phase(s), motion(s), field(s, wr::frames_left), field(s, wr::countdown)};
        };
        got.push_back({rec(0), rec(1)});
    }
    for (size_t i = 0; i < want.size(); ++i) {
        SCOPED_TRACE(i + 1);
        // Rec has no stream operator, so the fields are written out by hand for the failure
        // message.
        EXPECT_EQ(got[i].w0, want[i].w0) << got[i].w0.action << "," << got[i].w0.phase << "," << got[i].w0.motion << ","
                                         << got[i].w0.frames_left << "," << got[i].w0.countdown;
        EXPECT_EQ(got[i].w1, want[i].w1) << got[i].w1.action << "," << got[i].w1.phase << "," << got[i].w1.motion << ","
                                         << got[i].w1.frames_left << "," << got[i].w1.countdown;
    }
    // Bit 0x02 alone: a reversal, with neither an escape nor a hit on the mat.
    EXPECT_EQ(rig.h.read_u8(w1() + wr::reaction), 0x02);
    EXPECT_EQ(rig.h.read_s16(w1() + wr::times_down), 1);
    EXPECT_EQ(rig.h.read_u8(w1() + wr::pose), 7);
}

} // namespace
