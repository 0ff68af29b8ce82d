// The action system's dispatch and facing on wrestler records of our own: a synthetic action
// table pointing at test handlers (changes of action in the same frame, set actions the next,
// restarts, the cap on endless chains, ids outside the table), the context a handler finds, the
// common endings of moves; then turning, the nearby lists, target switching, corners from pad
// directions, the side steps and the partner's stumble.
#include <gtest/gtest.h>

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

// Scratch addresses in guest memory. The four records share the one block at kParams, and kList
// has 0x100 bytes before kPoint, more than the 48 that a nearby list takes.
constexpr uint32_t kParams = 0x80300100;
constexpr uint32_t kList = 0x80300200, kPoint = 0x80300300;
constexpr uint32_t kHandlers = 0x80600000; // test handler k at kHandlers + 4k

// What a test handler saw when it ran.
struct Seen {
    // Counts calls of frame(), so two entries with the same number ran within one update.
    int frame;
    int16_t action, phase, sub_state;
    uint32_t high, low;
    // Read from the dispatcher's measurement rather than worked out here, so it shows whether that
    // was refreshed before this handler ran.
    float distance;
};
// Handlers are plain functions without access to the fixture, so they report through this pointer.
// It is null outside a test's lifetime, and note() does not check for that.
std::vector<Seen>* g_seen = nullptr;
int g_frame = 0;

// A handler gets no wrestler as an argument; it finds its own through the context word that the
// dispatch fills in.
uint32_t current(uint8_t* rdram) { return rdram_read_u32(rdram, data::act_ctx_current); }
// Must be the first step of a handler: it records the state the handler finds, before the
// handler's own writes.
void note(uint8_t* rdram) {
    const uint32_t w = current(rdram);
    g_seen->push_back({g_frame, rdram_read_s16(rdram, w + wr::action), rdram_read_s16(rdram, w + wr::phase),
                       rdram_read_s16(rdram, w + wr::sub_state), rdram_read_u32(rdram, w + wr::flags_high),
                       rdram_read_u32(rdram, w + wr::flags_low),
                       rdram_read_f32(rdram, data::opp_measure + polar_rec::distance)});
}
// The id goes through int32_t so that a negative one would reach the routine sign-extended, as a
// signed argument register holds it.
void act(uint8_t* rdram, RegisterContext* ctx, const Routine& routine, int16_t action) {
    call(rdram, ctx, routine, {current(rdram), uint32_t(int32_t(action))});
}

// Action 10: marks its frame, moves the opponent away, then changes to 11.
void handler_change(uint8_t* rdram, RegisterContext* ctx) {
    note(rdram);
    const uint32_t w = current(rdram), o = rdram_read_u32(rdram, data::act_ctx_opponent);
    // Raises per-frame marks on purpose, so that the next handler in the same frame can show that
    // they were cleared between the two runs.
    rdram_write_u32(rdram, w + wr::flags_high, rdram_read_u32(rdram, w + wr::flags_high) | 0x1F1Cu);
    rdram_write_u32(rdram, w + wr::flags_low, rdram_read_u32(rdram, w + wr::flags_low) | 0x34000u);
    // Non-zero, so the 0 that action 11 finds must come from the change of action.
    rdram_write_u16(rdram, w + wr::sub_state, 9);
    // Moves the body centre but not the root. The distance action 11 then sees goes from 100 to
    // 130, which ties the measurement to the centre.
    rdram_write_f32(rdram, o + wr::centre + 8, rdram_read_f32(rdram, o + wr::centre + 8) + 30.0f);
    // A change raises kLowActionChanged, and update() dispatches again while that bit stands. That
    // is how action 11 runs in the same frame.
    act(rdram, ctx, wrestler_change_action, 11);
}
// Action 11: sets action 12 for the next frame.
void handler_set(uint8_t* rdram, RegisterContext* ctx) {
    note(rdram);
    // A set leaves kLowActionChanged down, so update() stops here and action 12 first runs in the
    // next frame.
    act(rdram, ctx, wrestler_set_action, 12);
}
// Action 12: counts its phase to 2, then sets itself again.
void handler_restart(uint8_t* rdram, RegisterContext* ctx) {
    note(rdram);
    const uint32_t w = current(rdram);
    const int16_t phase = rdram_read_s16(rdram, w + wr::phase);
    // Runs see phases 0, 1 and 2. The third sets action 12 although it is already 12, which puts
    // the phase back to 0 for the fourth.
    if (phase < 2)
        rdram_write_u16(rdram, w + wr::phase, uint16_t(phase + 1));
    else
        act(rdram, ctx, wrestler_set_action, 12);
}
// Action 13: changes to itself on every run.
void handler_endless(uint8_t* rdram, RegisterContext* ctx) {
    note(rdram);
    // Raises the changed bit on each run, so the chain ends only when the dispatch itself drops
    // the bit.
    act(rdram, ctx, wrestler_change_action, 13);
}
// The order is part of the set-up: entry k becomes action 10 + k, and the handlers name 11, 12 and
// 13 as literals. Moving an entry would send them to the wrong handler.
constexpr TranslatedFunc kTestHandlers[] = {handler_change, handler_set, handler_restart, handler_endless};

// Fixture with four wrestler records, of which slots 0 and 1 are present and target each other.
// Tests either run whole frames through update() or call one routine directly through rig.h; in
// the second case no dispatch has filled the context, so a test writes the context words it needs.
class MatchActions : public ::testing::Test {
protected:
    MatchActions() {
        match_test::plant_for_actions(rig, true);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Character 0xFFFF marks a slot as absent. Tests that need four wrestlers write real
            // numbers over it.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            // Flipping the lowest bit pairs 0 with 1 and 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            // 0xFF reads as -1 in a signed byte, meaning no linked wrestler.
            rig.h.write_u8(w + wr::link1, 0xFF);
            rig.h.write_u8(w + wr::link2, 0xFF);
        }
        // Slot 1 stands 100 along +z from slot 0, which is the distance the first handler is
        // expected to see.
        place(0, 0, 0);
        place(1, 0, 100);
        // Actions 10..13 run the test handlers.
        g_seen = &seen;
        // A global outlives the fixture, so without this reset the frame numbers would carry on
        // from the test before.
        g_frame = 0;
        for (uint32_t k = 0; k < std::size(kTestHandlers); ++k) {
            // Two steps make a handler reachable: the host function is registered at a guest
            // address, then the action table's word is pointed at that address. For k = 3, action
            // 13 leads to kHandlers + 12.
            zarn::register_function_at(kHandlers + 4 * k, kTestHandlers[k]);
            rig.h.write_u32(data::action_handler_table + 4 * (10 + k), kHandlers + 4 * k);
        }
    }
    // The registrations are not held by the fixture, so they are overwritten with null here. The
    // vector behind g_seen dies with the fixture, hence the reset of the pointer too.
    ~MatchActions() override {
        for (uint32_t k = 0; k < std::size(kTestHandlers); ++k) zarn::register_function_at(kHandlers + 4 * k, nullptr);
        g_seen = nullptr;
    }
    // Root and body centre of a slot at (x, 0, z).
    void place(uint32_t slot, float x, float z) {
        // Root and centre get the same x and z; the heights at +4 keep what they had. Tests that
        // need the two apart move one of them afterwards.
        for (uint32_t at : {wr::position, wr::centre}) {
            rig.h.write_f32(wrestler(slot) + at, x);
            rig.h.write_f32(wrestler(slot) + at + 8, z);
        }
    }
    // One wrestler's update as the match flow runs it: dispatched again while its action changed.
    void update(uint32_t slot) {
        // The dispatch takes slot numbers from these two input bytes. The opponent follows the
        // record's target, so changing a target also changes whom the next update measures
        // against.
        rig.h.write_u8(data::act_input_current, uint8_t(slot));
        rig.h.write_u8(data::act_input_opponent, rig.h.read_u8(wrestler(slot) + wr::target));
        // Dispatches at least once. The loop has no limit of its own and relies on the dispatch to
        // clear the changed bit when a chain reaches its cap.
        do rig.h.call(wrestler_action_dispatch);
        while (rig.h.read_u32(wrestler(slot) + wr::flags_low) & kLowActionChanged);
    }
    void frame(uint32_t slot = 0) {
        // Counted up before the update, so handlers note the first frame as 1.
        ++g_frame;
        update(slot);
    }
    int16_t action(uint32_t slot) { return rig.h.read_s16(wrestler(slot) + wr::action); }

    MatchRig rig;
    // GoogleTest builds a new fixture for each test, so the list starts empty.
    std::vector<Seen> seen;
};

TEST_F(MatchActions, AChangeRunsTheNewHandlerThisFrameASetOneTheNextAndSettingTheSameActionRestartsIt) {
    rig.h.write_u16(wrestler(0) + wr::action, 10);
    // Five frames give six runs, because frame 1 runs both action 10 and action 11.
    for (int i = 0; i < 5; ++i) frame();
    struct Want {
        int frame;
        int16_t action, phase;
    };
    // Action 12 enters at phase 0 in frame 2, then at 1 and 2. In frame 4 it finds 2 and sets
    // itself, so frame 5 finds phase 0 again.
    const Want want[] = {{1, 10, 0}, {1, 11, 0}, {2, 12, 0}, {3, 12, 1}, {4, 12, 2}, {5, 12, 0}};
    // Fatal on a mismatch, since the loop below indexes want by the size of seen.
    ASSERT_EQ(seen.size(), std::size(want));
    for (size_t i = 0; i < seen.size(); ++i) {
        EXPECT_EQ(seen[i].frame, want[i].frame) << i;
        EXPECT_EQ(seen[i].action, want[i].action) << i;
        EXPECT_EQ(seen[i].phase, want[i].phase) << i;
    }
    // The changed-to handler finds its sub-state 0, the marks the first one set cleared again and
    // the distance measured anew after the first one moved the opponent.
    EXPECT_EQ(seen[1].sub_state, 0);
    EXPECT_EQ(seen[1].high & kHighFrameMarks, 0u);
    EXPECT_EQ(seen[1].low & kLowFrameMarks, 0u);
    EXPECT_EQ(seen[0].distance, 100.0f);
    EXPECT_EQ(seen[1].distance, 130.0f);
}

TEST_F(MatchActions, TheDispatchFillsTheContextAndRunsThePerFrameStepsBeforeTheHandler) {
    // Action 11 only sets the next action, so the frame holds a single dispatch and the spied
    // steps are recorded once.
    rig.h.write_u16(wrestler(0) + wr::action, 11);
    rig.h.write_u8(wrestler(0) + wr::link1, 1);
    // One placement serves two checks: x = 100 for both puts slot 0's root on the +x side of the
    // ring, and the opponent 50 further along +z gives distance 50 at angle 0.
    place(0, 100, 0);
    place(1, 100, 50);
    // Bit 0x1 and kLowPoseSide lie outside the frame marks and must come through the clearing
    // untouched.
    rig.h.write_u32(wrestler(0) + wr::flags_high, kHighFrameMarks | 0x1u);
    rig.h.write_u32(wrestler(0) + wr::flags_low, kLowFrameMarks | kLowPoseSide);
    rig.h.write_u32(wrestler(1) + wr::flags_high, 0xAAAA0000u);
    rig.h.write_u32(wrestler(1) + wr::flags_low, 0x5555u);
    rig.h.write_u8(data::match_state_flags, kEndStarted);
    for (uint32_t a : {wrestler_hit_count_timer, wrestler_gauge_update, wrestler_stray_timer, team_active_time_tick,
                       act_try_side_hold})
        rig.spy(a);
    frame();
    // An absent link is not a null pointer: slot -1 gives the address one record before the table.
    // Code that tests a link for zero would take it for a wrestler.
    const uint32_t w0 = wrestler(0), w1 = wrestler(1), none = data::wrestler_recs - kWrestlerBytes;
    for (const auto& [at, want] : std::vector<std::pair<uint32_t, uint32_t>>{{data::act_ctx_current, w0},
                                                                             {data::act_ctx_current2, w0},
                                                                             {data::act_ctx_opponent, w1},
                                                                             {data::act_ctx_opponent2, w1},
                                                                             {data::act_ctx_link1, w1},
                                                                             {data::act_ctx_link1_2, w1},
                                                                             {data::act_ctx_link2, none},
                                                                             {data::act_ctx_link2_2, none}})
        EXPECT_EQ(rig.h.read_u32(at), want) << match_test::hex(at);
    // Slot 0 watches slot 1, so its record receives copies of slot 1's two flag words.
    EXPECT_EQ(rig.h.read_u32(w0 + wr::watched_high), 0xAAAA0000u);
    EXPECT_EQ(rig.h.read_u32(w0 + wr::watched_low), 0x5555u);
    // Marks cleared, other bits kept, the protection set because the match has ended.
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].high, 0x1u | kHighProtected);
    EXPECT_EQ(seen[0].low, kLowPoseSide);
    EXPECT_EQ(seen[0].distance, 50.0f);
    EXPECT_EQ(rig.h.read_s32(data::opp_measure + polar_rec::angle), 0);
    EXPECT_EQ(rig.h.read_s16(w0 + wr::ring_side), 1); // root on +x
    const std::string w = match_test::hex(w0);
    // Compares the whole list, so the order of the steps and their arguments are checked along
    // with the fact that they ran.
    EXPECT_EQ(rig.calls(),
              (std::vector<std::string>{"wrestler_hit_count_timer(" + w + ",1)", "wrestler_gauge_update(" + w + ",2)",
                                        "wrestler_stray_timer(" + w + ")", "team_active_time_tick(" + w + ")",
                                        "act_try_side_hold(" + w + ",0,0,0)"}));
    EXPECT_EQ(action(0), 12);
}

TEST_F(MatchActions, AChainOfChangesIsCutAfterItsCapAndTheActionRunsAgainNextFrame) {
    rig.h.write_u16(wrestler(0) + wr::action, 13);
    const std::string log = core_test::game_lines_of([&] { frame(); });
    // The first run precedes the first change, and each change let through adds one more run.
    EXPECT_EQ(seen.size(), 1u + kActionChainCap);
    EXPECT_NE(log.find("slot 0 changed its action 32 times in one frame; action 13 waits for the next frame"),
              std::string::npos)
        << log;
    // With the bit still up, update() would dispatch again and the frame would not end.
    EXPECT_EQ(rig.h.read_u32(wrestler(0) + wr::flags_low) & kLowActionChanged, 0u);
    core_test::game_lines_of([&] { frame(); });
    // The action was kept and not dropped, so the second frame plays out another full chain of the
    // same length.
    EXPECT_EQ(seen.size(), 2u * (1u + kActionChainCap));
    EXPECT_EQ(seen.back().frame, 2);
}

TEST_F(MatchActions, AnActionIdOutsideTheTableEndsTheProgramNamingSlotAndId) {
    // The two ids just outside the table: 132 is one past the last, and -1 checks that the id is
    // read as signed.
    for (const int16_t id : {int16_t(132), int16_t(-1)}) {
        rig.h.write_u16(wrestler(1) + wr::action, uint16_t(id));
        // The update runs in a child process, so its exit does not end the test run. The expected
        // text is a regular expression, which is why the brackets are escaped.
        EXPECT_EXIT(update(1), ::testing::ExitedWithCode(1),
                    "slot 1 has action " + std::to_string(id) + ", outside the action table \\(0..131\\)");
    }
    // A slot outside the four is refused.
    rig.h.write_u8(data::act_input_current, 4);
    // Calls the dispatch directly, because update() would first read a target from a record for
    // slot 4, and there are only four records.
    const std::string log = core_test::game_lines_of([&] { rig.h.call(wrestler_action_dispatch); });
    EXPECT_NE(log.find("current slot 4 refused"), std::string::npos) << log;
}

TEST_F(MatchActions, SettingAnActionClearsThePhaseAndTheSubStateAndTheResetVariantsTheLinks) {
    struct Case {
        Routine f;
        bool reset, changed;
    };
    const Case cases[] = {{wrestler_set_action, false, false},
                          {wrestler_change_action, false, true},
                          {wrestler_set_action_reset, true, false},
                          {wrestler_change_action_reset, true, true}};
    const uint32_t w = wrestler(0);
    for (const Case& c : cases) {
        // The action is already 7 and is set to 7 again, so what gets cleared does not depend on
        // the id being different.
        rig.h.write_u16(w + wr::action, 7);
        rig.h.write_u16(w + wr::phase, 5);
        rig.h.write_u16(w + wr::sub_state, 6);
        // The motion must survive: a new action starts with the old motion still in place until
        // its handler picks another.
        rig.h.write_u16(w + wr::motion, 5000);
        // Of 0x43 only bit 0x1 is expected back; 0x40 and 0x2 go with the old action.
        rig.h.write_u32(w + wr::flags_high, 0x43u);
        // The changed bit starts raised, so the plain set variants have to clear it and not merely
        // leave it alone. The leader bit goes only in the reset variants, and 0x8 stays in all
        // four.
        rig.h.write_u32(w + wr::flags_low, kLowActionChanged | kLowLeader | 0x8u);
        rig.h.write_u8(w + wr::follower, 1);
        rig.h.write_u16(data::side_hold_frames, 9); // slot 0's side-hold count
        rig.h.call(c.f, {w, 7});
        EXPECT_EQ(action(0), 7);
        EXPECT_EQ(rig.h.read_s16(w + wr::phase), 0);
        EXPECT_EQ(rig.h.read_s16(w + wr::sub_state), 0);
        EXPECT_EQ(rig.h.read_s16(w + wr::motion), 5000);
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_high), 0x1u);
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_low),
                  (c.changed ? kLowActionChanged : 0u) | (c.reset ? 0u : kLowLeader) | 0x8u);
        EXPECT_EQ(rig.h.read_u8(w + wr::follower), c.reset ? 0xFF : 1);
        EXPECT_EQ(rig.h.read_s16(data::side_hold_frames), 0);
    }
}

TEST_F(MatchActions, EndingToNeutralWaitsForTheMotionsLastFrame) {
    const uint32_t w = wrestler(0);
    // The motion ends at exactly one frame left. Zero left does not count as ending, so a caller
    // that skips past 1 would go on waiting.
    for (const auto& [left, ends] : std::vector<std::pair<int16_t, bool>>{{2, false}, {1, true}, {0, false}}) {
        rig.h.write_u16(w + wr::action, 30);
        rig.h.write_u16(w + wr::frames_left, uint16_t(left));
        rig.h.write_u32(w + wr::facing, 100);
        // The turn the motion made is added to the facing when it ends: 100 + 2000 = 2100, and a
        // full circle of 4096 less is -1996.
        rig.h.write_u32(w + wr::motion_turn, 2000);
        rig.h.write_u8(w + wr::end_pose, 3);
        rig.h.write_u8(w + wr::pose, 0);
        // End posture 2 is expected to turn into low bit 0x10 in place of the 0x4 set below.
        rig.h.write_u8(w + wr::end_posture, 2);
        rig.h.write_u32(w + wr::flags_low, 0x4u);
        rig.h.call(act_end_to_neutral, {w});
        EXPECT_EQ(rig.h.v0_s32(), ends ? 1 : 0) << left;
        EXPECT_EQ(action(0), ends ? 41 : 30) << left;
        EXPECT_EQ(rig.h.read_u8(w + wr::pose), ends ? 3 : 0) << left;
        EXPECT_EQ(rig.h.read_s32(w + wr::facing), ends ? -1996 : 100) << left; // 2100 wrapped
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_low), ends ? 0x10u | kLowActionChanged : 0x4u) << left;
    }
}

TEST_F(MatchActions, EndingAMoveGoesToTheRestingActionOfTheEndPostureAndPose) {
    struct Case {
        uint8_t posture, pose;
        int16_t action, phase;
        bool changed;
        int side; // pose side afterwards: 1 set, 0 clear
        bool pose_mark;
    };
    // Posture 5 goes to action 19 at phase 2 and leaves the pose alone. With posture 0 the pose
    // decides: 7 to 28 rest in action 42 with the pose side set for even numbers, while 6 and
    // those past 28 store the pose but leave action and phase as they were.
    const Case cases[] = {
        {5, 2, 19, 2, false, -1, false},  {0, 0, 41, 0, true, -1, true},     {0, 1, 41, 0, true, -1, true},
        {0, 2, 44, 0, true, -1, false},   {0, 3, 43, 0, true, -1, false},    {0, 4, 1, 0, true, -1, false},
        {0, 5, 1, 0, true, -1, false},    {0, 6, 77, 9, false, -1, false},   {0, 7, 42, 0, true, 0, false},
        {0, 8, 42, 0, true, 1, false},    {0, 27, 42, 0, true, 0, false},    {0, 28, 42, 0, true, 1, false},
        {0, 29, 77, 9, false, -1, false}, {0, 255, 77, 9, false, -1, false},
    };
    const uint32_t w = wrestler(0);
    // Written by hand because no dispatch runs here; the pose-0 mark goes to the wrestler this
    // word names.
    rig.h.write_u32(data::act_ctx_current2, w);
    for (const Case& c : cases) {
        const std::string what = std::to_string(c.posture) + "/" + std::to_string(c.pose);
        rig.h.write_u16(w + wr::action, 77);
        rig.h.write_u16(w + wr::phase, 9);
        rig.h.write_u8(w + wr::pose, 99);
        rig.h.write_u8(w + wr::end_posture, c.posture);
        rig.h.write_u8(w + wr::end_pose, c.pose);
        // Starts the side bit opposite to what a lying pose should give: set for odd poses, clear
        // for even ones. A routine that left it alone would then fail the check.
        const uint32_t side_before = c.pose % 2 ? kLowPoseSide : 0u;
        rig.h.write_u32(w + wr::flags_low, side_before);
        rig.h.write_u32(w + wr::flags_high, 0);
        rig.h.call(act_end_move, {w});
        EXPECT_EQ(action(0), c.action) << what;
        EXPECT_EQ(rig.h.read_s16(w + wr::phase), c.phase) << what;
        const uint32_t low = rig.h.read_u32(w + wr::flags_low);
        EXPECT_EQ((low & kLowActionChanged) != 0, c.changed) << what;
        EXPECT_EQ(low & kLowPoseSide, c.side < 0 ? side_before : c.side ? kLowPoseSide : 0u) << what;
        EXPECT_EQ(rig.h.read_u8(w + wr::pose), c.posture == 5 ? 99 : c.pose) << what;
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_high), c.pose_mark ? kHighPoseZeroEnd : 0u) << what;
    }
    // The pose-0 mark goes on the wrestler being dispatched, not on the one whose move ended.
    rig.h.write_u8(wrestler(1) + wr::end_pose, 0);
    // The context still names slot 0 while slot 1's move ends. Slot 0's high flags were zeroed in
    // the last case above, so the mark found there comes from this call.
    rig.h.call(act_end_move, {wrestler(1)});
    EXPECT_EQ(rig.h.read_u32(wrestler(1) + wr::flags_high), 0u);
    EXPECT_EQ(rig.h.read_u32(w + wr::flags_high), kHighPoseZeroEnd);
    EXPECT_EQ(action(1), 41);
}

TEST_F(MatchActions, CameraHintsAndTheTargetSlotOfAWrestler) {
    struct Case {
        int16_t action;
        uint32_t high, low, hints;
    };
    // Actions 7 and 68 give a hint only together with their flag, 0x40 in the high word and the
    // top bit of the low word. Actions 57 and 83 need none, and 41 gives none even with both flags
    // up.
    const Case cases[] = {{7, 0x40, 0, 0x10}, {7, 0, 0, 0},     {57, 0, 0, 0x02},          {68, 0, 0x80000000u, 0x01},
                          {68, 0, 0, 0},      {83, 0, 0, 0x04}, {41, 0x40, 0x80000000u, 0}};
    for (const Case& c : cases) {
        rig.h.write_u16(wrestler(1) + wr::action, uint16_t(c.action));
        rig.h.write_u32(wrestler(1) + wr::flags_high, c.high);
        rig.h.write_u32(wrestler(1) + wr::flags_low, c.low);
        rig.h.call(act_camera_hints, {1});
        EXPECT_EQ(rig.h.v0(), c.hints) << c.action;
    }
    rig.h.write_u8(wrestler(1) + wr::target, 0xFF);
    rig.h.call(wrestler_target_slot, {1});
    // The target byte 0xFF comes back sign-extended as -1, not as 255.
    EXPECT_EQ(rig.h.v0_s32(), -1);
    const std::string log = core_test::game_lines_of([&] { rig.h.call(act_camera_hints, {4}); });
    EXPECT_EQ(rig.h.v0(), 0u);
    EXPECT_NE(log.find("act_camera_hints: slot 4 refused"), std::string::npos) << log;
}

// ---- facing and targeting ----

TEST_F(MatchActions, TurningTakesWholeStepsTheShortWayAndSnapsOnlyInsideAStep) {
    const uint32_t w = wrestler(0);
    struct Step {
        int32_t facing, target, step, after, result;
    };
    // A difference of exactly one step is a step (flags untouched), the next call snaps; across the
    // seam the turn goes the short way and wraps.
    const Step steps[] = {{100, 441, 341, 441, 0},
                          {441, 441, 341, 441, 1},
                          {2000, -2000, 50, -2046, 0},
                          {-2046, -2000, 50, -2000, 1},
                          {0, -700, 341, -341, 0}};
    // From 2000 to -2000 the short way is 96 forward across the seam. One step of 50 gives 2050,
    // which wraps to -2046; the 46 left is less than a step, so the next call lands on the target
    // and returns 1.
    for (const Step& s : steps) {
        rig.h.write_u32(w + wr::facing, uint32_t(s.facing));
        rig.h.write_u32(w + wr::flags_high, 0);
        rig.h.write_u32(w + wr::flags_low, 0);
        // The last two arguments are bits for the high and low flag words, raised only by the call
        // that snaps onto the target.
        rig.h.call(wrestler_turn_toward, {w, s.target, s.step, 0u, 0x20u, kLowFacingTarget});
        EXPECT_EQ(rig.h.v0_s32(), s.result) << s.facing << "->" << s.target;
        EXPECT_EQ(rig.h.read_s32(w + wr::facing), s.after) << s.facing << "->" << s.target;
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_high), s.result ? 0x20u : 0u);
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_low), s.result ? kLowFacingTarget : 0u);
    }
    // Measuring writes only where it is given somewhere to.
    place(1, 30, 40);
    rig.h.write_u32(kPoint, 0xABCDu);
    // The null third argument asks for no angle, and the marker at kPoint shows that nothing was
    // written beside the distance. Offsets 30 and 40 give 50.
    rig.h.call(wrestler_measure_to, {w, wrestler(1), 0u, kPoint + 4});
    EXPECT_EQ(rig.h.read_u32(kPoint), 0xABCDu);
    EXPECT_EQ(rig.h.read_f32(kPoint + 4), 50.0f);
}

TEST_F(MatchActions, NearbyListsAreSortedByExchangeAndLeaveOutTheAbsentTheMarkedAndTheUnmasked) {
    for (uint32_t s = 0; s < 4; ++s) rig.h.write_u16(wrestler(s) + wr::character, uint16_t(s));
    place(1, 0, 50);
    place(2, 50, 0);
    place(3, 0, -30);
    // Returns the slots in list order. An entry takes 12 bytes: slot at +0, distance at +4 and
    // angle at +8, with slot -1 in entries past the last wrestler found.
    const auto listed = [&](uint32_t hi, uint32_t lo) {
        // Filled with a pattern first, so bytes the routine leaves alone can be told from ones it
        // wrote.
        rig.h.fill(kList, 48, 0x11);
        rig.h.call(wrestler_list_nearby, {wrestler(0), wrestler(0) + wr::centre, kList, 0u, hi, lo});
        std::vector<int> slots;
        for (uint32_t i = 0; i < 4; ++i) slots.push_back(int8_t(rig.h.read_u8(kList + 12 * i)));
        return slots;
    };
    // 1 and 2 tie at 50: alone they stay in slot order; with 3 nearer, the exchanges put 2 first.
    rig.h.write_u16(wrestler(3) + wr::character, 0xFFFF);
    EXPECT_EQ(listed(0, 0), (std::vector<int>{1, 2, -1, -1}));
    EXPECT_EQ(rig.h.read_f32(kList + 4), 50.0f);
    EXPECT_EQ(rig.h.read_s32(kList + 8), 0);
    // Slot 2 stands on +x, a quarter turn of 1024; slot 1 on +z is at angle 0.
    EXPECT_EQ(rig.h.read_s32(kList + 12 + 8), 1024);
    EXPECT_EQ(rig.h.read_u8(kList + 1), 0x11); // the padding bytes are not written
    rig.h.write_u16(wrestler(3) + wr::character, 3);
    // Trading slot 3 from the back with slot 1 at the front turns 1, 2, 3 into 3, 2, 1. The sort
    // is therefore not stable, and the order of ties depends on who else is in the list.
    EXPECT_EQ(listed(0, 0), (std::vector<int>{3, 2, 1, -1}));
    EXPECT_EQ(rig.h.read_f32(kList + 4), 30.0f);
    // A mask lists only wrestlers sharing one of its bits (either word); bit 0x200 keeps one out.
    rig.h.write_u32(wrestler(1) + wr::flags_low, 0x10u);
    rig.h.write_u32(wrestler(2) + wr::flags_high, 0x8u);
    // Slot 1 matches through the low word and slot 2 through the high one. Slot 3 is nearest but
    // shares no bit, so it is left out; two zero masks mean no filter.
    EXPECT_EQ(listed(0x8u, 0x10u), (std::vector<int>{1, 2, -1, -1}));
    rig.h.write_u32(wrestler(2) + wr::flags_high, kHighOutOfLists);
    EXPECT_EQ(listed(0, 0), (std::vector<int>{3, 1, -1, -1}));
    // Nobody else present.
    for (uint32_t s = 1; s < 4; ++s) rig.h.write_u16(wrestler(s) + wr::character, 0xFFFF);
    EXPECT_EQ(listed(0, 0), (std::vector<int>{-1, -1, -1, -1}));
}

TEST_F(MatchActions, CRightSwitchesToTheNearestOtherWrestlerButNeverThePartnerOrTheSameTarget) {
    rig.spy(hud_target_changed);
    // Two wrestlers: the only other one is already the target.
    rig.h.call(act_switch_target, {wrestler(0), 0x0001u});
    EXPECT_EQ(rig.h.v0_s32(), 0);
    EXPECT_EQ(int8_t(rig.h.read_u8(wrestler(0) + wr::target)), 1);
    // Makes slot 1 a possible new target, so the refusal below is due to the button alone.
    rig.h.write_u8(wrestler(0) + wr::target, 3);
    rig.h.call(act_switch_target, {wrestler(0), 0x8000u}); // not C-right
    EXPECT_EQ(rig.h.v0_s32(), 0);
    EXPECT_EQ(int8_t(rig.h.read_u8(wrestler(0) + wr::target)), 3);
    EXPECT_TRUE(rig.calls().empty());

    // Four wrestlers, the partner nearest, then the target, then slot 3.
    for (uint32_t s = 0; s < 4; ++s) rig.h.write_u16(wrestler(s) + wr::character, uint16_t(s));
    place(1, 0, 20);
    place(2, 0, 30);
    place(3, 0, 40);
    // Under the tag rule slot 1 is the partner and slot 2 already the target, leaving slot 3 at
    // 40. Without the rule, slot 1 at 20 is simply the nearest.
    for (const auto& [rules, want] : std::vector<std::pair<uint16_t, int>>{{kRuleTag, 3}, {0, 1}}) {
        rig.clear();
        rig.h.write_u16(game::data::rule_flags, rules);
        // Put back on each round, since the call before has moved the target.
        rig.h.write_u8(wrestler(0) + wr::target, 2);
        rig.h.call(act_switch_target, {wrestler(0), 0x0001u});
        EXPECT_EQ(rig.h.v0_s32(), 1);
        EXPECT_EQ(int8_t(rig.h.read_u8(wrestler(0) + wr::target)), want);
        EXPECT_EQ(rig.calls(), (std::vector<std::string>{"hud_target_changed(0," + std::to_string(want) + ")"}));
    }
}

TEST_F(MatchActions, TheCornerOfAPadDirectionDependsOnTheFacingOnlyForDiagonals) {
    // Four straight directions, then four diagonals, each made of the bits of two neighbouring
    // straight ones: 0x0900 is 0x0800 with 0x0100.
    const uint16_t dirs[8] = {0x0800, 0x0100, 0x0400, 0x0200, 0x0900, 0x0500, 0x0600, 0x0A00};
    struct Row {
        int32_t facing;
        int corners[8];
    };
    // Diagonal k from the heading of straight direction k (0, 1024, -2048, -1024): the next corner
    // when that heading lies more than 512 behind the facing or more than 1536 ahead of it.
    const Row rows[] = {{0, {0, 1, 2, 3, 0, 1, 3, 0}},
                        {1024, {0, 1, 2, 3, 1, 1, 2, 0}},
                        {-2048, {0, 1, 2, 3, 1, 2, 2, 3}},
                        {-1024, {0, 1, 2, 3, 0, 2, 3, 3}}};
    // At facing 0, diagonals 0 and 1 have headings 0 and 1024 and keep corners 0 and 1. Diagonals
    // 2 and 3 have headings -2048 and -1024, more than 512 behind, so they move on to 3 and,
    // wrapping past 3, to 0.
    for (const Row& r : rows) {
        rig.h.write_u32(wrestler(0) + wr::facing, uint32_t(r.facing));
        for (uint32_t i = 0; i < 8; ++i) {
            rig.h.call(input_corner_index, {wrestler(0), uint32_t(dirs[i])});
            EXPECT_EQ(rig.h.v0_s32(), r.corners[i]) << "facing " << r.facing << " dirs " << match_test::hex(dirs[i]);
        }
    }
}

TEST_F(MatchActions, StepsAlongASideGlidesAndRecentringMoveTheRootAndTheBody) {
    const uint32_t w = wrestler(0);
    // Reads x and z and skips the height between them at +4.
    const auto at = [&](uint32_t off) { return std::pair{rig.h.read_f32(w + off), rig.h.read_f32(w + off + 8)}; };
    rig.h.write_f32(w + 0x50, 7.0f); // body part 0 never moves
    rig.h.write_f32(w + wr::parts2 + 16 * 19, 2.0f);
    struct Step {
        int16_t motion, frame, side;
        float dx, dz;
    };
    // Sides 0 to 3 move along +z, +x, -z and -x. Motions 5030 and 5032 take their step from the
    // short table, 5031 and 5035 from the long one, at the motion's current frame.
    const Step steps[] = {{5030, 2, 1, md::side_step_short(2), 0},
                          {5032, 0, 0, 0, md::side_step_short(0)},
                          {5035, 10, 3, -md::side_step_long(10), 0},
                          {5031, 25, 2, 0, -md::side_step_long(25)},
                          {5029, 0, 0, 0, 0},  // another motion: not moved
                          {5030, 6, 0, 0, 0},  // past its table: refused
                          {5031, 0, 4, 0, 0}}; // no such side
    for (const Step& s : steps) {
        place(0, 10, 20);
        // Read again each round: place() resets the root and the centre but not this body part,
        // which keeps the shifts of earlier rounds.
        const auto before = at(wr::parts2 + 16 * 19);
        rig.h.write_u16(w + wr::motion, uint16_t(s.motion));
        rig.h.write_u16(w + wr::frame, uint16_t(s.frame));
        rig.h.write_u16(w + wr::side_index, uint16_t(s.side));
        core_test::game_lines_of([&] { rig.h.call(wrestler_step_along_side, {w}); });
        EXPECT_EQ(at(wr::position), (std::pair{10.0f + s.dx, 20.0f + s.dz})) << s.motion << "/" << s.frame;
        EXPECT_EQ(at(wr::centre), (std::pair{10.0f + s.dx, 20.0f + s.dz}));
        EXPECT_EQ(at(wr::parts2 + 16 * 19), (std::pair{before.first + s.dx, before.second + s.dz}));
        EXPECT_EQ(rig.h.read_f32(w + 0x50), 7.0f);
    }
    // Recentring brings the root under the body centre, heights untouched; a glide's step.
    place(0, 10, 20);
    // The centre is (3, 4) off the root, and that offset is added to both: the root goes from (10,
    // 20) to (13, 24) and the centre from (13, 24) to (16, 28).
    rig.h.write_f32(w + wr::centre, 13.0f);
    rig.h.write_f32(w + wr::centre + 4, 5.0f);
    rig.h.write_f32(w + wr::centre + 8, 24.0f);
    rig.h.write_f32(w + wr::height, 1.0f);
    rig.h.call(wrestler_recenter_on_body, {w});
    EXPECT_EQ(at(wr::position), (std::pair{13.0f, 24.0f}));
    EXPECT_EQ(rig.h.read_f32(w + wr::height), 1.0f);
    EXPECT_EQ(at(wr::centre), (std::pair{16.0f, 28.0f}));
    rig.h.write_f32(kPoint, 46.0f);
    rig.h.write_f32(kPoint + 8, 88.0f);
    // The way is measured from the body centre at (16, 28), not from the root: (46 - 16) / 3 = 10
    // and (88 - 28) / 3 = 20.
    rig.h.call(wrestler_plan_step_to, {w, kPoint, 3});
    EXPECT_EQ(at(wr::displacement), (std::pair{10.0f, 20.0f}));
}

TEST_F(MatchActions, APartnerLyingInContactStumblesOnASuccessfulRollOnly) {
    int rolls = 0;
    int32_t answer = 1;
    // Replaces the random roll, so each case below picks its outcome through answer and can count
    // how often it was asked.
    rig.fake(random_chance, [&](uint8_t*, RegisterContext* ctx) {
        ++rolls;
        set_result_u32(ctx, uint32_t(answer));
    });
    rig.use(game::motion_start);
    const uint32_t a = wrestler(0), b = wrestler(1);
    struct Case {
        uint32_t a_low, b_low, b_high;
        int32_t roll;
        int want_rolls;
        int16_t motion; // 0: no stumble
    };
    // The posture bits 0x4 and 0x10 are compared before the roll, so the last case rolls nothing.
    // Protection and not lying prevent the stumble too, but the roll is still spent; moving those
    // checks ahead of it would change how many random numbers are drawn.
    const Case cases[] = {{0x4, 0x4 | kLowLying, 0, 1, 1, 5087},
                          {0x10, 0x10 | kLowLying | kLowPoseSide, 0, 1, 1, 5088},
                          {0x4, 0x4 | kLowLying, 0, 0, 1, 0},
                          {0x4, 0x4 | kLowLying, kHighProtected, 1, 1, 0},
                          {0x4, 0x4, 0, 1, 1, 0},
                          {0x4, 0x10 | kLowLying, 0, 1, 0, 0}};
    for (const Case& c : cases) {
        rolls = 0;
        answer = c.roll;
        rig.h.write_u32(a + wr::flags_low, c.a_low);
        rig.h.write_u32(b + wr::flags_low, c.b_low);
        rig.h.write_u32(b + wr::flags_high, c.b_high);
        rig.h.write_u16(b + wr::motion, 1);
        rig.h.write_u16(b + wr::action, 60);
        rig.h.call(act_chance_knock_down, {a, b});
        EXPECT_EQ(rolls, c.want_rolls);
        EXPECT_EQ(rig.h.read_s16(b + wr::motion), c.motion ? c.motion : 1);
        EXPECT_EQ(action(1), c.motion ? 42 : 60);
        if (c.motion) {
            // Phase 4 of action 42 just waits for the motion to end and then ends the move, so the
            // stumble skips the recovery countdown. It is the same phase, with the same two
            // motions, that a quick rise uses.
            EXPECT_EQ(rig.h.read_s16(b + wr::phase), 4);
            EXPECT_EQ(rig.h.read_u32(data::motion_arg + 4), 6u);
        }
    }
    // The fake ignores its argument, so the chance asked for is checked here; 12C is hexadecimal
    // for 300.
    EXPECT_EQ(rig.calls_of({"random_chance"}).front(), "random_chance(12C)");
}

} // namespace
