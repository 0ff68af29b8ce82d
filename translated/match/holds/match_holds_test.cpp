// The lock-up, the pair move engine, the submission hold, the carry hold and swing and the holds
// of actions 105 to 108 on wrestler records of our own: who wins a lock-up and when it is
// decided, the struggle countdowns and their limits, break-frees, rope breaks, give-ups and
// damage ticks, the release steps, the steering of the swing, the precedence of a grapple hold's
// endings and the refusal of slots outside the four; and a submission hold on the synthetic
// cartridge's data frame by frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "../holds.hpp"
#include "../hud_anim.hpp"
#include "zarn/registry.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// Two parameter records: the fixture gives slot 1 the second and the other three slots the first,
// so a test can change a setting for one side of a 0 against 1 pair without touching the other.
constexpr uint32_t kParams = 0x80300100, kParams1 = 0x80300200;
// Byte offsets from the start of a wrestler record, added to W(s). The widths differ: kMoveFlags
// and kStateWord are written as 32-bit words, while kHoldMarks is read and written as a single
// byte.
constexpr uint32_t kMoveFlags = 0x3A0, kStateWord = 0x24, kHoldMarks = 0x2E;
// Step k of move m plays motion 5493 + 2m + k (the synthetic cartridge's animation bases).
int16_t step_motion(int32_t move, int32_t step) { return int16_t(5493 + 2 * move + step); }

// Base fixture of the tests here. Its constructor lays out four wrestler records, loads the move
// tables and replaces the engine's neighbours with fakes. The derived fixtures run their
// constructors after this one, so they can put a pair into its actions and override a fake.
// Nothing advances by itself: a routine moves on only through run() or the rig's calls, and a
// motion gets shorter only through tick() or set_frames().
class MatchHolds : public ::testing::Test {
public:
    MatchHolds() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = W(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Slots 0 and 1 get characters of their own and slots 2 and 3 hold 0xFFFF. A test that
            // brings slot 2 in as a third wrestler has to write a character number first.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, s == 1 ? kParams1 : kParams);
            // Flipping the lowest bit pairs the slots: 0 with 1 and 2 with 3.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s));
            // 0xFF in these slot bytes stands for no slot; the release tests expect the follower
            // byte to come back to this value.
            for (uint32_t at : {wr::link1, wr::link2, wr::follower, uint32_t(0x35B)}) rig.h.write_u8(w + at, 0xFF);
            rig.h.write_u32(w + wr::flags_low, 0x4);
            rig.h.write_u16(w + wr::health, 200);
            for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(w + wr::body_parts + p, 100);
        }
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        // Each slot's map holds its own index at every entry, so a mapped motion number equals the
        // number that went in. That lets the tests compare motions straight with step_motion() and
        // with plain numbers.
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t i = 0; i < anim_map_rec::kEntries; ++i)
                rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s + 2 * i, uint16_t(i));
        act(0, 1);
        // These calls are cut off by a fake that is only logged, so no damage, statistics, banner
        // or reaction code runs behind the routine under test. The spied group below is logged too
        // but still does its work, because the tests read the actions, phases and links it leaves
        // in the records.
        for (uint32_t at : {act_apply_move_damage, stats_count_move, stats_count_received, act_recovery_time,
                            act_chance_roll, hud_banner_show, hud_banner_stop, act_hit_reaction, act_pair_follow_up,
                            wrestler_add_gauge, wrestler_glide_plan})
            rig.fake(at);
        for (uint32_t at : {wrestler_set_action, wrestler_change_action, act_end_move, wrestler_select_move,
                            wrestler_select_common_move, wrestler_apply_motion_end, act_end_to_neutral})
            rig.spy(at);
        // Replaces the plain fake set in the loop above. The lambda captures the fixture and reads
        // the member at call time, so a test may change `recovery` between cases and the next
        // struggle set-up picks it up; `chance` below works the same way.
        rig.fake(act_recovery_time,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(recovery)); });
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, chance ? 1 : 0); });
        // A motion starts with the length the test gives it; tick() plays it.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking for the motion that is already playing must leave its frame counters alone: a
            // routine that asks again each frame would otherwise rewind it and it would never run
            // out. The restart fake below has no such test and starts over even with the same
            // number.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            start(w, id);
        });
        rig.fake(wrestler_restart_motion, [this](uint8_t*, RegisterContext* ctx) {
            start(gpr_u32(ctx, reg::a0), int16_t(gpr_u32(ctx, reg::a1)));
        });
    }
    // Puts a motion at its first frame with `motion_frames` left, whatever that member holds at
    // this moment; a test that wants another length must set the member before the motion starts.
    void start(uint32_t w, int16_t id) {
        rig.h.write_u16(w + wr::motion, uint16_t(id));
        rig.h.write_u16(w + wr::frames_left, uint16_t(motion_frames));
        rig.h.write_u16(w + wr::frame, 0);
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Makes one slot the acting wrestler and another its opponent. The slot numbers and both
    // copies of each record pointer are written together, so a routine finds the same pair
    // whichever of them it reads.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(data::act_input_current, uint8_t(current));
        rig.h.write_u8(data::act_input_opponent, uint8_t(opponent));
        for (uint32_t at : {data::act_ctx_current, data::act_ctx_current2}) rig.h.write_u32(at, W(current));
        for (uint32_t at : {data::act_ctx_opponent, data::act_ctx_opponent2}) rig.h.write_u32(at, W(opponent));
    }
    // One run of the routine for slot s against slot o with these buttons.
    void run(const Routine& f, uint32_t s, uint32_t o, uint16_t pressed = 0, uint16_t held = 0, bool stick = false) {
        // Every input is rewritten on each run, so a button from the previous call does not
        // linger. Pressed and held buttons are separate words: a call that gives only `pressed`
        // leaves `held` at 0, which matters for routines that watch for a button being let go.
        act(s, o);
        rig.h.write_u16(data::act_input_pressed, pressed);
        rig.h.write_u16(data::act_input_held, held);
        rig.h.write_u8(data::act_input_stick_deflected, stick ? 1 : 0);
        rig.h.call(f);
    }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    int16_t action(uint32_t s) { return s16(W(s) + wr::action); }
    int16_t phase(uint32_t s) { return s16(W(s) + wr::phase); }
    int16_t countdown(uint32_t s) { return s16(W(s) + wr::countdown); }
    uint16_t sub(uint32_t s) { return rig.h.read_u16(W(s) + wr::sub_state); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_low); }
    uint32_t high(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_high); }
    int16_t motion(uint32_t s) { return s16(W(s) + wr::motion); }
    void set_phase(uint32_t s, int16_t p) { rig.h.write_u16(W(s) + wr::phase, uint16_t(p)); }
    // Calling this with 0 left is how the tests say that a motion has run out. The frame number
    // goes back to 0 as well unless the caller passes one.
    void set_frames(uint32_t s, int16_t left, int16_t frame = 0) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(left));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(frame));
    }
    // Plays one frame of the current motion: one off the frames left, one on the frame number.
    // There is no floor at 0, so a caller whose motion may already be over has to check first, as
    // the rope scene does.
    void tick(uint32_t s) {
        set_frames(s, int16_t(s16(W(s) + wr::frames_left) - 1), int16_t(s16(W(s) + wr::frame) + 1));
    }
    // Replaces the whole option word, so bits from an earlier call or case are dropped and a test
    // must name each option it wants on.
    void options(uint16_t bits) { rig.h.write_u16(game::data::option_flags, bits); }
    // Counts the logged calls since the last rig.clear(). Tests that loop over cases clear the log
    // first where they expect a count for one case.
    size_t count(const std::string& name) { return rig.calls_of({name}).size(); }
    // The record address in the same text form the call log uses for arguments, so that expected
    // log lines can be put together as strings. Other arguments in the log are hexadecimal too,
    // without a prefix.
    std::string X(uint32_t s) const { return match_test::hex(W(s)); }

    MatchRig rig;
    int16_t motion_frames = 7;
    int32_t recovery = 50;
    bool chance = false;
};

// ---- the lock-up ----

// Both push while pressing; returns the frame of phase 3 at which the leader decided.
struct Lockup {
    // The loop below runs over the whole lock-up through the fixture's public helpers, and
    // `decided_at` keeps the first deciding frame even if later calls go on.
    MatchHolds* t;
    int decided_at = -1;
    // A cadence of n presses on frames 0, n, 2n and so on, and 0 means no presses; the check for 0
    // comes first and also keeps the modulo from dividing by zero. The frame number starts again
    // at 0 with each call, so `decided_at` is relative to the call in which the decision fell.
    void frames(int n, int leader_presses_every, int partner_presses_every) {
        for (int f = 0; f < n; ++f) {
            const bool lp = leader_presses_every && f % leader_presses_every == 0;
            const bool pp = partner_presses_every && f % partner_presses_every == 0;
            // Read before the leader runs, so the frame on which the leader enters phase 3 is not
            // taken for a counting frame, while the deciding bit is looked up after its run.
            const bool counting = t->phase(0) == 3;
            // Each side runs only while it still has its lock-up action. Once the decision gives
            // the pair actions 78 and 79 both calls stop, and the test sees the records as the
            // change left them.
            if (t->action(0) == 66) t->run(act_lockup_leader, 0, 1, lp ? 0x8000 : 0);
            if (counting && (t->sub(0) & 0x2) && decided_at < 0) decided_at = f;
            if (t->action(1) == 67) t->run(act_lockup_partner, 1, 0, pp ? 0x4000 : 0);
            t->tick(0);
            t->tick(1);
        }
    }
};

TEST_F(MatchHolds, LockupEqualPressesGoToTheLeaderAfterThirtyFramesRoundedUpToTheLoop) {
    rig.h.write_u16(W(0) + wr::action, 66);
    rig.h.write_u16(W(1) + wr::action, 67);
    rig.h.write_u32(kParams + 0x24, 0x1); // the lower gauge's side plays no extra push
    rig.h.write_u32(kParams1 + 0x24, 0x1);
    Lockup l{this};
    // Frames 0..5: the placement walks (six steps, the leader's done on its seventh call, frame
    // 6); frame 7: the push starts, 7 frames a loop.
    l.frames(8, 0, 0);
    // An ASSERT, because decided_at is counted from the first frame in phase 3: if the placement
    // took longer, the numbers below would mean nothing.
    ASSERT_EQ(phase(0), 3);
    EXPECT_EQ(motion(0), 4993);
    EXPECT_EQ(motion(1), 4994);
    // The timer runs below 0 on the 31st counting frame; the loop ends every 7 frames, so the
    // decision falls on counting frame 35.
    l.frames(40, 2, 2);
    // The index starts at 0 with the second frames() call. The push began one frame earlier, so
    // its 7-frame loops end at f = 6, 13, 20, 27 and 34. The timer has gone below 0 at f = 30, and
    // 34 is the first loop end after that: the 35th counting frame.
    EXPECT_EQ(l.decided_at, 34);
    EXPECT_EQ(action(0), 78);
    EXPECT_EQ(action(1), 79);
    EXPECT_EQ(motion(0), step_motion(82, 0));
    EXPECT_EQ(motion(1), step_motion(82, 1));
    EXPECT_EQ(rig.calls_of({"stats_count_received"}), (std::vector<std::string>{"stats_count_received(" + X(0) + ")"}));
}

TEST_F(MatchHolds, LockupTheLoserOfThePressesBecomesTheTakenWrestlerAndTheWinnerLeads) {
    rig.h.write_u16(W(0) + wr::action, 66);
    rig.h.write_u16(W(1) + wr::action, 67);
    rig.h.write_u16(W(0) + wr::gauge, 20);
    rig.h.write_u16(W(1) + wr::gauge, 60);
    rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
    Lockup l{this};
    // Slot 0 presses on one frame in three and slot 1 on each frame, so slot 1 wins although slot
    // 0 started as leader. The parameter bit of the previous test is left clear here, so the extra
    // push is played, and 60 frames leave room for it before the decision.
    l.frames(60, 3, 1);
    // The leader had the lower gauge: it pushed 4996 and the partner 4995 in the extra motion.
    EXPECT_EQ(action(1), 78);
    EXPECT_EQ(action(0), 79);
    // Leadership moves over as a whole: the winner gets the leader bit and the loser's slot as
    // follower, and the loser drops both and links to the winner. Checking both records shows that
    // the pair does not end with two leaders or with none.
    EXPECT_NE(low(1) & kLowLeader, 0u);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), 1);
    EXPECT_EQ(motion(1), step_motion(82, 0));
    EXPECT_EQ(motion(0), step_motion(82, 1));
    // The extra push is over by the time of the checks above, so it is looked up in the log of
    // motions asked for. Arguments are logged in hexadecimal: 1384 is 4996 and 1383 is 4995.
    const std::vector<std::string> pushes = rig.calls_of({"wrestler_set_motion"});
    EXPECT_NE(std::find(pushes.begin(), pushes.end(), "wrestler_set_motion(" + X(0) + ",1384,1)"), pushes.end());
    EXPECT_NE(std::find(pushes.begin(), pushes.end(), "wrestler_set_motion(" + X(1) + ",1383,1)"), pushes.end());
}

// ---- the pair move engine ----

// Slot 0 leads a pair in action 60 (its move by the hold number), slot 1 is taken in action 61.
class MatchPairEngine : public MatchHolds {
protected:
    // Hold number 5 leads to move 190 + 5 = 195, the move whose steps the tests expect. No helper
    // of this fixture ticks a motion, so the 40 frames stay as they are until a test calls
    // set_frames(s, 0) to end the motion.
    MatchPairEngine() {
        rig.h.write_u16(W(0) + wr::action, 60);
        rig.h.write_u16(W(1) + wr::action, 61);
        rig.h.write_u8(W(0) + 0x39B, 5);
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        motion_frames = 40;
    }
    void leader(uint16_t pressed = 0) { run(move_pair_throw, 0, 1, pressed); }
    void taken(uint16_t pressed = 0, bool stick = false) { run(move_hold_struggle, 1, 0, pressed, 0, stick); }
    // Both start, then `n` struggle frames; the frame (1-based) the taken wrestler broke free.
    int struggle(int n, bool stick = false) {
        // The first pair of calls is the set-up and is not counted as a struggle frame. The taken
        // wrestler reports its break on the leader's record, bit 0x02 of sub(0), so the check
        // comes after both have run. A result of 0 means no break within n frames.
        leader();
        taken();
        for (int f = 1; f <= n; ++f) {
            leader();
            taken(0, stick);
            if (sub(0) & 0x02) return f;
        }
        return 0;
    }
};

TEST_F(MatchPairEngine, WithStrugglingOffTheTakenWrestlerBreaksFreeOnTheSixthFrameUnlessTheStickHoldsIt) {
    options(0);
    // With the struggle option clear the break comes on frame 6 although the recovery fake would
    // answer 50, so the recovery time does not set the length here.
    EXPECT_EQ(struggle(10), 6);
    EXPECT_EQ(rig.calls_of({"wrestler_select_common_move"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + X(1) + ",13)"}));
    // The third argument is the one who takes the damage: breaking free hurts the leader, with the
    // taken wrestler in both other places.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + X(1) + "," + X(1) + "," + X(0) + ")"}));
    // The leader plays step 0 of move 190 + 5 of its table.
    EXPECT_EQ(motion(0), step_motion(195, 0));
    EXPECT_EQ(motion(1), step_motion(195, 1));
}

TEST_F(MatchPairEngine, TheStickHoldsTheCountdownAtOneAndAMashOfThreeCountsThreeFrames) {
    options(0);
    EXPECT_EQ(struggle(40, true), 0);
    EXPECT_EQ(countdown(1), 1);
    // A completed series of the pin's third count late in it answers 3: two off, and the frame's one.
    rig.fake(act_mash_counter, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 3); });
    // Starting from 10 keeps the result well clear of the value 1 at which a held stick stops the
    // countdown, so the whole drop of 3 shows.
    rig.h.write_u16(W(1) + wr::countdown, 10);
    taken(0x8000);
    EXPECT_EQ(countdown(1), 7);
}

TEST_F(MatchPairEngine, TheStruggleTimeByFloorGaugeHealthAndEarlierBreaks) {
    struct Case {
        const char* what;
        uint32_t posture;
        int32_t recovery;
        int16_t breaks, lead;
        int16_t health;
        int16_t want;
        int16_t tally;
    };
    // The expected start for a recovery time of 120 is 87 unless something lifts the limit: two
    // earlier breaks, or a gauge lead of at least 70 together with health 0. The pairs 70 and 69,
    // and health 0 and 1, stand on either side of those borders. In the last row 70000 does not
    // fit a signed halfword; cutting it to 16 bits would give 4464, so 32767 shows that it is
    // limited before it is stored.
    const std::vector<Case> cases = {
        {"on the floor: 30, not counted", 0x10, 120, 0, 0, 200, 30, 0},
        {"in the ring: cut to 87", 0x4, 120, 0, 0, 200, 87, 1},
        {"87 itself stays", 0x4, 87, 0, 0, 200, 87, 1},
        {"two breaks free already: not cut", 0x4, 120, 2, 0, 200, 120, 1},
        {"a lead of 70 with health 0: not cut", 0x4, 120, 0, 70, 0, 120, 1},
        {"a lead of 70 with health left: cut", 0x4, 120, 0, 70, 1, 87, 1},
        {"a lead of 69 with health 0: cut", 0x4, 120, 0, 69, 0, 87, 1},
        {"a start past the halfword stays at its top", 0x4, 70000, 2, 0, 200, 32767, 1},
    };
    options(0x20);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        recovery = c.recovery;
        // Phase 0 makes the next taken() run the set-up again, which is where the struggle time is
        // worked out; the leader need not run for that.
        set_phase(1, 0);
        rig.h.write_u32(W(1) + wr::flags_low, c.posture);
        // Both tallies are arrays of halfwords by slot, so + 2 is slot 1. The first is cleared to
        // show whether this case counted the hold; the second is the number of earlier breaks that
        // the case puts in.
        rig.h.write_u16(data::slot_tally_a + 2, 0);
        rig.h.write_u16(data::slot_tally_b + 2, uint16_t(c.breaks));
        rig.h.write_u16(W(0) + wr::gauge, uint16_t(20 + c.lead));
        rig.h.write_u16(W(1) + wr::gauge, 20);
        rig.h.write_u16(W(1) + wr::health, uint16_t(c.health));
        taken();
        EXPECT_EQ(countdown(1), c.want);
        EXPECT_EQ(s16(data::slot_tally_a + 2), c.tally);
    }
}

TEST_F(MatchPairEngine, OneRopeBreakAndOneAnnouncementAtTheEdgeAndNoneOnTheFloor) {
    options(0x20 | 0x2);
    recovery = 500;
    // The clamp reports the edge on every call, so the pair counts as being at the ropes on all
    // five frames. The single announcement therefore comes from the mark left by the first break,
    // not from the place changing.
    rig.fake(wrestler_clamp_to_area_pair, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x100); });
    rig.fake(hud_announce_caption0);
    for (uint32_t posture : {0x10u, 0x4u}) {
        SCOPED_TRACE(posture);
        rig.clear();
        rig.h.write_u16(W(0) + wr::sub_state, 0);
        set_phase(0, 0);
        set_phase(1, 0);
        rig.h.write_u32(W(1) + wr::flags_low, posture);
        struggle(5);
        EXPECT_EQ(sub(0) & 0x04, posture == 0x4 ? 0x04 : 0);
        EXPECT_EQ(count("hud_announce_caption0"), posture == 0x4 ? 1u : 0u);
    }
}

TEST_F(MatchPairEngine, RAndTheEndOfTheMatchReleaseOnlyAfterTheHoldMotionWithSteps2And3Or4And5) {
    struct Case {
        const char* what;
        uint16_t pressed;
        bool ended;
        uint32_t taken_posture;
        int32_t leader_step, taken_step;
    };
    // Posture bit 0x100 on the taken wrestler turns the release from steps 2 and 3 to steps 4 and
    // 5, and bit 0x200 beside it turns it back. The leader plays the even step of the pair and the
    // taken wrestler the odd one.
    const std::vector<Case> cases = {
        {"R", 0x0010, false, 0x4, 2, 3},
        {"the match over", 0, true, 0x4, 2, 3},
        {"the taken wrestler down", 0x0010, false, 0x4 | 0x100, 4, 5},
        {"down and held down: steps 2 and 3", 0x0010, false, 0x4 | 0x300, 2, 3},
    };
    options(0x20);
    recovery = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t s : {0u, 1u}) {
            set_phase(s, 0);
            rig.h.write_u16(W(s) + wr::sub_state, 0);
            rig.h.write_u16(W(s) + wr::motion, 0);
        }
        rig.h.write_u32(W(1) + wr::flags_low, c.taken_posture);
        rig.h.write_u8(W(0) + 0x39B, 5);
        rig.h.write_u8(data::match_state_flags, c.ended ? 0x40 : 0);
        leader();
        taken();
        // The button is down for this one frame and is gone again by the time the motion runs out,
        // so in the R cases the release below shows that the request was remembered.
        leader(c.pressed);
        taken();
        EXPECT_EQ(phase(0), 1) << "not before the hold motion has run out";
        set_frames(0, 0);
        leader();
        EXPECT_EQ(phase(0), 2);
        EXPECT_EQ(sub(0) & 0x20, 0x20);
        EXPECT_EQ(motion(0), step_motion(195, c.leader_step));
        taken();
        EXPECT_EQ(phase(1), 2);
        EXPECT_EQ(motion(1), step_motion(195, c.taken_step));
        set_frames(0, 0);
        set_frames(1, 0);
        leader();
        EXPECT_EQ(action(0), kActionNeutral);
        EXPECT_EQ(low(0) & kLowLeader, 0u);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        // The case ended with the leader in neutral and without its leader bit, so both are put
        // back, and the end-of-match flag is cleared, before the next case starts the pair again.
        rig.h.write_u16(W(0) + wr::action, 60);
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(data::match_state_flags, 0);
    }
}

TEST_F(MatchPairEngine, InAction51And52TheMotionsFollowTheCurrentOnes) {
    rig.h.write_u16(W(0) + wr::action, 51);
    rig.h.write_u16(W(1) + wr::action, 52);
    rig.h.write_u16(W(0) + wr::motion, 3000);
    leader();
    // In these actions the motion is counted on from the one being played: 3000 + 2 = 3002 for the
    // leader and one more, 3003, for the taken wrestler. The release goes two further, to 3004 and
    // 3005.
    EXPECT_EQ(motion(0), 3002);
    taken();
    EXPECT_EQ(motion(1), 3003);
    EXPECT_EQ(s16(W(1) + 0x3A), -1);
    rig.h.write_u16(W(0) + wr::sub_state, 0x02);
    set_frames(0, 0);
    leader();
    EXPECT_EQ(motion(0), 3004);
    taken();
    EXPECT_EQ(motion(1), 3005);
}

// ---- the submission hold ----

// Slot 0 holds slot 1 (actions 55 and 56), both set up with the holder's move already chosen:
// the holder is in its holding step with a motion of `motion_frames`, and the held wrestler runs
// its first step when start_hold() is called.
class MatchSubmission : public MatchHolds {
public:
    // The holder's move is written straight into its record, so these tests skip the step that
    // chooses it. The crawl is a fake here, which keeps both wrestlers in place while its calls
    // can be counted; the tests about movement switch the real one back on.
    MatchSubmission() {
        rig.h.write_u16(W(0) + wr::action, 55);
        rig.h.write_u16(W(1) + wr::action, 56);
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.h.write_u16(W(1) + wr::gauge, 50);
        rig.h.write_u16(W(0) + wr::move_number, 195);
        rig.h.write_u8(W(0) + wr::data_slot, 0);
        motion_frames = 200;
        rig.fake(hold_crawl_step);
        rig.fake(hud_announce_caption0);
    }
    // Starts the holder in its holding step and runs the held wrestler once. The caller must have
    // put slot 1 in phase 0, so that this run is the set-up that reads the recovery time. In the
    // move flags, 0x100 goes with the damage ticks and give-ups, 0x200 with rope breaks, and
    // 0x800000 leaves out the pair clamp.
    void start_hold(uint32_t move_flags) {
        rig.h.write_u32(W(0) + kMoveFlags, move_flags);
        start(W(0), 4000);
        set_phase(0, 1);
        victim();
    }
    void holder(uint16_t pressed = 0, bool stick = false) { run(act_hold_holder, 0, 1, pressed, 0, stick); }
    // The same buttons go in as pressed and as held, so every call with a button counts as a fresh
    // press.
    void victim(uint16_t pressed = 0, bool stick = false) { run(act_hold_victim, 1, 0, pressed, pressed, stick); }
    // Frames of the holding step with these buttons for the held wrestler.
    void hold(int n, uint16_t pressed = 0, bool stick = false) {
        // The holder runs first in each frame, so a bit the held wrestler sets on the holder's
        // record is acted on one frame later. No motion is ticked here: the holding motion lasts
        // until a test ends it.
        for (int f = 0; f < n; ++f) {
            holder();
            victim(pressed, stick);
        }
    }
};

TEST_F(MatchSubmission, AHeldStickNeverEscapesAndTheStickAtRestEscapesOnceTheCountdownIsBelowZero) {
    recovery = 3;
    start_hold(0);
    EXPECT_EQ(countdown(1), 3);
    EXPECT_EQ(rig.calls_of({"stats_count_move"}), (std::vector<std::string>{"stats_count_move(" + X(1) + ",0,1E)"}));
    // Forty frames are far more than the three of the countdown, so what holds the escape back is
    // the stick and not the time left.
    hold(40, 0, true);
    EXPECT_EQ(sub(0) & 0x2, 0);
    EXPECT_EQ(countdown(1), 1);
    EXPECT_NE(high(1) & 0x2000, 0u) << "the struggle ran out under the stick in the ring";
    // At rest: 1, 0, -1: the escape on the second frame.
    hold(1);
    EXPECT_EQ(sub(0) & 0x2, 0);
    hold(1);
    EXPECT_EQ(sub(0) & 0x2, 0x2);
}

TEST_F(MatchSubmission, WithRopeBreaksOffTheEdgeOnlyStopsTheCrawlAndOnItBreaksOnceInTheRing) {
    struct Case {
        const char* what;
        uint16_t options;
        uint32_t posture, move_flags;
        bool breaks;
    };
    // A rope break needs all of it at once: option bit 0x2, move flag 0x200, the posture 0x4 of
    // the ring and a hold that clamps the pair. The last four rows each keep to the successful row
    // but for one condition, and the first row drops the option.
    const std::vector<Case> cases = {
        {"rope breaks off", 0x0, 0x4, 0x200, false},
        {"rope breaks on", 0x2, 0x4, 0x200, true},
        {"on the floor", 0x2, 0x10, 0x200, false},
        {"a hold without rope breaks", 0x2, 0x4, 0x0, false},
        {"no pair clamp in the hold", 0x2, 0x4, 0x800200, false},
    };
    recovery = 500;
    rig.fake(wrestler_clamp_to_area_pair, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x100); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        options(c.options);
        rig.h.write_u16(W(0) + wr::sub_state, 0);
        set_phase(1, 0);
        rig.h.write_u32(W(1) + wr::flags_low, c.posture);
        start_hold(c.move_flags);
        // Six presses against a clamp that reports the edge each time: more than one break,
        // announcement or statistics entry would show up in the counts below.
        hold(6, 0x8000);
        EXPECT_EQ(sub(0) & 0x4, c.breaks ? 0x4 : 0);
        EXPECT_EQ(count("hud_announce_caption0"), c.breaks ? 1u : 0u);
        EXPECT_EQ(count("stats_count_received"), c.breaks ? 1u : 0u);
        EXPECT_EQ(count("hold_crawl_step"), c.posture == 0x4 ? 6u : 0u) << "the crawl goes on in the ring";
    }
}

TEST_F(MatchSubmission, TheDamageTicksOnThe31stFrameAndEvery31AfterAndTheGiveUpIsRolledAtMostOnce) {
    struct Case {
        const char* what;
        uint16_t options;
        int16_t gauge;
        bool wins;
        size_t rolls;
        bool gives_up;
    };
    const std::vector<Case> cases = {
        {"the roll fails: once, no more", 0x8, 50, false, 1, false},
        {"the roll succeeds", 0x8, 50, true, 1, true},
        {"gauge 91 at the first tick: never", 0x8, 91, true, 0, false},
        {"give-up by chance off", 0x0, 50, true, 0, false},
    };
    recovery = 500;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        options(c.options);
        chance = c.wins;
        rig.h.write_u16(W(0) + wr::sub_state, 0);
        rig.h.write_u16(W(1) + wr::sub_state, 0);
        rig.h.write_u16(W(1) + wr::gauge, uint16_t(c.gauge));
        set_phase(1, 0);
        start_hold(0x100);
        std::vector<int> ticks;
        for (int f = 1; f <= 100 && !(sub(0) & 0x8); ++f) {
            // The first tick at frame 31 saw a gauge of 91 and made no roll. Lowering the gauge
            // before the second tick at frame 62 shows that the chance belongs to the first tick
            // and does not come back.
            if (f == 40) rig.h.write_u16(W(1) + wr::gauge, 50); // too late: the one tick has passed
            // Comparing the log before and after a single frame gives the frame of each damage
            // tick. The loop stops at a give-up, so the case that gives up has 31 alone, and the
            // others reach 31, 62 and 93 within the 100 frames.
            const size_t before = count("act_apply_move_damage");
            hold(1);
            if (count("act_apply_move_damage") != before) ticks.push_back(f);
        }
        EXPECT_EQ(ticks, c.gives_up ? std::vector<int>{31} : (std::vector<int>{31, 62, 93}));
        EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}).front(),
                  "act_apply_move_damage(" + X(0) + "," + X(0) + "," + X(1) + ")");
        EXPECT_EQ(rig.calls_of({"act_chance_roll"}).size(), c.rolls);
        if (c.rolls) {
            EXPECT_EQ(rig.calls_of({"act_chance_roll"}).front(), "act_chance_roll(" + X(1) + ",0,7)");
        }
        EXPECT_EQ((sub(0) & 0x8) != 0, c.gives_up);
    }
}

TEST_F(MatchSubmission, AWornOutPartGivesUpAndAnAimedPartOutsideTheFiveIsNoPartAtAll) {
    struct Case {
        const char* what;
        int8_t aimed;
        int8_t value;
        bool gives_up;
    };
    const std::vector<Case> cases = {
        {"part 3 worn out", 3, 0, true},
        {"part 3 with 1 left", 3, 1, false},
        {"part -1", -1, 0, false},
        {"part 5", 5, 0, false},
    };
    options(0x10);
    recovery = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::sub_state, 0);
        set_phase(1, 0);
        rig.h.write_u8(W(0) + 0x38A, uint8_t(c.aimed));
        // All five parts get the same value, so for the aimed parts -1 and 5 a lookup that was
        // pulled back to the nearest real part would find it worn out and fail the case, just as
        // one that read the neighbouring bytes would.
        for (uint32_t p = 0; p < 5; ++p) rig.h.write_u8(W(1) + wr::body_parts + p, uint8_t(c.value));
        // What lies past the five parts is worn out too: an index outside them must not reach it.
        rig.h.write_u8(W(1) + wr::body_parts + 5, 0);
        rig.h.write_u8(W(1) + wr::body_parts - 1, 0);
        start_hold(0x100);
        // This is the bit that a struggle run out under the stick leaves. Writing it by hand lets
        // a single frame reach the check of the aimed part; with a countdown of 2 that frame would
        // not get there by itself. It comes after start_hold(), whose set-up works on the same
        // record.
        rig.h.write_u32(W(1) + wr::flags_high, 0x2000);
        hold(1);
        EXPECT_EQ((sub(0) & 0x8) != 0, c.gives_up);
    }
}

TEST_F(MatchSubmission, ReleaseStepsTwoAndThreeOrFourAndFiveAndInAction51TheHoldMotionPlusTwoOrFour) {
    struct Case {
        const char* what;
        int16_t action;
        uint16_t decision;
        int16_t holder_motion, victim_motion;
    };
    const std::vector<Case> cases = {
        {"escape", 55, 0x2, step_motion(195, 2), step_motion(195, 3)},
        {"give-up", 55, 0x8, step_motion(195, 4), step_motion(195, 5)},
        {"break-out", 55, 0x200, step_motion(195, 4), step_motion(195, 5)},
        {"action 51, escape", 51, 0x2, 4002, step_motion(195, 3)},
        {"action 51, give-up", 51, 0x8, 4004, step_motion(195, 5)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(W(0) + wr::action, uint16_t(c.action));
        set_phase(1, 0);
        start_hold(0x100);
        // The decision is written on the holder's record as the held wrestler would leave it. It
        // does not cut the motion short: the first holder() stays in phase 1, and the release
        // starts once no frames are left.
        rig.h.write_u16(W(0) + wr::sub_state, c.decision);
        holder();
        EXPECT_EQ(phase(0), 1) << "the hold motion plays on";
        set_frames(0, 0);
        holder();
        EXPECT_EQ(phase(0), 2);
        EXPECT_EQ(motion(0), c.holder_motion);
        victim();
        EXPECT_EQ(phase(1), 2);
        EXPECT_EQ(motion(1), c.victim_motion);
        rig.h.write_u16(W(0) + wr::motion, 4000);
    }
}

TEST_F(MatchSubmission, TheCrawlRunsAlongTheLongerAxisAndRightTurnsBoth13UnitsAboutTheHolder) {
    rig.real(hold_crawl_step);
    const float vx = 100.0f, vz = 30.0f, hx = 70.0f, hz = 30.0f;
    // Puts the holder 30 behind the held wrestler along x, both at z = 30 and both facing 1024, a
    // quarter turn, which points along +x. It is called again before the second half because the
    // first crawl has moved both of them. The x coordinate of 100 outweighs the z of 30, so the
    // crawl runs along x.
    auto place = [&]() {
        for (uint32_t at : {wr::position, uint32_t(0x60)}) {
            rig.h.write_f32(W(1) + at, vx), rig.h.write_f32(W(1) + at + 8, vz);
            rig.h.write_f32(W(0) + at, hx), rig.h.write_f32(W(0) + at + 8, hz);
        }
        rig.h.write_u32(W(0) + wr::facing, 1024);
        rig.h.write_u32(W(1) + wr::facing, 1024);
    };
    place();
    rig.h.call_at(hold_crawl_step, {W(1), W(0), 0u});
    // Equal strengths: f = 1.5 times the cartridge's scale a press, along +x.
    const float step = float(1.5 * md::kCrawlSpeedScale);
    EXPECT_FLOAT_EQ(rig.h.read_f32(W(1) + wr::position), vx + step);
    EXPECT_FLOAT_EQ(rig.h.read_f32(W(0) + wr::position), hx + step);
    EXPECT_FLOAT_EQ(rig.h.read_f32(W(1) + wr::position + 8), 30.0f);
    place();
    // Left (0x200) and right (0x100) together. The turn is 1.5 times 9 = 13.5 units, cut to 13,
    // and it is taken off, which is the way left turns.
    rig.h.call_at(hold_crawl_step, {W(1), W(0), 0x0300u});
    EXPECT_EQ(rig.h.read_s32(W(1) + wr::facing), 1024 - 13) << "left wins over right";
    EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), 1024 - 13);
    // The 30 between them turned by -13 units (f times 9) about the holder's new place.
    const double a = -13.0 * 2.0 * 3.14159265358979323846 / 4096.0;
    // With -13 units the angle is about -0.0199 radians, so the held wrestler ends about 29.994
    // ahead of the holder in x and about 0.6 higher in z: the distance of 30 is kept while the
    // line between them turns.
    EXPECT_NEAR(rig.h.read_f32(W(1) + wr::position), hx + step + std::cos(a) * 30.0, 1e-3);
    EXPECT_NEAR(rig.h.read_f32(W(1) + wr::position + 8), 30.0 - std::sin(a) * 30.0, 1e-3);
}

// Slot 0 takes slot 1 in its hold 5 (move 195: a submission hold with rope breaks) 30 from the
// limit of its area, the ring's edge; slot 1's player presses A every other frame from frame 2 and
// crawls 6 a press toward the side, dragging the holder, until its sixth press takes it past
// the limit: the rope break. The hold's damage (5 a tick here) lands on frame 31; the holder's
// hold motion runs out on frame 45 and both play their 12-frame release motions, standing on
// frame 57. Frame by frame: steps, the holder's bits, the held wrestler's health and place.
TEST_F(MatchSubmission, SceneAHeldWrestlerCrawlsToTheRopesByThePad) {
    constexpr float kEdge = md::kRingEdge;
    // The scene goes through the dispatcher instead of calling the routines itself, so their
    // addresses must stand in its table, four bytes an action.
    rig.h.write_u32(data::action_handler_table + 4 * 55, act_hold_holder);
    rig.h.write_u32(data::action_handler_table + 4 * 56, act_hold_victim);
    rig.real(hold_crawl_step);
    options(0x2);
    recovery = 400;
    // Flags 0x300 join the damage ticks (0x100) with the rope breaks (0x200). The packed record
    // takes the place of move 195 of character 0, which the holder finds through hold number 5, so
    // here the hold is chosen by the engine and not written into the wrestler's record.
    md::MoveFields hold;
    hold.id = 390, hold.flags = 0x300;
    const md::PackedMove packed = md::pack_move(hold);
    for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(md::character_move(0, 195) + 4 * i, packed.w[i]);
    rig.h.write_u8(W(0) + 0x39B, 5);
    // Takes 5 off the health of the third argument, the wrestler being hurt, so that a tick can be
    // seen in the recorded rows and not only in the log.
    rig.fake(act_apply_move_damage, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t v = gpr_u32(ctx, reg::a2);
        rdram_write_u16(rdram, v + wr::health, uint16_t(rdram_read_s16(rdram, v + wr::health) - 5));
    });
    rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
        if (rdram_read_s16(rdram, w + wr::motion) == id) return;
        // The length follows the motion asked for: 45 frames for the two hold motions, 12 for any
        // other. That gives the two borders of the scene, 45 and 45 + 12 = 57.
        motion_frames = id == step_motion(195, 0) || id == step_motion(195, 1) ? 45 : 12;
        start(w, id);
    });
    for (uint32_t s : {0u, 1u}) {
        const float x = s == 0 ? kEdge - 60.0f : kEdge - 30.0f;
        // The place is written to all twenty body parts as well as to the record's position, so
        // the crawl and the clamp start from the same spot whichever of them they read.
        for (uint32_t part = 0; part < 20; ++part) rig.h.write_f32(W(s) + 0x50 + 16 * part, x);
        rig.h.write_f32(W(s) + wr::position, x);
        rig.h.write_u32(W(s) + wr::facing, 1024);
    }
    struct Row {
        int16_t action0, step0, action1, step1;
        uint16_t bits;
        int16_t health;
        bool operator==(const Row& o) const {
            return action0 == o.action0 && step0 == o.step0 && action1 == o.action1 && step1 == o.step1 &&
                   bits == o.bits && health == o.health;
        }
    };
    std::vector<Row> seen;
    std::vector<float> x;
    for (int f = 0; f < 60; ++f) {
        // Presses fall on frames 2, 4, 6, 8, 10 and 12. Five of them cover the 30 to the edge
        // exactly, and the sixth, on frame 12, goes past it.
        const uint16_t pad = f >= 2 && f % 2 == 0 ? 0x8000 : 0;
        for (uint32_t s : {0u, 1u}) {
            rig.h.write_u16(data::act_input_held, s == 1 ? pad : 0);
            rig.h.write_u16(data::act_input_pressed, s == 1 ? pad : 0);
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u8(data::act_input_opponent, uint8_t(s ^ 1));
            // A change of action or step raises this bit, and the dispatcher is then run again so
            // that the new step starts in the same frame. Without the repeat the steps would lag
            // behind the expected rows.
            do rig.h.call(wrestler_action_dispatch);
            while (low(s) & kLowActionChanged);
        }
        // Recorded after both wrestlers have acted and before the motions are ticked, so a row
        // shows the state in which the frame left them.
        seen.push_back({action(0), phase(0), action(1), phase(1), uint16_t(sub(0) & 0x3F), s16(W(1) + wr::health)});
        x.push_back(rig.h.read_f32(W(1) + wr::position));
        for (uint32_t s : {0u, 1u})
            if (s16(W(s) + wr::frames_left) > 0) tick(s);
    }
    for (int f = 0; f < 60; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        const bool standing = f >= 57;
        // The expected rows change at four frames: 12 the rope break (bit 0x04), 31 the damage
        // (200 to 195), 45 the release (step 2, bits 0x24) and 57 both standing with the bits
        // cleared. Step 1 is expected from frame 0 because the dispatcher repeats within it.
        const Row want{int16_t(standing ? kActionNeutral : 55),
                       int16_t(standing ? 0
                               : f < 45 ? 1
                                        : 2),
                       int16_t(standing ? kActionNeutral : 56),
                       int16_t(standing ? 0
                               : f < 45 ? 1
                                        : 2),
                       uint16_t(standing ? 0 : (f >= 12 ? 0x04 : 0) | (f >= 45 ? 0x20 : 0)),
                       int16_t(f >= 31 ? 195 : 200)};
        EXPECT_TRUE(seen[size_t(f)] == want)
            << seen[size_t(f)].action0 << "," << seen[size_t(f)].step0 << " " << seen[size_t(f)].action1 << ","
            << seen[size_t(f)].step1 << " bits " << seen[size_t(f)].bits << " health " << seen[size_t(f)].health;
        // Six a press up to the limit; past it the push takes back a quarter of the overshoot.
        const int presses = f < 2 ? 0 : f / 2;
        if (f < 12) {
            EXPECT_FLOAT_EQ(x[size_t(f)], kEdge - 30.0f + 6.0f * float(presses));
        }
        if (f == 12) {
            // The sixth press leads 6 past the limit and the clamp takes back a quarter of that,
            // 1.5, which leaves 4.5.
            EXPECT_FLOAT_EQ(x[size_t(f)], kEdge + 6.0f - 1.5f);
        }
        // Pressing on, the pushes of a quarter of the overshoot a frame (twice between presses)
        // hold it below the edge + 4.5 / (1 - 0.75 * 0.75).
        if (f > 12) {
            // From one press to the next an overshoot e becomes (0.75 e + 6) times 0.75 = 0.5625 e
            // + 4.5. Starting at 4.5 it goes to about 7.03 and climbs toward about 10.29, the
            // bound used here.
            EXPECT_LE(x[size_t(f)], kEdge + 4.5f / (1.0f - 0.5625f));
        }
        if (f >= 45 && !standing) {
            EXPECT_EQ(motion(0), step_motion(195, 2));
        }
    }
    EXPECT_EQ(high(1) & 0x00200000, 0x00200000u) << "left the hold standing";
    EXPECT_EQ(rig.calls_of({"hud_banner_show"}), (std::vector<std::string>{"hud_banner_show(4)"}));
    EXPECT_EQ(count("hud_banner_stop"), 0u) << "a rope break keeps the banner";
    EXPECT_EQ(count("hud_announce_caption0"), 1u);
    EXPECT_EQ(rig.calls_of({"stats_count_received"}), (std::vector<std::string>{"stats_count_received(" + X(1) + ")"}));
    EXPECT_EQ(rig.calls_of({"act_hit_reaction"}),
              (std::vector<std::string>{"act_hit_reaction(" + X(0) + "," + X(1) + ",2)"}));
}

// ---- the carry hold and swing ----

// Slot 0 carries slot 1 (actions 62 and 63); the approach curve and the turn arrive at once.
class MatchCarry : public MatchHolds {
public:
    // The curve and turn fakes answer 1, meaning arrived, so the approach takes no frames. The
    // holder stands at z = -80, and that distance becomes the radius of the swing.
    MatchCarry() {
        rig.h.write_u16(W(0) + wr::action, 62);
        rig.h.write_u16(W(1) + wr::action, 63);
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.fake(wrestler_curve_setup);
        rig.fake(wrestler_clamp_to_area_with_curve);
        rig.fake(wrestler_curve_step, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.fake(wrestler_turn_toward, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.h.write_f32(W(0) + wr::position + 8, -80.0f);
    }
    // The holder is driven by held buttons, since it must keep A down to swing, and the defender
    // by fresh presses.
    void attacker(uint16_t held = 0) { run(act_carry_attacker, 0, 1, 0, held); }
    void defender(uint16_t pressed = 0, bool stick = false) { run(act_carry_defender, 1, 0, pressed, 0, stick); }
    uint8_t marks() { return rig.h.read_u8(W(0) + kHoldMarks); }
    // Into the swing loop: the take-hold motion played out.
    void into_loop() {
        attacker();
        attacker(0x8100);
        ASSERT_EQ(phase(0), 5);
        attacker(0x8100);
        set_frames(0, 0);
        attacker(0x8100);
        ASSERT_EQ(phase(0), 6);
        defender();
        set_frames(1, 0);
        defender();
        ASSERT_EQ(phase(1), 4);
    }
};

TEST_F(MatchCarry, AWithoutADirectionAtTheHoldThrowsAndWithOneSwingsFromTheOrbitOfThatMoment) {
    attacker();
    EXPECT_EQ(motion(0), 5216);
    attacker(0x8000);
    EXPECT_EQ(phase(0), 3) << "A alone throws";
    // The opponent faces away from the holder 80 behind it: the throw from behind.
    EXPECT_EQ(marks() & 0x1, 0x1);
    attacker(0x8000);
    EXPECT_EQ(phase(0), 4);
    EXPECT_EQ(sub(0) & 0x1, 0x1);
    EXPECT_EQ(motion(0), step_motion(158, 0));
    // Goes back to the moment of the choice, so the same hold can be tried again with a direction.
    set_phase(0, 1);
    attacker(0x8400);
    EXPECT_EQ(phase(0), 5) << "A and a direction swing";
    EXPECT_FLOAT_EQ(rig.h.read_f32(data::swing_orbit_rec + 4), 80.0f);
    // The angle is compared modulo 4096, since half a turn may be stored as 2048 or as -2048 and
    // both mean the same direction. From the held wrestler the holder lies toward -z, half a turn
    // from heading 0.
    EXPECT_EQ(rig.h.read_s32(data::swing_orbit_rec + 12) & 0xFFF, 2048) << "the holder lies straight behind";
    attacker(0x8400);
    EXPECT_EQ(motion(0), 5225 + 0) << "from behind: 5225";
}

TEST_F(MatchCarry, TheThrowsAndCountersByTheSideAndThePostureOfTheHold) {
    struct Case {
        uint8_t marks;
        uint16_t free;
        int32_t thrown, counter;
    };
    // The moves follow a pattern: from 162, mark 0x1 takes four off and mark 0x2 adds one, so 0x3
    // gives 159. A counter is chosen when mark 0x8 is set or the held wrestler has bit 0x10, and
    // it is the throw's number plus two: 158 with 160, 163 with 165, 162 with 164. The routine
    // returns 1 when there is a counter.
    const std::vector<Case> cases = {
        {0x1, 0, 158, -1},  {0x3, 0, 159, -1},  {0x0, 0, 162, -1},     {0x2, 0, 163, -1},
        {0x9, 0, 158, 160}, {0xA, 0, 163, 165}, {0x0, 0x10, 162, 164},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.marks));
        rig.clear();
        rig.h.write_u8(W(0) + kHoldMarks, c.marks);
        rig.h.write_u16(W(1) + wr::sub_state, c.free);
        rig.h.call_at(carry_choose_move, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0(), c.counter >= 0 ? 1u : 0u);
        std::vector<std::string> want = {"wrestler_select_move(" + X(0) + ",0," + match_test::hex(uint32_t(c.thrown)) +
                                         ")"};
        if (c.counter >= 0)
            want.push_back("wrestler_select_move(" + X(1) + ",1," + match_test::hex(uint32_t(c.counter)) + ")");
        EXPECT_EQ(rig.calls_of({"wrestler_select_move"}), want);
    }
}

TEST_F(MatchCarry, TheStickSteersOnly227To1820UnitsOffTheFacingBy11AFrame) {
    into_loop();
    rig.h.write_u32(data::ai_octant_angles + 4 * (3 - 1), 1024); // right asks for heading 1024
    struct Case {
        int32_t off;
        int32_t step;
    };
    // `off` is the facing measured from the heading the stick asks for. The limits 227 and 1820
    // belong to the range on both sides, and 226 and 1821 lie just outside it. With 227 the facing
    // goes from 1251 to 1262, the held wrestler's from 100 to 111 and the orbit from 200 to 211:
    // all three turn by the same step.
    const std::vector<Case> cases = {{226, 0}, {227, 11}, {-227, -11}, {1820, 11}, {-1820, -11}, {1821, 0}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.off);
        rig.h.write_u32(W(0) + wr::facing, uint32_t(1024 + c.off));
        rig.h.write_u32(W(1) + wr::facing, 100);
        rig.h.write_u32(data::swing_orbit_rec + 12, 200);
        rig.h.write_f32(data::swing_orbit_rec + 4, 80.0f);
        // Leaves the loop motion in its middle, so that the frame tests the steering alone and not
        // the end of the loop.
        set_frames(0, 5);
        attacker(0x8100);
        // A turn writes the facing wrapped into -2048..2047; no turn leaves it as it was.
        const int32_t turned = ((1024 + c.off + c.step + 2048) & 0xFFF) - 2048;
        EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), c.step ? turned : 1024 + c.off);
        EXPECT_EQ(rig.h.read_s32(W(1) + wr::facing), 100 + c.step);
        const int32_t orbit = 200 + c.step;
        EXPECT_EQ(rig.h.read_s32(data::swing_orbit_rec + 12), orbit);
        // On the orbit: 80 from the held wrestler along the orbit angle.
        const double a = orbit * 2.0 * 3.14159265358979323846 / 4096.0;
        EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position), std::sin(a) * 80.0, 1e-3);
        EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position + 8), std::cos(a) * 80.0, 1e-3);
    }
}

TEST_F(MatchCarry, LettingGoOfAEndsTheLoopAtItsEndAndTheHeldWrestlerGoesDownInAction42) {
    into_loop();
    const int16_t loop = motion(0);
    EXPECT_EQ(loop, 5225 + 2);
    set_frames(0, 3);
    // Letting go is noted on the held wrestler's record at once, but the holder stays in phase 6
    // until its loop has no frames left.
    attacker(0);
    EXPECT_EQ(sub(1) & 0x8, 0x8);
    EXPECT_EQ(phase(0), 6) << "the loop motion plays out";
    set_frames(0, 0);
    attacker(0);
    EXPECT_EQ(phase(0), 7);
    EXPECT_EQ(sub(0) & 0x20, 0x20);
    // The release motions are counted from the loop motion: 5227 + 4 = 5231 for the holder and
    // 5232 for the held wrestler.
    EXPECT_EQ(motion(0), loop + 4);
    set_frames(1, 0);
    defender();
    EXPECT_EQ(phase(1), 5);
    EXPECT_EQ(motion(1), loop + 5);
    set_frames(0, 0);
    attacker();
    EXPECT_EQ(action(0), kActionNeutral);
    set_frames(1, 0);
    defender();
    // A wrestler let go by the holder ends in action 42 without flag 0x00200000. One that
    // struggled free, in the next test, lands in neutral with that flag set.
    EXPECT_EQ(action(1), 42);
    EXPECT_EQ(phase(1), 1);
    EXPECT_EQ(high(1) & 0x00200000, 0u);
}

TEST_F(MatchCarry, TheStruggleFreesOnlyWithTheStickAtRestAndLandsInNeutral) {
    into_loop();
    rig.fake(random_chance); // no frame given back
    rig.h.write_u16(W(1) + wr::countdown, 1);
    set_frames(1, 5);
    defender(0, true);
    EXPECT_EQ(countdown(1), 0) << "run out under the stick: back to 0";
    EXPECT_EQ(sub(1) & 0x10, 0);
    // The countdown stands at 0 after the frame under the stick, so a single frame at rest takes
    // it below 0 and frees the wrestler.
    defender(0, false);
    EXPECT_EQ(sub(1) & 0x10, 0x10);
    // The holder lets go at the loop's end; the held wrestler lands on its feet.
    set_frames(0, 0);
    attacker(0x8100);
    EXPECT_EQ(phase(0), 7);
    set_frames(1, 0);
    defender();
    set_frames(1, 0);
    defender();
    EXPECT_EQ(action(1), kActionNeutral);
    EXPECT_EQ(high(1) & 0x00200000, 0x00200000u);
}

TEST_F(MatchCarry, OnlyTheFirstPressOfAHoldRollsTheReversalAndAnArmedOneCountersIntoActions53And54) {
    defender(0);
    EXPECT_EQ(count("act_chance_roll"), 0u) << "no press, no roll";
    // Set before the wrong button is tried, so the missing roll there comes from the button and
    // not from the luck.
    chance = true;
    defender(0x0004);
    EXPECT_EQ(count("act_chance_roll"), 0u) << "C-down is no press of the four";
    defender(0x4000);
    defender(0x8000);
    EXPECT_EQ(rig.calls_of({"act_chance_roll"}), (std::vector<std::string>{"act_chance_roll(" + X(1) + ",0,0)"}));
    // Of the two marks, 0x8 is the one that arms the counter: it is what carry_choose_move answers
    // with a counter move in the table test above.
    EXPECT_EQ(marks() & 0xC, 0xC);
    // The throw meets the armed reversal: the counter.
    set_phase(0, 3);
    // The holder's run only notes the counter and stays in phase 3. The exchange of roles happens
    // in the defender's run that follows and writes both records: actions, phases, leader bit,
    // follower and links.
    attacker();
    EXPECT_EQ(sub(0) & 0x2, 0x2);
    EXPECT_EQ(phase(0), 3);
    defender();
    EXPECT_EQ(action(1), 53);
    EXPECT_EQ(action(0), 54);
    EXPECT_EQ(phase(1), 4);
    EXPECT_EQ(phase(0), 2);
    EXPECT_NE(low(1) & kLowLeader, 0u);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::target), 1);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), 1);
}

// ---- actions 105 to 108 ----

// Slot 0 holds slot 1: the carry hold (105 and 106) or the grapple hold (107 and 108).
class MatchPairHolds : public MatchHolds {
public:
    // The glide is reported as arrived and the walk by pad is a fake, so the pair stays where it
    // is put. The clamp is a spy because one test checks which wrestler it is given.
    MatchPairHolds() {
        rig.h.write_u32(W(0) + wr::flags_low, 0x4 | kLowLeader);
        rig.h.write_u8(W(0) + wr::follower, 1);
        rig.fake(wrestler_glide_step, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.fake(act_walk_pair_by_input);
        rig.spy(wrestler_clamp_to_area_in_motion);
        rig.h.write_f32(W(0) + wr::position + 8, -60.0f);
    }
    // Brings both into the holding steps, phase 2 for the holder and phase 3 for the held
    // wrestler. Bit 0x2000 of the holder's state word picks the variant, whose held wrestler needs
    // one more call because it glides into place first.
    void carry(bool variant, uint32_t state = 0) {
        rig.h.write_u16(W(0) + wr::action, 105);
        rig.h.write_u16(W(1) + wr::action, 106);
        rig.h.write_u32(W(0) + kStateWord, state | (variant ? 0x2000 : 0));
        // The holder's take-hold and the held wrestler's struggle set-up, played out.
        holder();
        held();
        set_frames(0, 0);
        set_frames(1, 0);
        holder();
        held();
        if (variant) held();
        set_frames(1, 0);
        held();
        ASSERT_EQ(phase(0), 2);
        ASSERT_EQ(phase(1), 3);
    }
    // The grab is decided by the chance roll, so `chance` has to be true before the holder's first
    // step; with false the pair goes to phase 6, as the test of the failed grab shows. After a
    // test has used this helper, `chance` stays true.
    void grapple() {
        rig.h.write_u16(W(0) + wr::action, 107);
        rig.h.write_u16(W(1) + wr::action, 108);
        chance = true;
        grapple_holder();
        grapple_held();
        set_frames(0, 0);
        set_frames(1, 0);
        grapple_holder();
        grapple_held();
        ASSERT_EQ(phase(0), 2);
        ASSERT_EQ(phase(1), 2);
    }
    void holder(uint16_t pressed = 0, uint16_t held_buttons = 0) {
        run(carry_hold_holder_step, 0, 1, pressed, held_buttons);
    }
    void held(uint16_t pressed = 0, bool stick = false) { run(carry_hold_held_step, 1, 0, pressed, 0, stick); }
    void grapple_holder(uint16_t pressed = 0) { run(grapple_hold_holder_step, 0, 1, pressed); }
    void grapple_held(uint16_t pressed = 0, bool stick = false) {
        run(grapple_hold_held_step, 1, 0, pressed, 0, stick);
    }
};

TEST_F(MatchPairHolds, TheCarryVariantOfBit0x2000SetsNoHoldBitsForTeamPlayAndThePlainOneDoes) {
    for (bool variant : {true, false}) {
        SCOPED_TRACE(variant);
        for (uint32_t s : {0u, 1u}) {
            set_phase(s, 0);
            rig.h.write_u32(W(s) + wr::flags_high, 0);
            rig.h.write_u16(W(s) + wr::motion, 0);
        }
        carry(variant);
        // Clears what the set-up steps may have left, so the bits checked below come from a single
        // frame of the holding step.
        rig.h.write_u32(W(0) + wr::flags_high, 0);
        rig.h.write_u32(W(1) + wr::flags_high, 0);
        holder();
        held();
        EXPECT_EQ(high(0) & 0x10000800, variant ? 0u : 0x10000800u);
        EXPECT_EQ(high(1) & 0x10001000, variant ? 0u : 0x10001000u);
        EXPECT_EQ(motion(0), variant ? 5411 : 5431);
        EXPECT_EQ(motion(1), variant ? 5412 : 5432);
    }
    // The log is not cleared between the two passes, so this count covers both: one glide for the
    // variant and none for the plain hold.
    EXPECT_EQ(count("wrestler_glide_plan"), 1u) << "only the variant glides its held wrestler into place";
}

TEST_F(MatchPairHolds, ACarriedWrestlerRunOutUnderTheStickStartsAgainFromZeroAndGoesFreeAtRest) {
    recovery = 4;
    carry(false, 0x2);
    // Bit 0x2 of the state word makes it 4 times 1.5 = 6, and the frame already run inside carry()
    // leaves 5.
    EXPECT_EQ(countdown(1), 6 - 1) << "bit 2 of the holder: one and a half times as long, less the first frame";
    // Twelve frames are more than the five left, so the countdown runs out under the stick and is
    // put back to 0 in the rest of them. From there one frame at rest is enough to go free.
    for (int f = 0; f < 12; ++f) {
        holder();
        held(0, true);
        EXPECT_GE(countdown(1), 0);
    }
    EXPECT_EQ(sub(0) & 0x2, 0);
    holder();
    held(0, false);
    // The escape takes two runs of two wrestlers: the held one marks bit 0x2 on the holder's
    // record, and the holder's next run turns that into the ending, bit 0x4 and phase 3.
    EXPECT_EQ(sub(0) & 0x2, 0x2);
    holder();
    EXPECT_EQ(sub(0) & 0x4, 0x4);
    EXPECT_EQ(phase(0), 3);
    holder();
    EXPECT_EQ(motion(0), 5435) << "freed, not finished";
    held();
    EXPECT_EQ(phase(1), 4);
    held();
    EXPECT_EQ(motion(1), 5436);
    set_frames(0, 0);
    set_frames(1, 1); // the end to neutral comes on the last frame
    holder();
    held();
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(action(1), kActionNeutral);
}

TEST_F(MatchPairHolds, AfterTheFightBothHoldsInStep2AreFinishedOnTheHoldersNextFrame) {
    carry(false);
    rig.h.write_u8(data::match_state_flags, 0x40);
    holder();
    // Bit 0x4 is the ending and bit 0x1 marks it as finished, which leads to motions 5433 and
    // 5434. An ending by struggle lacks 0x1 and leads to 5435 and 5436.
    EXPECT_EQ(sub(0) & 0x5, 0x5);
    EXPECT_NE(low(0) & kLowActionChanged, 0u) << "the end step follows in the same frame";
    holder();
    EXPECT_EQ(motion(0), 5433);
    held();
    held();
    EXPECT_EQ(motion(1), 5434);

    for (uint32_t s : {0u, 1u}) {
        set_phase(s, 0);
        rig.h.write_u16(W(s) + wr::sub_state, 0);
    }
    // The flag is cleared for the set-up of the second hold and raised again once both are in step
    // 2, so the ending is tested from the holding step.
    rig.h.write_u8(data::match_state_flags, 0);
    grapple();
    rig.h.write_u8(data::match_state_flags, 0x40);
    grapple_holder();
    EXPECT_EQ(phase(0), 3);
    EXPECT_EQ(motion(0), 5443);
    grapple_held();
    EXPECT_EQ(phase(1), 3);
    EXPECT_EQ(motion(1), 5444);
}

TEST_F(MatchPairHolds, TheGrappleHoldsEndingsGoFinishHeldHitHolderHitReversalStruggle) {
    struct Case {
        const char* what;
        uint16_t pressed, bits;
        uint32_t second_form;
        int16_t step0, motion0, step1, motion1;
    };
    const int16_t reversal = step_motion(114, 0);
    // Each row sets two endings at once, or one with another form, and names the winner. Read
    // downward they give the order: R to finish, held wrestler hit (0x10), holder hit (0x4),
    // reversal (0x2). Flag 0x800000 changes the motions of the held hit from 5449 and 5450 to 5451
    // and 5452 but not the step.
    const std::vector<Case> cases = {
        {"finish over a held hit", 0x0010, 0x10, 0, 3, 5443, 3, 5444},
        {"held hit over holder hit", 0, 0x14, 0, 4, 5449, 4, 5450},
        {"held hit, second form", 0, 0x10, 0x800000, 4, 5451, 4, 5452},
        {"holder hit over reversal", 0, 0x06, 0, 5, 5445, 5, 5446},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (uint32_t s : {0u, 1u}) {
            set_phase(s, 0);
            rig.h.write_u16(W(s) + wr::sub_state, 0);
            rig.h.write_u32(W(s) + wr::flags_low, 0x4 | c.second_form | (s == 0 ? kLowLeader : 0));
        }
        grapple();
        // Written after grapple(), because the set-up has to run without an ending pending to
        // reach step 2.
        rig.h.write_u16(W(0) + wr::sub_state, c.bits);
        grapple_holder(c.pressed);
        EXPECT_EQ(phase(0), c.step0);
        EXPECT_EQ(motion(0), c.motion0);
        grapple_held();
        EXPECT_EQ(phase(1), c.step1);
        EXPECT_EQ(motion(1), c.motion1);
    }
    // A struggle won marks the reversal and takes move 114; the next frame turns the hold round.
    for (uint32_t s : {0u, 1u}) {
        set_phase(s, 0);
        rig.h.write_u16(W(s) + wr::sub_state, 0);
        rig.h.write_u32(W(s) + wr::flags_low, 0x4 | (s == 0 ? kLowLeader : 0));
    }
    // With no struggle time the first frame at rest is already below 0, so a single held step wins
    // the struggle.
    recovery = 0;
    grapple();
    grapple_held();
    EXPECT_EQ(sub(0) & 0x2, 0x2);
    EXPECT_EQ(s16(W(1) + wr::move_number), 114);
    // The holder, about to lose, plays step 1 of move 114 and stays in phase 2; the held
    // wrestler's run after it plays step 0 and exchanges the roles. The order of the two runs
    // matters for the checks between them.
    grapple_holder();
    EXPECT_EQ(phase(0), 2);
    EXPECT_EQ(motion(0), step_motion(114, 1));
    grapple_held();
    EXPECT_EQ(motion(1), reversal);
    EXPECT_EQ(action(1), 78);
    EXPECT_EQ(action(0), 79);
    EXPECT_NE(low(1) & kLowLeader, 0u);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), 1);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::target), 1);
}

TEST_F(MatchPairHolds, AStruggleRunOutUnderTheStickInTheGrappleHoldIsResetToZero) {
    recovery = 0;
    grapple();
    grapple_held(0, true);
    EXPECT_EQ(countdown(1), 0);
    EXPECT_EQ(sub(0) & 0x2, 0);
    grapple_held(0, true);
    EXPECT_EQ(countdown(1), 0);
    // No reversal move may be chosen while the stick is held, however long the time has been over.
    EXPECT_EQ(count("wrestler_select_move"), 0u);
}

TEST_F(MatchPairHolds, AHitHolderIsHeldAgainstTheOpponentOfTheGrabAndDamagedByItsHitter) {
    // The fixture leaves slot 2 without a character number, and this test needs it as the wrestler
    // who hits the holder.
    rig.h.write_u16(W(2) + wr::character, 2);
    grapple();
    rig.h.write_u8(W(0) + wr::link1, 2);
    rig.h.write_u16(W(0) + wr::sub_state, 0x4);
    grapple_holder();
    ASSERT_EQ(phase(0), 5);
    rig.clear();
    // The holder's opponent is now slot 2; the clamp keeps to slot 1, that of the grab.
    run(grapple_hold_holder_step, 0, 2);
    EXPECT_EQ(
        rig.calls_of({"wrestler_clamp_to_area_in_motion"}),
        (std::vector<std::string>{"wrestler_clamp_to_area_in_motion(" + X(0) + "," + X(1) + ",0,40800000,0,FFFFE)"}));
    set_frames(0, 0);
    run(grapple_hold_holder_step, 0, 2);
    // The hitter is taken from the holder's link byte, slot 2, and stands in the first two places;
    // the holder in the third place takes the damage.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + X(2) + "," + X(2) + "," + X(0) + ")"}));
    EXPECT_EQ(rig.calls_of({"act_end_move"}), (std::vector<std::string>{"act_end_move(" + X(0) + ")"}));
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
}

TEST_F(MatchPairHolds, SlotsOutsideTheFourEndTheGrappleHoldWithALine) {
    grapple();
    // 7 and, further down, 9 and 0xFF lie outside slots 0 to 3. The hold must still come to an end
    // with its wrestler in neutral, but with no damage or reaction, since there is no record to
    // charge it to.
    rig.h.write_u8(W(0) + wr::link1, 7);
    rig.h.write_u16(W(0) + wr::sub_state, 0x4);
    grapple_holder();
    set_frames(0, 0);
    grapple_holder();
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(count("act_apply_move_damage"), 0u);
    // The grab's opponent byte, and the held wrestler's hitter.
    for (uint32_t s : {0u, 1u}) set_phase(s, 0);
    rig.h.write_u16(W(0) + wr::action, 107);
    grapple();
    // Written after grapple(), so the set-up still runs with an opponent in range. The hold then
    // ends on the second run without its motion having to run out.
    rig.h.write_u8(data::grab_first_opponent, 9);
    rig.h.write_u16(W(0) + wr::sub_state, 0x4);
    grapple_holder();
    grapple_holder();
    EXPECT_EQ(action(0), kActionNeutral);
    rig.h.write_u8(W(1) + wr::link1, 0xFF);
    rig.h.write_u16(W(0) + wr::sub_state, 0x10);
    set_phase(1, 2);
    grapple_held();
    ASSERT_EQ(phase(1), 4);
    set_frames(1, 0);
    grapple_held();
    EXPECT_EQ(action(1), kActionNeutral);
    EXPECT_EQ(count("act_apply_move_damage"), 0u);
    EXPECT_EQ(count("act_hit_reaction"), 0u);
}

TEST_F(MatchPairHolds, AFailedGrabEndsBothWithTheHolderDamagedByCommonMove37) {
    rig.h.write_u16(W(0) + wr::action, 107);
    rig.h.write_u16(W(1) + wr::action, 108);
    // `chance` is still false here, so the grab fails and both go to phase 6 at once.
    grapple_holder();
    EXPECT_EQ(phase(0), 6);
    EXPECT_EQ(motion(0), 5453);
    grapple_held();
    EXPECT_EQ(phase(1), 6);
    EXPECT_EQ(motion(1), 5454);
    set_frames(0, 0);
    grapple_holder();
    // The log is hexadecimal: 25 is common move 37. In the damage call below, the holder stands in
    // the third place, so its own failed grab hurts it.
    EXPECT_EQ(rig.calls_of({"wrestler_select_common_move"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + X(0) + ",25)"}));
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + X(0) + "," + X(1) + "," + X(0) + ")"}));
    set_frames(1, 0);
    grapple_held();
    EXPECT_EQ(action(1), kActionNeutral);
}

TEST_F(MatchPairHolds, TheCarryWalkMovesByThePadTurnsWithAOrBAndKeepsTheHolderBehind) {
    // The expected distances are built on the speed the real routine returns for slot 0, read from
    // the first float register, so the test does not fix a number of its own. It must be above 0,
    // or the cases without movement would look like those with it.
    const float speed = [&] {
        call(rig.h.rdram(), rig.h.ctx(), wrestler_move_speed, {W(0), 0, 4});
        return fpr_f32(rig.h.ctx(), 0);
    }();
    ASSERT_GT(speed, 0.0f);
    struct Case {
        const char* what;
        uint16_t buttons;
        float dx, dz;
        int32_t turn;
    };
    // A turns by +34 and B by -34, and with both down B decides. A direction moves the pair in the
    // same call as the turn, as in the row of left with A.
    const std::vector<Case> cases = {
        {"up", 0x0800, 0.0f, speed, 0},
        {"up and right: the diagonal factors", 0x0900, float(speed * md::kCarryDiagonalX),
         float(speed * md::kCarryDiagonalZ), 0},
        {"left with A", 0x8200, -speed, 0.0f, 34},
        {"B wins over A", 0xC000, 0.0f, 0.0f, -34},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Both start from the same places and heading 0 in each case, since the walk moves and
        // turns the pair.
        for (uint32_t s : {0u, 1u}) {
            rig.h.write_f32(W(s) + wr::position, 0.0f);
            rig.h.write_f32(W(s) + wr::position + 8, s == 0 ? -60.0f : 0.0f);
            rig.h.write_u32(W(s) + wr::facing, 0);
        }
        rig.h.call_at(carry_hold_walk, {W(0), W(1), uint32_t(c.buttons), 60.0f});
        EXPECT_NEAR(rig.h.read_f32(W(1) + wr::position), c.dx, 1e-4);
        EXPECT_NEAR(rig.h.read_f32(W(1) + wr::position + 8), c.dz, 1e-4);
        EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), c.turn);
        EXPECT_EQ(rig.h.read_s32(W(1) + wr::facing), c.turn);
        // 60 behind the held wrestler along the common facing.
        const double a = (c.turn + 2048) * 2.0 * 3.14159265358979323846 / 4096.0;
        EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position), c.dx + std::sin(a) * 60.0, 1e-3);
        EXPECT_NEAR(rig.h.read_f32(W(0) + wr::position + 8), c.dz + std::cos(a) * 60.0, 1e-3);
    }
    // The variant walks along x in even ring quarters and along z in odd ones.
    rig.h.write_u32(W(0) + kStateWord, 0x2000);
    // Up is a z direction. In quarter 0 the variant moves along x alone, so up does nothing; in
    // quarter 1 it moves along z, and up gives the full speed.
    for (int16_t quarter : {0, 1}) {
        SCOPED_TRACE(quarter);
        for (uint32_t s : {0u, 1u})
            rig.h.write_f32(W(s) + wr::position, 0.0f), rig.h.write_f32(W(s) + wr::position + 8, 0.0f);
        rig.h.write_u16(W(0) + wr::ring_side, uint16_t(quarter));
        rig.h.call_at(carry_hold_walk, {W(0), W(1), 0x0800u, 60.0f});
        EXPECT_FLOAT_EQ(rig.h.read_f32(W(1) + wr::position), 0.0f) << "up is no x direction";
        EXPECT_FLOAT_EQ(rig.h.read_f32(W(1) + wr::position + 8), quarter == 1 ? speed : 0.0f);
    }
}

} // namespace
