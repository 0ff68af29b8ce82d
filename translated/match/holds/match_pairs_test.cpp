// The own-move, paired, situation, placed and turning states on wrestler records of our own:
// the stick reversal of the strike and its limits, the catch of a runner by facing, the run-edge
// stop's counters, the frame of the pairs' damage and their reversals, the moves chosen by
// situation code, ring side, state word and turn, the refusal of link slots outside the four,
// and scenes of two and three wrestlers on the synthetic cartridge's data frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// Guest address written to the params field of each of the four records, so the slots share one
// params block.
constexpr uint32_t kParams = 0x80300100;
// Byte offsets into a wrestler record that the shared header does not name. Their widths differ
// and must match the accessor: kSituation and kRunField are used as 16-bit values, kFollower2 and
// kGaugeGain as single bytes, and kStateWord, kMoveFlags and kTurnStep as 32-bit words.
constexpr uint32_t kStateWord = 0x24, kSituation = 0x30, kFollower2 = 0x35B, kGaugeGain = 0x385, kMoveFlags = 0x3A0,
                   kTurnStep = 0x33C, kRunField = 0x20;
// Bits of the record's flags_low word. A reversal needs kMayReverse on the defender and leaves
// kReversed on the attacker, so the two are looked up on different records.
constexpr uint32_t kReversed = 0x00040000, kMayReverse = 0x00080000, kLowRunning = 0x4000;
// Facing of each ring side for the edge moves (ours).
constexpr int32_t kSideFacing[4] = {0, 1024, -2048, -1024};

// Gives the tests four records in the neutral action, with recorded calls and a motion player
// whose lengths the test decides. Tests call a state handler directly after act() has chosen the
// two sides, or go through dispatch(). Time moves only when a test calls set_frames() or tick(),
// so a handler called twice without either sees the same motion frame twice.
class MatchPairs : public ::testing::Test {
protected:
    // Builds the state that the tests start from. The order matters for the records:
    // plant_for_actions runs first and the writes below then replace what these tests need
    // different.
    MatchPairs() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, uint16_t(s));
            rig.h.write_u32(w + wr::params, kParams);
            // The exclusive or pairs slot 0 with 1 and slot 2 with 3, so each wrestler targets its
            // partner in the pair.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s));
            // 0xFF means no slot. The link and follower bytes must start this way, because several
            // tests read a slot number there as proof that the handler made a link, and 0 would
            // already name slot 0.
            for (uint32_t at : {wr::link1, wr::link2, wr::follower, kFollower2}) rig.h.write_u8(w + at, 0xFF);
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(w + wr::flags_low, 0x4);
            for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(w + wr::body_parts + p, 100);
        }
        // The ring side headings go into the table as the numbers of kSideFacing, so the edge move
        // test can work out the angle between a wrestler and side 1 (1024) by hand.
        for (uint32_t k = 0; k < 4; ++k) rig.h.write_u32(data::diag_alt_headings + 4 * k, uint32_t(kSideFacing[k]));
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        // Step motions: index i of every slot's action-to-animation table is i, so move m's step k
        // plays motion 5493 + 2m + k.
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t i = 0; i < anim_map_rec::kEntries; ++i)
                rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s + 2 * i, uint16_t(i));
        rig.h.write_u16(data::intro_flags, 0x0002);
        // Slot 0 acting against slot 1 is the default. Tests of the other role call act(1, 0)
        // themselves.
        act(0, 1);
        // A spied function is recorded and still runs, which is why tests can check both the call
        // and its effect, such as the move number after wrestler_select_move or the action after
        // wrestler_change_action.
        for (uint32_t at : {wrestler_select_move,
                            wrestler_set_action,
                            wrestler_change_action,
                            wrestler_apply_motion_end,
                            act_chance_knock_down,
                            act_pair_follow_up,
                            act_end_move,
                            act_end_to_neutral,
                            wrestler_clamp_to_area,
                            wrestler_clamp_to_area_in_motion,
                            wrestler_separate_from_others,
                            act_neutral_try_cdown,
                            act_neutral_try_r,
                            act_neutral_try_b,
                            act_neutral_try_a,
                            act_neutral_try_l,
                            act_hit_reaction,
                            wrestler_glide_plan,
                            wrestler_glide_step,
                            move_pair_place_by_formation,
                            move_pair_follow_step,
                            move_pair_place_by_side,
                            move_pair_turn_step,
                            prop_launch,
                            move_stain_target,
                            wrestler_recenter_on_body,
                            prop_hand_over})
            rig.spy(at);
        // Faked functions are recorded but their real bodies do not run. Damage, statistics and
        // gauge are therefore checked by their calls and arguments, not by values in the records.
        for (uint32_t at :
             {act_apply_move_damage, stats_count_move, stats_count_received, wrestler_add_gauge, prop_drop_pending})
            rig.fake(at);
        // A motion starts with the length and marks the test gives it; the tick below plays it.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking for the motion already playing changes nothing, so a handler may name its
            // motion again without restarting it. A test that expects a fresh start must first put
            // another number in the motion field, otherwise frames_left keeps its old value.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            // The length is read when the motion starts, not when the fixture is built, so a test
            // can set motion_frames at any time before the handler runs.
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(motion_frames));
            rdram_write_u16(rdram, w + wr::frame, 0);
            // Mark C is the motion frame on which a reversal may take place. It is written at a
            // motion's start, so a test that sets the motion field by hand must write the mark
            // itself.
            rdram_write_u8(rdram, w + wr::mark_c, reversal_frame);
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Chooses who acts and who is acted on, both as slot numbers and as record addresses. Handlers
    // called directly find the two wrestlers through these words, and both copies of each address
    // are kept equal. Call it again after a test has overwritten one of the words.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(data::act_input_current, uint8_t(current));
        rig.h.write_u8(data::act_input_opponent, uint8_t(opponent));
        for (uint32_t at : {data::act_ctx_current, data::act_ctx_current2}) rig.h.write_u32(at, W(current));
        for (uint32_t at : {data::act_ctx_opponent, data::act_ctx_opponent2}) rig.h.write_u32(at, W(opponent));
    }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    int16_t action(uint32_t s) { return s16(W(s) + wr::action); }
    int16_t phase(uint32_t s) { return s16(W(s) + wr::phase); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_low); }
    // Places a wrestler at a chosen point of its motion. The elapsed frame falls back to 0 when it
    // is left out, which also moves the wrestler away from a reversal frame or hit window set
    // earlier.
    void set_frames(uint32_t s, int16_t left, int16_t frame = 0) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(left));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(frame));
    }
    // Plays one frame: one less to go, one more elapsed. There is no floor, so calling it with 0
    // frames left gives -1; the scenes guard against that in play().
    void tick(uint32_t s) {
        set_frames(s, int16_t(s16(W(s) + wr::frames_left) - 1), int16_t(s16(W(s) + wr::frame) + 1));
    }
    // One dispatch of slot s against slot o, repeated while its action changed.
    void dispatch(uint32_t s, uint32_t o) {
        // Only the slot numbers are written here, unlike in act(), so this is the entry for tests
        // that go through the action table and not for those that call a handler directly.
        rig.h.write_u8(data::act_input_current, uint8_t(s));
        rig.h.write_u8(data::act_input_opponent, uint8_t(o));
        // The first pass always runs. A state that switches action sets the changed flag, and the
        // new action's handler then runs in the same frame; the loop ends on the first pass that
        // leaves the flag clear.
        do rig.h.call(wrestler_action_dispatch);
        while (low(s) & kLowActionChanged);
    }
    // Counts the recorded calls of one function since the last rig.clear(). Without that clear, a
    // loop over cases would add up the calls of earlier cases.
    size_t count(const std::string& name) { return rig.calls_of({name}).size(); }

    MatchRig rig;
    // Length of motions started by the fixture's fake; tests shorten it to reach an end step
    // sooner.
    int16_t motion_frames = 6;
    // Default reversal frame, three frames into a motion.
    uint8_t reversal_frame = 3;
};

// ---- own moves ----

TEST_F(MatchPairs, ReversibleStrikeTurnsOnceForMoreThan1536UnitsInFramesZeroToSix) {
    // Each case changes one condition around a reversal that would otherwise happen: the angle,
    // the frame, the posture or the earlier reversal. Angles count 4096 to a full turn, so the
    // limit of 1536 is 135 degrees and must be exceeded, not just reached.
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
        {"exactly 1536: no", 1536, 0, 0x4, 0, false},
        {"1537: reversed", 1537, 0, 0x4, 0, true},
        {"-1537 the other way: reversed", -1537, 6, 0x4, 0, true},
        {"frame 7: too late", 1537, 7, 0x4, 0, false},
        {"posture 8: never", 2047, 0, 0x8, 0, false},
        {"already reversed once", 2047, 2, 0x4, 1, false},
    };
    // x 0 and y 100 give stick angle 0, so the stored start angle is itself the difference being
    // tested: 1537 passes the limit of 1536 by one unit.
    rig.h.write_u16(data::act_input_stick_x, 0);
    rig.h.write_u16(data::act_input_stick_y, 100);
    rig.h.write_u8(data::act_input_stick_deflected, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The record is put back for each case, because a successful reversal leaves data slot 1
        // and a set bit in sub_state, and that bit would block the reversal in the next case.
        rig.h.write_u32(W(0) + wr::flags_low, c.posture);
        rig.h.write_u16(W(0) + wr::phase, 1);
        rig.h.write_u16(W(0) + wr::sub_state, c.sub);
        rig.h.write_u8(W(0) + wr::data_slot, 0);
        rig.h.write_u16(W(0) + wr::move_number, 148);
        rig.h.write_u32(data::strike_start_angles, uint32_t(c.start));
        // Ten frames left keep the strike away from its end step, so only the reversal can change
        // anything.
        set_frames(0, 10, c.frame);
        rig.clear();
        rig.h.call(act_state_reversible_strike);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::data_slot), c.reversed ? 1 : 0);
        EXPECT_EQ(count("wrestler_set_motion"), c.reversed ? 1u : 0u);
        // Bit 0 of sub_state remembers that the one reversal has been used. It is set by a
        // reversal and stays set when it was there before; the last case starts with it and so may
        // not turn again.
        EXPECT_EQ(rig.h.read_u16(W(0) + wr::sub_state) & 1, c.reversed || c.sub ? 1 : 0);
        // The neutral branches are tried and the strike goes on.
        EXPECT_EQ(count("act_neutral_try_l"), 1u);
        EXPECT_EQ(action(0), kActionNeutral);
    }
}

TEST_F(MatchPairs, ReversibleStrikeStartsWithTheStickAngleAndEndsInActionOne) {
    // x 100 and y 0 give a quarter turn, 1024, which the first call must store as the strike's
    // start angle. Later frames compare the stick with this stored value.
    rig.h.write_u16(data::act_input_stick_x, 100);
    rig.h.write_u16(data::act_input_stick_y, 0);
    rig.h.write_u16(W(0) + wr::action, 22);
    rig.h.call(act_state_reversible_strike);
    EXPECT_EQ(phase(0), 1);
    EXPECT_EQ(s16(W(0) + wr::move_number), 148);
    EXPECT_EQ(rig.h.read_s32(data::strike_start_angles), 1024); // +x
    // Running out: damage, end, action 1, then the knock-down chance and the counts in that order.
    set_frames(0, 0, 20);
    // The calls of the opening frame are dropped, so the sequence compared below belongs to the
    // end frame alone.
    rig.clear();
    rig.h.call(act_state_reversible_strike);
    const std::vector<std::string> want = {"act_apply_move_damage",  "wrestler_apply_motion_end",
                                           "wrestler_change_action", "act_chance_knock_down",
                                           "stats_count_move",       "stats_count_received"};
    // Arguments are cut off at the bracket because only the order of the calls is under test.
    // Asking for the six names in one query keeps them in the order in which they were made.
    std::vector<std::string> got;
    for (const std::string& c :
         rig.calls_of({"act_apply_move_damage", "wrestler_apply_motion_end", "wrestler_change_action",
                       "act_chance_knock_down", "stats_count_move", "stats_count_received"}))
        got.push_back(c.substr(0, c.find('(')));
    EXPECT_EQ(got, want);
    EXPECT_EQ(action(0), 1);
}

TEST_F(MatchPairs, ReversibleStrikeAfterTheMatchPlays5455AndStaysClampedInPhaseFive) {
    // With the end of the match started, the same handler takes another path: it selects no move,
    // tries no neutral branch and adds 0x20 to the match flags.
    rig.h.write_u8(data::match_state_flags, kEndStarted);
    for (int frame = 0; frame < 4; ++frame) {
        rig.h.call(act_state_reversible_strike);
        tick(0);
    }
    EXPECT_EQ(rig.h.read_u8(data::match_state_flags), kEndStarted | 0x20);
    EXPECT_EQ(count("wrestler_select_move"), 0u);
    // 0x154F is 5455. One request in four frames shows that the pose is started once and then left
    // to play, and the phase reaches 5, where the wrestler is only kept in the area.
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
              (std::vector<std::string>{"wrestler_set_motion(" + match_test::hex(W(0)) + ",154F,3)"}));
    EXPECT_EQ(phase(0), 5);
    // Two of the four calls clamp; the others are spent getting to the phase that holds the pose.
    EXPECT_EQ(count("wrestler_clamp_to_area"), 2u);
    EXPECT_EQ(count("act_neutral_try_cdown"), 0u);
}

TEST_F(MatchPairs, CatchTakesARunnerWithin90FacingStraightToOrFromTheCatcher) {
    // The cases move one condition at a time away from a catch. 200 units off the line is accepted
    // and 300 is not; 1900 counts as running toward the catcher because it is only 148 short of
    // the half turn, 2048. The distance limit includes 90 itself.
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
    // The gain is a signed byte. -3 is stored as 0xFD and must reach wrestler_add_gauge as
    // 0xFFFFFFFD, so this value catches a read that forgets the sign.
    rig.h.write_u8(W(0) + kGaugeGain, uint8_t(-3));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::phase, 1);
        // Marks A and B bound the hit window, here 4 to 8. The cases use frame 5 inside it and
        // frames 3 and 9 just outside.
        rig.h.write_u8(W(0) + wr::mark_a, 4);
        rig.h.write_u8(W(0) + wr::mark_b, 8);
        set_frames(0, 10, c.frame);
        // The runner's action and link are restored for each case, since a catch changes the
        // action to 25 and writes the catcher's slot into link1.
        rig.h.write_u16(W(1) + wr::action, 3);
        rig.h.write_u32(W(1) + wr::flags_low, c.running ? 0x4 | kLowRunning : 0x4);
        rig.h.write_u8(W(1) + wr::link1, 0xFF);
        // Offset 8 is the z component of the centre, so moving it alone sets the distance and
        // keeps the connecting line at angle 0.
        rig.h.write_f32(W(1) + wr::centre + 8, c.distance);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(c.facing));
        rig.clear();
        rig.h.call(act_state_catch_runner);
        EXPECT_EQ(action(1), c.caught ? 25 : 3);
        EXPECT_EQ(phase(0), c.caught ? 2 : 1);
        // A catch changes both records in one call: the catcher goes to phase 2, while the runner
        // gets its new action, the updated flag and link1 set to slot 0. A miss leaves them as
        // they were.
        EXPECT_EQ((low(1) & kLowUpdated) != 0, c.caught);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::link1), c.caught ? 0 : 0xFF);
        EXPECT_EQ(rig.calls_of({"wrestler_add_gauge"}),
                  c.caught ? std::vector<std::string>{"wrestler_add_gauge(" + match_test::hex(W(0)) + ",FFFFFFFD)"}
                           : std::vector<std::string>{});
    }
}

TEST_F(MatchPairs, RunEdgeStopKeepsTheFirstMarkOnlyOnTheFirstStopAfterAReset) {
    // The edge check is replaced so that it cannot change the run while the stop itself is tested.
    rig.fake(move_run_edge_check);
    // 9 is a marker value. The first stop must reset the tally to 0 and the second must leave it
    // alone, which only a number other than 0 can show.
    rig.h.write_u16(data::slot_tally_d, 9);
    for (int stop = 0; stop < 2; ++stop) {
        SCOPED_TRACE(stop);
        // The state is entered anew on each round, but the stop counter and the run field are left
        // as the previous round made them, because the second round is about that history.
        rig.h.write_u16(W(0) + wr::action, 5);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.h.write_u32(W(0) + wr::flags_low, 0x80004);
        // A motion of one frame is over after a single tick, so the first call starts the stop and
        // the second one ends it.
        motion_frames = 1;
        rig.h.call(act_state_run_edge_stop);
        tick(0);
        rig.h.call(act_state_run_edge_stop);
        EXPECT_EQ(s16(W(0) + wr::counter), 2);
        EXPECT_EQ(action(0), 3);
        EXPECT_EQ(phase(0), 2);
        EXPECT_EQ(low(0) & 0x80000, 0u);
        // The first stop gives 0x60 and the second 0x20. The field is not cleared between the
        // rounds, so the handler itself has to remove the 0x40 left by the first.
        EXPECT_EQ(rig.h.read_u16(W(0) + kRunField) & 0xE0, stop == 0 ? 0x60 : 0x20);
        EXPECT_EQ(s16(data::slot_tally_d), stop == 0 ? 0 : 9);
        EXPECT_EQ(s16(data::run_edge_stops), stop + 1);
        rig.h.write_u16(data::slot_tally_d, 9);
    }
}

TEST_F(MatchPairs, ShortPoseDropsThePendingPropAndABranchMayTakeOver) {
    rig.fake(prop_drop_pending);
    rig.h.write_u32(W(0) + wr::flags_low, 0x8);
    rig.h.call(act_state_short_pose);
    EXPECT_EQ(rig.calls_of({"prop_drop_pending"}).size(), 1u);
    EXPECT_EQ(s16(W(0) + wr::motion), 5457);
    // The flag is raised while the pose is held, starting from posture 8.
    EXPECT_TRUE(low(0) & kFlagShortPose);
    // A branch that takes over ends the frame before the separation.
    rig.fake(act_neutral_try_b, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    rig.clear();
    rig.h.call(act_state_short_pose);
    // Answering 1 means that branch B took over. Neither branch A nor the separation follows, so a
    // taken branch must return from the handler at once; carrying on would work on a wrestler that
    // is already in another state.
    EXPECT_EQ(count("wrestler_separate_from_others"), 0u);
    EXPECT_EQ(count("act_neutral_try_a"), 0u);
    rig.fake(act_neutral_try_b);
    // The pose ends with one frame still left, not at zero, and goes through act_end_to_neutral.
    set_frames(0, 1);
    rig.h.call(act_state_short_pose);
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(count("act_end_to_neutral"), 1u);
}

// ---- paired moves ----

int16_t step_motion(int32_t move, int32_t step) { return int16_t(5493 + 2 * move + step); }

TEST_F(MatchPairs, PairDamageLandsAtOneFrameLeftAndWithoutAFollowUpTheAttackerStandsFree) {
    // Four handlers share the same course and differ in two points: the frame in which the damage
    // comes and whether the statistics are counted. The expected values hold those differences.
    struct Case {
        const char* what;
        Routine handler;
        int damage_at; // frames left when the damage came
        size_t counted;
    };
    const std::vector<Case> cases = {
        {"first pair", act_state_pair_attack, 1, 1},
        {"second pair", act_state_pair_attack_rev, 1, 1},
        {"plain: no statistics", act_state_pair_attack_plain, 1, 0},
        {"the previous move's variant: in the end frame", act_state_pair_attack_prev, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::action, 70);
        rig.h.write_u16(W(0) + wr::phase, 1);
        // The attacker starts as leader with slot 1 following. Both marks must be gone at the end,
        // or the freed pair would still be treated as joined.
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.h.write_u8(W(0) + 0x397, 0); // no follow-up code
        rig.h.write_u32(W(0) + kMoveFlags, 0);
        rig.h.write_u8(W(0) + wr::end_pose, 3);
        rig.clear();
        int damage_at = -1;
        // The motion is counted down by hand through 3, 2, 1 and 0 frames left, with one handler
        // call for each. Comparing the call count before and after tells in which of these frames
        // the damage came; -1 would mean it never did.
        for (int16_t left = 3; left >= 0; --left) {
            set_frames(0, left, 10);
            const size_t before = count("act_apply_move_damage");
            rig.h.call(c.handler);
            if (count("act_apply_move_damage") != before) damage_at = left;
        }
        EXPECT_EQ(damage_at, c.damage_at);
        // Exactly one damage call over the whole countdown: the end frame must not repeat what was
        // dealt at one frame left.
        EXPECT_EQ(count("act_apply_move_damage"), 1u);
        EXPECT_EQ(count("stats_count_received"), c.counted);
        EXPECT_EQ(action(0), kActionNeutral);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        EXPECT_EQ(low(0) & kLowLeader, 0u);
    }
}

TEST_F(MatchPairs, AReversalNeedsTheFrameThePermissionAndNoEarlierMarkAtOnce) {
    // The reversal frame is 3 in each case. The first case meets the three conditions and each of
    // the others breaks one, so frames 2 and 4 show that the comparison is exact and not a lower
    // limit.
    struct Case {
        const char* what;
        uint32_t defender_low;
        int16_t frame;
        bool reversed;
    };
    const std::vector<Case> cases = {
        {"all three", 0x4 | kMayReverse, 3, true},
        {"no permission", 0x4, 3, false},
        {"the defender was reversed itself", 0x4 | kMayReverse | kReversed, 3, false},
        {"one frame before the reversal frame", 0x4 | kMayReverse, 2, false},
        {"one frame after", 0x4 | kMayReverse, 4, false},
    };
    // The defender's own move number decides what the reversal plays. For move 40 the former
    // attacker gets step 1, which is motion 5493 + 80 + 1 = 5574.
    rig.h.write_u16(W(1) + wr::move_number, 40);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::action, 68);
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::link1, 0xFF);
        // 100 is a marker that no move produces here, so an unchanged 100 proves that no motion
        // was started.
        rig.h.write_u16(W(0) + wr::motion, 100);
        rig.h.write_u8(W(0) + wr::mark_c, 3);
        rig.h.write_u32(W(1) + wr::flags_low, c.defender_low);
        // One frame left is also the damage frame. Reversal and damage therefore fall due in the
        // same call, and the test shows that the reversal wins.
        set_frames(0, 1, c.frame);
        rig.clear();
        rig.h.call(act_state_pair_attack);
        // A reversal turns the attacker into the defender of the same pair, 68 to 69, and links it
        // to slot 1.
        EXPECT_EQ(action(0), c.reversed ? 69 : 68);
        EXPECT_EQ((low(0) & kReversed) != 0, c.reversed);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), c.reversed ? 1 : 0xFF);
        EXPECT_EQ(s16(W(0) + wr::motion), c.reversed ? step_motion(40, 1) : 100);
        // The reversing attacker deals no damage in that frame.
        EXPECT_EQ(count("act_apply_move_damage"), c.reversed ? 0u : 1u);
        EXPECT_EQ(count("wrestler_clamp_to_area_in_motion"), 1u);
    }

    // The permission comes one frame after the reversal frame: nothing happens.
    rig.h.write_u16(W(0) + wr::action, 68);
    rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
    rig.h.write_u32(W(1) + wr::flags_low, 0x4);
    // Starting at 8 frames, the seven calls see motion frames 0 to 6 and stop with 2 frames left,
    // so the damage step does not come into play.
    set_frames(0, 8, 0);
    for (int f = 0; f < 7; ++f) {
        // On the fourth count the motion is at frame 4 and the reversal frame 3 has passed. The
        // permission is not applied afterwards.
        if (f == 4) rig.h.write_u32(W(1) + wr::flags_low, 0x4 | kMayReverse);
        rig.h.call(act_state_pair_attack);
        tick(0);
    }
    EXPECT_EQ(action(0), 68);
    EXPECT_EQ(low(0) & kReversed, 0u);
}

TEST_F(MatchPairs, TheFirstPairSwitchesAtOnceTheSecondAfterTheAttackersDamageAndEnd) {
    rig.h.write_u16(W(1) + wr::move_number, 40);
    // Puts both records at the point where everything falls due together: the attacker is on its
    // reversal frame with one frame left, and the defender has no frames left. The order in which
    // the handlers resolve this is what the two parts compare.
    const auto start = [&](int16_t a_action, int16_t d_action) {
        rig.h.write_u16(W(0) + wr::action, uint16_t(a_action));
        rig.h.write_u16(W(1) + wr::action, uint16_t(d_action));
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        // The defender already holds the permission, so the attacker's call alone decides when the
        // reversal is noticed.
        rig.h.write_u32(W(1) + wr::flags_low, 0x4 | kLowUpdated | kMayReverse);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.h.write_u8(W(1) + wr::follower, 0xFF);
        // 0x80 is put only into the attacker's state word. Finding it in the defender's word
        // afterwards shows that the state word passes to the new attacker.
        rig.h.write_u32(W(0) + kStateWord, 0x80);
        rig.h.write_u32(W(1) + kStateWord, 0);
        rig.h.write_u8(W(0) + wr::mark_c, 3);
        set_frames(0, 1, 3);
        set_frames(1, 0, 3);
        rig.clear();
    };
    // Exactly one of the two may be leader after a switch; two leaders or none would upset the
    // order in which a frame runs them.
    const auto leaders = [&](uint32_t a, uint32_t d) {
        EXPECT_EQ(low(0) & kLowLeader, a);
        EXPECT_EQ(low(1) & kLowLeader, d);
    };
    {
        SCOPED_TRACE("first pair");
        start(68, 69);
        act(0, 1);
        // In the first pair the attacker changes its own action to 69 before any damage, and the
        // defender takes 68 in its own call later in the same frame.
        rig.h.call(act_state_pair_attack);
        EXPECT_EQ(count("act_apply_move_damage"), 0u);
        EXPECT_EQ(action(0), 69);
        act(1, 0);
        rig.h.call(act_state_pair_defend);
        EXPECT_EQ(action(1), 68);
        leaders(0, kLowLeader);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        // The follower link turns round with the roles: slot 1 now holds slot 0, and slot 0 holds
        // nobody.
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
        EXPECT_EQ(rig.h.read_u32(W(1) + kStateWord), 0x80u);
        EXPECT_EQ(s16(W(1) + wr::motion), step_motion(40, 0));
        // The defender's end step waits: no landing in the frame of the switch.
        EXPECT_EQ(count("act_end_move"), 0u);
    }
    {
        SCOPED_TRACE("second pair");
        start(78, 79);
        // The first part left this record on motion 5573, the one expected again here. Without
        // clearing it, the motion fake would see no change and frames_left would stay 0.
        rig.h.write_u16(W(1) + wr::motion, 0);
        act(0, 1);
        rig.h.call(act_state_pair_attack_rev);
        // In the second pair the attacker still deals its damage and only marks itself reversed.
        // Its action stays 78 until the defender's call, which moves both wrestlers, to 76 and 77.
        EXPECT_EQ(count("act_apply_move_damage"), 1u);
        EXPECT_TRUE(low(0) & kReversed);
        EXPECT_EQ(action(0), 78);
        act(1, 0);
        rig.h.call(act_state_pair_defend_rev);
        EXPECT_EQ(action(1), 76);
        EXPECT_EQ(action(0), 77);
        leaders(0, kLowLeader);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), 1);
        // Its new motion has frames left, so the end step that follows does nothing.
        EXPECT_EQ(s16(W(1) + wr::frames_left), motion_frames);
        EXPECT_EQ(count("act_end_move"), 0u);
    }
}

TEST_F(MatchPairs, TheDefenderLandsThroughTheEndOfMoveAndReactsExceptInMotions7385And7387) {
    act(1, 0);
    // Frames left are 0 for each motion, so each call is a landing. act_end_move runs for all
    // three, and 7386, between the two exceptions, shows that they are single numbers and not a
    // range.
    for (const int16_t motion : {int16_t(7385), int16_t(7386), int16_t(7387)}) {
        SCOPED_TRACE(motion);
        rig.h.write_u16(W(1) + wr::action, 69);
        rig.h.write_u16(W(1) + wr::motion, uint16_t(motion));
        set_frames(1, 0);
        rig.clear();
        rig.h.call(act_state_pair_defend);
        EXPECT_EQ(count("act_end_move"), 1u);
        EXPECT_EQ(count("act_hit_reaction"), motion == 7386 ? 1u : 0u);
    }
}

// ---- situation, prop and ring-edge pairs ----

TEST_F(MatchPairs, SituationCodesSelectMovesOfTheAttackersOrTheDefendersTable) {
    // The data slot says whose move table is used: 0 is the attacker's own, 1 the defender's. Code
    // 0x001 gives move 138 from slot 0, while 0x104 gives move 7 from slot 1.
    struct Case {
        uint16_t code;
        int16_t move;
        uint8_t data_slot;
    };
    const std::vector<Case> cases = {{0x000, 136, 0}, {0x001, 138, 0}, {0x003, 139, 0}, {0x004, 140, 1},
                                     {0x00C, 141, 1}, {0x104, 7, 1},   {0x304, 8, 1},   {0x040, 144, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // The move is chosen in phase 0 only on entry, so the phase is set back before each code.
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + kSituation, c.code);
        rig.h.call(act_state_situation_attack);
        EXPECT_EQ(s16(W(0) + wr::move_number), c.move);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::data_slot), c.data_slot);
        EXPECT_EQ(s16(W(0) + wr::motion), step_motion(c.move, 0));
        EXPECT_EQ(phase(0), 1);
    }
}

TEST_F(MatchPairs, ASituationMoveApartKeepsTheAttackerAloneAndTheDefenderWaitsWithoutReaction) {
    // This bit of the attacker's move flags keeps the two wrestlers apart. The attacker is then
    // separated from others like a single wrestler instead of being clamped together with its
    // partner.
    rig.h.write_u32(W(0) + kMoveFlags, 0x02000000);
    rig.h.write_u16(W(0) + wr::phase, 1);
    set_frames(0, 4);
    rig.h.call(act_state_situation_attack);
    EXPECT_EQ(count("wrestler_separate_from_others"), 1u);
    EXPECT_EQ(count("wrestler_clamp_to_area_in_motion"), 0u);
    act(1, 0);
    // 4000 is a marker: the waiting defender must keep whatever motion it had, with no glide
    // planned.
    rig.h.write_u16(W(1) + wr::motion, 4000);
    set_frames(1, 2);
    rig.clear();
    rig.h.call(act_state_situation_defend);
    // The defender goes straight to phase 2 and raises the changed flag, which under the
    // dispatcher would run it again in the same frame.
    EXPECT_EQ(phase(1), 2);
    EXPECT_TRUE(low(1) & kLowActionChanged);
    rig.h.call(act_state_situation_defend);
    // The wait ends when the defender's old motion runs out. It lands through act_end_move, but no
    // hit reaction follows because the move did not hold it.
    set_frames(1, 0);
    rig.h.call(act_state_situation_defend);
    EXPECT_EQ(s16(W(1) + wr::motion), 4000);
    EXPECT_EQ(count("wrestler_glide_plan"), 0u);
    EXPECT_EQ(count("act_end_move"), 1u);
    EXPECT_EQ(count("act_hit_reaction"), 0u);
}

TEST_F(MatchPairs, PropMovesPlayTheLaterBitsMotionsAndHandThePropOverOnce) {
    // Two prop bits are set together, 0x0400 and 0x0800, so the motions found below show which of
    // them decides.
    rig.h.write_u16(W(0) + kSituation, 0x0C00);
    rig.h.write_u16(W(0) + wr::action, 90);
    std::vector<int16_t> motions;
    // The limit of 20 frames only stops a handler that never ends; two motions of six frames each
    // fit well inside it.
    for (int f = 0; f < 20 && action(0) != kActionNeutral; ++f) {
        act(0, 1);
        rig.h.call(act_state_prop_take);
        // A motion is noted only when it differs from the last one, which turns the frames into
        // the sequence of motions played.
        if (motions.empty() || motions.back() != s16(W(0) + wr::motion)) motions.push_back(s16(W(0) + wr::motion));
        tick(0);
    }
    EXPECT_EQ(motions, (std::vector<int16_t>{5285, 5300}));
    EXPECT_EQ(count("prop_hand_over"), 1u);
    EXPECT_EQ(s16(W(0) + wr::move_number), 26);
    EXPECT_EQ(action(0), kActionNeutral);
    // The loser's motions by the attacker's code.
    act(1, 0);
    // The loser has no situation code of its own here. It reads the attacker's 0x0C00, which is
    // still in slot 0's record.
    rig.h.call(act_state_prop_lose);
    EXPECT_EQ(s16(W(1) + wr::motion), 5284);
    // No prop bit: no motion is defined, the state is given up with a line.
    rig.h.write_u16(W(1) + wr::phase, 0);
    rig.h.write_u16(W(1) + wr::action, 91);
    rig.h.write_u16(W(0) + kSituation, 0x0003);
    testing::internal::CaptureStderr();
    rig.h.call(act_state_prop_lose);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("act_state_prop_lose: situation 0x0003 names no motion"),
              std::string::npos);
    // A code that names no motion must not leave the wrestler stuck in action 91, so the refusal
    // ends in the neutral action.
    EXPECT_EQ(action(1), kActionNeutral);
}

TEST_F(MatchPairs, TheEdgeMoveIs103WithinAQuarterTurnOfTheSideAnd104FromIt) {
    // Side 1 has heading 1024. Facings 2047 and 1 are each 1023 away and give move 103. Facing 0
    // is exactly 1024 away and gives 104, and so does -2048, whose difference of -3072 wraps round
    // to 1024.
    struct Case {
        int32_t facing;
        int16_t move;
    };
    // The defender stands at side 1 (facing 1024 belongs to it).
    for (const Case& c : {Case{1024 + 1023, 103}, Case{1024 - 1023, 103}, Case{-2048, 104}, Case{0, 104}}) {
        SCOPED_TRACE(c.facing);
        rig.h.write_u16(W(0) + wr::phase, 0);
        // The state word is cleared so that bit 0x08 can only come from this call; it goes with
        // move 104.
        rig.h.write_u32(W(0) + kStateWord, 0);
        rig.h.write_u16(W(1) + wr::side_index, 1);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(c.facing));
        rig.h.call(act_state_edge_attack);
        EXPECT_EQ(s16(W(0) + wr::move_number), c.move);
        EXPECT_EQ(rig.h.read_u32(W(0) + kStateWord) & 0x08, c.move == 104 ? 0x08u : 0u);
        // The attacker takes over the defender's side number along with the move.
        EXPECT_EQ(s16(W(0) + wr::side_index), 1);
    }
    // The victim glides along unless the attacker's state word has 0x01000000.
    act(1, 0);
    for (const uint32_t state : {0u, 0x01000000u}) {
        SCOPED_TRACE(state);
        // The victim looks at the attacker's state word, not its own, to learn whether it glides.
        rig.h.write_u32(W(0) + kStateWord, state);
        rig.h.write_u16(W(1) + wr::phase, 0);
        // The first round leaves the victim on this same motion. It is cleared so that the second
        // round starts it again.
        rig.h.write_u16(W(1) + wr::motion, 0);
        rig.clear();
        rig.h.call(act_state_edge_victim);
        rig.h.call(act_state_edge_victim);
        // Slot 0 still has move 104 from the last case above, so the victim plays 5493 + 208 + 1 =
        // 5702.
        EXPECT_EQ(s16(W(1) + wr::motion), step_motion(104, 1));
        EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
                  (std::vector<std::string>{"wrestler_set_motion(" + match_test::hex(W(1)) + "," +
                                            match_test::hex(uint32_t(step_motion(104, 1))) + (state ? ",3)" : ",2)")}));
        // Two calls of the handler make two glide calls in total. Only the sum of planning and
        // stepping is checked, and with the bit set neither takes place.
        EXPECT_EQ(count("wrestler_glide_plan") + count("wrestler_glide_step"), state ? 0u : 2u);
    }
}

// ---- placed, three-wrestler and turning moves ----

TEST_F(MatchPairs, PlacedMovesByCommandBitsAndTheirStep) {
    // Bits 0x100, 0x200 and 0x400 choose the move and 0x02 the next number up for the first two.
    // 0x500 gives 111, so 0x400 wins over 0x100, and 0x502 gives 111 as well, so 0x02 has no
    // effect there. Step 1 comes from 0x800 beside 0x100 and from 0x08 beside 0x400.
    struct Case {
        uint32_t state;
        int16_t move;
        int step;
    };
    const std::vector<Case> cases = {{0x100, 107, 0}, {0x102, 108, 0}, {0x900, 107, 1}, {0x200, 109, 0},
                                     {0x202, 110, 0}, {0x400, 111, 0}, {0x408, 111, 1}, {0x500, 111, 0},
                                     {0xD08, 111, 1}, {0x502, 111, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.state);
        // Phase 0 makes the handler read the state word again, and motion 0 makes sure the motion
        // found afterwards was set in this round.
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.h.write_u32(W(0) + kStateWord, c.state);
        rig.h.call(act_state_placed_attack);
        EXPECT_EQ(s16(W(0) + wr::move_number), c.move);
        EXPECT_EQ(s16(W(0) + wr::motion), step_motion(c.move, c.step));
    }
}

TEST_F(MatchPairs, ThePlacedAttackerStepsTenFramesCountsOnceAndLetsBothGo) {
    rig.h.write_u32(W(0) + kStateWord, 0x400);
    rig.h.write_u16(W(0) + wr::action, 95);
    rig.h.write_u8(W(0) + wr::follower, 1);
    // The leader holds two wrestlers: slot 1 as first follower, slot 2 as second follower and
    // second link. Both holds must be dropped at the end.
    rig.h.write_u8(W(0) + kFollower2, 2);
    rig.h.write_u8(W(0) + wr::link2, 2);
    rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
    // Five frames are fewer than the ten placement steps. The move still has to finish the steps
    // first, so a motion that runs out early does not cut the placement short.
    motion_frames = 5;
    std::vector<int16_t> phases;
    // Each round is one frame: handler, note of the phase, then the motion. The limit of 30 only
    // guards against a move that does not end.
    for (int f = 0; f < 30 && action(0) != kActionNeutral; ++f) {
        rig.h.call(act_state_placed_attack);
        phases.push_back(phase(0));
        tick(0);
    }
    // Phase 1 while the ten steps run (frames 0..9), then the move's motion.
    ASSERT_GE(phases.size(), 11u);
    EXPECT_EQ(std::count(phases.begin(), phases.end(), 1), 10);
    EXPECT_EQ(s16(data::action_tally), 1);
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(W(0) + kFollower2), 0xFF);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    // The last clamp gets the three records together, so the whole group is held in the area and
    // not just the leader. 40800000 is the bit pattern of the float 4.0.
    const std::string clamp = rig.calls_of({"wrestler_clamp_to_area_in_motion"}).back();
    EXPECT_EQ(clamp, "wrestler_clamp_to_area_in_motion(" + match_test::hex(W(0)) + "," + match_test::hex(W(1)) + "," +
                         match_test::hex(W(2)) + ",40800000,0,FFFFE)");
}

TEST_F(MatchPairs, BeingTurnedBy2047Steps102AFrameAndEnds7ShortInAction43) {
    act(1, 0);
    rig.h.write_u16(W(1) + wr::action, 100);
    // With a facing of 0, the 2047 below is both the size of the turn and the facing aimed at,
    // which keeps the arithmetic simple.
    rig.h.write_u32(W(1) + wr::facing, 0);
    rig.h.write_u32(W(1) + kTurnStep, 2047);
    int changed_on = -1;
    for (int f = 0; f < 25 && changed_on < 0; ++f) {
        rig.h.call(act_state_being_turned);
        // The field changes its meaning on the first frame: it comes in as the turn asked for and
        // is replaced by the step per frame, 2047 / 20 = 102 with the fraction dropped.
        if (f == 0) {
            EXPECT_EQ(rig.h.read_s32(W(1) + kTurnStep), 102);
        }
        if (action(1) == 43) changed_on = f;
    }
    // Twenty steps, on frames 0 to 19, add up to 2040. The missing 7 are the remainder lost in the
    // division and are not made up at the end.
    EXPECT_EQ(changed_on, 19);
    EXPECT_EQ(rig.h.read_s32(W(1) + wr::facing), 2047 - 7);
}

TEST_F(MatchPairs, TurningTheOpponentGivesItTheOppositeFacingOrTheTurnersOwn) {
    // The motion follows the direction of the shorter turn. From 100 to the half turn is +1948 and
    // from -1500 to 0 is +1500, both 5127; from -100 and from 1500 the turn is negative, which
    // gives 5126.
    struct Case {
        int32_t opponent_facing, target;
        int16_t motion;
    };
    // The turner faces 0. Facing the same way: the opponent is turned round; facing the turner:
    // it gets the turner's facing and so its back to the turner.
    for (const Case& c : {Case{100, -2048, 5127}, Case{-100, -2048, 5126}, Case{1500, 0, 5126}, Case{-1500, 0, 5127}}) {
        SCOPED_TRACE(c.opponent_facing);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(c.opponent_facing));
        rig.h.call(act_state_turn_other);
        // The turner writes the target into the opponent's record, where the being-turned state
        // later reads it. The opponent's facing is not what this check looks at.
        EXPECT_EQ(rig.h.read_s32(W(1) + kTurnStep), c.target);
        EXPECT_EQ(s16(W(0) + wr::motion), c.motion);
    }
}

TEST_F(MatchPairs, TheSideAttackerIsHeldInTheAreaFromMotionFrame44) {
    rig.h.write_u16(W(0) + wr::phase, 2);
    for (const int16_t frame : {int16_t(43), int16_t(44)}) {
        // Ten frames left in both rounds keep the end of the motion out of it, so frame 43 against
        // 44 is the only difference.
        set_frames(0, 10, frame);
        rig.clear();
        rig.h.call(act_state_side_attack);
        EXPECT_EQ(count("wrestler_clamp_to_area"), frame == 44 ? 1u : 0u);
    }
}

TEST_F(MatchPairs, TheSideVictimTakesTheSharedMoveOfItsMotionAndWithoutOneOnlyLands) {
    // Four motions lead to three shared moves, since 5418 and 5428 both give 30. 5000 stands for a
    // motion that is not in the list.
    struct Case {
        int16_t motion, shared; // -1: none
    };
    act(1, 0);
    for (const Case& c : {Case{5418, 30}, Case{5420, 31}, Case{5426, 32}, Case{5428, 30}, Case{5000, -1}}) {
        SCOPED_TRACE(c.motion);
        rig.h.write_u16(W(1) + wr::action, 92);
        rig.h.write_u16(W(1) + wr::phase, 2);
        rig.h.write_u16(W(1) + wr::motion, uint16_t(c.motion));
        // Cleared so that the shared move number must come from this call and not from the
        // previous case.
        rig.h.write_u16(W(1) + wr::move_number, 0);
        set_frames(1, 0);
        rig.clear();
        testing::internal::CaptureStderr();
        rig.h.call(act_state_side_victim);
        const std::string err = testing::internal::GetCapturedStderr();
        const std::string v = match_test::hex(W(1)), o = match_test::hex(W(0));
        // The victim runs this step itself, so its record comes first and also last, as the one
        // that takes the damage. The paired moves pass attacker, attacker, defender instead.
        EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
                  c.shared < 0 ? std::vector<std::string>{}
                               : std::vector<std::string>{"act_apply_move_damage(" + v + "," + o + "," + v + ")"});
        if (c.shared >= 0) {
            EXPECT_EQ(s16(W(1) + wr::move_number), c.shared);
        }
        EXPECT_EQ(err.find("act_state_side_victim: motion 5000 has no shared move") != std::string::npos, c.shared < 0);
        // The landing comes in either case: a motion without a shared move costs the damage and
        // gives a line, but the victim still gets out of the state.
        EXPECT_EQ(count("act_end_move"), 1u);
    }
}

TEST_F(MatchPairs, LinkSlotsOutsideTheFourEndTheMoveInTheNeutralStateWithALine) {
    // Each case spoils one input that a handler would use as an index or to choose a move, and
    // names the line that must appear. Slots and ring sides run from 0 to 3, so 7, 9, -1 and side
    // 4 all fall outside.
    struct Case {
        const char* what;
        Routine handler;
        uint32_t at, word; // an act_ctx word, or a byte of the record (word < 0x100)
        int16_t phase;
        const char* line;
    };
    const std::vector<Case> cases = {
        {"victim's first link", act_state_placed_victim, data::act_ctx_link1, wrestler_signed(7), 0,
         "act_state_placed_victim: first linked slot 7 refused"},
        {"attacker's second follower", act_state_placed_attack, kFollower2, 9, 2,
         "act_state_placed_attack: second follower 9 refused"},
        {"pair attacker's opponent", act_state_pair_attack, data::act_ctx_opponent, wrestler_signed(-1), 0,
         "act_state_pair_attack: opponent -1 refused"},
        {"edge attack at side 4", act_state_edge_attack, 0, 0, 0, "act_state_edge_attack: ring side 4 refused"},
        {"placed attack without a command bit", act_state_placed_attack, 0, 0, 0,
         "act_state_placed_attack: state word 0x00000000 names no move"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in each round, because some cases overwrite the act_ctx words and the next one
        // must start with valid ones. The spoiled value is written after this call for the same
        // reason.
        act(0, 1);
        rig.h.write_u16(W(0) + wr::action, 90);
        rig.h.write_u16(W(0) + wr::phase, uint16_t(c.phase));
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.h.write_u16(W(1) + wr::side_index, 4);
        // Guest addresses start at 0x80000000, so a large value is a global word and a small one
        // an offset into slot 0's record. 0 means the case needs no extra write.
        if (c.at >= 0x80000000u)
            rig.h.write_u32(c.at, c.word);
        else if (c.at != 0)
            rig.h.write_u8(W(0) + c.at, uint8_t(c.word));
        set_frames(0, 0);
        testing::internal::CaptureStderr();
        rig.h.call(c.handler);
        EXPECT_NE(testing::internal::GetCapturedStderr().find(c.line), std::string::npos);
        // A refusal has to clean up as a normal end does: neutral action, no leader bit and no
        // follower. Otherwise slot 1 would stay tied to a wrestler that has given up the move.
        EXPECT_EQ(action(0), kActionNeutral);
        EXPECT_EQ(low(0) & kLowLeader, 0u);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        // The second case wrote 9 here; it is taken back so that the following cases are refused
        // for their own reason.
        rig.h.write_u8(W(0) + kFollower2, 0xFF);
    }
}

// ---- scenes on the synthetic cartridge's data ----

// What one wrestler's record shows after a frame's dispatches; kAny where the neutral state's
// walking chose the motion.
struct Seen {
    int16_t action, phase, motion, left;
    uint32_t bits; // 1 leader, 2 reversed, 4 may reverse
    bool operator==(const Seen& o) const {
        // Action, phase and bits must match exactly. For motion and frames left, a kAny on either
        // side matches anything, so the expected table can leave out what the neutral state chose.
        return action == o.action && phase == o.phase && (motion == kAny || o.motion == kAny || motion == o.motion) &&
               (left == kAny || o.left == kAny || left == o.left) && bits == o.bits;
    }
    static constexpr int16_t kAny = -32768;
};
// Lets a failed comparison print the five values in the same form as the expected table.
std::ostream& operator<<(std::ostream& os, const Seen& s) {
    return os << "{" << s.action << "," << s.phase << "," << s.motion << "," << s.left << "," << s.bits << "}";
}

// Runs whole frames through the dispatcher instead of calling one handler. A scene maps actions to
// handlers, then repeats dispatch_all(), a look at the records and play(). The records are
// therefore seen after the handlers but before the motions advance, which is why a new motion
// shows its full length in its first frame.
class MatchPairScenes : public MatchPairs {
protected:
    MatchPairScenes() {
        // Step 0 motions (odd ids here) last 6 frames, step 1 motions 8, unless a scene says more.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            // Looked up when a motion starts, so a scene can fill the map after the fixture has
            // been built.
            const auto longer = lengths.find(id);
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            rdram_write_u16(rdram, w + wr::frames_left,
                            uint16_t(longer != lengths.end() ? longer->second
                                     : id % 2                ? 6
                                                             : 8));
            rdram_write_u16(rdram, w + wr::frame, 0);
            rdram_write_u8(rdram, w + wr::mark_c, 3);
        });
        rig.h.write_f64(data::reach_c_down, 20.0); // the lying pair's reach margin of this scene
    }
    // The table holds one 4-byte handler address for each action number. A scene must map the
    // actions it passes through, since the dispatcher finds the handler here.
    void map_action(int16_t action, uint32_t handler) {
        rig.h.write_u32(data::action_handler_table + 4 * uint32_t(action), handler);
    }
    // One frame's dispatches as the match flow runs them: leaders first, then the others in slot
    // order, each against its target and again while its action changed.
    void dispatch_all(uint32_t wrestlers, const std::vector<uint16_t>& pads) {
        // The order is fixed before anyone runs. If the leader changes during a frame, as in a
        // reversal, the new leader runs first only from the next frame on.
        std::vector<uint32_t> order;
        for (uint32_t s = 0; s < wrestlers; ++s)
            if (low(s) & kLowLeader) order.push_back(s);
        for (uint32_t s = 0; s < wrestlers; ++s)
            if (!(low(s) & kLowLeader)) order.push_back(s);
        for (const uint32_t s : order) {
            // The same buttons count as held and as newly pressed, so a scene gives a press in one
            // frame only and passes 0 in the others.
            rig.h.write_u16(data::act_input_held, pads[s]);
            rig.h.write_u16(data::act_input_pressed, pads[s]);
            // The target is read just before the dispatch, so a change made by a wrestler that ran
            // earlier in the frame is already seen.
            dispatch(s, rig.h.read_u8(W(s) + wr::target));
        }
    }
    // Then every motion plays a frame.
    void play(uint32_t wrestlers) {
        // A motion that has run out stays at 0 and does not go negative.
        for (uint32_t s = 0; s < wrestlers; ++s)
            if (s16(W(s) + wr::frames_left) > 0) tick(s);
    }
    // Reduces a record to what the table compares. In the neutral state the motion and its length
    // are replaced by kAny here, so they are ignored even where the table gives numbers.
    Seen seen(uint32_t s) {
        const uint32_t l = low(s);
        const bool neutral = action(s) == kActionNeutral;
        return {action(s), phase(s), neutral ? Seen::kAny : s16(W(s) + wr::motion),
                neutral ? Seen::kAny : s16(W(s) + wr::frames_left),
                ((l & kLowLeader) ? 1u : 0u) | ((l & kReversed) ? 2u : 0u) | ((l & kMayReverse) ? 4u : 0u)};
    }
    std::map<int16_t, int16_t> lengths;
};

// Slot 0 stands 45 from slot 1, which lies at its feet; slot 0's player presses C-down on frame
// 2: the lying pair starts (actions 49 and 50 here play the previous-move attacker and the gliding
// defender), its move's follow-up 85 chains the first reversible pair (68 and 69); slot 1's player
// presses R on frame 10 (its counter, which the action implementations give, is stood in for by
// the scene: move 92 of its own table and the reversal permission), and at the attacker's reversal
// frame the two swap roles, slot 1 attacking until both stand again.
TEST_F(MatchPairScenes, APairFromNeutralByThePadIsReversedOnItsFrame) {
    map_action(49, act_state_pair_attack_prev);
    map_action(50, act_state_pair_defend_glide);
    map_action(68, act_state_pair_attack);
    map_action(69, act_state_pair_defend);
    md::MoveFields m90;
    // Follow-up code 85 is what keeps the pair together after the first damage; without one the
    // attacker would stand free, as the pair damage test shows.
    m90.id = 180, m90.follow_up = 85;
    const md::PackedMove p = md::pack_move(m90);
    // A packed move is six words and takes the place of move 90 in character 0's table, the one
    // slot 0 uses.
    for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(md::character_move(0, 90) + 4 * i, p.w[i]);
    rig.h.write_u16(W(0) + wr::move_number, 94);
    // The two slots outside the scene get no character, so that they take no part in it.
    for (uint32_t s : {2u, 3u}) rig.h.write_u16(W(s) + wr::character, 0xFFFF);
    // Position, the point at 0x50 and the body centre all get the same z, so the distance of 45
    // holds whichever of them is measured.
    for (uint32_t at : {wr::position, uint32_t(0x50), wr::centre}) rig.h.write_f32(W(0) + at + 8, 45.0f);
    // Slot 0 stands at z 45 and faces the half turn, toward slot 1 at z 0, while slot 1 faces 0,
    // toward slot 0.
    rig.h.write_u32(W(0) + wr::facing, uint32_t(-2048));
    rig.h.write_u32(W(1) + wr::facing, 0);

    std::vector<std::pair<Seen, Seen>> trace;
    for (int f = 0; f < 22; ++f) {
        if (f == 2) rig.h.write_u32(W(1) + wr::flags_low, low(1) | 0x10000); // lying, as its own state marks it
        const uint16_t r_pad = f == 10 ? 0x0010 : 0;
        if (r_pad) {
            // Slot 1 gets move 92 of its own table. The switch on frame 12 then plays its step 0,
            // 5677, for slot 1 and step 1, 5678, for slot 0.
            call(rig.h.rdram(), rig.h.ctx(), wrestler_select_move, {W(1), 1, 92});
            rig.h.write_u32(W(1) + wr::flags_low, low(1) | kMayReverse);
        }
        dispatch_all(2, {uint16_t(f == 2 ? 0x0004 : 0), r_pad});
        trace.push_back({seen(0), seen(1)});
        play(2);
    }
    constexpr int16_t X = Seen::kAny;
    // The defender's 5682 is step 1 of move 94, taken on frame 2 before the attacker goes to 90 on
    // frame 3. Motion 5663 starts on frame 9, so its frame 3 falls on frame 12 and the permission
    // of frame 10 is in time. Slot 1's six frames from there reach one left on frame 17, where its
    // damage comes, and slot 0's eight run out on frame 20.
    const std::vector<std::pair<Seen, Seen>> want = {
        {{41, 0, X, X, 0}, {41, 0, X, X, 0}},       // 0
        {{41, 0, X, X, 0}, {41, 0, X, X, 0}},       // 1
        {{49, 0, X, X, 1}, {50, 1, 5682, 8, 0}},    // 2: C-down: the pair; the defender glides
        {{49, 1, 5673, 6, 1}, {50, 1, 5682, 7, 0}}, // 3: move 94 - 4 = 90
        {{49, 1, 5673, 5, 1}, {50, 1, 5682, 6, 0}}, // 4
        {{49, 1, 5673, 4, 1}, {50, 1, 5682, 5, 0}}, // 5
        {{49, 1, 5673, 3, 1}, {50, 1, 5682, 4, 0}}, // 6
        {{49, 1, 5673, 2, 1}, {50, 1, 5682, 3, 0}}, // 7
        {{49, 1, 5673, 1, 1}, {50, 1, 5682, 2, 0}}, // 8
        {{68, 0, 5663, 6, 1}, {69, 0, 5664, 8, 0}}, // 9: damage, follow-up 85
        {{68, 0, 5663, 5, 1}, {69, 0, 5664, 7, 4}}, // 10: R: the permission
        {{68, 0, 5663, 4, 1}, {69, 0, 5664, 6, 4}}, // 11
        {{69, 0, 5678, 8, 2}, {68, 0, 5677, 6, 5}}, // 12: the reversal frame
        {{69, 0, 5678, 7, 2}, {68, 0, 5677, 5, 5}}, // 13
        {{69, 0, 5678, 6, 2}, {68, 0, 5677, 4, 5}}, // 14
        {{69, 0, 5678, 5, 2}, {68, 0, 5677, 3, 5}}, // 15
        {{69, 0, 5678, 4, 2}, {68, 0, 5677, 2, 5}}, // 16
        {{69, 0, 5678, 3, 2}, {68, 0, 5677, 1, 5}}, // 17: slot 1's damage
        {{69, 0, 5678, 2, 0}, {41, 0, X, X, 0}},    // 18: slot 1 stands free
        {{69, 0, 5678, 1, 0}, {41, 0, X, X, 0}},    // 19
        {{41, 0, X, X, 0}, {41, 0, X, X, 0}},       // 20: slot 0 lands
        {{41, 0, X, X, 0}, {41, 0, X, X, 0}},       // 21
    };
    // Stops the test here when the lengths differ, since the loop below indexes both lists.
    ASSERT_EQ(trace.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
        EXPECT_EQ(trace[f].first, want[f].first) << "frame " << f << ", slot 0";
        EXPECT_EQ(trace[f].second, want[f].second) << "frame " << f << ", slot 1";
    }
    const std::string a = match_test::hex(W(0)), d = match_test::hex(W(1));
    // Slot 0 deals damage once, for the opening move on frame 9. Its follow-up was reversed before
    // its damage frame, so the second call is slot 1's, with the roles exchanged.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + a + "," + a + "," + d + ")",
                                        "act_apply_move_damage(" + d + "," + d + "," + a + ")"}));
    EXPECT_EQ(rig.calls_of({"act_hit_reaction"}),
              (std::vector<std::string>{"act_hit_reaction(" + d + "," + a + ",2)"}));
}

// Slot 0 leads an input-placed move (state word 0x400 with 0x08: move 111, step 1) holding slot 1
// and slot 2; slot 2 plays the same step beside it, slot 1 is struck by slot 0's step 2. The three
// were switched into actions 95, 96 and 97 by the move's start (the action implementations'); the
// placement takes ten frames, the leader's and the partner's motions 16, the victim's 22.
TEST_F(MatchPairScenes, AThreeWrestlerMoveHoldsAThirdSlotAndEndsInTurn) {
    map_action(95, act_state_placed_attack);
    map_action(96, act_state_placed_partner);
    map_action(97, act_state_placed_victim);
    // These lengths replace the default 8 and 6. The leader's 16 frames outlast the ten placement
    // steps, and the victim's 22 let it land after the other two are already standing.
    lengths = {{step_motion(111, 1), 16}, {step_motion(111, 2), 22}};
    rig.h.write_u16(W(3) + wr::character, 0xFFFF);
    // The three stand apart on different axes: slot 1 is 45 along z from the leader and slot 2 is
    // 60 along x.
    const float x[3] = {0.0f, 0.0f, 60.0f}, z[3] = {0.0f, 45.0f, 0.0f};
    for (uint32_t s = 0; s < 3; ++s)
        for (uint32_t at : {wr::position, uint32_t(0x50), wr::centre}) {
            rig.h.write_f32(W(s) + at, x[s]);
            rig.h.write_f32(W(s) + at + 8, z[s]);
        }
    rig.h.write_u8(W(3) + wr::slot, 3);
    rig.h.write_u16(W(0) + wr::action, 95);
    rig.h.write_u32(W(0) + kStateWord, 0x408);
    rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
    rig.h.write_u8(W(0) + wr::follower, 1);
    rig.h.write_u8(W(0) + kFollower2, 2);
    rig.h.write_u8(W(0) + wr::link2, 2);
    rig.h.write_u8(W(0) + wr::target, 1);
    md::MoveFields m111;
    // The gauge value of 5 is chosen so that it can be recognised in the wrestler_add_gauge call,
    // which goes to the partner.
    m111.id = 222, m111.attacker_gauge = 5;
    const md::PackedMove packed = md::pack_move(m111);
    for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(md::character_move(0, 111) + 4 * i, packed.w[i]);
    rig.h.write_u16(W(1) + wr::action, 97);
    // The links must agree in all three records: the victim names the leader and the partner, and
    // the partner names the leader in link2. The handlers find each other through these bytes.
    rig.h.write_u8(W(1) + wr::link1, 0);
    rig.h.write_u8(W(1) + wr::link2, 2);
    rig.h.write_u8(W(1) + wr::target, 0);
    rig.h.write_u16(W(2) + wr::action, 96);
    // The partner needs the same state word as the leader, because it chooses its own move and
    // step from it.
    rig.h.write_u32(W(2) + kStateWord, 0x408);
    rig.h.write_u8(W(2) + wr::link2, 0);
    rig.h.write_u8(W(2) + wr::target, 1);

    // One frame of the scene, each array indexed by slot.
    struct Row {
        int16_t action[3], phase[3], steps[3], left[3];
    };
    std::vector<Row> trace;
    for (int f = 0; f < 24; ++f) {
        dispatch_all(3, {0, 0, 0});
        Row r{};
        for (uint32_t s = 0; s < 3; ++s) {
            r.action[s] = action(s), r.phase[s] = phase(s), r.steps[s] = s16(W(s) + wr::counter);
            r.left[s] = action(s) == kActionNeutral ? Seen::kAny : s16(W(s) + wr::frames_left);
        }
        trace.push_back(r);
        play(3);
    }
    constexpr int16_t X = Seen::kAny;
    // Frame by frame: actions, phases and step counters (+0x14) of slots 0, 1, 2, and frames left.
    std::vector<Row> want;
    // The expected rows are computed from the frame number instead of being listed. On frame 4,
    // for example, slots 0 and 2 are in phase 1 with 5 steps done and 12 frames left, and the
    // victim has 18 left.
    for (int16_t f = 0; f < 24; ++f) {
        Row r{};
        // The leader and the partner: ten steps (frames 0..9), phase 2 from frame 10, their motion
        // out at frame 16; the victim's motion starts on frame 0 and runs out at frame 22.
        for (uint32_t s : {0u, 2u}) {
            const bool standing = f >= 16;
            r.action[s] = standing ? kActionNeutral : int16_t(s == 0 ? 95 : 96);
            r.phase[s] = standing ? 0 : f < 10 ? 1 : 2;
            // The counter already shows 1 after frame 0, because the first step is made in the
            // frame that enters the state, and it stays at 10 once the placement is done.
            r.steps[s] = int16_t(f < 10 ? f + 1 : 10);
            r.left[s] = standing ? X : int16_t(16 - f);
        }
        r.action[1] = f >= 22 ? kActionNeutral : 97;
        // The victim is in phase 1 from the first frame and makes no placement steps, so its
        // counter stays 0.
        r.phase[1] = f >= 22 ? 0 : 1;
        r.steps[1] = 0;
        r.left[1] = f >= 22 ? X : int16_t(22 - f);
        want.push_back(r);
    }
    ASSERT_EQ(trace.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f)
        for (uint32_t s = 0; s < 3; ++s) {
            SCOPED_TRACE("frame " + std::to_string(f) + ", slot " + std::to_string(s));
            EXPECT_EQ(trace[f].action[s], want[f].action[s]);
            EXPECT_EQ(trace[f].phase[s], want[f].phase[s]);
            // The step counter is compared only while a wrestler is in the move; what the neutral
            // state does with that field is left open.
            if (want[f].action[s] != kActionNeutral) {
                EXPECT_EQ(trace[f].steps[s], want[f].steps[s]);
            }
            if (want[f].left[s] != X) {
                EXPECT_EQ(trace[f].left[s], want[f].left[s]);
            }
        }
    const std::string a = match_test::hex(W(0)), v = match_test::hex(W(1)), p = match_test::hex(W(2));
    // One damage call for three wrestlers: the partner plays along but does not hit the victim a
    // second time.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + a + "," + a + "," + v + ")"}));
    EXPECT_EQ(rig.calls_of({"wrestler_add_gauge"}), (std::vector<std::string>{"wrestler_add_gauge(" + p + ",5)"}));
    // The move is counted once, with the partner as second wrestler, and the tally below also
    // rises by one and not by one for each attacker.
    EXPECT_EQ(rig.calls_of({"stats_count_move"}),
              (std::vector<std::string>{"stats_count_move(" + a + "," + p + ",0)"}));
    EXPECT_EQ(rig.calls_of({"act_hit_reaction"}),
              (std::vector<std::string>{"act_hit_reaction(" + a + "," + v + ",2)"}));
    EXPECT_EQ(s16(data::action_tally), 1);
    // The victim stood on its body centre and took it as its placement point.
    EXPECT_EQ(rig.h.read_f32(data::place_point + 16 * 1 + 8), 45.0f);
    EXPECT_EQ(rig.h.read_u8(W(0) + kFollower2), 0xFF);
}

} // namespace
