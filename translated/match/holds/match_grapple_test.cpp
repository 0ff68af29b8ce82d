// Grapples on wrestler records of our own: the attempt's charge, reach motions and reach
// geometry, the contact's outcomes as a table with the double team's formation and leader, the
// placement walks of both sides, the hold's wait, follow-ups and reversals, and the placement of
// the paired and double-team moves; and a scene of a grapple from the pad on the synthetic
// cartridge's data, frame by frame.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// Two parameter blocks in the rig's memory. The constructor sets bit 0 of word +0x24 in
// kParamsLeader alone, so pointing a record's params at one block or the other switches that
// ability for a single wrestler.
constexpr uint32_t kParams = 0x80300100, kParamsLeader = 0x80300200;
// Offsets into a wrestler record, except that the parameter block also happens to keep its ability
// word at 0x24. Keep the two apart: W(s) + kOpts is the record's option word, kParamsLeader + 0x24
// is not.
constexpr uint32_t kOpts = 0x24, kFollower2 = 0x35B, kMoveWord = 0x3A0, kTurn = 0x33C, kBeatenBy = 0x345;
// Level bits of the record's flags_low word. The tests write the whole word with one of them,
// which also drops the leader, special and lying bits that an earlier step may have left there.
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10;
// The tests put these into the action table themselves: the attempt under action 63, the
// grappler's hold under 64, the grappled one's under 65, and the no-op under actions whose own
// code must not run.
constexpr uint32_t kAttemptHandler = act_forward_800A72C8, kAttackerHandler = act_forward_800A72F0,
                   kDefenderHandler = act_forward_800A7318, kActionHandlerNone = action_noop;

// Shared ground for the tests below: four wrestler records, a pad, and routines that are either
// spied on (they still act, and their calls are recorded) or replaced by fakes. Tests call one
// routine directly through rig.h.call, or run whole action handlers through dispatch(). Motions
// never advance by themselves; a test moves them with set_frames() or tick().
class MatchGrapple : public ::testing::Test {
public:
    MatchGrapple() {
        match_test::plant_for_actions(rig, false);
        // Bit 0 of the ability word is the one that DoubleTeamFormationLeaderAndLinks uses to
        // decide who leads.
        rig.h.write_u32(kParamsLeader + 0x24, 0x1);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = W(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Slots 0 and 1 get a character number. The double-team tests have to write character
            // 2 into slot 2 before it can join.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            // Flipping the lowest bit pairs slot 0 with 1 and slot 2 with 3, so both wrestlers of
            // a pair start out aiming at one another.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s));
            // 0xFF means no slot in the link fields. A plain zero would link everybody to slot 0.
            for (uint32_t at : {wr::link1, wr::link2, wr::follower, kFollower2}) rig.h.write_u8(w + at, 0xFF);
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(w + wr::flags_low, kRing);
            // 200 lies above the health of 150 at which a clash is turned down, so health does not
            // decide a case unless the case lowers it.
            rig.h.write_u16(w + wr::health, 200);
            // The slots stand on the z axis at 0, 60, 120 and 180, which puts slot 1 straight
            // ahead of slot 0 when slot 0 faces 0.
            place(s, 0.0f, 60.0f * float(s));
        }
        act(0, 1);
        for (uint32_t at :
             {wrestler_set_action, wrestler_set_action_reset, wrestler_change_action, wrestler_apply_motion_end,
              act_end_move, wrestler_clamp_to_area, wrestler_separate_from_others, wrestler_select_move,
              grapple_start_pair, grapple_try_double_team, double_team_start, act_list_hit_candidates})
            rig.spy(at);
        // These do not run, so their calls can be counted without damage, statistics or input
        // walking changing the records. The scene class puts the real act_walk_by_input back.
        for (uint32_t at :
             {act_apply_move_damage, stats_count_move, wrestler_add_gauge, prop_drop_pending, act_walk_by_input})
            rig.fake(at);
        // A motion starts with the test's length; the tick below plays it.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking for the motion already playing neither restarts it nor changes its frames.
            // That is why table tests write motion 0 before a case: otherwise a motion left by the
            // row before could pass for a new one.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            const auto longer = lengths.find(id);
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            // A motion named in `lengths` gets that many frames, and the rest get motion_frames,
            // which starts at 20.
            rdram_write_u16(rdram, w + wr::frames_left,
                            uint16_t(longer != lengths.end() ? longer->second : motion_frames));
            rdram_write_u16(rdram, w + wr::frame, 0);
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Sets the slot bytes and both copies of the record pointers together, for tests that call a
    // routine without dispatching. dispatch() writes just the slot bytes, so a test that changes
    // roles for a direct call has to come through here.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(data::act_input_current, uint8_t(current));
        rig.h.write_u8(data::act_input_opponent, uint8_t(opponent));
        for (uint32_t at : {data::act_ctx_current, data::act_ctx_current2}) rig.h.write_u32(at, W(current));
        for (uint32_t at : {data::act_ctx_opponent, data::act_ctx_opponent2}) rig.h.write_u32(at, W(opponent));
    }
    // Root, body point 0 and body centre at (x, z).
    void place(uint32_t s, float x, float z) {
        // A point is three floats, so +8 is z, and the height at +4 is left alone. Root and centre
        // must move together because the placement code measures between centres but glides the
        // root; a test that wants them apart writes the root again afterwards.
        for (uint32_t at : {wr::position, uint32_t(0x50), wr::centre}) {
            rig.h.write_f32(W(s) + at, x);
            rig.h.write_f32(W(s) + at + 8, z);
        }
    }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    int16_t action(uint32_t s) { return s16(W(s) + wr::action); }
    int16_t phase(uint32_t s) { return s16(W(s) + wr::phase); }
    int16_t motion(uint32_t s) { return s16(W(s) + wr::motion); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_low); }
    uint32_t opts(uint32_t s) { return rig.h.read_u32(W(s) + kOpts); }
    int32_t facing(uint32_t s) { return rig.h.read_s32(W(s) + wr::facing); }
    void set_frames(uint32_t s, int16_t left, int16_t frame = 0) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(left));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(frame));
    }
    // One frame of playback: a frame less to go, a frame further in. There is no floor at zero
    // here, so a caller that may run past the end checks frames_left first, as play() does.
    void tick(uint32_t s) {
        set_frames(s, int16_t(s16(W(s) + wr::frames_left) - 1), int16_t(s16(W(s) + wr::frame) + 1));
    }
    void map_action(int16_t action, uint32_t handler) {
        rig.h.write_u32(data::action_handler_table + 4 * uint32_t(action), handler);
    }
    // One dispatch of slot s against slot o, repeated while its action changed.
    void dispatch(uint32_t s, uint32_t o, uint16_t pad) {
        // Held and pressed get the same bits, so a button kept down over several dispatches counts
        // as a new press in each of them.
        rig.h.write_u16(data::act_input_held, pad);
        rig.h.write_u16(data::act_input_pressed, pad);
        rig.h.write_u8(data::act_input_current, uint8_t(s));
        rig.h.write_u8(data::act_input_opponent, uint8_t(o));
        // A handler that changes the action raises kLowActionChanged, and the new action's handler
        // then runs within the same frame. The loop ends once a dispatch leaves the bit clear; a
        // pair of handlers that kept switching to one another would hang the test.
        do rig.h.call(wrestler_action_dispatch);
        while (low(s) & kLowActionChanged);
    }
    // Recorded calls are strings such as name(arg,arg) with the arguments in hex. This counts
    // those of one routine since the last rig.clear().
    size_t count(const std::string& name) { return rig.calls_of({name}).size(); }
    std::string hex(uint32_t v) { return match_test::hex(v); }

    MatchRig rig;
    int16_t motion_frames = 20;
    // Looked up at the moment a motion starts, so a test may fill it in after the fixture is
    // built.
    std::map<int16_t, int16_t> lengths;
};

// ---- the attempt ----

TEST_F(MatchGrapple, ReleasingAOnTheFirstFrameReachesAtOnceAndEightFramesHeldCharge) {
    map_action(63, kAttemptHandler);
    for (const bool hold : {false, true}) {
        SCOPED_TRACE(hold ? "held" : "released");
        // Drops the calls recorded by the pass before, since the walk count at the end is compared
        // with this pass's frames alone.
        rig.clear();
        rig.h.write_u16(W(0) + wr::action, 63);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        int frames = 0;
        // Phase 2 is the charging. With A up, the first dispatch already leaves it. With A down,
        // dispatches 1 to 7 stay in it without the charge bit 0x2, and the eighth sets the bit and
        // goes on to phase 4. The limit of 20 stops a charge that never ends.
        do {
            dispatch(0, 1, uint16_t(hold ? 0x8000 | 0x0100 : 0));
            ++frames;
            if (hold && frames < 8) {
                EXPECT_EQ(phase(0), 2) << "frame " << frames;
                EXPECT_EQ(opts(0) & 0x2, 0u) << "frame " << frames;
            }
        } while (phase(0) == 2 && frames < 20);
        EXPECT_EQ(frames, hold ? 8 : 1);
        EXPECT_EQ(phase(0), 4);
        EXPECT_EQ(opts(0) & 0x2, hold ? 0x2u : 0u);
        EXPECT_EQ(s16(data::grapple_charge_frames), hold ? 8 : 0);
        // The pad was 0x8100, and just the direction 0x0100 is kept for the follow-up; the A bit
        // that held the charge is not part of it.
        EXPECT_EQ(rig.h.read_u16(data::grapple_followup_input), hold ? 0x0100 : 0);
        EXPECT_EQ(motion(0), hold ? 4967 : 4966);
        // Walking by input runs once per charging frame, including the frame that releases the
        // reach.
        EXPECT_EQ(count("act_walk_by_input"), size_t(frames));
    }
}

// The apron takes its own way through the attempt: from the start to phase 3 and then to phase 4,
// skipping the charging phase 2, so holding A throughout neither counts charge frames nor walks.
TEST_F(MatchGrapple, OnTheApronNoChargeMotion5400AndNoClampOrSeparation) {
    map_action(63, kAttemptHandler);
    rig.h.write_u32(W(0) + wr::flags_low, kApron);
    rig.h.write_u16(W(0) + wr::action, 63);
    dispatch(0, 1, 0x8000);
    EXPECT_EQ(phase(0), 3);
    EXPECT_EQ(count("act_walk_by_input"), 0u);
    dispatch(0, 1, 0x8000);
    EXPECT_EQ(phase(0), 4);
    // Arguments are printed in hex: 1518 is motion 5400.
    EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
              (std::vector<std::string>{"wrestler_set_motion(" + hex(W(0)) + ",1518,2)"}));
    EXPECT_EQ(opts(0), 0x2000u);
    EXPECT_EQ(s16(data::grapple_charge_frames), 0);
    // The third dispatch is the first one spent in the reach phase. In the ring that phase clamps
    // and separates once a frame, so this is the frame that would show it.
    dispatch(0, 1, 0x8000);
    EXPECT_EQ(count("wrestler_clamp_to_area"), 0u);
    EXPECT_EQ(count("wrestler_separate_from_others"), 0u);
}

TEST_F(MatchGrapple, FromTheFloorTheNearRingReachNeedsBothAxesWithin320AndTheFacing) {
    struct Case {
        float x, z;
        int32_t angle;
        uint32_t charged;
        int16_t motion;
    };
    // Both limits are strict. An offset of 319.9 and an angle of 1023 still give the near-ring
    // motion 4990, while 320 on either axis or an angle of 1024 falls back to the plain reach,
    // 4966 uncharged or 4967 charged. The charge makes no difference to 4990.
    const std::vector<Case> cases = {
        {319.9f, -319.9f, 1023, 0, 4990}, {0.0f, 0.0f, -1023, 2, 4990},    {320.0f, 0.0f, 0, 0, 4966},
        {0.0f, -320.0f, 0, 2, 4967},      {100.0f, 100.0f, 1024, 0, 4966}, {100.0f, 100.0f, -1024, 2, 4967},
    };
    rig.h.write_u32(W(0) + wr::flags_low, kFloor);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + "," + std::to_string(c.z) + " angle " + std::to_string(c.angle));
        place(0, c.x, c.z);
        rig.h.write_u32(W(0) + kOpts, c.charged);
        // The first two rows both expect 4990, so without this reset the second would pass even if
        // the routine started nothing.
        rig.h.write_u16(W(0) + wr::motion, 0);
        // The angle to the opponent is handed in as the last argument, which lets the table vary
        // it without turning the wrestler.
        rig.h.call(grapple_attempt_choose_motion, {W(0), W(1), 0, c.angle});
        EXPECT_EQ(motion(0), c.motion);
    }
    // An opponent on the floor too gets the plain reach even beside the ring.
    rig.h.write_u32(W(1) + wr::flags_low, kFloor);
    place(0, 0.0f, 0.0f);
    rig.h.write_u32(W(0) + kOpts, 0);
    rig.h.call(grapple_attempt_choose_motion, {W(0), W(1), 0, 0});
    EXPECT_EQ(motion(0), 4966);
}

TEST_F(MatchGrapple, AnOpponentInItsOwnVariantTakesMove78PlusDirectionAndCharge) {
    rig.h.write_u32(W(1) + wr::flags_low, kRing | 0x4000);
    rig.h.write_u16(W(1) + wr::control, 0x100);
    // The two bits of k stand for direction and charge, and the move number is 78 + k. For k = 3,
    // a direction of 0x0400 and the charge bit together select move 81, printed as 51.
    for (uint32_t k = 0; k < 4; ++k) {
        const uint16_t dirs = (k & 1) ? 0x0400 : 0;
        rig.h.write_u32(W(0) + kOpts, (k & 2) ? 0x2u : 0u);
        rig.clear();
        rig.h.call(grapple_attempt_choose_motion, {W(0), W(1), dirs, 0});
        EXPECT_EQ(opts(0) & 0x4, 0x4u);
        EXPECT_EQ(rig.calls_of({"wrestler_select_move"}),
                  (std::vector<std::string>{"wrestler_select_move(" + hex(W(0)) + ",0," + hex(78 + k) + ")"}));
        EXPECT_EQ(rig.calls_of({"stats_count_move"}),
                  (std::vector<std::string>{"stats_count_move(" + hex(W(0)) + ",0,0)"}));
    }
    // On different levels the variant does not apply.
    rig.h.write_u32(W(0) + wr::flags_low, kFloor);
    // Takes away the option bit 0x4 that the loop left behind, so the last call starts from a
    // plain attempt.
    rig.h.write_u32(W(0) + kOpts, 0);
    rig.clear();
    rig.h.call(grapple_attempt_choose_motion, {W(0), W(1), 0, 4000});
    EXPECT_EQ(count("wrestler_select_move"), 0u);
}

TEST_F(MatchGrapple, ReachGeometryByWindowVariantFloorAndApron) {
    // A row gives the attacker's level, options and motion frame, then where the opponent stands,
    // and the slot that the search returns, -1 for nobody. The distances come in pairs on both
    // sides of a limit: 99 and 99.5, 90 and 90.5, 45 and 45.5, 35 and 35.5. The limit itself still
    // counts as a hit.
    struct Case {
        const char* what;
        uint32_t low, opts;
        int16_t frame;
        float vx, vz; // the candidate's body centre
        int32_t slot;
    };
    // Slot 0 at the origin facing +z, its body points 17, 18, 19 at (-20, 0), (20, 0), (0, -30).
    const std::vector<Case> cases = {
        {"ahead 43 + 56 = 99 in", kRing, 0, 15, 0.0f, 99.0f, 1},
        {"ahead: 99.5 out", kRing, 0, 15, 0.0f, 99.5f, -1},
        {"before the window", kRing, 0, 9, 0.0f, 60.0f, -1},
        {"after the window", kRing, 0, 21, 0.0f, 60.0f, -1},
        {"variant: 90 from the centre", kRing, 0x4, 15, 0.0f, -90.0f, 1},
        {"variant: 90.5 out", kRing, 0x4, 15, 0.0f, -90.5f, -1},
        {"floor: point 19 within 45", kFloor, 0, 15, 0.0f, -75.0f, 1},
        {"floor: point 17 within 45", kFloor, 0, 15, -65.0f, 0.0f, 1},
        {"floor: 45.5 out", kFloor, 0, 15, 0.0f, -75.5f, -1},
        {"apron: point 18 within 35", kApron, 0x2000, 15, 55.0f, 0.0f, 1},
        {"apron: 35.5 out", kApron, 0x2000, 15, 55.5f, 0.0f, -1},
    };
    // The active window is frames 10 to 20. Rows on frame 15 test distance alone, and the rows on
    // frames 9 and 21 show that a close opponent is missed just outside it.
    rig.h.write_u8(W(0) + wr::mark_a, 10);
    rig.h.write_u8(W(0) + wr::mark_b, 20);
    const float points[3][2] = {{-20, 0}, {20, 0}, {0, -30}};
    for (uint32_t i = 0; i < 3; ++i) {
        // Body points are 16 bytes apart starting at +0x50, so point 17 is at 0x50 + 17 * 16 =
        // 0x160, and points 18 and 19 follow. The floor row at (0, -75) is 45 from point 19 at (0,
        // -30), and the apron row at (55, 0) is 35 from point 18 at (20, 0).
        rig.h.write_f32(W(0) + 0x160 + 16 * i, points[i][0]);
        rig.h.write_f32(W(0) + 0x160 + 16 * i + 8, points[i][1]);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u32(W(0) + wr::flags_low, c.low);
        rig.h.write_u32(W(0) + kOpts, c.opts);
        rig.h.write_u16(W(0) + wr::frame, uint16_t(c.frame));
        // The variant's list takes only an opponent in its own variant (+0x1C bit 0x4000).
        rig.h.write_u32(W(1) + wr::flags_low, (c.opts & 0x4) ? kRing | 0x4000 : kRing);
        place(1, c.vx, c.vz);
        rig.h.call(grapple_attempt_find_target, {W(0)});
        EXPECT_EQ(rig.h.v0_s32(), c.slot);
    }
}

TEST_F(MatchGrapple, AReachThatCatchesNobodyEndsAtItsLastFrameAndARebuffRecoils) {
    map_action(63, kAttemptHandler);
    rig.h.write_u16(W(0) + wr::action, 63);
    rig.h.write_u16(W(0) + wr::phase, 4);
    // 300 away is well outside the reach, so nothing but the motion's end can finish the attempt.
    place(1, 0.0f, 300.0f);
    // Two frames left: the first dispatch still belongs to the reach and clamps and separates.
    // After the tick there is one frame left, and the next dispatch ends the attempt, so the end
    // comes on the last frame and not after it.
    set_frames(0, 2, 5);
    dispatch(0, 1, 0);
    EXPECT_EQ(action(0), 63);
    EXPECT_EQ(count("wrestler_clamp_to_area"), 1u);
    EXPECT_EQ(rig.calls_of({"wrestler_separate_from_others"}),
              (std::vector<std::string>{"wrestler_separate_from_others(" + hex(W(0)) + ",0,FFFFFFFF,1)"}));
    tick(0);
    dispatch(0, 1, 0);
    EXPECT_EQ(action(0), kActionNeutral);
    // The recoil: motion 4999, then at its end the wrestler takes common move 1 dealt by its opponent.
    rig.h.write_u16(W(0) + wr::action, 63);
    rig.h.write_u16(W(0) + wr::phase, 5);
    rig.clear();
    // Phase 5 starts the recoil motion and moves on to phase 6, which waits for it to finish.
    dispatch(0, 1, 0);
    EXPECT_EQ(motion(0), 4999);
    EXPECT_EQ(phase(0), 6);
    set_frames(0, 0, 20);
    dispatch(0, 1, 0);
    // The second argument is the one who deals the damage and the third the one who takes it. Here
    // slot 1 deals it to slot 0, whereas the follow-up in the scene test has slot 0 dealing it to
    // slot 1.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage", "act_end_move"}),
              (std::vector<std::string>{"act_apply_move_damage(" + hex(W(0)) + "," + hex(W(1)) + "," + hex(W(0)) + ")",
                                        "act_end_move(" + hex(W(0)) + ")"}));
}

TEST_F(MatchGrapple, ACurrentSlotOutsideTheFourIsRefusedAndTheWrestlerStandsAgain) {
    map_action(63, kAttemptHandler);
    map_action(kActionNeutral, action_noop);
    for (const uint32_t handler : {kAttemptHandler, kAttackerHandler}) {
        SCOPED_TRACE(hex(handler));
        rig.h.write_u16(W(0) + wr::action, 63);
        // Nine is past the four records. The handler is called directly below because dispatch()
        // would write a proper slot number over this byte.
        rig.h.write_u8(data::act_input_current, 9);
        testing::internal::CaptureStderr();
        rig.h.call_at(handler);
        EXPECT_NE(testing::internal::GetCapturedStderr().find("current slot 9 refused"), std::string::npos);
        // Slot 0 is still the one in the record pointers that the constructor set, and it is the
        // one that returns to neutral, so a refusal does not leave a wrestler stuck in the
        // attempt.
        EXPECT_EQ(action(0), kActionNeutral);
        EXPECT_EQ(s16(data::grapple_charge_frames), 0);
    }
}

// ---- the contact ----

struct Outcome {
    const char* what;
    // Runs after the common reset in the loop, so it needs to write just what differs from the
    // baseline.
    std::function<void(MatchGrapple&)> setup; // beyond A (slot 0) facing V (slot 1) 60 away
    uint32_t result;
    // Expected values after the call, for the attacker in slot 0 and the opponent in slot 1. With
    // result 0 the actions can still have changed, as in the rows where both are attempting.
    int16_t a_action, v_action, a_phase, v_phase;
    uint32_t a_opts, v_opts;
};

TEST_F(MatchGrapple, ContactOutcomesByTheTwoWrestlersStates) {
    // Puts the opponent into an action at a given step.
    auto in = [](int16_t action, int16_t step) {
        return [=](MatchGrapple& t) {
            t.rig.h.write_u16(t.W(1) + wr::action, uint16_t(action));
            t.rig.h.write_u16(t.W(1) + wr::phase, uint16_t(step));
        };
    };
    // Joins two setups, run left to right, so the second wins where both write the same field.
    auto with = [](std::function<void(MatchGrapple&)> a, std::function<void(MatchGrapple&)> b) {
        return [=](MatchGrapple& t) { a(t), b(t); };
    };
    auto counter14 = [](int16_t n) {
        return [=](MatchGrapple& t) { t.rig.h.write_u16(t.W(1) + wr::counter, uint16_t(n)); };
    };
    // Replaces the whole flag word, so extra bits have to be passed along with the level, as the
    // lying row does with kRing | 0x10000.
    auto level = [](uint32_t s, uint32_t l) {
        return [=](MatchGrapple& t) { t.rig.h.write_u32(t.W(s) + wr::flags_low, l); };
    };
    // Both then face +z with the attacker at z 0 and the opponent at z 60, so the attacker looks
    // at its back. The baseline of -2048 turns the opponent toward the attacker.
    auto behind = [](MatchGrapple& t) { t.rig.h.write_u32(t.W(1) + wr::facing, 0); }; // V faces away: A is behind it
    auto nothing = [](MatchGrapple&) {};
    // The number of the neutral action, short enough to keep the rows readable.
    constexpr int16_t N = 41;
    // Many rows come in pairs that pin down one threshold: a counter of 2 against 3 when both
    // attempt, step 4 against 5 in action 9, and a charge of 2 against 3 frames for the counter in
    // its own attempt. Change such a number and the row no longer tests the edge.
    const std::vector<Outcome> cases = {
        {"ordinary grapple", nothing, 1, 64, 65, 0, 0, 0x80, 0x80},
        {"from behind", behind, 1, 64, 65, 0, 0, 0x88, 0x88},
        {"both attempting, fresh", with(in(88, 1), counter14(2)), 0, N, 88, 5, 2, 0, 0},
        {"both attempting, 3 frames in", with(in(88, 1), counter14(3)), 0, N, 88, 0, 1, 0, 0},
        {"both attempting, other levels", with(in(88, 1), level(1, kFloor)), 0, N, 88, 0, 1, 0, 0},
        {"lying", level(1, kRing | 0x10000), 0, N, N, 0, 0, 0, 0},
        {"held without the grappleable bit",
         [](MatchGrapple& t) { t.rig.h.write_u32(t.W(1) + wr::flags_high, 0x1000); }, 0, N, N, 0, 0, 0, 0},
        {"catch in action 9 step 4", in(9, 4), 1, 114, 115, 0, 0, 0x1000000, 0},
        {"catch in action 9 step 5", in(9, 5), 1, 114, 115, 0, 0, 0, 0},
        {"catch from outside the ring", with(in(120, 3), level(0, kFloor)), 0, N, 120, 0, 3, 0, 0},
        {"variant from the front", [](MatchGrapple& t) { t.rig.h.write_u32(t.W(0) + kOpts, 0x4); }, 1, 74, 75, 0, 0,
         0x4, 0},
        {"variant from behind", with(behind, [](MatchGrapple& t) { t.rig.h.write_u32(t.W(0) + kOpts, 0x4); }), 0, N, N,
         0, 0, 0xC, 0},
        {"countered in its own attempt",
         with(in(63, 2), [](MatchGrapple& t) { t.rig.h.write_u16(data::grapple_charge_frames + 2, 2); }), 1, 64, 65, 0,
         0, 0x40080, 0x40080},
        {"its attempt charged 3 frames",
         with(in(63, 2), [](MatchGrapple& t) { t.rig.h.write_u16(data::grapple_charge_frames + 2, 3); }), 1, 64, 65, 0,
         0, 0x80, 0x80},
        {"in action 107", in(107, 0), 0, N, 107, 0, 0, 0, 0},
        {"protected", [](MatchGrapple& t) { t.rig.h.write_u32(t.W(1) + wr::flags_high, 0x4); }, 0, N, N, 0, 0, 0, 0},
        {"floor to apron", with(level(0, kFloor), level(1, kApron)), 1, 112, 113, 0, 0, 0x4000, 0x4000},
        {"floor to ring", level(0, kFloor), 1, 112, 113, 0, 0, 0x8000, 0x8000},
        {"apron from behind", with(level(0, kApron), behind), 1, 105, 106, 0, 0, 0x08, 0x08},
        {"apron from the front", level(0, kApron), 1, 64, 65, 0, 0, 0x40, 0x40},
        {"opponent on the apron", level(1, kApron), 1, 64, 65, 0, 0, 0x20, 0x20},
        {"at a corner", with(in(19, 3), [](MatchGrapple& t) { t.rig.h.write_u16(t.W(1) + 0x34, 2); }), 1, 64, 65, 0, 0,
         0x10, 0x10},
        {"clash of fresh wrestlers",
         with(in(63, 4),
              [](MatchGrapple& t) {
                  // One above 150, the lowest health that still clashes; the last row shows that
                  // 150 does not.
                  t.rig.h.write_u16(t.W(1) + wr::health, 151);
                  t.rig.h.write_u8(t.W(1) + wr::mark_a, 12);
                  t.rig.h.write_u8(t.W(1) + wr::mark_b, 14);
                  // The window starts at frame 12 and the clash is already taken at frame 10, two
                  // frames early. The next row uses frame 9 and gets an ordinary grapple.
                  t.rig.h.write_u16(t.W(1) + wr::frame, 10);
                  t.rig.h.write_u16(data::grapple_charge_frames + 2, 5);
              }),
         1, 66, 67, 0, 0, 0x10000, 0},
        {"clash too early in the window",
         with(in(63, 4),
              [](MatchGrapple& t) {
                  t.rig.h.write_u8(t.W(1) + wr::mark_a, 12);
                  t.rig.h.write_u8(t.W(1) + wr::mark_b, 14);
                  t.rig.h.write_u16(t.W(1) + wr::frame, 9);
                  t.rig.h.write_u16(data::grapple_charge_frames + 2, 5);
              }),
         1, 64, 65, 0, 0, 0x80, 0x80},
        {"clash at 150 health",
         with(in(63, 4),
              [](MatchGrapple& t) {
                  // Here the attacker is the tired one. The start mark stays 0 from the reset, so
                  // frame 0 lies inside the window and health alone decides the row.
                  t.rig.h.write_u16(t.W(0) + wr::health, 150);
                  t.rig.h.write_u8(t.W(1) + wr::mark_b, 14);
                  t.rig.h.write_u16(data::grapple_charge_frames + 2, 5);
              }),
         1, 64, 65, 0, 0, 0x80, 0x80},
    };
    // The cases share one pair of records, so fields that a setup or an outcome may touch go back
    // to the baseline first. A new case that writes some other field needs that field added to
    // this reset.
    for (const Outcome& c : cases) {
        SCOPED_TRACE(c.what);
        MatchGrapple& t = *this;
        for (uint32_t s = 0; s < 2; ++s) {
            rig.h.write_u16(W(s) + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u16(W(s) + wr::phase, 0);
            rig.h.write_u16(W(s) + wr::counter, 0);
            rig.h.write_u16(W(s) + wr::health, 200);
            rig.h.write_u32(W(s) + wr::flags_low, kRing);
            rig.h.write_u32(W(s) + wr::flags_high, 0);
            rig.h.write_u32(W(s) + kOpts, 0);
            rig.h.write_u16(W(s) + wr::frame, 0);
            rig.h.write_u8(W(s) + wr::mark_a, 0);
            rig.h.write_u8(W(s) + wr::mark_b, 0);
            for (uint32_t at : {wr::follower, kBeatenBy, wr::target}) rig.h.write_u8(W(s) + at, 0xFF);
        }
        // The charge counts are halfwords indexed by slot, so + 2 is the opponent's. Slot 0's own
        // count is not used by these rows.
        rig.h.write_u16(data::grapple_charge_frames + 2, 0);
        rig.h.write_u32(W(0) + wr::facing, 0);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(-2048));
        // After the baseline, because it is meant to override it.
        c.setup(t);
        rig.h.call(grapple_contact_resolve, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(action(0), c.a_action);
        EXPECT_EQ(action(1), c.v_action);
        EXPECT_EQ(phase(0), c.a_phase);
        EXPECT_EQ(phase(1), c.v_phase);
        EXPECT_EQ(opts(0), c.a_opts);
        EXPECT_EQ(opts(1), c.v_opts);
        // A grapple that started also links the pair. Both get bit 0x2000000 and the first alone
        // gets 0x4000000 as well; the first records the second as its follower, each becomes the
        // other's target, and the second notes who caught it.
        if (c.result == 1) {
            EXPECT_EQ(low(0) & 0x6000000, 0x6000000u);
            EXPECT_EQ(low(1) & 0x6000000, 0x2000000u);
            EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 1);
            EXPECT_EQ(rig.h.read_u8(W(0) + wr::target), 1);
            EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
            EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
        }
    }
}

TEST_F(MatchGrapple, AStandingDefendersCounterRollsOnceAndNeedsAFreshAction) {
    // V in action 43 with sub-state bit 4 turns the attempt back into its own (action 88, step 2)
    // when the roll succeeds and its action is under 3 frames old.
    rig.h.write_u16(W(1) + wr::action, 43);
    rig.h.write_u16(W(1) + wr::sub_state, 0x4);
    rig.h.write_u32(W(1) + wr::facing, uint32_t(-2048));
    // Success comes first and leaves slot 1 in action 88, so action, sub-state and phase are
    // written again on every pass.
    for (const uint32_t roll : {1u, 0u}) {
        // The roll is captured by value because the fake goes on being called after this statement
        // is done.
        rig.fake(act_chance_roll, [roll](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll); });
        rig.h.write_u16(W(1) + wr::action, 43);
        rig.h.write_u16(W(1) + wr::sub_state, 0x4);
        rig.h.write_u16(W(0) + wr::action, 63);
        rig.h.write_u16(W(0) + wr::phase, 4);
        rig.clear();
        rig.h.call(grapple_contact_resolve, {W(0), W(1)});
        // Exactly one roll per contact, also when it fails: a second one would raise the
        // defender's chances.
        EXPECT_EQ(rig.calls_of({"act_chance_roll"}),
                  (std::vector<std::string>{"act_chance_roll(" + hex(W(1)) + ",0,F)"}));
        if (roll) {
            EXPECT_EQ(rig.h.v0(), 0u);
            // Phase 5 is the recoil of the attempt, the one that starts motion 4999.
            EXPECT_EQ(phase(0), 5);
            EXPECT_EQ(action(1), 88);
            EXPECT_EQ(phase(1), 2);
        } else {
            EXPECT_EQ(rig.h.v0(), 1u); // an ordinary grapple
            EXPECT_EQ(action(1), 65);
        }
    }
}

TEST_F(MatchGrapple, DoubleTeamFormationLeaderAndLinks) {
    // Slot 0 grapples slot 1; slot 2 joins.
    struct Case {
        // The t fields belong to slot 0, which already has the grapple, and the a fields to slot
        // 2, which joins. Each side may be in front (0) or behind (8).
        uint32_t t_behind, a_behind, formation;
        bool a_leads_ability, t_leads_ability;
        uint32_t leader;
    };
    // Both in front gives formation 0x100, both behind 0x200, and one on each side 0x400. The
    // grappler in slot 0 leads unless the joining wrestler has the leading ability and the
    // grappler lacks it, which is the second row alone; when both have it or neither has it, slot
    // 0 keeps the lead.
    const std::vector<Case> cases = {
        {0, 0, 0x100, false, false, 0},
        {0, 8, 0x400, true, false, 2},
        {8, 0, 0x400, true, true, 0},
        {8, 8, 0x200, false, true, 0},
    };
    rig.h.write_u16(W(2) + wr::character, 2);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.formation));
        rig.h.write_u16(W(0) + wr::action, 64);
        rig.h.write_u16(W(1) + wr::action, 65);
        rig.h.write_u16(W(1) + wr::counter, 10);
        rig.h.write_u8(W(1) + wr::target, 0);
        rig.h.write_u32(W(1) + kOpts, 0x80);
        rig.h.write_u32(W(0) + kOpts, 0x80 | 0x2 | c.t_behind);
        // Bit 0x40000 is planted to follow its fate: it stays if slot 2 leads and is dropped if
        // slot 2 is the partner.
        rig.h.write_u32(W(2) + kOpts, 0x2 | c.a_behind | 0x40000);
        rig.h.write_u32(W(0) + wr::params, c.t_leads_ability ? kParamsLeader : kParams);
        rig.h.write_u32(W(2) + wr::params, c.a_leads_ability ? kParamsLeader : kParams);
        rig.h.write_u32(W(0) + wr::facing, 100);
        rig.h.write_u32(W(2) + wr::facing, 200); // T's facing minus A's is negative: T 0x800, A 0x1000
        for (uint32_t s = 0; s < 3; ++s) rig.h.write_u32(W(s) + wr::flags_low, kRing);
        rig.h.call(grapple_try_double_team, {W(2), W(1)});
        ASSERT_EQ(rig.h.v0(), 1u);
        // Slot 1 is always the victim here, so the partner is whichever of 0 and 2 does not lead.
        const uint32_t l = c.leader, p = c.leader == 0 ? 2 : 0;
        EXPECT_EQ(action(l), 109);
        EXPECT_EQ(action(p), 110);
        EXPECT_EQ(action(1), 111);
        EXPECT_EQ(low(l) & 0x6000000, 0x6000000u);
        EXPECT_EQ(low(p) & 0x6000000, 0x2000000u);
        EXPECT_EQ(low(1) & 0x6000000, 0x2000000u);
        const uint32_t l_side = l == 0 ? 0x800 : 0x1000, p_side = l == 0 ? 0x1000 : 0x800;
        // Options as they stand once the side bit is added. In the second row slot 2 leads with
        // 0x2 | 0x8 | 0x40000 | 0x1000 = 0x4100A and ends with 0x4140A. Slot 0, the partner, has
        // 0x882, of which the mask 0x1808 leaves 0x800, and it ends with 0xC00.
        const uint32_t l_before = (l == 0 ? 0x82 | c.t_behind : 0x2 | c.a_behind | 0x40000) | l_side;
        const uint32_t p_before = (p == 0 ? 0x82 | c.t_behind : 0x2 | c.a_behind | 0x40000) | p_side;
        // The leader keeps its options and adds the charge bit and the formation. The partner
        // keeps the behind bit and the side bits and nothing else of its own.
        EXPECT_EQ(opts(l), l_before | 0x2 | c.formation);
        EXPECT_EQ(opts(p), (p_before & 0x1808) | c.formation);
        // The leader holds the other two: the partner as follower and the victim as second
        // follower. Both attackers aim at the victim and name each other in link2, and the victim
        // points to the leader as target and to the partner in link2.
        EXPECT_EQ(rig.h.read_u8(W(l) + wr::follower), p);
        EXPECT_EQ(rig.h.read_u8(W(l) + kFollower2), 1);
        EXPECT_EQ(rig.h.read_u8(W(l) + wr::target), 1);
        EXPECT_EQ(rig.h.read_u8(W(l) + wr::link2), p);
        EXPECT_EQ(rig.h.read_u8(W(p) + wr::target), 1);
        EXPECT_EQ(rig.h.read_u8(W(p) + wr::link2), l);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), l);
        EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), l);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::link2), p);
        for (uint32_t s = 0; s < 3; ++s) rig.h.write_u32(W(s) + wr::flags_low, kRing);
    }
}

TEST_F(MatchGrapple, NoDoubleTeamElevenFramesIntoTheGrappleOrOnMixedLevels) {
    rig.h.write_u16(W(2) + wr::character, 2);
    struct Case {
        int16_t frames;
        uint32_t a_low;
        uint8_t target;
        bool started;
    };
    // Ten frames into the grapple a third wrestler may still join, and eleven is too late. The
    // other rows fail on the joiner's level and on a victim whose target is no usable slot.
    for (const Case& c : std::vector<Case>{{10, kRing, 0, true},
                                           {11, kRing, 0, false},
                                           {5, kFloor, 0, false},
                                           {5, kRing, 0xFF, false},
                                           {5, kRing, 7, false}}) {
        SCOPED_TRACE(std::to_string(c.frames) + " target " + std::to_string(c.target));
        rig.h.write_u16(W(0) + wr::action, 64);
        rig.h.write_u16(W(1) + wr::action, 65);
        rig.h.write_u16(W(1) + wr::counter, uint16_t(c.frames));
        rig.h.write_u8(W(1) + wr::target, c.target);
        rig.h.write_u32(W(1) + kOpts, 0x80);
        rig.h.write_u32(W(2) + kOpts, 0);
        rig.h.write_u32(W(2) + wr::flags_low, c.a_low);
        // Slot 2 stands at z -60 facing +z, on the same line as the other two, looking toward the
        // victim at z 60.
        place(2, 0.0f, -60.0f);
        rig.h.write_u32(W(2) + wr::facing, 0);
        act(2, 1);
        testing::internal::CaptureStderr();
        // Goes in through the contact instead of grapple_try_double_team, so it also shows that a
        // refused double team returns 0 and does not become a grapple of another kind: the victim
        // stays in action 65.
        rig.h.call(grapple_contact_resolve, {W(2), W(1)});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(rig.h.v0(), c.started ? 1u : 0u);
        EXPECT_EQ(action(1), c.started ? 111 : 65);
        // A target of 0xFF is the ordinary way to say nobody and is passed over silently. A number
        // such as 7 is reported.
        EXPECT_EQ(log.find("grappler slot 7 refused") != std::string::npos, c.target == 7);
        for (uint32_t s = 0; s < 3; ++s) {
            // Slots 0 and 1 get their actions at the top of the loop but slot 2 does not, so after
            // the row that starts a double team this reset is what puts it back in neutral.
            rig.h.write_u16(W(s) + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(W(s) + wr::flags_low, kRing);
        }
    }
}

} // namespace

// ---- the placement walks ----

namespace {

// Angles count 4096 units to the full turn, so half a turn, pi radians, is 2048.
constexpr double kTurnUnits = 2048.0 / 3.141592653589793;
// The 12-bit angle of the direction (x, z), as the game rounds it (toward zero, wrapped).
int32_t angle_of(double x, double z) { return int32_t(std::trunc(std::atan2(x, z) * kTurnUnits)) & 0xFFF; }

// Tests of the two setup routines and the two per-frame walks. The first wrestler's setup has to
// run before the second's, which reads the first's planned facing and options.
class MatchGrappleWalks : public MatchGrapple {
public:
    MatchGrappleWalks() {
        // With the clamp faked, nobody is pushed back into the area, and the positions are exactly
        // the planned step times the number of frames.
        for (uint32_t at : {wrestler_clamp_to_area_pair}) rig.fake(at);
    }
    // Axis 0 is x and axis 2 is z. The value is the step for one frame, not the whole walk.
    float disp(uint32_t s, uint32_t axis) { return rig.h.read_f32(W(s) + wr::displacement + 4 * axis); }
    void setup_attacker(uint32_t options) {
        rig.h.write_u32(W(0) + kOpts, options);
        rig.h.call(grapple_setup_attacker, {W(0), W(1)});
    }
};

} // namespace

TEST_F(MatchGrappleWalks, WithNoVariantBitTheFirstWalksTowardItsPartnerByTheMeasuredGapAndStartsNoMotion) {
    place(1, 30.0f, 40.0f);
    setup_attacker(0);
    const int32_t angle = angle_of(30.0, 40.0);
    EXPECT_EQ(rig.h.read_s32(data::grapple_target_facing), angle);
    EXPECT_EQ(s16(data::grapple_walk_frames), 6);
    // The gap is the z difference, 40: the spot lies 40 from the partner back along the line.
    const double back = (angle + 2048) * 3.141592653589793 / 2048.0;
    EXPECT_NEAR(disp(0, 0), (30.0 + 40.0 * std::sin(back)) / 6.0, 1e-3);
    EXPECT_NEAR(disp(0, 2), (40.0 + 40.0 * std::cos(back)) / 6.0, 1e-3);
    // Whole-number division: 419 / 6 is 69, and six steps add up to 414. The walk's closing call
    // sets the planned facing itself, so the missing 5 units do not remain.
    EXPECT_EQ(rig.h.read_s32(W(0) + kTurn), angle / 6);
    EXPECT_EQ(count("wrestler_set_motion"), 0u);
    EXPECT_EQ(s16(W(0) + wr::counter), 0);
}

TEST_F(MatchGrappleWalks, TheOrdinaryWalkTakesSixFramesInsideTheRingThenSetsTheFollowUpTimer) {
    struct Case {
        uint32_t options, partner_low;
        int16_t timer;
        int32_t facing; // the opponent's ring side 1 heads md::kSideHeadings[1]; the apron variant keeps its own 100
    };
    // The timer is 60, or 90 with the charge bit 0x2, or 30 when the partner has the special bit
    // 0x1000, which beats the charge. Either apron bit puts it back to 60, as the fourth row shows
    // with charge, special partner and 0x20 all together.
    for (const Case& c : std::vector<Case>{{0x80, kRing, 60, 0},
                                           {0x82, kRing, 90, 0},
                                           {0x82, kRing | 0x1000, 30, 0},
                                           {0xA2, kRing | 0x1000, 60, md::kSideHeadings[1]},
                                           {0x42, kRing, 60, 100}}) {
        SCOPED_TRACE(std::to_string(c.options) + " " + std::to_string(c.partner_low));
        place(0, 0.0f, 0.0f);
        place(1, 0.0f, 100.0f);
        rig.h.write_u32(W(0) + wr::facing, 100);
        rig.h.write_u32(W(1) + wr::flags_low, c.partner_low);
        rig.h.write_u16(W(1) + wr::ring_side, 1);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.clear();
        setup_attacker(c.options);
        if (c.options == 0x80) {
            // 136A is motion 4970 in hex.
            EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
                      (std::vector<std::string>{"wrestler_set_motion(" + hex(W(0)) + ",136A,2)"}));
            // The partner is 100 away and the ordinary gap is 73.5, leaving 26.5 to walk in six
            // frames.
            EXPECT_NEAR(disp(0, 2), 26.5 / 6.0, 1e-4);
            EXPECT_NEAR(disp(0, 0), 0.0, 1e-4);
        }
        // The count goes up just for calls that return 0, so six calls glide and the seventh,
        // which is not counted, sets the facing and the timer.
        int calls = 0;
        do rig.h.call(grapple_walk_attacker, {W(0), W(1)});
        while (rig.h.v0() == 0 && ++calls < 20);
        EXPECT_EQ(calls, 6);
        EXPECT_EQ(facing(0), c.facing);
        EXPECT_EQ(s16(W(0) + wr::counter), c.timer);
        // The clamp hangs on bit 0x80 alone, so the 0xA2 row is clamped too although its apron bit
        // chose the motion, while the 0x42 row is not.
        EXPECT_EQ(count("wrestler_clamp_to_area_pair"), (c.options & 0x80) ? 6u : 0u);
        if (c.options == 0x80) {
            EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position + 8), 26.5f, 1e-3);
        }
    }
}

TEST_F(MatchGrappleWalks, FromTheApronTheFirstStandsStillAndTheSecondWalksTo82Point5InFront) {
    rig.h.write_u32(W(0) + wr::facing, 1024); // +x
    place(1, 100.0f, 0.0f);
    rig.h.write_u32(W(1) + wr::facing, 0);
    setup_attacker(0x40);
    EXPECT_EQ(rig.h.read_s32(data::grapple_target_facing), 1024);
    // In this variant the setup writes the displacement as zero instead of planning a step. The
    // walk still glides each frame, so an old displacement left in place would carry the wrestler
    // off.
    EXPECT_EQ(disp(0, 0), 0.0f);
    EXPECT_EQ(disp(0, 2), 0.0f);
    EXPECT_EQ(rig.h.read_s32(W(0) + kTurn), 0);
    EXPECT_EQ(motion(0), 4986);
    rig.h.call(grapple_setup_defender, {W(1), W(0)});
    EXPECT_EQ(motion(1), 4987);
    // The first's facing 1024 plus half a turn is 3072, which wraps to -1024.
    EXPECT_EQ(rig.h.read_s32(data::grapple_defender_facing + 4), -1024);
    // The second's spot is 82.5 along +x from the first's root, and it starts at x 100, so it
    // moves 17.5 back over six frames.
    EXPECT_NEAR(disp(1, 0), (82.5 - 100.0) / 6.0, 1e-3);
    EXPECT_NEAR(disp(1, 2), 0.0, 1e-3);
    // Rounded toward zero this is -170, and six of them make -1020; the closing call sets -1024
    // exactly.
    EXPECT_EQ(rig.h.read_s32(W(1) + kTurn), -1024 / 6);
    // Both take six steps; the second, counted up by its caller, finishes on its seventh call.
    rig.h.write_u16(W(1) + wr::counter, 0);
    int a_calls = 0, v_calls = 0;
    do rig.h.call(grapple_walk_attacker, {W(0), W(1)});
    while (rig.h.v0() == 0 && ++a_calls < 20);
    do {
        // The second's walk does not count by itself, unlike the first's, so its caller raises the
        // counter before the call. It finishes when the counter is above 6, on the seventh call,
        // while the first finishes when its own count reaches 6, also on its seventh call. Leave
        // this line out and the loop runs to its limit.
        rig.h.write_u16(W(1) + wr::counter, uint16_t(s16(W(1) + wr::counter) + 1));
        rig.h.call(grapple_walk_defender, {W(1), W(0)});
    } while (rig.h.v0() == 0 && ++v_calls < 20);
    EXPECT_EQ(a_calls, 6);
    EXPECT_EQ(v_calls, 6);
    EXPECT_EQ(rig.h.read_f32(W(0) + wr::position), 0.0f);
    EXPECT_EQ(facing(0), 1024);
    EXPECT_NEAR(rig.h.read_f32(W(1) + wr::position), 82.5f, 1e-3);
    EXPECT_EQ(facing(1), -1024);
}

TEST_F(MatchGrappleWalks, VariantsChooseMotionsGapsAndLengthsAndTheRoleSwapSetsPhaseSeven) {
    struct Case {
        uint32_t options;
        int16_t first, second, frames;
        float gap;
        int32_t second_turn; // the second's facing relative to the first's target
    };
    // The setup tests its option bits in order and a later one overrides an earlier one, so 0x88
    // comes out the same as 0x08. The role swap 0x40080 replaces the motions but keeps the
    // ordinary gap, turn and length. The clash alone takes ten frames. A second_turn of 0 means
    // the second faces the same way as the first, which has it from behind.
    const std::vector<Case> cases = {
        {0x80, 4970, 4971, 6, 73.5f, 2048},    {0x08, 4974, 4975, 6, 53.5f, 0},
        {0x88, 4974, 4975, 6, 53.5f, 0},       {0x10000, 4991, 4992, 10, 80.0f, 2048},
        {0x40080, 4968, 4969, 6, 73.5f, 2048}, {0x10, 4978, 4979, 6, 33.0f, 2048},
    };
    // The corner's gap is read from game data and not from a constant in the code, so the test
    // plants a value that differs from the other gaps.
    rig.h.write_f32(data::grapple_side_gap, 33.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options));
        place(0, 0.0f, 0.0f);
        place(1, 0.0f, 100.0f);
        for (uint32_t s = 0; s < 2; ++s) {
            rig.h.write_u32(W(s) + wr::facing, 0);
            rig.h.write_u16(W(s) + wr::motion, 0);
            // Starting from phase 1 makes it visible whether the end of the walk wrote phase 7 or
            // left the phase alone.
            rig.h.write_u16(W(s) + wr::phase, 1);
        }
        rig.h.write_u32(W(1) + wr::facing, uint32_t(-2048)); // facing the first
        setup_attacker(c.options);
        rig.h.call(grapple_setup_defender, {W(1), W(0)});
        EXPECT_EQ(motion(0), c.first);
        EXPECT_EQ(motion(1), c.second);
        EXPECT_EQ(s16(data::grapple_walk_frames), c.frames);
        EXPECT_EQ(s16(data::grapple_defender_walk_frames + 2), c.frames);
        const int32_t target = rig.h.read_s32(data::grapple_target_facing);
        // The corner variant faces away from the second's facing (+2048 of -2048 = 0).
        EXPECT_EQ(target, 0);
        // The step times the frames gives back the whole walk, which is the distance of 100 less
        // the gap. For the clash that is 20 in ten steps of 2.
        EXPECT_NEAR(rig.h.read_f32(W(0) + wr::displacement + 8) * float(c.frames), 100.0f - c.gap, 1e-3);
        // With the target at 0, half a turn is stored as -2048, the wrapped form of 2048.
        EXPECT_EQ(rig.h.read_s32(data::grapple_defender_facing + 4), c.second_turn == 2048 ? -2048 : target);
        // Jumps straight to the closing call of both walks. The first is over when its counter
        // equals the frame count, the second when it is one higher, hence the + 1 further down.
        rig.h.write_u16(W(0) + wr::counter, uint16_t(c.frames));
        rig.h.call(grapple_walk_attacker, {W(0), W(1)});
        rig.h.write_u16(W(1) + wr::counter, uint16_t(c.frames + 1));
        rig.h.call(grapple_walk_defender, {W(1), W(0)});
        // The role swap sends both to phase 7; other variants leave the phase to the caller and
        // start no such change.
        EXPECT_EQ(phase(0), (c.options & 0x40000) ? 7 : 1);
        EXPECT_EQ(phase(1), (c.options & 0x40000) ? 7 : 1);
    }
}

// ---- the hold ----

namespace {

// The grappler in slot 0 (action 64), the grappled in slot 1 (action 65). A selected move's word
// +0x3A0 comes from `move_words` by the move number; the follow-up tables are ours: table A's
// entry i is move 100 + i, table B's 120 + i.
class MatchGrappleHold : public MatchGrapple {
public:
    // The hold's tests need moves that can be told apart, not real move data, so this replaces the
    // spied move selection with a fake and fills the tables with numbers that name their own
    // index.
    MatchGrappleHold() {
        map_action(64, kAttackerHandler);
        map_action(65, kDefenderHandler);
        for (uint32_t i = 0; i < 12; ++i) rig.h.write_u16(data::followup_move_table_a + 2 * i, uint16_t(100 + i));
        for (uint32_t i = 0; i < 8; ++i) rig.h.write_u16(data::followup_move_table_b + 2 * i, uint16_t(120 + i));
        // Writes the move number and the move's property word into the record and nothing more. A
        // move missing from move_words gets the word 0, a plain move without special properties.
        rig.fake(wrestler_select_move, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t m = int16_t(gpr_u32(ctx, reg::a2));
            rdram_write_u16(rdram, w + wr::move_number, uint16_t(m));
            const auto f = move_words.find(m);
            rdram_write_u32(rdram, w + kMoveWord, f != move_words.end() ? f->second : 0);
        });
        for (uint32_t at : {act_chance_roll, act_reaction_variant, wrestler_clamp_to_area_in_motion}) rig.fake(at);
        // The animation number is 5500 + 2 * move + step, so an expected motion shows both the
        // move and who plays it: move 100 gives 5700 for the step 0 of the attacker and 5701 for
        // the step 1 of the victim.
        rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            set_result_u32(
                ctx, uint32_t(5500 + 2 * rdram_read_s16(rdram, w + wr::move_number) + int32_t(gpr_u32(ctx, reg::a1))));
        });
        hold(0x80);
    }
    // Puts the pair into the hold with the given options. Phases, counters, sub-states and slot
    // 1's flags are not touched, so a test that depends on them writes them after this call.
    void hold(uint32_t options) {
        rig.h.write_u16(W(0) + wr::action, 64);
        rig.h.write_u16(W(1) + wr::action, 65);
        rig.h.write_u32(W(0) + kOpts, options);
        // The charge bit 0x2 belongs to the grappler alone, so the grappled wrestler gets the same
        // options without it.
        rig.h.write_u32(W(1) + kOpts, options & ~0x2u);
        rig.h.write_u32(W(0) + wr::flags_low, kRing | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
    }
    // Calls the choice directly, with no wait before it, and clears the recorded calls first so
    // that a selection seen afterwards belongs to this choice.
    uint32_t choose(uint32_t options, uint16_t input) {
        rig.h.write_u32(W(0) + kOpts, options);
        rig.clear();
        rig.h.call(grapple_choose_followup, {W(0), W(1), input});
        return rig.h.v0();
    }
    std::map<int16_t, uint32_t> move_words;
};

} // namespace

TEST_F(MatchGrappleHold, TheWaitTimesOutAfterItsFramesAtOnceWhenTheMatchEndsAndSetsTheLetGoMotion) {
    struct Case {
        int16_t timer;
        bool ended;
        uint32_t options;
        int16_t motion; // -1: none
        int frames;
    };
    // The wait ends when the timer falls below zero, so a timer of 30 takes 31 frames and a timer
    // of 0 takes one. Once the match is ending, the first frame lets go whatever the timer says.
    // The last row has no variant bit and so no let-go motion.
    for (const Case& c : std::vector<Case>{{30, false, 0x80, 4972, 31},
                                           {60, false, 0x88, 4976, 61},
                                           {90, false, 0x12, 4980, 91},
                                           {90, true, 0x20, 4984, 1},
                                           {60, false, 0x40, 4988, 61},
                                           {0, false, 0x0, -1, 1}}) {
        SCOPED_TRACE(std::to_string(c.timer) + (c.ended ? " ended" : ""));
        rig.h.write_u8(data::match_state_flags, c.ended ? kEndStarted : 0);
        hold(c.options);
        rig.h.write_u16(W(0) + wr::phase, 2);
        rig.h.write_u16(W(0) + wr::counter, uint16_t(c.timer));
        rig.h.write_u16(W(0) + wr::motion, 0);
        int frames = 0;
        while (phase(0) == 2 && frames < 200) {
            ++frames;
            dispatch(0, 1, 0);
        }
        EXPECT_EQ(frames, c.frames);
        EXPECT_EQ(phase(0), 7);
        // Bit 0x1 of the grappler's sub-state marks the time-out. The grappled wrestler reads it
        // in its own dispatch.
        EXPECT_EQ(rig.h.read_u16(W(0) + wr::sub_state) & 0x1, 0x1);
        EXPECT_EQ(motion(0), c.motion == -1 ? 0 : c.motion);
    }
    rig.h.write_u8(data::match_state_flags, 0);
}

TEST_F(MatchGrappleHold, AnUnusableInputGoesBackToTheWaitAndTheTimerKeepsCounting) {
    // A special, uncharged ordinary grapple: the deflected stick is taken as an input that no
    // follow-up uses.
    hold(0x81);
    rig.h.write_u16(W(0) + wr::phase, 2);
    rig.h.write_u16(W(0) + wr::counter, 60);
    // Never cleared, so the stick offers an input again every time the wait resumes.
    rig.h.write_u8(data::act_input_stick_deflected, 1);
    int frames = 0;
    std::vector<int16_t> phases;
    // Phase 2 is the wait and phase 3 tries the input, finds no follow-up and goes back. The wait
    // runs on frames 1, 3, 5 and so on, and a timer of 60 needs 61 of its calls, the last on frame
    // 2 * 61 - 1 = 121.
    while (phase(0) != 7 && frames < 200) {
        ++frames;
        dispatch(0, 1, 0);
        if (frames <= 4) phases.push_back(phase(0));
    }
    EXPECT_EQ(phases, (std::vector<int16_t>{3, 2, 3, 2}));
    // Two frames a round, the wait counting only on the first: 60 counts down in 121 frames.
    EXPECT_EQ(frames, 121);
    EXPECT_EQ(opts(0) & 0x80000, 0x80000u);
    // The whole word is compared: the rounds with an unused input must leave no bit behind next to
    // the time-out bit.
    EXPECT_EQ(rig.h.read_u16(W(0) + wr::sub_state), 0x1);
}

TEST_F(MatchGrappleHold, WaitAcceptsButtonsByVariantAndRulesAndKeepsTheHeldDirections) {
    struct Case {
        uint32_t options;
        uint16_t rules, pressed;
        uint32_t result;
        uint16_t input;
    };
    // C-down (0x0004) counts in the ordinary hold but not from behind, and R (0x0010) does not
    // count in the ordinary one. From behind, rule bit 0x200 goes with R and rule bit 0x400 with L
    // (0x0020). A refused press returns 0 and leaves the output as it was.
    const std::vector<Case> cases = {
        {0x80, 0, 0x0004, 1, 0x0004 | 0x0400}, {0x80, 0, 0x0010, 0, 0},          {0x88, 0, 0x0004, 0, 0},
        {0x88, 0, 0x4000, 1, 0x4000 | 0x0400}, {0x88, 0x200, 0x0010, 1, 0x0410}, {0x88, 0x400, 0x8020, 1, 0x8420},
        {0x10, 0, 0x8000, 1, 0x8400},
    };
    const uint32_t out = 0x80300400;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " pressed " + std::to_string(c.pressed));
        rig.h.write_u16(game::data::rule_flags, c.rules);
        rig.h.write_u32(W(0) + kOpts, c.options);
        rig.h.write_u16(W(0) + wr::counter, 10);
        rig.h.write_u16(out, 0);
        // The direction 0x0400 is held but not pressed, and it still appears in the accepted input
        // next to the button, because the follow-up tables need it.
        rig.h.call(grapple_wait_followup, {W(0), 0x0400 | c.pressed, c.pressed, 0, out});
        EXPECT_EQ(rig.h.v0(), c.result);
        EXPECT_EQ(rig.h.read_u16(out), c.input);
        // The timer goes down by one whether or not the press is taken.
        EXPECT_EQ(s16(W(0) + wr::counter), 9);
    }
    rig.h.write_u16(game::data::rule_flags, 0);
}

TEST_F(MatchGrappleHold, FollowUpsByVariantAndInput) {
    struct Case {
        // Result 0 means a move was selected and the actions are still those of the hold, 1 that
        // the pair already went into other actions, and 2 that the input has no use. move_slot is
        // the slot whose move table the number is looked up in.
        const char* what;
        uint32_t options;
        uint16_t input;
        uint32_t result;
        int16_t a_action, v_action, move, move_slot;
    };
    constexpr int16_t G = 64, D = 65, X = -1;
    // Table A's rows fit an index of 6 for a charge, plus 3 for B, plus 1 for up or 2 for down:
    // charged B down is 6 + 3 + 2 = 11, move 111. Table B, from behind, fits 4 for a charge, 2 for
    // B and 1 for any direction: charged A with a direction is 5, move 125. In the corner a charge
    // gives 88, up adds 5 and down adds 10, and without a charge it is 83.
    const std::vector<Case> cases = {
        {"behind, R", 0x88, 0x0010, 1, 107, 108, X, 0},
        {"behind, L", 0x88, 0x0020, 1, 105, 106, X, 0},
        {"opponent on the apron, A", 0x20, 0x8000, 0, G, D, 105, 0},
        {"on the apron, B", 0x40, 0x4000, 0, G, D, 106, 0},
        {"opponent on the apron, C-down", 0x20, 0x0004, 1, 12, 13, X, 0},
        {"on the apron, C-down", 0x40, 0x0004, 1, 14, 15, X, 0},
        {"corner, uncharged", 0x10, 0x8000, 0, G, D, 83, 0},
        {"corner, charged, up", 0x12, 0x8800, 0, G, D, 93, 0},
        {"corner, charged, down", 0x12, 0x4400, 0, G, D, 98, 0},
        {"corner, charged", 0x12, 0x4000, 0, G, D, 88, 0},
        {"C-down", 0x80, 0x0004, 1, 10, 11, X, 0},
        {"special, charged, stick", 0x80083, 0, 0, G, D, 58, 0},
        {"special, charged, stick, behind", 0x8008B, 0, 0, G, D, 69, 0},
        {"special, A and B: the opponent's 183", 0x81, 0xC000, 0, G, D, 183, 1},
        {"special behind, A and B: the opponent's 184", 0x89, 0xC000, 0, G, D, 184, 1},
        {"A", 0x80, 0x8000, 0, G, D, 100, 0},
        {"B up", 0x80, 0x4800, 0, G, D, 104, 0},
        {"charged B down", 0x82, 0x4400, 0, G, D, 111, 0},
        {"behind, charged A with a direction", 0x8A, 0x8100, 0, G, D, 125, 0},
        {"behind, B", 0x88, 0x4000, 0, G, D, 122, 0},
        {"no usable button", 0x80, 0x0100, 2, G, D, X, 0},
        {"no variant", 0x00, 0x8000, 2, G, D, X, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows with result 1 change both actions, so the hold is set up again for each row.
        hold(c.options);
        rig.h.write_u16(W(0) + wr::move_number, 0);
        rig.h.write_u16(W(1) + wr::move_number, 0);
        EXPECT_EQ(choose(c.options, c.input), c.result);
        EXPECT_EQ(action(0), c.a_action);
        EXPECT_EQ(action(1), c.v_action);
        const auto sel = rig.calls_of({"wrestler_select_move"});
        if (c.move == X) {
            EXPECT_TRUE(sel.empty());
        } else {
            // Stops the test here if nothing was selected, since the next check reads the first
            // entry.
            ASSERT_EQ(sel.size(), 1u);
            EXPECT_EQ(sel[0], "wrestler_select_move(" + hex(W(0)) + "," + hex(uint32_t(c.move_slot)) + "," +
                                  hex(uint32_t(c.move)) + ")");
        }
        if (c.result == 1) {
            EXPECT_EQ(low(1) & 0x2000000, 0x2000000u);
        }
    }
}

TEST_F(MatchGrappleHold, AHeldMoveKeepsTheOpponentInTheRingAndIsMovedOnByFiveOutsideIt) {
    // Move 100 is what an uncharged A picks from table A, and bit 0x1000 in its word marks it as a
    // held move.
    move_words = {{100, 0x1000}};
    EXPECT_EQ(choose(0x80, 0x8000), 1u);
    EXPECT_EQ(action(0), 72);
    EXPECT_EQ(action(1), 73);
    // Bit 0x4 of flags_high is the one that makes a wrestler protected in the contact test, so
    // nobody can grapple either of them out of the held move.
    EXPECT_EQ(rig.h.read_u32(W(0) + wr::flags_high) & 0x4, 0x4u);
    EXPECT_EQ(rig.h.read_u32(W(1) + wr::flags_high) & 0x4, 0x4u);
    EXPECT_EQ(low(0) & 0x6000000, 0x6000000u);
    EXPECT_EQ(low(1) & 0x6000000, 0x2000000u);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
    EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
    // On the floor the move five further on is taken instead.
    hold(0x80);
    rig.h.write_u32(W(0) + wr::flags_low, kFloor);
    // Result 0 this time: move 105 has no entry in move_words, so its word is 0 and it goes on as
    // a plain move. It is printed as 69 in hex.
    EXPECT_EQ(choose(0x80, 0x8000), 0u);
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}).back(), "wrestler_select_move(" + hex(W(0)) + ",0,69)");
}

TEST_F(MatchGrappleHold, AReversalIsRolledOnceOnTheFirstPressAndCountsOnlyAgainstAMoveWithBitOne) {
    rig.fake(act_chance_roll, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    // No press: no roll.
    rig.h.call(grapple_try_reversal, {W(1), W(0), 0x0F0F});
    EXPECT_EQ(count("act_chance_roll"), 0u);
    EXPECT_EQ(low(1) & 0x300000, 0u);
    // A special state on either side: no roll either.
    rig.h.write_u32(W(0) + wr::flags_low, kRing | 0x1000);
    rig.h.call(grapple_try_reversal, {W(1), W(0), 0x8000});
    EXPECT_EQ(count("act_chance_roll"), 0u);
    rig.h.write_u32(W(0) + wr::flags_low, kRing);
    // Two counting presses one after the other give a single roll. The first press decides, so
    // hammering the buttons does not improve the odds.
    for (const uint16_t press : {0x0010, 0x4000}) rig.h.call(grapple_try_reversal, {W(1), W(0), press});
    EXPECT_EQ(rig.calls_of({"act_chance_roll"}), (std::vector<std::string>{"act_chance_roll(" + hex(W(1)) + ",0,1)"}));
    // Bit 0x100000 is the armed reversal that grapple_check_counter looks for. After a successful
    // roll both bits of the pair are set.
    EXPECT_EQ(low(1) & 0x300000, 0x300000u);

    struct Case {
        uint32_t options, move_word;
        uint32_t result;
        int16_t counter_move; // -1: the reaction of the move; 0 none
        uint32_t v_opts;
    };
    // Without bit 0x1 in the move's word nothing can be countered. With it, the ordinary and the
    // corner hold give a reaction and still return 0, while from behind and on the apron the
    // grappled wrestler gets a counter move and the result is 1. A charged hold from behind takes
    // 71 instead of 70 and changes the options to 0x2, and 0x60, with both apron bits, gives the
    // move of 0x40. Bit 0x08 without 0x80 gives nothing.
    const std::vector<Case> cases = {
        {0x80, 0x0, 0, 0, 0x80}, {0x80, 0x1, 0, -1, 0x80},  {0x10, 0x1, 0, -1, 0x80},  {0x88, 0x1, 1, 70, 0x80},
        {0x8A, 0x1, 1, 71, 0x2}, {0x20, 0x1, 1, 185, 0x80}, {0x60, 0x1, 1, 186, 0x80}, {0x08, 0x1, 0, 0, 0x80},
    };
    rig.fake(act_reaction_variant, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 33); });
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options) + " word " + std::to_string(c.move_word));
        rig.h.write_u32(W(0) + kOpts, c.options);
        rig.h.write_u32(W(1) + kOpts, 0x80);
        rig.h.write_u32(W(0) + kMoveWord, c.move_word);
        // Armed by hand, so the check is tested apart from the roll.
        rig.h.write_u32(W(1) + wr::flags_low, kRing | 0x100000);
        rig.clear();
        rig.h.call(grapple_check_counter, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0(), c.result);
        const auto sel = rig.calls_of({"wrestler_select_move"});
        if (c.counter_move == 0) {
            EXPECT_TRUE(sel.empty());
        } else if (c.counter_move == -1) {
            // 21 is the faked reaction 33 in hex. It is looked up in slot 0's table, as it answers
            // slot 0's move, while a counter move below comes from slot 1's own.
            EXPECT_EQ(sel, (std::vector<std::string>{"wrestler_select_move(" + hex(W(1)) + ",0,21)"}));
            EXPECT_EQ(low(1) & 0x80000, 0x80000u);
        } else {
            EXPECT_EQ(sel, (std::vector<std::string>{"wrestler_select_move(" + hex(W(1)) + ",1," +
                                                     hex(uint32_t(c.counter_move)) + ")"}));
        }
        EXPECT_EQ(opts(1), c.v_opts);
    }
    // Not armed: nothing counts.
    rig.h.write_u32(W(1) + wr::flags_low, kRing);
    rig.h.write_u32(W(0) + kOpts, 0x88);
    rig.h.call(grapple_check_counter, {W(0), W(1)});
    EXPECT_EQ(rig.h.v0(), 0u);
}

TEST_F(MatchGrappleHold, ACounteredMoveSwapsTheLeadAndAMoveHandsBothToTheMoveActions) {
    // The move actions do nothing here, so what the hold's handlers wrote on the way into them
    // stays to be checked.
    map_action(68, kActionHandlerNone);
    map_action(69, kActionHandlerNone);
    // The grappled wrestler countered: its counter move is selected, both go into 68/69 reversed.
    move_words = {{120, 0x1}};
    rig.h.write_u32(W(1) + wr::flags_low, kRing | 0x100000);
    // Bit 0x2 of the grappler's sub-state says that an input has been taken.
    rig.h.write_u16(W(0) + wr::sub_state, 0x2);
    rig.h.write_u16(W(0) + wr::phase, 3);
    rig.h.write_u16(W(1) + wr::phase, 3);
    rig.h.write_u16(data::grapple_followup_input, 0x8000);
    // With 0x88 and A, the choice is table B's entry 0, move 120, and its word has the bit that
    // lets it be countered.
    rig.h.write_u32(W(0) + kOpts, 0x88);
    rig.h.write_u32(W(1) + kOpts, 0x88);
    // The grappler's dispatch finds the counter, adds bit 0x4 to its sub-state and starts step 1
    // of the other's move 70, 5500 + 140 + 1 = 5641. The actions change only in the grappled
    // wrestler's dispatch that follows, so the order of the two matters.
    dispatch(0, 1, 0);
    EXPECT_EQ(rig.h.read_u16(W(0) + wr::sub_state), 0x6);
    EXPECT_EQ(motion(0), 5500 + 2 * 70 + 1); // step 1 of the grappled wrestler's counter move 70
    dispatch(1, 0, 0);
    EXPECT_EQ(action(1), 68);
    EXPECT_EQ(action(0), 69);
    EXPECT_EQ(motion(1), 5500 + 2 * 70);
    // The lead passes over completely: the new leader gets the flag and the follower link, and the
    // old one loses both. If both kept the flag, an update that serves leaders first would take
    // both for holders.
    EXPECT_EQ(low(1) & kLowLeader, kLowLeader);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(W(0) + kBeatenBy), 1);
    EXPECT_EQ(opts(1), 0x88u);

    // An uncountered move: the grappler plays its step 0 in action 68, the grappled step 1 in 69.
    hold(0x80);
    // With no words planted, move 100 cannot be countered.
    move_words = {};
    // Takes away the armed bit as well as the lead that slot 1 won above.
    rig.h.write_u32(W(1) + wr::flags_low, kRing);
    rig.h.write_u16(W(0) + wr::phase, 3);
    rig.h.write_u16(W(1) + wr::phase, 3);
    rig.h.write_u16(data::grapple_followup_input, 0x8000);
    // The grappler goes first because its dispatch selects the move whose step 1 the other one
    // then plays.
    dispatch(0, 1, 0);
    EXPECT_EQ(action(0), 68);
    EXPECT_EQ(motion(0), 5500 + 2 * 100);
    dispatch(1, 0, 0);
    EXPECT_EQ(action(1), 69);
    EXPECT_EQ(motion(1), 5500 + 2 * 100 + 1);
}

TEST_F(MatchGrappleHold, ATimeOutLetsGoAndTheRoleSwapTurnsTheGrapplerAround) {
    map_action(41, kActionHandlerNone);
    hold(0x80);
    rig.clear();
    rig.h.write_u16(W(0) + wr::phase, 7);
    rig.h.write_u16(W(1) + wr::phase, 7);
    // No frames left means that the let-go motion is over, which is what phase 7 waits for.
    set_frames(0, 0);
    set_frames(1, 0);
    dispatch(0, 1, 0);
    // The first wrestler ends the move and gives up the lead and its follower. The second returns
    // to neutral in its own dispatch.
    EXPECT_EQ(count("act_end_move"), 1u);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    dispatch(1, 0, 0);
    EXPECT_EQ(action(1), kActionNeutral);
    // The opponent on the apron: the grappler steps back with 5311 first.
    hold(0x20);
    rig.h.write_u16(W(0) + wr::phase, 7);
    set_frames(0, 0);
    rig.clear();
    dispatch(0, 1, 0);
    EXPECT_EQ(motion(0), 5311);
    EXPECT_EQ(phase(0), 9);
    EXPECT_EQ(count("wrestler_clamp_to_area_in_motion"), 0u);

    // The role swap.
    hold(0x40082);
    rig.h.write_u16(W(0) + wr::phase, 8);
    rig.h.write_u16(W(1) + wr::phase, 8);
    set_frames(0, 0);
    set_frames(1, 0);
    rig.clear();
    dispatch(0, 1, 0);
    // The one who grappled goes into the grappled action at phase 2, the wait, so the placement
    // walks are not run again.
    EXPECT_EQ(action(0), 65);
    EXPECT_EQ(phase(0), 2);
    EXPECT_EQ(opts(0), 0x40082u);
    EXPECT_EQ(motion(0), 4975);
    EXPECT_EQ(
        rig.calls_of({"act_apply_move_damage"}),
        (std::vector<std::string>{"act_apply_move_damage(" + hex(W(0)) + "," + hex(W(1)) + "," + hex(W(0)) + ")"}));
    dispatch(1, 0, 0);
    EXPECT_EQ(action(1), 64);
    EXPECT_EQ(phase(1), 2);
    // The new grappler ends up with 0x80 | 0x08 | 0x2: ordinary, from behind and charged, although
    // its own options had no charge bit. The timer of 90 below is the one of a charged hold, and
    // 4974 and 4975 are the motions of a grapple from behind.
    EXPECT_EQ(opts(1), 0x8Au);
    EXPECT_EQ(s16(W(1) + wr::counter), 90);
    EXPECT_EQ(motion(1), 4974);
    EXPECT_EQ(low(1) & kLowLeader, kLowLeader);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
}

// ---- the placement of paired and double-team moves ----

TEST_F(MatchGrapple, FormationOffsetsAndFacingsWithTheLaterBitWinning) {
    struct Case {
        // The spot is an offset from the victim in the victim's own directions, +z being in front
        // of it. The angle is added to the victim's facing.
        uint32_t options;
        float x, z;
        int32_t angle;
    };
    // 0x100 stands in front and to one side, 0x200 behind and to one side, and 0x800 mirrors the
    // side of either. 0x400 is straight ahead, or straight behind with 0x08. When two formation
    // bits are set the higher one wins, so 0x300 equals 0x200 and 0x500 equals 0x400.
    const std::vector<Case> cases = {
        {0x100, 50.0f, 80.0f, 2389},  {0x900, -50.0f, 80.0f, 1707}, {0x200, -50.0f, -80.0f, 341},
        {0xA00, 50.0f, -80.0f, -341}, {0x400, 0.0f, 80.0f, 2048},   {0x408, 0.0f, -80.0f, 0},
        {0x500, 0.0f, 80.0f, 2048},   {0x508, 0.0f, -80.0f, 0},     {0x300, -50.0f, -80.0f, 341},
        {0x000, 7.0f, 9.0f, 0},
    };
    const uint32_t rec = data::place_point; // slot 0's record
    rig.h.write_u32(W(1) + wr::facing, 1024);
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.options));
        // Marks that show in the last row that, with no formation bit, the offset is left as it
        // was. The facing is written even then.
        rig.h.write_f32(rec, 7.0f);
        rig.h.write_f32(rec + 8, 9.0f);
        rig.h.write_u32(W(0) + kOpts, c.options);
        rig.h.call(move_pair_place_by_formation, {W(0), W(1), rec});
        EXPECT_EQ(rig.h.read_f32(rec), c.x);
        EXPECT_EQ(rig.h.read_f32(rec + 8), c.z);
        // Wraps the sum into -2048 to 2047. For the first row, 1024 + 2389 = 3413 becomes -683.
        const int32_t want = ((1024 + c.angle + 2048) & 0xFFF) - 2048;
        EXPECT_EQ(rig.h.read_s32(rec + 0xC), want);
        EXPECT_EQ(s16(W(0) + wr::counter), 0);
    }
}

TEST_F(MatchGrapple, AFormationGlideTurnsATenthAFrameAndSnapsOntoTheSpotOfThePushedPoint) {
    rig.fake(wrestler_clamp_to_area_with_point, [](uint8_t* rdram, RegisterContext* ctx) {
        // The area pushes the three and the point by -1 along x on every call.
        const uint32_t point = arg_u32(rdram, ctx, 4);
        // The push adds up: after ten glide calls the shared point is at x -10, and the final spot
        // is measured from there and not from where the victim stood at first.
        rdram_write_f32(rdram, point, rdram_read_f32(rdram, point) - 1.0f);
    });
    // The victim (slot 1) at (0, 60) facing 0 took its root as its record point; slot 0 joins
    // from one side in front (0x400 with 0x08: 80 behind it, facing as it).
    const uint32_t rec = data::place_point, v_rec = data::place_point + 16;
    rig.h.write_f32(v_rec, 0.0f);
    rig.h.write_f32(v_rec + 8, 60.0f);
    // A facing that is no multiple of the turn step, so the glide cannot reach it by steps alone.
    rig.h.write_u32(W(1) + wr::facing, 5);
    rig.h.write_u32(W(0) + wr::facing, uint32_t(-1000));
    rig.h.write_u32(W(0) + kOpts, 0x408);
    rig.h.call(move_pair_place_by_formation, {W(0), W(1), rec});
    EXPECT_EQ(rig.h.read_s32(W(0) + kTurn), 100); // 1005 / 10
    int calls = 0;
    // Ten calls glide and turn by 100, which brings the facing from -1000 to 0. The eleventh
    // returns 1 and sets the facing to the victim's 5.
    for (; calls < 20; ++calls) {
        rig.h.call(move_pair_follow_step, {W(0), W(1), W(2), rec, v_rec});
        if (rig.h.v0() == 1) break;
        EXPECT_EQ(facing(0), -1000 + 100 * (calls + 1));
    }
    EXPECT_EQ(calls, 10);
    EXPECT_EQ(facing(0), 5);
    // The call that snaps does not run the clamp again, so the point is not pushed an eleventh
    // time.
    EXPECT_EQ(count("wrestler_clamp_to_area_with_point"), 10u);
    // Snapped 80 behind the pushed point by the victim's facing.
    const double a = 5 * 3.141592653589793 / 2048.0;
    // 80 behind the point (-10, 60), along the victim's facing of 5 units, which is why x is
    // slightly off -10.
    EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position), -10.0 - 80.0 * std::sin(a), 1e-3);
    EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position + 8), 60.0 - 80.0 * std::cos(a), 1e-3);
    // Every further call snaps again.
    rig.h.call(move_pair_follow_step, {W(0), W(1), W(2), rec, v_rec});
    EXPECT_EQ(rig.h.v0(), 1u);
}

TEST_F(MatchGrapple, SidePlacementsBySidesAndOptionsAndTheTurnStepsSixFrames) {
    // Four different values, so a spot read from the wrong side's entry would show.
    constexpr float kEdge[4] = {210.0f, 211.0f, -212.0f, -213.0f};
    for (uint32_t k = 0; k < 4; ++k) rig.h.write_f32(data::side_edge_coords + 4 * k, kEdge[k]);
    struct Case {
        const char* what;
        int16_t action;
        uint32_t options; // the attacker's
        int16_t own_side, other_side;
        int16_t motion;
        uint32_t value;
        int32_t target;
        float x, z; // the spot; NAN: no glide
    };
    // md::kSideAnglesB: side facings -2048, -1024, 0, 1024. The mover's body centre is (10, 20),
    // the other's (30, 40), its root (31, 41).
    const std::vector<Case> cases = {
        {"attacker on side 1", 112, 0x0, 1, 0, 5419, 3, -1024, 211.0f, 40.0f},
        {"attacker on side 2, in front", 112, 0x8, 2, 0, 5425, 3, 0, 30.0f, -212.0f},
        {"attacker, floor to apron", 112, 0x4000, 0, 2, 5417, 3, 0, 31.0f, 41.0f - 77.0f},
        {"attacker, floor to apron, further", 112, 0x804000, 0, 2, 5427, 3, 0, 31.0f, 41.0f - 77.0f},
        {"victim of an apron grab stays", 113, 0x4000, 3, 0, 5418, 2, 1024, NAN, NAN},
        {"victim of an apron grab, further", 113, 0x804000, 3, 0, 5428, 2, 1024, NAN, NAN},
        {"victim faces away", 113, 0x8000, 0, 1, 5420, 3, 1024, 190.0f, 20.0f},
        {"victim in front", 113, 0x8008, 0, 2, 5426, 3, 0, 10.0f, -190.0f},
    };
    // The facing field of slot 0's placement record, 12 bytes in, after the three coordinates.
    const uint32_t out = data::place_point + 0xC;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        place(0, 10.0f, 20.0f);
        place(1, 30.0f, 40.0f);
        // The root is set one unit off the centre on both axes, which tells apart the rows that
        // aim at the root (31, 41) from those that aim at the centre (30, 40).
        rig.h.write_f32(W(1) + wr::position, 31.0f);
        rig.h.write_f32(W(1) + wr::position + 8, 41.0f);
        rig.h.write_u16(W(0) + wr::action, uint16_t(c.action));
        // The options that matter are the attacker's, whichever of the two moves, so they go to
        // slot 0 in action 112 and to slot 1 in action 113.
        rig.h.write_u32(W(0) + kOpts, c.action == 112 ? c.options : 0);
        rig.h.write_u32(W(1) + kOpts, c.action == 112 ? 0 : c.options);
        rig.h.write_u16(W(0) + wr::ring_side, uint16_t(c.own_side));
        rig.h.write_u16(W(1) + wr::ring_side, uint16_t(c.other_side));
        rig.h.write_u32(W(0) + wr::facing, 100);
        // A leftover step. The rows that stay in place must clear it, or the wrestler would drift.
        rig.h.write_f32(W(0) + wr::displacement, 5.0f);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.clear();
        rig.h.call(move_pair_place_by_side, {W(0), W(1), out});
        EXPECT_EQ(rig.calls_of({"wrestler_set_motion"}),
                  (std::vector<std::string>{"wrestler_set_motion(" + hex(W(0)) + "," + hex(uint32_t(c.motion)) + "," +
                                            std::to_string(c.value) + ")"}));
        EXPECT_EQ(rig.h.read_s32(out), c.target);
        // The turn goes the short way round: 6144 keeps the sum positive, the remainder wraps it
        // and 2048 brings it back around zero. From 100 to -1024 this is -1124, and a sixth of
        // that is -187.
        EXPECT_EQ(rig.h.read_s32(W(0) + kTurn), ((c.target - 100 + 6144) % 4096 - 2048) / 6);
        if (std::isnan(c.x)) {
            EXPECT_EQ(rig.h.read_f32(W(0) + wr::displacement), 0.0f);
            EXPECT_EQ(rig.h.read_f32(W(0) + wr::displacement + 8), 0.0f);
        } else {
            EXPECT_NEAR(rig.h.read_f32(W(0) + wr::displacement), (c.x - 10.0f) / 6.0f, 1e-3);
            EXPECT_NEAR(rig.h.read_f32(W(0) + wr::displacement + 8), (c.z - 20.0f) / 6.0f, 1e-3);
        }
    }
    // The turn: six steps of the planned turn, the exact facing on the seventh call.
    rig.h.write_u32(W(0) + wr::facing, 0);
    // 170 is 1023 / 6 cut to a whole number. Six steps reach 1020, and the seventh call sets 1023.
    rig.h.write_u32(W(0) + kTurn, 170);
    rig.h.write_u16(W(0) + wr::counter, 0);
    int calls = 0;
    while (calls < 20) {
        rig.h.call(move_pair_turn_step, {W(0), 1023});
        if (rig.h.v0() == 1) break;
        ++calls;
    }
    EXPECT_EQ(calls, 6);
    EXPECT_EQ(facing(0), 1023);
    // A ring side outside 0..3 places nobody.
    rig.h.write_u16(W(0) + wr::ring_side, 4);
    testing::internal::CaptureStderr();
    rig.h.call(move_pair_place_by_side, {W(0), W(1), out});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("ring side 4 refused"), std::string::npos);
    // With no usable side, the planned facing is the wrestler's own present one, 1023, and the
    // step is zero, so it neither turns nor moves.
    EXPECT_EQ(rig.h.read_s32(out), 1023);
    EXPECT_EQ(rig.h.read_f32(W(0) + wr::displacement), 0.0f);
}

// ---- a scene on the synthetic cartridge's data ----

namespace {

struct Frame {
    int16_t action[2], phase[2], motion[2];
    int32_t facing[2];
    // gtest compares the rows with this, so a field added to Frame has to be added here as well as
    // in the printer below.
    bool operator==(const Frame& o) const {
        for (uint32_t s = 0; s < 2; ++s)
            if (action[s] != o.action[s] || phase[s] != o.phase[s] || motion[s] != o.motion[s] ||
                facing[s] != o.facing[s])
                return false;
        return true;
    }
};
// Prints in the same nesting as the rows of the expected table, so a frame from a failure message
// can be set beside its row or pasted in.
[[maybe_unused]] std::ostream& operator<<(std::ostream& os, const Frame& f) {
    return os << "{{" << f.action[0] << "," << f.action[1] << "},{" << f.phase[0] << "," << f.phase[1] << "},{"
              << f.motion[0] << "," << f.motion[1] << "},{" << f.facing[0] << "," << f.facing[1] << "}}";
}

// Runs both wrestlers through whole frames with the real move selection on planted tables, where
// the classes above fake it. Each frame is dispatch_all(), then a look at the records, then
// play().
class MatchGrappleScene : public MatchGrapple {
public:
    MatchGrappleScene() {
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        // Maps every animation number to itself for all four slots, so the motions in the trace
        // can be worked out from the move number alone.
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t i = 0; i < anim_map_rec::kEntries; ++i)
                rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s + 2 * i, uint16_t(i));
        // The attempt has to turn the wrestler by the pad here, which the base class's fake would
        // leave out.
        rig.real(act_walk_by_input);
        rig.h.write_u16(data::intro_flags, 0x0002); // the fight is on
        // Motions last 8 frames with their active window on frames 2..4, unless named here.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            const auto longer = lengths.find(id);
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(longer != lengths.end() ? longer->second : 8));
            rdram_write_u16(rdram, w + wr::frame, 0);
            rdram_write_u8(rdram, w + wr::mark_a, 2);
            rdram_write_u8(rdram, w + wr::mark_b, 4);
            rdram_write_u8(rdram, w + wr::mark_c, 100); // no reversal frame in the move actions
        });
    }
    // One frame's dispatches as the update loop serves them: from a slot that rotates every
    // frame, holders first with the wrestlers they hold right after them, then the rest.
    void dispatch_all(int frame, const std::vector<uint16_t>& pads) {
        bool served[2] = {false, false};
        const auto serve = [&](uint32_t s) {
            served[s] = true;
            // The opponent is taken from the record's own target, so a change of target in one
            // serve holds for the next.
            dispatch(s, rig.h.read_u8(W(s) + wr::target), pads[s]);
        };
        std::vector<uint32_t> order;
        // Steps through all four slots but keeps the two in play, so the order is not a plain
        // alternation: frame 0 serves 0, 1; frame 1 serves 1, 0; frames 2 and 3 serve 0, 1 again;
        // frame 5 serves 1, 0. This is why slot 1 still moves as neutral on frame 5, before slot
        // 0's reach takes it.
        for (uint32_t i = 0; i < 4; ++i)
            if (((uint32_t(frame) + i) & 3u) < 2) order.push_back((uint32_t(frame) + i) & 3u);
        for (const uint32_t s : order) {
            if (!(low(s) & kLowLeader) || served[s]) continue;
            serve(s);
            // Read after the leader was served, because that dispatch may have let go or taken
            // hold. 0xFF fails the test against 2, so a leader without a follower serves nobody
            // else.
            const uint8_t held = rig.h.read_u8(W(s) + wr::follower);
            if (held < 2 && !served[held]) serve(held);
        }
        for (const uint32_t s : order)
            if (!served[s]) serve(s);
    }
    void play() {
        // A motion with no frames left stays at zero instead of going below it.
        for (uint32_t s = 0; s < 2; ++s)
            if (s16(W(s) + wr::frames_left) > 0) tick(s);
    }
};

} // namespace

// Slot 0 stands 60 from slot 1, which faces it, 473 units to slot 0's right; slot 0's player
// holds A for two frames (the grapple attempt of action 63 charges and turns 341 a frame toward
// slot 1), lets go (the reach, motion 4966, turning 22 a frame until its active window is over),
// the reach takes slot 1 on its window's first frame (the ordinary grapple, actions 64 and 65);
// both walk into their hold over six frames (motions 4970 and 4971, slot 1 turning to face slot
// 0's new facing); on frame 16 slot 0's player presses A with up: the follow-up move 101 (table A,
// uncharged, A, up), which slot 0 plays as the move's attacker (action 68) on slot 1 (action 69).
TEST_F(MatchGrappleScene, AGrappleFromTheNeutralStateWithAFollowUpByAWithUp) {
    map_action(68, act_state_pair_attack);
    map_action(69, act_state_pair_defend);
    // Twelve frames, so that the walk motions outlast the six-frame walk and the hold has them
    // still playing when the follow-up comes on frame 16.
    lengths = {{4970, 12}, {4971, 12}};
    rig.h.write_u16(W(0) + wr::character, 0);
    place(0, 0.0f, 0.0f);
    // About 60.2 away, at an angle of 473.7 that is cut to 473.
    place(1, 40.0f, 45.0f);
    rig.h.write_u32(W(0) + wr::facing, 0);
    // Half a turn from slot 0's 473 this is -1575, the facing that the hold gives slot 1. In
    // neutral, slot 1 turns by its own measured angle of -1574.3, cut toward zero to -1574, which
    // explains the one unit between the rows before, during and after the hold.
    rig.h.write_u32(W(1) + wr::facing, uint32_t(473 - 2048));
    std::vector<Frame> trace;
    for (int f = 0; f < 28; ++f) {
        // A is down on frames 0, 1 and 2. On frame 16 the pad is A with up, given for that one
        // frame.
        const uint16_t pad = f < 3 ? 0x8000 : f == 16 ? 0x8800 : 0;
        dispatch_all(f, {pad, 0});
        Frame r{};
        for (uint32_t s = 0; s < 2; ++s)
            r.action[s] = action(s), r.phase[s] = phase(s), r.motion[s] = motion(s), r.facing[s] = facing(s);
        // Recorded before play() moves the motions on, so a row shows what the dispatches of that
        // frame left.
        trace.push_back(r);
        play();
    }
    // Actions, phases, motions and facings of slots 0 and 1. 5031 is the standing motion of the
    // neutral state, 4966 the uncharged reach; move m's step k plays motion 5493 + 2m + k.
    const std::vector<Frame> want = {
        {{63, 41}, {2, 0}, {5031, 5031}, {473, -1574}}, // 0: A: the attempt, facing slot 1
        {{63, 41}, {2, 0}, {5031, 5031}, {473, -1574}}, // 1
        {{63, 41}, {2, 0}, {5031, 5031}, {473, -1574}}, // 2: three frames charged
        {{63, 41}, {4, 0}, {4966, 5031}, {473, -1574}}, // 3: released: the reach
        {{63, 41}, {4, 0}, {4966, 5031}, {473, -1574}}, // 4
        {{64, 65}, {0, 0}, {4966, 5031}, {473, -1574}}, // 5: its window: the grapple (slot 1 served first)
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 6: the walks
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 7
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 8
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 9
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 10
        {{64, 65}, {1, 1}, {4970, 4971}, {473, -1574}}, // 11
        {{64, 65}, {2, 2}, {4970, 4971}, {473, -1575}}, // 12: in place, facing each other exactly
        {{64, 65}, {2, 2}, {4970, 4971}, {473, -1575}}, // 13: the wait
        {{64, 65}, {2, 2}, {4970, 4971}, {473, -1575}}, // 14
        {{64, 65}, {2, 2}, {4970, 4971}, {473, -1575}}, // 15
        {{64, 65}, {3, 3}, {4970, 4971}, {473, -1575}}, // 16: A with up taken
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 17: move 101, steps 0 and 1
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 18
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 19
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 20
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 21
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 22
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 23
        {{68, 69}, {0, 0}, {5695, 5696}, {473, -1575}}, // 24
        {{41, 41}, {0, 0}, {5031, 5031}, {473, -1574}}, // 25: both stand again
        {{41, 41}, {0, 0}, {5031, 5031}, {473, -1574}}, // 26
        {{41, 41}, {0, 0}, {5031, 5031}, {473, -1574}}, // 27
    };
    // Stops the test if the lengths differ, since the next loop indexes both lists together.
    ASSERT_EQ(trace.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) EXPECT_EQ(trace[f], want[f]) << "frame " << f;
    // 65 is move 101 in hex: table A, uncharged, A with up. It is selected once, by the grappler,
    // from its own table.
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}),
              (std::vector<std::string>{"wrestler_select_move(" + hex(W(0)) + ",0,65)"}));
    EXPECT_EQ(
        rig.calls_of({"act_apply_move_damage"}),
        (std::vector<std::string>{"act_apply_move_damage(" + hex(W(0)) + "," + hex(W(0)) + "," + hex(W(1)) + ")"}));
    // Three frames counted, short of the eight that make a charge, so the option word below has no
    // 0x2.
    EXPECT_EQ(s16(data::grapple_charge_frames), 3);
    EXPECT_EQ(opts(0), 0x80u); // the ordinary grapple, uncharged
    // The grappler walked back to the ordinary grapple's gap of 73.5.
    const float dx = rig.h.read_f32(W(1) + wr::centre) - rig.h.read_f32(W(0) + wr::centre);
    const float dz = rig.h.read_f32(W(1) + wr::centre + 8) - rig.h.read_f32(W(0) + wr::centre + 8);
    // Measured after the whole move, which shows that neither the wait nor the move actions
    // shifted the pair from the placement.
    EXPECT_NEAR(std::sqrt(dx * dx + dz * dz), 73.5f, 0.05f);
}

TEST_F(MatchGrapple, TheReachTurns22AFrameOnlyUntilItsWindowEndsAndNeverInTheVariantOrFromTheApron) {
    map_action(63, kAttemptHandler);
    place(1, 300.0f, 0.0f); // far to the right (angle 1024), out of reach
    struct Case {
        uint32_t options;
        int16_t frame;
        int32_t facing;
    };
    // The window runs to frame 4, which still turns, and frame 5 no longer does. The last two rows
    // are inside the turning time on frame 2, so it is option 0x4 or 0x2000 that stops them.
    for (const Case& c : std::vector<Case>{{0, 4, 22}, {0, 5, 0}, {0x4, 2, 0}, {0x2000, 2, 0}}) {
        SCOPED_TRACE(std::to_string(c.options) + " frame " + std::to_string(c.frame));
        rig.h.write_u16(W(0) + wr::action, 63);
        rig.h.write_u16(W(0) + wr::phase, 4);
        rig.h.write_u32(W(0) + kOpts, c.options);
        rig.h.write_u32(W(0) + wr::facing, 0);
        rig.h.write_u8(W(0) + wr::mark_a, 2);
        rig.h.write_u8(W(0) + wr::mark_b, 4);
        // Five frames left keep the reach from ending in this dispatch, and a motion that ended
        // would change the action.
        set_frames(0, 5, c.frame);
        dispatch(0, 1, 0);
        EXPECT_EQ(facing(0), c.facing);
    }
}

TEST_F(MatchGrappleHold, TheGrappledFollowsATimeOutWithTheNextMotionAndTheCornerStepWith5003) {
    // The grappler's wait ran out with motion 4972: the grappled plays 4973 and recovers.
    rig.h.write_u16(W(0) + wr::motion, 4972);
    // Bit 0x1 is the grappler's time-out signal. The grappled wrestler answers it with the number
    // after the grappler's motion, so the two motions have to be neighbours.
    rig.h.write_u16(W(0) + wr::sub_state, 0x1);
    rig.h.write_u16(W(1) + wr::phase, 2);
    dispatch(1, 0, 0);
    EXPECT_EQ(motion(1), 4973);
    EXPECT_EQ(phase(1), 7);
    // The corner variant's charged move with bit 0x200000: both play their step motions 5002 and
    // 5003 and go on to the move actions on the last frame.
    hold(0x12);
    // 93 is the corner's charged move with up, which the input 0x8800 below picks.
    move_words = {{93, 0x200000}};
    rig.h.write_u16(W(0) + wr::phase, 3);
    rig.h.write_u16(W(1) + wr::phase, 3);
    rig.h.write_u16(W(0) + wr::sub_state, 0x2);
    rig.h.write_u16(data::grapple_followup_input, 0x8800);
    dispatch(0, 1, 0);
    dispatch(1, 0, 0);
    EXPECT_EQ(motion(0), 5002);
    EXPECT_EQ(motion(1), 5003);
    EXPECT_EQ(phase(0), 5);
    EXPECT_EQ(phase(1), 5);
    // The step ends with one frame still to go, not at zero. Phase 6 then takes one more dispatch
    // to enter the move actions.
    set_frames(0, 1);
    set_frames(1, 1);
    dispatch(0, 1, 0);
    dispatch(1, 0, 0);
    EXPECT_EQ(phase(0), 6);
    EXPECT_EQ(phase(1), 6);
    dispatch(0, 1, 0);
    dispatch(1, 0, 0);
    EXPECT_EQ(action(0), 68);
    EXPECT_EQ(action(1), 69);
    // The corner variant's moves play with motion value 1.
    const auto motions = rig.calls_of({"wrestler_set_motion"});
    // The next check reads the last two entries, so it must not run with fewer.
    ASSERT_GE(motions.size(), 2u);
    // Compares the last three characters of the recorded call, which hold the third argument of
    // wrestler_set_motion; the motions that the placement walks start pass 2 there.
    EXPECT_EQ(motions[motions.size() - 2].substr(motions[motions.size() - 2].size() - 3), ",1)");
    EXPECT_EQ(motions.back().substr(motions.back().size() - 3), ",1)");
}
