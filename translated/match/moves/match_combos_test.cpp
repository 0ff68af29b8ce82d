// Getting up, the charge into a corner or the ring side, the side approach pair, the strike
// combination's attacker and defender, and the flank and surround attacks with the slaved
// reaction, on four wrestler records of our own: motions have lengths of our choosing (the rig's
// motion start), a frame runs the routine under test as the dispatch does (again while its action
// changed) and then ticks every motion.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// Drives the match routines against planted wrestler records and checks the motions, actions,
// flags and calls that come out. MatchCombos supplies the records, the accessors and run(), which
// names the current wrestler and its opponent before it calls a routine. The derived fixtures then
// swap in fakes, so that a test decides motion lengths, the end of a curve, rolls and pushes.
// Paired routines are called attacker first and defender second within a frame, and the hand-over
// of sub-state bits that the tests expect rests on that order. Calls are checked as text, with
// their arguments in hexadecimal.
constexpr uint32_t kParams = 0x80300100, kAbilities = kParams + 0x24;
constexpr uint32_t kRing = 0x4, kFloor = 0x10;
constexpr uint16_t kA = 0x8000, kB = 0x4000, kL = 0x20, kR = 0x10;
constexpr uint32_t kTurnStep = 0x33C;

// The base for the other fixtures here. gtest builds a fresh object for each test, so planted
// memory, fakes and `lengths` do not carry over from one test to the next, though they do between
// the cases looped over inside a single test.
class MatchCombos : public ::testing::Test {
protected:
    MatchCombos() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t r = w(s);
            rig.h.write_u8(r + wr::slot, uint8_t(s));
            rig.h.write_u16(r + wr::character, uint16_t(s));
            // The four records share one parameter block, so a write to kAbilities changes the
            // abilities of every slot at once.
            rig.h.write_u32(r + wr::params, kParams);
            // s ^ 1 pairs slot 0 with 1 and slot 2 with 3.
            rig.h.write_u8(r + wr::target, uint8_t(s ^ 1));
            // 0xFF stands for no slot, so nobody starts out linked to, or followed by, another
            // wrestler.
            for (uint32_t b : {wr::link1, wr::link2, wr::follower}) rig.h.write_u8(r + b, 0xFF);
            rig.h.write_u16(r + wr::health, 200);
            rig.h.write_u16(r + wr::max_health, 200);
            rig.h.write_u32(r + wr::flags_low, kRing);
        }
        set_pair(0, 1);
        // Stands in for the real motion start: it clears the state and writes the length to byte
        // 4. An id missing from `lengths` gets 3 frames, so a test need only list the motions
        // whose length matters to it.
        rig.fake(game::motion_start, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t state = gpr_u32(ctx, reg::a0);
            const auto m = lengths.find(int16_t(gpr_u32(ctx, reg::a1)));
            rdram_write_u32(rdram, state, 0);
            rdram_write_u8(rdram, state + 4, m == lengths.end() ? 3 : m->second);
            rdram_write_u8(rdram, state + 5, 0);
            rdram_write_u8(rdram, state + 6, 0);
            rdram_write_u8(rdram, state + 7, 0);
        });
        rig.quiet(game::motion_start);
        // The spy records the calls while the real routine still sets the motion; motions_started
        // reads its list from these records.
        rig.spy(wrestler_set_motion);
        rig.quiet(game::motion_update);
        // Fakes without a body do nothing except leave a record, which lets tests count how often
        // damage, a target switch or a move's end was asked for.
        for (uint32_t f : {wrestler_separate_from_others, act_apply_move_damage, act_end_move,
                           wrestler_apply_motion_end, act_switch_target, stats_count_move, stats_count_received})
            rig.fake(f);
        // A result of 0 means the clamp pushed nobody, so these tests see no ring edge unless a
        // fixture replaces the fake.
        for (uint32_t f : {wrestler_clamp_to_area, wrestler_clamp_to_area_pair})
            rig.fake(f, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
        rig.quiet(wrestler_clamp_to_area);
        rig.quiet(wrestler_clamp_to_area_pair);
    }
    static uint32_t w(uint32_t s) { return wrestler(s); }
    int16_t s16(uint32_t s, uint32_t at) { return rig.h.read_s16(w(s) + at); }
    void put16(uint32_t s, uint32_t at, int32_t v) { rig.h.write_u16(w(s) + at, uint16_t(v)); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(w(s) + wr::flags_low); }
    uint32_t high(uint32_t s) { return rig.h.read_u32(w(s) + wr::flags_high); }
    // Replaces the whole flag word rather than adding bits, so a caller has to include kRing
    // whenever the wrestler should still be in the ring.
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(w(s) + wr::flags_low, v); }
    void set_high(uint32_t s, uint32_t v) { rig.h.write_u32(w(s) + wr::flags_high, v); }
    int16_t action(uint32_t s) { return s16(s, wr::action); }
    int16_t phase(uint32_t s) { return s16(s, wr::phase); }
    int16_t motion(uint32_t s) { return s16(s, wr::motion); }
    int32_t facing(uint32_t s) { return rig.h.read_s32(w(s) + wr::facing); }
    bool motion_over(uint32_t s) { return s16(s, wr::frames_left) <= 0; }
    void set_facing(uint32_t s, int32_t a) { rig.h.write_u32(w(s) + wr::facing, uint32_t(a)); }
    // Position and centre are written together, so a routine finds the same place whichever of the
    // two it reads. The height is left as it was.
    void at(uint32_t s, float x, float z) {
        for (uint32_t p : {wr::position, wr::centre}) {
            rig.h.write_f32(w(s) + p, x);
            rig.h.write_f32(w(s) + p + 8, z);
        }
    }
    // Writes the action and the phase straight into the record, without wrestler_set_action. The
    // previous motion therefore stays, which is why tests that start a second scene also write 0
    // to wr::motion.
    void start(uint32_t s, int16_t act, int16_t step = 0) {
        put16(s, wr::action, act);
        put16(s, wr::phase, step);
    }
    // The routines find their wrestlers through these context words and not through arguments, so
    // the words must be set again whenever the other member of a pair has its turn.
    void set_pair(uint32_t current, uint32_t other) {
        rig.h.write_u32(data::act_ctx_current2, w(current));
        rig.h.write_u32(data::act_ctx_opponent2, w(other));
        rig.h.write_u8(data::act_input_current, uint8_t(current));
        rig.h.write_u8(data::act_input_opponent, uint8_t(other));
    }
    // The routine for slot s against `other` as the dispatch runs it, again while the action it
    // keeps asks for it; `pressed` is the frame's new buttons (the held ones by default).
    void run(const Routine& routine, uint32_t s, uint32_t other, uint16_t held = 0, int32_t pressed = -1,
             uint8_t stick = 0) {
        set_pair(s, other);
        rig.h.write_u16(data::act_input_held, held);
        // -1 stands for not given, since 0 has to remain usable as "nothing newly pressed" while
        // other buttons are held.
        rig.h.write_u16(data::act_input_pressed, uint16_t(pressed < 0 ? held : pressed));
        rig.h.write_u8(data::act_input_stick_deflected, stick);
        const int16_t act = action(s);
        // The changed flag is cleared before the call, so finding it afterwards means this call
        // set it. The routine is repeated only if the action number is still the same; a move to
        // another action ends the loop, because another routine would handle that one. The limit
        // of 4 stops a routine that keeps raising the flag.
        for (int again = 0; again < 4; ++again) {
            set_low(s, low(s) & ~kLowActionChanged);
            rig.h.call(routine);
            if (!(low(s) & kLowActionChanged) || action(s) != act) break;
        }
    }
    void tick() { rig.h.call(wrestler_motion_tick_all); }
    // Runs a single side and then advances the motions. For a pair, use the fixtures' both(),
    // since calling frame() twice would tick twice.
    void frame(const Routine& routine, uint32_t s = 0, uint16_t held = 0) {
        run(routine, s, s ^ 1, held);
        tick();
    }
    // Lists the motion ids asked for one slot, in call order. An id requested again while it
    // already plays appears again, so this is a list of requests rather than of distinct motions.
    std::vector<int16_t> motions_started(uint32_t s) {
        std::vector<int16_t> out;
        const std::string rec = "wrestler_set_motion(" + match_test::hex(w(s)) + ",";
        for (const std::string& c : rig.calls_of({"wrestler_set_motion"})) {
            if (c.rfind(rec, 0) != 0) continue;
            // The id is the second argument, so it lies between the first and the second comma of
            // the recorded text, and it is read as base 16.
            const size_t a = c.find(',') + 1;
            out.push_back(int16_t(std::stoul(c.substr(a, c.find(',', a) - a), nullptr, 16)));
        }
        return out;
    }
    uint32_t ask(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(f, args);
        return rig.h.v0();
    }

    MatchRig rig;
    std::map<int16_t, uint8_t> lengths;
};

// ---- getting up ----

TEST_F(MatchCombos, GetupMotionBySpecialStateDamageAndHealth) {
    struct Case {
        const char* what;
        bool special, pose_side;
        uint32_t abilities;
        int16_t act, damage, health;
        int16_t want;
    };
    // The rows sit on the edges of the ranges. Damage 14 leaves the choice to health (200 gives
    // 5078, 127 and 64 give 5079, 63 gives 5080), damage 15 and 21 give 5079, and 22 gives 5080
    // even at full health. The other pose side adds 6, as in 5078 and 5084. Under action 61 the
    // damage is ignored and health alone decides.
    const std::vector<Case> cases = {
        {"special", true, false, 0, 60, 30, 10, 5095},
        {"special, other pose side", true, true, 0, 60, 0, 200, 5096},
        {"special, faster", true, false, 0x40000, 60, 0, 200, 5093},
        {"special, faster, other side", true, true, 0x40000, 60, 22, 10, 5094},
        {"damage 14, health 200", false, false, 0, 60, 14, 200, 5078},
        {"damage 14, other pose side", false, true, 0, 60, 14, 200, 5084},
        {"damage 14, health 127", false, false, 0, 60, 14, 127, 5079},
        {"damage 14, health 64", false, false, 0, 60, 14, 64, 5079},
        {"damage 14, health 63", false, false, 0, 60, 14, 63, 5080},
        {"damage 15, health 200", false, false, 0, 60, 15, 200, 5079},
        {"damage 21, health 10", false, false, 0, 60, 21, 10, 5079},
        {"damage 22, health 200", false, false, 0, 60, 22, 200, 5080},
        {"damage 22, other pose side", false, true, 0, 60, 22, 200, 5086},
        {"action 61, damage 30, health 200", false, false, 0, 61, 30, 200, 5078},
        {"action 61, damage 0, health 100", false, false, 0, 61, 0, 100, 5079},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_low(2, kRing | (c.special ? kFlagSpecial : 0) | (c.pose_side ? kLowPoseSide : 0));
        rig.h.write_u32(kAbilities, c.abilities);
        start(2, c.act);
        // Slot 2 is used so that a wrong slot index shows up: both tables hold halfwords, which
        // puts its entry at byte 4.
        rig.h.write_u16(data::last_hit_damage + 4, uint16_t(c.damage));
        put16(2, wr::health, c.health);
        EXPECT_EQ(int16_t(ask(getup_motion_select, {w(2)})), c.want);
        // The id is stored per slot as well as returned, because getup_turn_start later picks the
        // follow-on motion from the stored value.
        EXPECT_EQ(rig.h.read_s16(data::getup_motion_ids + 4), c.want);
    }
}

TEST_F(MatchCombos, GetupTurnSpreadsOverTheFollowOnMotion) {
    struct Case {
        int16_t chosen, follow;
        uint8_t frames;
        int32_t from, to, want_step;
    };
    // The step is the angle difference over the motion's frames with the fraction dropped toward
    // zero: -1005 over 10 gives -100, and 100 over 7 gives 14.
    const std::vector<Case> cases = {
        {5078, 5081, 10, 0, 1000, 100}, {5094, 5081, 10, 0, -1005, -100},
        {5085, 5082, 7, 100, 200, 14},  {5080, 5083, 4, 2000, -2000, 24}, // the short way round: 96 over 4
        {5086, 5083, 0, 0, 300, 300},                                     // a motion of no frames turns at once
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        lengths[c.follow] = c.frames;
        // Clearing the motion first makes sure the id checked below was set by this call and not
        // by the previous case.
        put16(0, wr::motion, 0);
        rig.h.write_u16(data::getup_motion_ids, uint16_t(c.chosen));
        set_facing(0, c.from);
        rig.h.call(getup_turn_start, {w(0), uint32_t(c.to)});
        EXPECT_EQ(motion(0), c.follow);
        EXPECT_EQ(rig.h.read_s32(w(0) + kTurnStep), c.want_step);
    }
    // An id the select never stores starts nothing.
    put16(0, wr::motion, 0);
    rig.h.write_u16(data::getup_motion_ids, 5090);
    rig.h.call(getup_turn_start, {w(0), 0u});
    EXPECT_EQ(motion(0), 0);
}

// Slot 0 gets up from damage 14 with health 200 (motion 5078, 3 frames; the turn 5081, 4 frames).
class MatchGetup : public MatchCombos {
protected:
    MatchGetup() {
        // These lengths fix the frame counts the tests below work out: get-up 3, turn 4, lying 2
        // and roll 5.
        lengths = {{5078, 3}, {5081, 4}, {5089, 2}, {5090, 5}};
        start(0, 60);
        rig.h.write_u16(data::last_hit_damage, 14);
        at(0, 0.0f, 0.0f);
        at(1, 0.0f, 100.0f);
        // The turn aims at this measured angle, so over the 4 frames of motion 5081 it steps by
        // 800 / 4 = 200.
        rig.h.write_u32(data::opp_measure + polar_rec::angle, 800);
    }
    // Frames until slot 0 leaves the action, at most `limit`; the held buttons of each frame.
    int frames_until_done(const Routine& routine, const std::function<uint16_t(int)>& pad, int limit = 400) {
        // The result is the zero-based index of the frame on which the action changed, so 7 means
        // that eight frames were run. The limit keeps a get-up that does not end from hanging the
        // test, and -1 reports that case.
        for (int f = 0; f < limit; ++f) {
            frame(routine, 0, pad(f));
            if (action(0) != 60) return f;
        }
        return -1;
    }
};

TEST_F(MatchGetup, HeldButtonsChooseTheActionAtTheEnd) {
    struct Case {
        const char* what;
        uint16_t held;
        uint32_t abilities;
        int16_t want_action, want_step;
        bool attack_from_hold;
    };
    // A leads to action 63 and wins over B when both are held. Ability 0x2 turns A into action 29
    // with the hold bit 0x1000000 kept, while B alone reaches the same action without that bit.
    // With nothing held the wrestler ends in action 41 at phase 0.
    const std::vector<Case> cases = {
        {"A held", kA, 0, 63, 1, false},  {"A held with ability 0x2", kA, 0x2, 29, 1, true},
        {"B alone", kB, 0, 29, 1, false}, {"A and B", kA | kB, 0, 63, 1, false},
        {"neither", 0, 0, 41, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 60);
        put16(0, wr::motion, 0);
        // Both bits are planted as set, so the checks below prove that they were cleared: 0x80
        // must be gone in each case, and 0x1000000 may survive only where the hold is expected.
        set_high(0, 0x80 | 0x1000000);
        rig.h.write_u32(kAbilities, c.abilities);
        // Get-up frames 0..2, its end and the turn start on frame 3 (the phase runs twice there),
        // the turn on frames 4..7 and the end with it.
        EXPECT_EQ(frames_until_done(move_getup_hold_attack, [&](int) { return c.held; }), 7);
        EXPECT_EQ(action(0), c.want_action);
        EXPECT_EQ(phase(0), c.want_step);
        EXPECT_EQ((high(0) & 0x1000000) != 0, c.attack_from_hold);
        EXPECT_EQ(high(0) & 0x80, 0u);
        if (c.attack_from_hold) {
            EXPECT_EQ(rig.h.read_s16(data::hold_frames_b), 9);
        }
        // The turn reached the opponent's angle: 800 over 4 frames.
        EXPECT_EQ(facing(0), 800);
        // Without this the next case would begin at 800 already, its turn step would be 0, and the
        // facing check would pass without any turn.
        set_facing(0, 0);
    }
    // A released before the end: the count falls back to 0, the end is neutral.
    start(0, 60);
    put16(0, wr::motion, 0);
    rig.h.write_u32(kAbilities, 0);
    // A is held on frames 0 to 3 and then let go, well before the end on frame 7, so a charge that
    // merely stopped counting would still show a value above 0.
    EXPECT_EQ(frames_until_done(move_getup_hold_attack, [](int f) { return f < 4 ? kA : 0; }), 7);
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(rig.h.read_s16(data::grapple_charge_frames), 0);
}

TEST_F(MatchGetup, StayingDownWithRLastsAbout150Frames) {
    // R held from the start: the get-up ends on frame 3, then 151 frames down (149 .. -1 counted),
    // the turn start, its 4 frames and the end with the last.
    const int done = frames_until_done(move_getup_hold_attack, [](int) { return kR; });
    EXPECT_EQ(done, 3 + 151 + 1 + 4);
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5078, 5089, 5081}));
    // The target switch is called once on each frame spent lying down, so the number of calls
    // confirms the 151 frames independently of the total.
    EXPECT_EQ(rig.calls_of({"act_switch_target"}).size(), 151u);
    // A pressed while staying down: action 32 at once.
    start(0, 60);
    put16(0, wr::motion, 0);
    // A arrives on frame 10 and the action changes within that same frame, without waiting for the
    // lying motion to finish.
    EXPECT_EQ(frames_until_done(move_getup_hold_attack, [](int f) { return uint16_t(f < 10 ? kR : kR | kA); }), 10);
    EXPECT_EQ(action(0), 32);
    // L while down: the roll, then the end without a turn.
    start(0, 60);
    put16(0, wr::motion, 0);
    rig.clear();
    // L comes on frame 5, and the roll 5090 then plays its 5 frames, so the action ends on frame
    // 10.
    EXPECT_EQ(frames_until_done(move_getup_hold_attack, [](int f) { return uint16_t(f < 5 ? kR : kR | kL); }), 5 + 5);
    EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5078, 5089, 5090}));
    // The stick while down: action 22, its frame counter at 2.
    start(0, 60);
    put16(0, wr::motion, 0);
    // run() and tick() are called separately because frame() has no stick argument. The stick is
    // deflected on the last of the five frames only.
    for (int f = 0; f < 5; ++f) {
        run(move_getup_hold_attack, 0, 1, kR, -1, f == 4 ? 1 : 0);
        tick();
    }
    EXPECT_EQ(action(0), 22);
    EXPECT_EQ(phase(0), 2);
    // The match over: R does not keep it down.
    start(0, 60);
    put16(0, wr::motion, 0);
    rig.h.write_u8(data::match_state_flags, 0x40);
    // With bit 0x40 set, the result is the same 7 frames as a get-up with no button held, so the
    // lying stage was skipped although R was down throughout.
    EXPECT_EQ(frames_until_done(move_getup_hold_attack, [](int) { return kR; }), 7);
}

// The fake for the ground hold returns 0 at first, so the get-up runs through to neutral, and 1 in
// the second half, where the hold takes over in phase 3.
TEST_F(MatchGetup, PlainGetupWaitsForTheLastFrameAndMayStartAGroundHold) {
    // The get-up of 3 frames is left on its last frame (frame 2) for 5089, phase 3 starts the turn
    // on frame 3, which plays frames 4..7.
    rig.fake(act_neutral_try_a_lying, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
    lengths[5081] = 4;
    EXPECT_EQ(frames_until_done(move_getup_plain, [](int) { return 0; }), 7);
    EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5078, 5089, 5081}));
    EXPECT_EQ(facing(0), 800);
    EXPECT_EQ(action(0), kActionNeutral);
    // A held and the ground hold starting: the wrestler stays in phase 3 with the hold's bit.
    rig.fake(act_neutral_try_a_lying, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
    // Starting in phase 2 reaches the ground hold within one frame, without playing the get-up
    // motion again.
    start(0, 60, 2);
    frame(move_getup_plain, 0, kA);
    EXPECT_EQ(phase(0), 3);
    EXPECT_NE(high(0) & 0x4000000, 0u);
    const std::string a = match_test::hex(w(0)), o = match_test::hex(w(1));
    // The last recorded call is compared, as the first half of the test may have left earlier
    // ones. The third argument must be the measured distance to the opponent.
    EXPECT_EQ(rig.calls_of({"act_neutral_try_a_lying"}).back(),
              "act_neutral_try_a_lying(" + a + "," + o + "," +
                  match_test::hex(rig.h.read_u32(data::opp_measure + polar_rec::distance)) + ")");
}

// ---- the charge ----

constexpr uint32_t kMoveFlags = 0x3A0, kSub = 0x358;
// The same bit values as kMoveCorner, kMoveBackwards and kMoveDefenderSees in charge.cpp. Those
// sit in an unnamed namespace there, so a change on one side has to be repeated here by hand.
constexpr uint32_t kCornerMove = 0x2000, kBackwards = 0x40000, kDefenderSees = 0x80000;

// Supplies heading tables, a predictable motion number and fakes for the ring tests, so that a
// charge can be followed step by step. `corner_found` and `pushed` decide when the pair arrives.
class MatchCharge : public MatchCombos {
protected:
    MatchCharge() {
        // Corner headings of our own (up-right, down-right, down-left, up-left) and side headings.
        const int32_t diag[4] = {512, 1536, -1536, -512}, side[4] = {0, 1024, 2048, -1024};
        // Side k is given the outward push bit 1 << k, so arriving at side 1 takes a push of 0x2.
        for (uint32_t k = 0; k < 4; ++k) {
            rig.h.write_u32(data::diag_run_headings + 4 * k, uint32_t(diag[k]));
            rig.h.write_u32(data::side_run_headings + 4 * k, uint32_t(side[k]));
            rig.h.write_u16(data::quarter_outward_dirs + 2 * k, uint16_t(1u << k));
        }
        // Each step's motion is 7000 + 10 * move + step (4 frames, the run's 2).
        rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
            // The motion id shows both move and step: move 5 at step 0 gives 7050, and the run
            // move 190 at step 2 gives 7902.
            const int16_t move = rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number);
            set_result_u32(ctx, uint32_t(7000 + 10 * (move % 100) + int32_t(gpr_u32(ctx, reg::a1))));
        });
        rig.quiet(action_animation_number);
        rig.fake(wrestler_select_move, [](uint8_t* rdram, RegisterContext* ctx) {
            // Just the move number is stored. The move flags a test plants in the attacker's
            // record therefore survive the change to the run move at the end of the turn.
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number, uint16_t(gpr_u32(ctx, reg::a2)));
        });
        rig.fake(wrestler_move_speed, [](uint8_t*, RegisterContext* ctx) {
            // The speed comes back in floating-point register 0, where the charge reads it: 10 for
            // mode 2 and 5 for any other.
            set_fpr_f32(ctx, 0, gpr_u32(ctx, reg::a2) == 2 ? 10.0f : 5.0f);
        });
        rig.fake(wrestler_find_corner_in_range,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(corner_found)); });
        rig.fake(wrestler_clamp_to_area_pair, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, pushed); });
        rig.quiet(wrestler_clamp_to_area_pair);
        rig.fake(wrestler_clamp_to_area_in_motion);
        rig.quiet(wrestler_clamp_to_area_in_motion);
        rig.fake(act_hit_reaction, [](uint8_t* rdram, RegisterContext* ctx) {
            // 99 differs from the planted value, so a defender that failed to put the old one back
            // would be caught.
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a1) + 0x3C, 99); // the reaction changes it
            set_result_u32(ctx, 0);
        });
        for (int16_t m = 7000; m < 8000; ++m) lengths[m] = 4;
        put16(0, wr::move_number, 5);
        rig.h.write_u8(w(0) + 0x398, 0xF6); // -10 for the defender's reaction value
        at(0, 0.0f, 0.0f);
        at(1, 0.0f, 50.0f);
        // Character 0xFFFF reads as -1, which makes the corner search pass over slots 2 and 3
        // until a test gives them a character.
        for (uint32_t s : {2u, 3u}) rig.h.write_u16(w(s) + wr::character, 0xFFFF);
    }
    // The attacker runs first, so an impact it raises reaches the defender in the same frame,
    // while an arrival seen by the defender reaches the attacker one frame later.
    void both() {
        run(act_charge_attacker, 0, 1);
        run(act_charge_defender, 1, 0);
        tick();
    }
    // -1 equals no target corner, so the run goes on until a test names the corner.
    int32_t corner_found = -1;
    uint32_t pushed = 0;
};

TEST_F(MatchCharge, CornerTargetByFacingSkippingHeldCorners) {
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    // Slots 2 and 3 need a real character number here, or the corners they hold would not count.
    for (uint32_t s : {2u, 3u}) rig.h.write_u16(w(s) + wr::character, uint16_t(s));
    struct Case {
        const char* what;
        int32_t facing;
        int16_t held2, held3; // corners held by slots 2 and 3 (-1 none)
        uint32_t flags;
        int16_t want;
    };
    // At facing 400 the headings 512, 1536, -1536 and -512 differ by 112, 1136, 1936 and 912, so
    // corner 0 is nearest. At -2048, corners 1 and 2 both lie 512 away and the later one wins.
    // Held corners then move the choice on in the order t, t + 1, t - 1.
    const std::vector<Case> cases = {
        {"nearest", 400, -1, -1, 0, 0},
        {"equal angles: the later", 1024, -1, -1, 0, 1},
        {"equal angles at the back", -2048, -1, -1, 0, 2},
        {"t held: t + 1", 400, 0, -1, 0, 1},
        {"t and t + 1 held: t - 1", 400, 0, 1, 0, 3},
        {"t and t - 1 held: t + 1", 400, 3, 0, 0, 1},
        {"t + 1 and t - 1 held: t", 400, 1, 3, 0, 0},
        {"backwards: the opposite corner", 400, -1, -1, kBackwards, 2},
        {"backwards, held: its next", 400, 2, -1, kBackwards, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u32(w(0) + kMoveFlags, kCornerMove | c.flags);
        set_facing(0, c.facing);
        const int16_t held[2] = {c.held2, c.held3};
        for (uint32_t s : {2u, 3u}) {
            // Slot 2 holds by action 19; slot 3 by action 11 in the ring with its field's 0x8.
            start(s, held[s - 2] < 0 ? 41 : s == 2 ? 19 : 11);
            put16(s, 0x20, 0x8);
            // A slot meant to hold nothing still points at corner 0 and carries control bit 0x8,
            // but under action 41 without the running flag that must not count as holding it.
            put16(s, wr::side_index, held[s - 2] < 0 ? 0 : held[s - 2]);
        }
        const int32_t a = int32_t(ask(charge_pick_target, {w(0), w(1)}));
        EXPECT_EQ(s16(0, wr::side_index), c.want);
        EXPECT_EQ(s16(1, wr::side_index), c.want);
        // The expected angle is asked of wrestler_angle_to_corner for the wanted corner. The
        // backwards rows add half a turn, because the attacker then goes in with its back to the
        // corner.
        rig.h.call(wrestler_angle_to_corner, {w(0), uint32_t(c.want)});
        const int32_t corner = int32_t(rig.h.v0());
        EXPECT_EQ(a, (c.flags & kBackwards) ? int32_t(ask(angle_add, {uint32_t(corner), 2048u})) : corner);
    }
    // With the one record handed as both the three others count: t, t + 1 and t - 1 held leave
    // t + 2 (a fourth corner held needs a fourth other, so the last candidate always stands).
    for (uint32_t s : {1u, 2u, 3u}) {
        start(s, 19);
        put16(s, wr::side_index, s == 1 ? 0 : s == 2 ? 1 : 3);
    }
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    set_facing(0, 400);
    rig.h.call(charge_pick_target, {w(0), w(0)});
    EXPECT_EQ(s16(0, wr::side_index), 2);
    start(1, 61);
    put16(1, wr::side_index, 0);
    // The third way of holding: in the ring with the own-levels bit and 0x28 in the field.
    start(2, 41);
    put16(2, 0x20, 0x28);
    put16(2, wr::side_index, 0);
    // 0x4000 acts as the running flag. With it, the ring flag and both control bits, slot 2 holds
    // corner 0 although its action is neither 19 nor 11, so the choice moves on to corner 1.
    set_low(2, kRing | 0x4000);
    start(3, 41);
    set_facing(0, 400);
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    rig.h.call(charge_pick_target, {w(0), w(1)});
    EXPECT_EQ(s16(0, wr::side_index), 1);
    // A character of its own kind goes to the corner before its ring side, uncoupled.
    put16(0, wr::character, 0x402);
    put16(0, wr::ring_side, 0);
    rig.h.call(charge_pick_target, {w(0), w(1)});
    // Ring side 0 gives (0 - 1) & 3 = 3. Bit 0x40 in the sub-state is the uncoupled mark that
    // switches off holding the opponent in front.
    EXPECT_EQ(s16(0, wr::side_index), 3);
    EXPECT_EQ(rig.h.read_u16(w(0) + kSub) & 0x40, 0x40);
}

TEST_F(MatchCharge, SideTargetIsTheSideFacedAndBackwardsTheOpposite) {
    set_facing(0, 1024); // toward +x: side 1
    EXPECT_EQ(int32_t(ask(charge_pick_target, {w(0), w(1)})), 1024);
    EXPECT_EQ(s16(0, wr::side_index), 1);
    rig.h.write_u32(w(0) + kMoveFlags, kBackwards);
    put16(1, wr::side_index, 3);
    // Backwards leaves the returned heading at 1024 and changes just the stored side, from 1 to (1
    // + 2) & 3 = 3, which is where the run then goes.
    EXPECT_EQ(int32_t(ask(charge_pick_target, {w(0), w(1)})), 1024);
    EXPECT_EQ(s16(0, wr::side_index), 3);
    EXPECT_EQ(s16(1, wr::side_index), 3); // the defender's is not written for a side
}

TEST_F(MatchCharge, TheTurnKeepsTheDefenderInFrontThenThePairRunsToTheCorner) {
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    set_facing(0, 0);
    set_facing(1, 2048);
    start(0, 60);
    start(1, 61);
    both(); // the turn set up toward corner 0 (or 3): a quarter over the 4 frames
    const int16_t target = s16(0, wr::side_index);
    const int32_t want = int32_t(ask(wrestler_angle_to_corner, {w(0), uint32_t(target)}));
    // The turn motion lasts 4 frames, so the step is a quarter of the angle, cut to a whole
    // number.
    EXPECT_EQ(rig.h.read_s32(w(0) + kTurnStep), want / 4);
    EXPECT_NEAR(rig.h.read_f32(data::charge_pair_rec + 8), 50.0f, 1e-4);
    for (int f = 1; f < 4; ++f) both();
    EXPECT_EQ(phase(0), 1);
    // Four frames have each added one step. The comparison uses 4 * (want / 4) and not `want`,
    // because the division may have dropped up to 3 units.
    EXPECT_EQ(facing(0), 4 * (want / 4));
    // The defender stands 50 in front, facing back.
    const double r = facing(0) * 3.14159265358979 / 2048.0;
    // Angle units become radians at 2048 to the half turn. Facing 0 looks along +z, so x takes the
    // sine and z the cosine.
    EXPECT_NEAR(rig.h.read_f32(w(1) + wr::position), 50.0 * std::sin(r), 1e-2);
    EXPECT_NEAR(rig.h.read_f32(w(1) + wr::position + 8), 50.0 * std::cos(r), 1e-2);
    EXPECT_EQ(s16(1, wr::action), 61);
    both(); // the turn's motion over: the run move 190 + variant 0
    EXPECT_EQ(phase(0), 2);
    EXPECT_EQ(s16(0, wr::move_number), 190);
    EXPECT_EQ(phase(1), 2);
    const float x0 = rig.h.read_f32(w(0) + wr::position), x1 = rig.h.read_f32(w(1) + wr::position);
    both(); // a run step of 5 toward the corner, both moved
    // Equal changes in x show that one step vector moved both wrestlers, so the gap between them
    // is kept during the run.
    EXPECT_NEAR(rig.h.read_f32(w(1) + wr::position) - x1, rig.h.read_f32(w(0) + wr::position) - x0, 1e-4);
    EXPECT_LT(rig.h.read_f32(w(0) + wr::position) - x0, 0.0f); // corner 3 lies toward -x
    EXPECT_EQ(phase(0), 2);
    // From here the fake reports the target corner, so the next frame is the one on which the
    // attacker arrives.
    corner_found = target;
    both();
    EXPECT_EQ(phase(0), 3);
    // Arrival (0x1) and impact (0x2) are both set within the attacker's call, which is why the
    // defender, running after it, is in phase 3 by the end of the same frame.
    EXPECT_EQ(rig.h.read_u16(w(0) + kSub) & 0x3, 0x3);
    EXPECT_EQ(phase(1), 3);
    // Move 190 shows as 90 in the id, so the attacker plays step 2 as 7902, and the defender step
    // 3 of the attacker's move as 7903.
    EXPECT_EQ(motion(0), 7000 + 900 + 2);
    EXPECT_EQ(motion(1), 7000 + 900 + 3);
    EXPECT_EQ(rig.calls_of({"stats_count_received"}).size(), 1u);
    for (int f = 0; f < 6 && s16(0, wr::action) != kActionNeutral; ++f) both();
    EXPECT_EQ(s16(0, wr::action), kActionNeutral);
    const std::string a = match_test::hex(w(0)), d = match_test::hex(w(1));
    // The single entry shows that the damage landed once over the whole impact motion and not on
    // each of its frames.
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + a + "," + a + "," + d + ")"}));
    EXPECT_EQ(rig.calls_of({"act_hit_reaction"}),
              (std::vector<std::string>{"act_hit_reaction(" + a + "," + d + ",2)"}));
    EXPECT_EQ(s16(1, 0x3C), -10); // the move's value, kept over the reaction
}

// Starts both wrestlers in the run phase and gives the ring edge and the corner at once. The one
// thing left to differ is whose routine is allowed to notice them.
TEST_F(MatchCharge, TheMoveFlagSaysWhichSideSeesTheArrival) {
    for (const bool defender_sees : {false, true}) {
        SCOPED_TRACE(defender_sees);
        for (const bool corner : {false, true}) {
            SCOPED_TRACE(corner);
            rig.h.write_u32(w(0) + kMoveFlags, (corner ? kCornerMove : 0) | (defender_sees ? kDefenderSees : 0));
            rig.h.write_u16(w(0) + kSub, 0);
            start(0, 60, 2);
            start(1, 61, 2);
            put16(0, wr::side_index, 1);
            put16(1, wr::side_index, 1);
            corner_found = 1;
            // 0x2 is the outward bit of side 1, the target planted above. In the corner cases it
            // plays no part, as there the arrival comes from `corner_found`.
            pushed = 0x2;
            run(act_charge_attacker, 0, 1);
            // The attacker sees it at once only without the flag.
            EXPECT_EQ(phase(0), defender_sees ? 2 : 3);
            run(act_charge_defender, 1, 0);
            EXPECT_EQ(rig.h.read_u16(w(0) + kSub) & 0x1, 1);
            // With the flag set, it takes this second call for the attacker to find the bit the
            // defender wrote into its sub-state. Without it, the attacker is in phase 3 already
            // and stays there, since no motion has ticked.
            run(act_charge_attacker, 0, 1);
            EXPECT_EQ(phase(0), 3);
            run(act_charge_defender, 1, 0);
            EXPECT_EQ(phase(1), 3);
        }
    }
    // Without the side's push bit nobody arrives.
    rig.h.write_u32(w(0) + kMoveFlags, 0);
    rig.h.write_u16(w(0) + kSub, 0);
    start(0, 60, 2);
    // 0x4 is the outward bit of side 2 while the target is still side 1, so the pair is pushed but
    // has not arrived.
    pushed = 0x4;
    run(act_charge_attacker, 0, 1);
    EXPECT_EQ(phase(0), 2);
}

TEST_F(MatchCharge, ATurnMotionOfNoFramesTurnsInOneFrame) {
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    // 7050 is step 0 of move 5, the turn motion. A length of 0 would be the divisor of the turn
    // step, so the routine has to count it as one frame, which makes the step the whole angle.
    lengths[7050] = 0;
    set_facing(0, 0);
    start(0, 60);
    start(1, 61);
    both();
    const int32_t want = int32_t(ask(wrestler_angle_to_corner, {w(0), uint32_t(s16(0, wr::side_index))}));
    EXPECT_EQ(rig.h.read_s32(w(0) + kTurnStep), want);
    EXPECT_EQ(facing(0), want);
    EXPECT_EQ(phase(0), 2); // the motion of no frames is over at once
}

TEST_F(MatchCharge, AReversalPendingAtTheEventFrameSwapsTheRoles) {
    rig.h.write_u32(w(0) + kMoveFlags, kCornerMove);
    start(0, 60);
    start(1, 61);
    both();
    // One frame has been run and ticked, so the turn motion now stands on frame 1; marking that
    // frame as the event frame makes the next call test for a reversal.
    rig.h.write_u8(w(0) + wr::mark_c, 1);
    // This 0x80000 is the may-reverse bit of the defender's low flags. It has the same value as
    // kDefenderSees, but that one belongs to the attacker's move flags.
    set_low(1, low(1) | 0x80000);
    both(); // frame 1 of the turn is the event frame
    EXPECT_EQ(s16(0, wr::action), 69);
    EXPECT_EQ(rig.h.read_u16(w(0) + kSub) & 0x8, 0x8);
    EXPECT_EQ(rig.h.read_u8(w(0) + wr::link1), 1);
    // The defender changes over in the same frame because it runs second and already finds the
    // reversed bit. Leadership and the follower link must have moved with it, or both wrestlers
    // would claim to lead.
    EXPECT_EQ(s16(1, wr::action), 68);
    EXPECT_NE(low(1) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(w(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(w(0) + wr::follower), 0xFF);
}

// ---- the side approach pair ----

TEST_F(MatchCombos, ApproachSideByTheAngleFromTheFacing) {
    // Differences up to 511 either way are side 0, 512 to 1536 are side 1 or 3 depending on the
    // sign, and anything wider is side 2. The pose side adds 2 modulo 4, which turns 0 into 2, 1
    // into 3 and 2 into 0.
    struct Case {
        int32_t angle;
        bool pose;
        int16_t want;
    };
    // d = facing - angle with the facing 0.
    const std::vector<Case> cases = {
        {0, false, 0},    {511, false, 0},   {-511, false, 0}, {512, false, 1},   {-512, false, 3},
        {1536, false, 1}, {-1536, false, 3}, {1537, false, 2}, {-1537, false, 2}, {2048, false, 2},
        {0, true, 2},     {1536, true, 3},   {2048, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        set_low(1, kRing | (c.pose ? kLowPoseSide : 0));
        EXPECT_EQ(int16_t(ask(wrestler_approach_side, {w(1), uint32_t(c.angle)})), c.want);
    }
}

class MatchSideApproach : public MatchCombos {
protected:
    MatchSideApproach() {
        // Records where the leader is sent: the third argument points to the destination, and its
        // x and z are read before the routine's stack frame goes away.
        rig.fake(wrestler_curve_setup, [this](uint8_t* rdram, RegisterContext* ctx) {
            spot_x = rdram_read_f32(rdram, gpr_u32(ctx, reg::a2));
            spot_z = rdram_read_f32(rdram, gpr_u32(ctx, reg::a2) + 8);
        });
        // The leader's walk ends when the test sets curve_done, so the waiting phase can be held
        // for as long as needed.
        rig.fake(wrestler_curve_step,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, curve_done ? 1 : 0); });
        rig.quiet(wrestler_curve_step);
        rig.fake(wrestler_clamp_to_area_with_curve);
        rig.quiet(wrestler_clamp_to_area_with_curve);
        rig.fake(wrestler_update_pose_side);
        at(1, 100.0f, 0.0f);
        set_facing(1, 1024); // the other faces +x
        start(0, 80);
        start(1, 81);
    }
    void both() {
        run(move_side_approach, 0, 1);
        run(move_side_approach_follow, 1, 0);
        tick();
    }
    float spot_x = 0, spot_z = 0;
    bool curve_done = false;
};

TEST_F(MatchSideApproach, SpotsAroundTheOtherAndTheirMirror) {
    struct Case {
        const char* what;
        int32_t from; // the angle from the leader toward the other
        bool pose;
        int16_t side;
        float x, z;
        int32_t facing;
    };
    // The other wrestler stands at x = 100 facing +x. Side 0 lies 130 behind it (100 - 130 = -30)
    // and side 2 lies 150 in front (250). The pose side mirrors these to 230 and -50. Side 1 lies
    // 25 back and 100 across, at (75, 100).
    const std::vector<Case> cases = {
        {"from behind", 1024, false, 0, -30.0f, 0.0f, 1024},
        {"from the front", -1024, false, 2, 250.0f, 0.0f, -1024},
        {"from the front, pose side: side 0 mirrored", -1024, true, 0, 230.0f, 0.0f, -1024},
        {"from behind, pose side: side 2 mirrored", 1024, true, 2, -50.0f, 0.0f, 1024},
        {"from one side", 1024 + 1024, false, 1, 75.0f, 100.0f, 2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Entering at phase 1 makes this one call work out the side and the spot.
        start(0, 80, 1);
        set_low(1, kRing | (c.pose ? kLowPoseSide : 0));
        rig.h.write_u32(data::opp_measure + polar_rec::angle, uint32_t(c.from));
        run(move_side_approach, 0, 1);
        EXPECT_EQ(s16(0, wr::side_index), c.side);
        EXPECT_NEAR(spot_x, c.x, 1e-3);
        EXPECT_NEAR(spot_z, c.z, 1e-3);
        // The difference is compared with 0 instead of the raw angles, so two values a full turn
        // apart count as equal.
        EXPECT_EQ(int32_t(ask(angle_delta, {rig.h.read_u32(data::approach_angles), uint32_t(c.facing)})), 0);
    }
}

TEST_F(MatchSideApproach, ThePairPlaysItsMotionsByTheHandshake) {
    for (const bool pose : {false, true}) {
        SCOPED_TRACE(pose);
        start(0, 80);
        start(1, 81);
        put16(0, wr::motion, 0);
        put16(1, wr::motion, 0);
        rig.h.write_u16(w(1) + kSub, 0);
        set_low(1, kRing | (pose ? kLowPoseSide : 0));
        rig.h.write_u32(data::opp_measure + polar_rec::angle, 1024 + 1024); // side 1 (3 with the pose side)
        rig.h.write_u32(kAbilities, 0x400000);
        set_facing(0, 0);
        rig.clear();
        curve_done = false;
        // Two frames with the curve unfinished have to leave the leader in phase 2; just after
        // that the curve is allowed to end.
        both();
        both();
        EXPECT_EQ(phase(0), 2);
        curve_done = true;
        for (int f = 0; f < 40 && action(0) != 51; ++f) both();
        EXPECT_EQ(action(0), 51);
        EXPECT_EQ(action(1), 52);
        const int16_t side = s16(0, wr::side_index);
        EXPECT_EQ(side, pose ? 3 : 1);
        // Side 1 gives attack 5146 + 10 = 5156. With the pose side the side is 3 and the attack
        // 5196, with 5136 before it. The follower's motions are the leader's ids plus 1.
        const int16_t attack = pose ? 5196 : 5146 + 10 * side;
        if (pose) {
            EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5216, int16_t(5130 + 2 * side), attack}));
            EXPECT_EQ(motions_started(1), (std::vector<int16_t>{int16_t(5131 + 2 * side), int16_t(attack + 1)}));
        } else {
            // Without the pose side the leader goes straight to its attack; the follower, seeing
            // the attack's bit first, skips its first motion.
            EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5216, attack}));
            EXPECT_EQ(motions_started(1), (std::vector<int16_t>{int16_t(attack + 1)}));
        }
        // Adding 0 through angle_add brings the stored angle into the same range as the facing, so
        // the two can be compared directly.
        EXPECT_EQ(facing(0), int32_t(ask(angle_add, {rig.h.read_u32(data::approach_angles), 0u})));
    }
}

// ---- the strike combination ----

constexpr uint32_t kStateWord = 0x24;
constexpr uint32_t kPadHeld = game::data::pad_rec + game::pad_rec::held;

// Replaces moves, damage, rolls and glides with simple rules, so that the combination's own steps,
// windows and counters decide the result. `entry_flags`, `draw` and `roll` are what a test
// adjusts.
class MatchStrikeCombo : public MatchCombos {
protected:
    MatchStrikeCombo() {
        // Motions: a move's step motion is 7000 + 10 * (move % 100) + step; strikes (moves below 100)
        // last 8 frames with the hit on frame 5, the rest 6 frames (the guard 10).
        rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
            const int16_t move = rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number);
            set_result_u32(ctx, uint32_t(7000 + 10 * (move % 100) + int32_t(gpr_u32(ctx, reg::a1))));
        });
        rig.quiet(action_animation_number);
        rig.fake(game::motion_start, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t state = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Ids from 7000 to 7799 belong to moves whose last two digits are below 80. The
            // combination's own moves, such as those at 7870 to 7891, fall outside and get the
            // longer or plain lengths.
            const bool strike = id >= 7000 && id < 7800;
            uint8_t frames = id == 7880 || id == 7881 ? 10 : strike ? 8 : 6;
            // An entry in `lengths` overrides the rule above, but only the length: the event frame
            // written below is still 5 for a strike.
            if (const auto m = lengths.find(id); m != lengths.end()) frames = m->second;
            for (uint32_t i = 0; i < 12; ++i) rdram_write_u8(rdram, state + i, 0);
            rdram_write_u8(rdram, state + 4, frames);
            rdram_write_u8(rdram, state + 9, strike ? 5 : frames);
        });
        rig.quiet(game::motion_start);
        // Move entries: flags by move (reversible 0x1 by default), the selection recorded.
        rig.fake(wrestler_select_move, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t who = gpr_u32(ctx, reg::a0);
            const int16_t m = int16_t(gpr_u32(ctx, reg::a2));
            rdram_write_u16(rdram, who + wr::move_number, uint16_t(m));
            const auto f = entry_flags.find(m);
            // Unlike the fake used for the charge, this one rewrites the move flags at every
            // selection. Moves are reversible unless entry_flags says otherwise.
            rdram_write_u32(rdram, who + kMoveFlags, f == entry_flags.end() ? 0x1 : f->second);
        });
        // Each damage takes 5 from the victim's health.
        rig.fake(act_apply_move_damage, [](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t v = gpr_u32(ctx, reg::a2);
            // A fixed cost of 5 lets a test read the number of hits a wrestler took from its
            // health.
            rdram_write_u16(rdram, v + wr::health, uint16_t(rdram_read_s16(rdram, v + wr::health) - 5));
        });
        rig.fake(act_hit_reaction, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
        rig.fake(act_end_move, [](uint8_t* rdram, RegisterContext* ctx) {
            call(rdram, ctx, wrestler_set_action, {gpr_u32(ctx, reg::a0), uint32_t(kActionNeutral)});
        });
        rig.fake(random_chance, [this](uint8_t*, RegisterContext* ctx) {
            // A draw at or below the chance succeeds. The default 0 therefore passes, and draws of
            // 250 and 251 bracket a chance of exactly 250.
            set_result_u32(ctx, draw <= int32_t(gpr_u32(ctx, reg::a0)) ? 1 : 0);
        });
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll ? 1 : 0); });
        rig.fake(act_reaction_variant, [](uint8_t* rdram, RegisterContext* ctx) {
            // The reaction to a move is that move's number plus 10, so a test can tell from the
            // result which move it came from.
            set_result_u32(ctx, uint32_t(rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number) + 10));
        });
        rig.fake(wrestler_glide_plan);
        rig.fake(wrestler_glide_step, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.fake(wrestler_recenter_on_body);
        rig.fake(stats_count_move);
        at(0, 0.0f, 0.0f);
        at(1, 0.0f, 100.0f);
        set_facing(1, 2048);
        start(0, 70);
        start(1, 71);
        // The attacker leads and slot 1 follows, the links that a reversal has to swap.
        rig.h.write_u32(w(0) + wr::flags_low, kRing | kLowLeader);
        rig.h.write_u8(w(0) + wr::follower, 1);
    }
    uint32_t state(uint32_t s) { return rig.h.read_u32(w(s) + kStateWord); }
    int16_t move(uint32_t s) { return s16(s, wr::move_number); }
    // The request the read accepts, with the attacker's held and pressed buttons and stick.
    struct Read {
        uint32_t accepted;
        uint16_t request;
    };
    Read read(uint16_t held, uint16_t pressed, uint8_t stick) {
        // 0xFFFF is planted first, so finding it again afterwards proves that the routine wrote no
        // request.
        rig.h.write_u16(data::grapple_followup_input, 0xFFFF);
        const uint32_t v =
            ask(strike_combo_read_input, {w(0), held, pressed, stick, data::grapple_followup_input.vram});
        return {v, rig.h.read_u16(data::grapple_followup_input)};
    }
    std::map<int16_t, uint32_t> entry_flags;
    int32_t draw = 0;
    bool roll = true;
};

TEST_F(MatchStrikeCombo, RequestsByButtonsAndStick) {
    EXPECT_EQ(read(0x0900, kB, 0).accepted, 1u);
    // A request joins the newly pressed A and B bits with the held directions: 0x4000 and 0x0900
    // give 0x4900. Other buttons, such as the 0x20 in the next check, are left out.
    EXPECT_EQ(read(0x0900, kB, 0).request, kB | 0x0900);
    EXPECT_EQ(read(0x0100, kA | kB | 0x20, 0).request, kA | kB | 0x0100);
    EXPECT_EQ(read(0x0F00, 0x0010, 0).accepted, 0u);
    EXPECT_EQ(read(0x0F00, 0x0010, 0).request, 0xFFFF); // nothing written
    // The stick counts only with the state's bit 0x1, and writes no request.
    EXPECT_EQ(read(0, 0, 1).accepted, 0u);
    rig.h.write_u32(w(0) + kStateWord, 0x1);
    const Read r = read(0, kB, 1);
    EXPECT_EQ(r.accepted, 1u);
    EXPECT_EQ(r.request, 0xFFFF);
    // The stick is remembered as bit 0x80000 in the state word, next to the 0x1 that allowed it,
    // and the move choice later reads it from there.
    EXPECT_EQ(state(0), 0x80001u);
    // The match over takes no request.
    rig.h.write_u8(data::match_state_flags, 0x40);
    EXPECT_EQ(read(0, kB, 1).accepted, 0u);
    EXPECT_EQ(read(0, kA, 0).accepted, 0u);
}

TEST_F(MatchStrikeCombo, NextMoveByTheRequestAndTheStrikesLeft) {
    struct Case {
        const char* what;
        uint32_t state;
        uint16_t request;
        int16_t left;
        int16_t want_move;
        uint32_t want_state; // bits added
        bool closing53;
    };
    // B picks a plain strike from 33, 48 or 53, and A picks a finisher and adds state bit 0x20000.
    // With one strike left a plain strike becomes its variant, 53 + 2 = 55, unless its entry
    // carries 0x100000; then it stays 53 and the state takes that bit as closing.
    const std::vector<Case> cases = {
        {"B alone", 0, kB, 5, 33, 0, false},
        {"B up and right: right overrides", 0, kB | 0x0900, 2, 53, 0, false},
        {"B up and right, one left: the last variant", 0, kB | 0x0900, 1, 55, 0, false},
        {"B right, one left, closing entry", 0, kB | 0x0100, 1, 53, 0x100000, true},
        {"B down and left: left", 0, kB | 0x0600, 3, 48, 0, false},
        {"A alone", 0, kA, 4, 18, 0x20000, false},
        {"A up and down: up first", 0, kA | 0x0C00, 4, 23, 0x20000, false},
        {"A down", 0, kA | 0x0400, 4, 28, 0x20000, false},
        {"A and B without bit 0x1: A", 0, kA | kB, 4, 18, 0x20000, false},
        {"A and B with bit 0x1", 0x1, kA | kB, 4, 183, 0x20000, false},
        {"stick with bit 0x1", 0x80001, kB, 4, 58, 0x20000, false},
        {"stick bit without 0x1", 0x80000, kB, 4, 33, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        entry_flags.clear();
        // 0x100001 is the usual reversible bit 0x1 together with the closing bit 0x100000.
        if (c.closing53) entry_flags[53] = 0x100001;
        rig.h.write_u32(w(0) + kStateWord, c.state);
        rig.clear();
        rig.h.call(strike_combo_next_move, {w(0), w(1), c.request, uint32_t(int32_t(c.left))});
        EXPECT_EQ(move(0), c.want_move);
        EXPECT_EQ(state(0), c.state | c.want_state);
        const std::string a = match_test::hex(w(0)), d = match_test::hex(w(1));
        // The statistics call names the defender for a finisher chosen with A alone and 0
        // otherwise. Moves 58 and 183 also set the finisher bit, so the number below 50 tells the
        // two kinds apart.
        const bool by_a = (c.want_state & 0x20000) && c.want_move < 50;
        EXPECT_EQ(rig.calls_of({"stats_count_move"}),
                  (std::vector<std::string>{"stats_count_move(" + a + "," + (by_a ? d : std::string("0")) + ",0)"}));
    }
}

TEST_F(MatchStrikeCombo, StrikesLeftGaugeAndTheHudValue) {
    for (const uint32_t bit : {0u, 1u}) {
        start(0, 70);
        rig.h.write_u32(w(0) + kStateWord, bit);
        run(strike_combo_attacker, 0, 1);
        // A combination has 6 strikes, or 10 when state bit 0x1 is set. The second pass leaves 10
        // behind, which the value checked below relies on.
        EXPECT_EQ(rig.h.read_s16(data::strike_count), bit ? 10 : 6);
        // The opening, guard and finisher motions of both steps, kept for the slot.
        for (uint32_t i = 0; i < 6; ++i)
            EXPECT_EQ(rig.h.read_s16(data::strike_anim + 8 * i), 7870 + 10 * int16_t(i / 2) + int16_t(i % 2));
    }
    // The value is -1 unless the ability bit 0x1 is present and the slot is in action 70. Slot 7
    // checks that a number outside the four slots also gives -1 instead of reading past the
    // records.
    rig.h.write_u32(kAbilities, 0);
    EXPECT_EQ(int32_t(ask(wrestler_action70_hud_value, {0u})), -1);
    rig.h.write_u32(kAbilities, 1);
    EXPECT_EQ(int32_t(ask(wrestler_action70_hud_value, {0u})), 10);
    start(0, 71);
    EXPECT_EQ(int32_t(ask(wrestler_action70_hud_value, {0u})), -1);
    EXPECT_EQ(int32_t(ask(wrestler_action70_hud_value, {7u})), -1);
    for (const auto& [left, gauge] :
         std::vector<std::pair<int16_t, int16_t>>{{0, 30}, {2, 30}, {3, 30}, {4, 40}, {5, 50}, {10, 100}}) {
        rig.h.write_u16(data::strike_count, uint16_t(left));
        // The rate is ten times the strikes left but not below 30: 2 left gives 30, 4 gives 40,
        // and 10 gives 100.
        rig.h.call(strike_combo_reset_count, {w(0)});
        EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate), gauge) << left;
    }
}

TEST_F(MatchStrikeCombo, ARequestInTheLastFourFramesIsBufferedAndTheMatchsEndTakesNone) {
    // Straight into a strike of 8 frames (hit frame 5): B pressed on frame 3 is too early, on
    // frame 4 (8 - 4) it is buffered.
    rig.h.write_u16(data::strike_count, 4);
    rig.h.write_u16(data::strike_anim + 8 * 2, 7880); // the guard's motion, kept by the opening
    // Phase 4 is where a stored request is turned into a strike, so the test skips the opening and
    // supplies the request itself.
    start(0, 70, 4);
    start(1, 71, 2);
    rig.h.write_u16(data::grapple_followup_input, kB);
    run(strike_combo_attacker, 0, 1);
    EXPECT_EQ(phase(0), 5);
    // The attacker's call also moves the defender on to phase 4, although the defender's own
    // routine has not been run.
    EXPECT_EQ(phase(1), 4);
    EXPECT_EQ(move(0), 33);
    std::vector<uint16_t> buffered;
    for (int f = 1; f < 8; ++f) {
        tick();
        run(strike_combo_attacker, 0, 1, 0, f == 3 || f == 4 ? kB : 0);
        // Bit 0x1 of the sub-state marks a buffered request. It stays set after frame 4 without a
        // further press, so the list ends in ones up to the end of the strike.
        buffered.push_back(rig.h.read_u16(w(0) + kSub) & 0x1);
    }
    EXPECT_EQ(buffered, (std::vector<uint16_t>{0, 0, 0, 1, 1, 1, 1}));
    tick();
    run(strike_combo_attacker, 0, 1); // the strike over: the guard starts and the buffered request goes on
    EXPECT_EQ(phase(0), 4);
    EXPECT_EQ(motion(0), 7880);
    // With the match over no request is taken and the guard's end ends the combination.
    rig.h.write_u8(data::match_state_flags, 0x40);
    start(0, 70, 2);
    start(1, 71, 2);
    // B is pressed on each frame to show that it is refused. Twelve frames are enough for the
    // guard motion of 10 to run out and end the combination.
    for (int f = 0; f < 12 && action(0) == 70; ++f) {
        run(strike_combo_attacker, 0, 1, 0, kB);
        tick();
    }
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(phase(1), 3);
    EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate), 30); // 3 left
}

TEST_F(MatchStrikeCombo, ReversalOnlyInTheTwoFramesBeforeTheHit) {
    rig.h.write_u32(w(0) + kMoveFlags, 0x1);
    // Event frame 5 is the E of the case names, so the two frames that accept a reversal are 3 and
    // 4.
    rig.h.write_u8(w(0) + wr::mark_b, 5);
    put16(0, wr::move_number, 33);
    rig.h.write_u16(data::strike_count, 3);
    struct Case {
        const char* what;
        int16_t frame;
        uint16_t pressed;
        uint32_t entry, state;
        int32_t draw;
        uint16_t option, z_port;
        bool want;
    };
    // Most rows change one condition of the accepted frame 4. With state bit 0x1 the reversal also
    // needs a draw within 250, which the rows for 250 and 251 pin from both sides.
    const std::vector<Case> cases = {
        {"R on E", 5, kR, 1, 0, 0, 0, 0, false},
        {"R on E - 1", 4, kR, 1, 0, 0, 0, 0, true},
        {"R on E - 2", 3, kR, 1, 0, 0, 0, 0, true},
        {"R on E - 3", 2, kR, 1, 0, 0, 0, 0, false},
        {"not reversible", 4, kR, 0, 0, 0, 0, 0, false},
        {"A is not R", 4, kA, 1, 0, 0, 0, 0, false},
        {"Z held with the option", 4, 0, 1, 0, 0, 1, 2, true},
        {"Z held without it", 4, 0, 1, 0, 0, 0, 2, false},
        {"bit 0x1: draw 250", 4, kR, 1, 1, 250, 0, 0, true},
        {"bit 0x1: draw 251", 4, kR, 1, 1, 251, 0, 0, false},
        {"a pad-less defender's Z is not held", 4, 0, 1, 0, 0, 1, 0, false},
        {"a port word past the pads is refused", 4, 0, 1, 0, 0, 1, 9, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        put16(0, wr::frame, c.frame);
        rig.h.write_u32(w(0) + kMoveFlags, c.entry);
        rig.h.write_u32(w(0) + kStateWord, c.state);
        draw = c.draw;
        rig.h.write_u16(data::match_option_bits, c.option);
        // Slot 1's pad port word; pad record 1 holds Z, and so does what lies before pad record 0.
        rig.h.write_u32(game::data::slot_pad + 4, c.z_port);
        rig.h.write_u16(pad_rec(1) + game::pad_rec::held, kButtonZ);
        rig.h.write_u16(game::data::pad_rec - game::pad_rec::kBytes + game::pad_rec::held, kButtonZ);
        rig.h.write_u16(w(1) + kSub, 0);
        // The defender's move is reset to 0 so that, in the refused cases, a selection made by
        // mistake would show.
        put16(1, wr::move_number, 0);
        rig.h.call(strike_combo_try_reversal, {w(0), w(1), c.pressed});
        EXPECT_EQ((rig.h.read_u16(w(1) + kSub) & 0x2) != 0, c.want);
        EXPECT_EQ(move(1), c.want ? 34 : 0); // the attacker's move + 1 from its table
    }
    // On the last strike (none left, not closing) the reversal move is the variant less 2.
    rig.h.write_u16(data::strike_count, 0);
    put16(0, wr::frame, 4);
    rig.h.write_u32(w(0) + kMoveFlags, 1);
    rig.h.write_u32(w(0) + kStateWord, 0);
    rig.h.call(strike_combo_try_reversal, {w(0), w(1), kR});
    // The variant fake gives 33 + 10 = 43, and the routine takes 2 off: 41. The recorded call
    // below shows it as hexadecimal 29.
    EXPECT_EQ(move(1), 33 + 10 - 2);
    EXPECT_EQ(rig.calls_of({"wrestler_select_move"}).back(),
              "wrestler_select_move(" + match_test::hex(w(1)) + ",0,29)");
}

TEST_F(MatchStrikeCombo, OneCounterTryPerFinisher) {
    rig.h.write_u32(w(0) + kMoveFlags, 0x1);
    put16(0, wr::move_number, 18);
    roll = false;
    // The first failed roll marks the defender as having tried, so the next two presses must not
    // roll again; otherwise holding or tapping the button would raise the odds.
    for (int f = 0; f < 3; ++f) rig.h.call(strike_combo_try_counter, {w(0), w(1), kA});
    EXPECT_EQ(rig.calls_of({"act_chance_roll"}).size(), 1u);
    // 0x200000 says that a try was made and 0x80000 that a counter was chosen. The mask 0x280000
    // reads both at once.
    EXPECT_EQ(low(1) & 0x280000, 0x200000u); // tried, none chosen
    set_low(1, kRing);
    roll = true;
    rig.h.call(strike_combo_try_counter, {w(0), w(1), kL});
    EXPECT_EQ(low(1) & 0x280000, 0x280000u);
    // The counter comes from the variant fake: finisher 18 + 10 = 28.
    EXPECT_EQ(move(1), 28);
    // An attacker in its special state against a defender not in it: no try.
    set_low(1, kRing);
    set_low(0, kRing | kFlagSpecial);
    rig.h.call(strike_combo_try_counter, {w(0), w(1), kA});
    EXPECT_EQ(low(1) & 0x280000, 0u);
    set_low(1, kRing | kFlagSpecial);
    rig.h.call(strike_combo_try_counter, {w(0), w(1), kA});
    EXPECT_EQ(low(1) & 0x280000, 0x280000u);
    // Z held with the option chooses the counter without a roll.
    set_low(0, kRing);
    // The tried bit is planted to show that a held Z, with the option on, still chooses the
    // counter after a failed attempt.
    set_low(1, kRing | 0x200000);
    rig.h.write_u16(data::match_option_bits, 1);
    rig.h.write_u32(game::data::slot_pad + 4, 2);
    rig.h.write_u16(pad_rec(1) + game::pad_rec::held, kButtonZ);
    rig.clear();
    rig.h.call(strike_combo_try_counter, {w(0), w(1), 0});
    EXPECT_NE(low(1) & 0x80000, 0u);
    EXPECT_TRUE(rig.calls_of({"act_chance_roll"}).empty());
}

// The combination on the synthetic cartridge's move tables and animation map: move m's step k
// plays motion 5493 + 2m + k; strikes (below 5800) last 8 frames with the hit on frame 5, the
// guard (5869, 5870) 10, the rest 6. Strikes 33 and 35 of slot 0's table are reversible.
class MatchStrikeComboScene : public MatchStrikeCombo {
protected:
    MatchStrikeComboScene() {
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        // The map sends entry i to motion i for each slot, so a motion id follows from the move
        // alone: move 33 at step 0 gives 5493 + 66 = 5559.
        for (uint32_t s = 0; s < 4; ++s)
            for (uint32_t i = 0; i < anim_map_rec::kEntries; ++i)
                rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes * s + 2 * i, uint16_t(i));
        for (const uint32_t m : {33u, 35u}) {
            md::MoveFields f;
            f.id = uint16_t(m), f.flags = 0x1;
            const md::PackedMove packed = md::pack_move(f);
            for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(md::character_move(0, m) + 4 * i, packed.w[i]);
        }
        // The base fixture faked these two routines. The spy and real() bring the actual ones
        // back, so the moves are now read from the tables written above.
        rig.spy(wrestler_select_move);
        rig.real(action_animation_number);
        rig.fake(game::motion_start, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t state = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Ids below 5800 belong to the strikes, while the combination's own moves start at
            // 5867. This is the counterpart of the base fixture's range test for these other ids.
            const bool strike = id < 5800;
            const uint8_t frames = id == 5869 || id == 5870 ? 10 : strike ? 8 : 6;
            for (uint32_t i = 0; i < 12; ++i) rdram_write_u8(rdram, state + i, 0);
            rdram_write_u8(rdram, state + 4, frames);
            rdram_write_u8(rdram, state + 9, strike ? 5 : frames);
        });
        rig.quiet(game::motion_start);
    }
};

// The whole combination: six strikes, B pressed on the first frame of each guard, slot 1's R on
// frame E - 1 of the third strike; slot 1 hits back there, the rest land. Each damage takes 5.
TEST_F(MatchStrikeComboScene, SixStrikesWithARequestOnEachGuardAndAReversalOnTheThird) {
    struct Row {
        int16_t action[2], step[2], health[2];
    };
    std::vector<Row> trace;
    int strikes_started = 0;
    int16_t last_step = -1;
    for (int f = 0; f < 120 && action(0) == 70; ++f) {
        // The attacker's pad: B on the frame its guard begins (the step it is in before running).
        const bool in_guard = phase(0) == 2 || (phase(0) == 5 && motion_over(0));
        run(strike_combo_attacker, 0, 1, 0, in_guard ? kB : 0);
        // Going from phase 4 to phase 5 is what starts a strike, so the previous frame's phase is
        // kept to count each strike once.
        if (phase(0) == 5 && last_step == 4) ++strikes_started;
        last_step = phase(0);
        const int16_t e = int16_t(rig.h.read_u8(w(0) + wr::mark_b));
        // Worked out after the attacker has run and before the tick, so the defender presses R
        // while the strike stands on frame 5 - 1 = 4.
        const bool third_e_minus_1 = strikes_started == 3 && phase(0) == 5 && s16(0, wr::frame) == e - 1;
        run(strike_combo_defender, 1, 0, 0, third_e_minus_1 ? kR : 0);
        // The row is taken after both routines and before the tick, and the expected trace below
        // is counted the same way.
        trace.push_back({{action(0), action(1)}, {phase(0), phase(1)}, {s16(0, wr::health), s16(1, wr::health)}});
        tick();
    }
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(strikes_started, 6);
    // Health: slot 1 takes five strikes, slot 0 the one hit back.
    EXPECT_EQ(s16(1, wr::health), 200 - 5 * 5);
    EXPECT_EQ(s16(0, wr::health), 200 - 5);
    EXPECT_EQ(rig.h.read_s16(data::strike_count), 0);
    EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate), 30);
    const std::string a = match_test::hex(w(0)), d = match_test::hex(w(1));
    std::vector<std::string> damage(6, "act_apply_move_damage(" + a + "," + a + "," + d + ")");
    // The third entry has the roles exchanged: the defender reversed that strike, so the attacker
    // takes the damage.
    damage[2] = "act_apply_move_damage(" + d + "," + d + "," + a + ")";
    EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}), damage);
    // Five and not six, as the strike that was hit back brings no hit reaction.
    EXPECT_EQ(rig.calls_of({"act_hit_reaction"}).size(), 5u);
    // The strikes chosen: 33 four times, the last 35.
    std::vector<std::string> selects;
    // Keeps the attacker's selections and cuts each down to its last argument in hexadecimal: BB
    // to BD are moves 187 to 189, 21 is 33, and 23 is 35.
    for (const std::string& c : rig.calls_of({"wrestler_select_move"}))
        if (c.rfind("wrestler_select_move(" + a, 0) == 0) selects.push_back(c.substr(c.rfind(',') + 1));
    EXPECT_EQ(selects, (std::vector<std::string>{"BB)", "BC)", "BD)", "21)", "21)", "21)", "21)", "21)", "21)", "21)",
                                                 "21)", "21)", "21)", "21)", "23)"}));
    // The motions: the opening, the guard between strikes, the strikes (the last one 35), and the
    // defender's reactions from the attacker's moves, its hit back with move 34.
    std::vector<int16_t> attacker = {5867, 5869};
    for (int k = 1; k <= 6; ++k) {
        // Move 33 plays 5493 + 66 = 5559, and the last strike, the variant 35, plays 5493 + 70 =
        // 5563. A guard follows each strike but the sixth.
        attacker.push_back(k < 6 ? 5559 : 5563);
        if (k < 6) attacker.push_back(5869);
    }
    std::vector<int16_t> started;
    // Repeated requests for the motion already playing are folded into one, because the order of
    // motions matters here and not how often each was asked for.
    for (const int16_t m : motions_started(0))
        if (started.empty() || started.back() != m) started.push_back(m);
    EXPECT_EQ(started, attacker);
    const std::vector<int16_t> d_motions = motions_started(1);
    EXPECT_EQ(d_motions.front(), 5868);
    EXPECT_EQ(std::count(d_motions.begin(), d_motions.end(), int16_t(5561)), 1); // move 34's first step
    EXPECT_EQ(move(1), 34);
    // Frame by frame: the opening of 6 frames (its last frame moves the attacker to its guard),
    // the guard on frame 6 with the first request, then strike k from frame 7 + 9 (k - 1): five
    // frames of sliding in, the hit on its frame 5, three more, and on its end the buffered request
    // of the next guard (after the sixth, the end).
    std::vector<Row> want;
    int16_t hp[2] = {200, 200};
    for (int f = 0; f <= 60; ++f) {
        Row r{{70, 71}, {1, 1}, {0, 0}};
        if (f == 5) r.step[0] = 2;
        if (f == 6) r.step[0] = 4, r.step[1] = 2;
        if (f >= 7) {
            // Strike k covers nine frames from 7 + 9 (k - 1). Frame 30 gives k = (30 - 7) / 9 + 1
            // = 3 and i = 5, which is the reversed hit that costs slot 0 its 5 points.
            const int k = (f - 7) / 9 + 1, i = (f - 7) % 9;
            if (i == 5) hp[k == 3 ? 0 : 1] -= 5;
            r.step[0] = i == 8 ? 4 : 5;
            r.step[1] = i < 5 ? 4 : 5;
            // Frame 60 is i = 8 of the sixth strike, where phase 4 would follow. With no strikes
            // left, the attacker goes to neutral at phase 0 instead.
            if (f == 60) r.action[0] = kActionNeutral, r.step[0] = 0;
        }
        r.health[0] = hp[0], r.health[1] = hp[1];
        want.push_back(r);
    }
    // This has to stop the test on a mismatch, because the loop below indexes both lists by the
    // length of the expected one.
    ASSERT_EQ(trace.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        for (uint32_t s = 0; s < 2; ++s) {
            EXPECT_EQ(trace[f].action[s], want[f].action[s]) << "slot " << s;
            EXPECT_EQ(trace[f].step[s], want[f].step[s]) << "slot " << s;
            EXPECT_EQ(trace[f].health[s], want[f].health[s]) << "slot " << s;
        }
    }
}

TEST_F(MatchStrikeCombo, TheFinisherFollowsAsAction76AndALastStrikeReversedBecomesAHold) {
    // A pressed on the guard: the finisher 18 with the approach glide; the defender's counter
    // window follows its own approach reaction, then action 77.
    rig.h.write_u16(data::strike_count, 3);
    rig.h.write_u16(data::strike_anim + 8 * 4, 7890);
    rig.h.write_u16(data::strike_anim + 8 * 5, 7891);
    start(0, 70, 4);
    start(1, 71, 2);
    rig.h.write_u16(data::grapple_followup_input, kA);
    // The four bits are planted in the defender's flags to show that going into the finisher
    // clears them.
    set_low(1, kRing | 0x3C0000);
    for (int f = 0; f < 10 && action(0) == 70; ++f) {
        run(strike_combo_attacker, 0, 1);
        run(strike_combo_defender, 1, 0);
        tick();
    }
    EXPECT_EQ(action(0), 76);
    EXPECT_EQ(action(1), 77);
    // Finisher 18 gives 7000 + 180: the attacker plays step 0, and the defender step 1 of the same
    // move.
    EXPECT_EQ(motion(0), 7180);
    EXPECT_EQ(motion(1), 7181);
    EXPECT_EQ(low(1) & 0x3C0000, 0u);
    EXPECT_EQ(rig.h.read_s16(data::strike_count), 2);
    EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate), 30);
    EXPECT_EQ(
        rig.calls_of({"wrestler_glide_plan"}),
        (std::vector<std::string>{"wrestler_glide_plan(" + match_test::hex(w(0)) + "," + match_test::hex(w(1)) + ")"}));
    // The last strike (none left after it) reversed: the attacker takes the defender's second
    // motion, the defender the first, and the two go into the hold, the defender holding.
    set_low(0, kRing | kLowLeader);
    set_low(1, kRing);
    rig.h.write_u32(w(0) + kStateWord, 0);
    // With one strike left, B chooses the variant 33 + 2 = 35 and uses up the count, which is what
    // makes this the last strike.
    rig.h.write_u16(data::strike_count, 1);
    start(0, 70, 4);
    start(1, 71, 2);
    rig.h.write_u16(data::grapple_followup_input, kB);
    for (int f = 0; f < 12 && action(1) == 71; ++f) {
        run(strike_combo_attacker, 0, 1);
        // Frame 3 is the first of the two frames before the hit on frame 5 on which R is accepted.
        run(strike_combo_defender, 1, 0, 0, s16(0, wr::frame) == 3 ? kR : 0);
        tick();
    }
    EXPECT_EQ(move(0), 35);
    // The variant of 35 is 45, less 2 on a last strike: 43. Both wrestlers then take their motions
    // from this move, 7430 for the defender and 7431 for the attacker.
    EXPECT_EQ(move(1), 35 + 10 - 2);
    EXPECT_EQ(action(1), 78);
    EXPECT_EQ(action(0), 79);
    EXPECT_EQ(motion(0), 7000 + 10 * 43 + 1);
    EXPECT_EQ(motion(1), 7000 + 10 * 43);
    // The hold is now led by the defender, so the leader flag and the follower link have moved to
    // slot 1, and the former attacker points back to it through link1.
    EXPECT_NE(low(1) & kLowLeader, 0u);
    EXPECT_EQ(low(0) & kLowLeader, 0u);
    EXPECT_EQ(rig.h.read_u8(w(1) + wr::follower), 0);
    EXPECT_EQ(rig.h.read_u8(w(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(w(0) + wr::link1), 1);
}

// ---- the flank and surround attacks and the common strike ----

class MatchFlank : public MatchCombos {
protected:
    MatchFlank() {
        rig.fake(wrestler_curve_setup, [this](uint8_t* rdram, RegisterContext* ctx) {
            spot_x = rdram_read_f32(rdram, gpr_u32(ctx, reg::a2));
            spot_z = rdram_read_f32(rdram, gpr_u32(ctx, reg::a2) + 8);
        });
        rig.fake(wrestler_curve_step, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 1); });
        rig.quiet(wrestler_curve_step);
        rig.fake(wrestler_clamp_to_area_with_curve);
        rig.quiet(wrestler_clamp_to_area_with_curve);
        rig.fake(wrestler_update_pose_side);
        rig.fake(act_hit_reaction, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0); });
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll ? 1 : 0); });
        rig.fake(random_chance, [this](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, draw <= int32_t(gpr_u32(ctx, reg::a0)) ? 1 : 0);
        });
        rig.fake(wrestler_select_move, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number, uint16_t(gpr_u32(ctx, reg::a2)));
        });
        rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
            const int16_t move = rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number);
            // Move 70 shows as 6700 and 6701 and move 71 as 6710 and 6711, so the list of motions
            // also tells which hold was picked.
            set_result_u32(ctx, uint32_t(6000 + 10 * move + int32_t(gpr_u32(ctx, reg::a1))));
        });
        rig.fake(wrestler_select_common_move);
        // The resting action of the end pose: 40 here.
        rig.fake(act_end_move, [](uint8_t* rdram, RegisterContext* ctx) {
            // Action 40 differs from the neutral 41 seen elsewhere, which lets a test tell a
            // wrestler that ended through act_end_move from one that simply became neutral.
            call(rdram, ctx, wrestler_set_action, {gpr_u32(ctx, reg::a0), 40});
        });
        at(1, 0.0f, 0.0f);
        set_facing(1, 0);
        at(0, 200.0f, 0.0f);
        start(0, 90);
        start(1, 91);
    }
    // A frame of the pair, each routine while its wrestler is still in its action (90 and 91).
    void both(const Routine& attacker, const Routine& defender) {
        // The two may leave their actions on different frames. Calling a routine for a wrestler
        // already in another action would run it on a phase that is not its own.
        if (action(0) == 90) run(attacker, 0, 1);
        if (action(1) == 91) run(defender, 1, 0);
        tick();
    }
    float spot_x = 0, spot_z = 0;
    bool roll = true;
    int32_t draw = 0;
};

TEST_F(MatchFlank, FlankAttackFromTheSideAndItsEnds) {
    struct Case {
        const char* what;
        int32_t from; // the opponent angle; the defender faces 0
        bool pose;
        int16_t health;
        bool roll;
        float x, z;
        int32_t turn;
        std::vector<int16_t> attacker, defender;
        int16_t end_action[2]; // -1: the resting action (act_end_move)
        int32_t draw;
    };
    // With d the defender's facing less the angle, d below 0 puts the attacker at x = -90, and
    // otherwise at +90; z is 10, or 0 on the pose side. A reversal needs health of 128 or less and
    // a successful roll. On the pose side it leads to the hold, where a draw of 750 gives move 70
    // and 751 gives move 71.
    const std::vector<Case> cases = {
        {"d = 0", 0, false, 200, true, 90.0f, 10.0f, -1024, {5097, 5100, 5104}, {5101, 5105}, {41, -1}, 0},
        {"d = 0, other pose side",
         0,
         true,
         200,
         true,
         90.0f,
         0.0f,
         -1024,
         {5097, 5106, 5110},
         {5107, 5111},
         {41, -1},
         0},
        {"d < 0", 100, false, 200, true, -90.0f, 10.0f, 1024, {5097, 5098, 5102}, {5099, 5103}, {41, -1}, 0},
        {"health 129 never reverses",
         0,
         false,
         129,
         true,
         90.0f,
         10.0f,
         -1024,
         {5097, 5100, 5104},
         {5101, 5105},
         {41, -1},
         0},
        {"health 128 reverses",
         0,
         false,
         128,
         true,
         90.0f,
         10.0f,
         -1024,
         {5097, 5100, 5117},
         {5101, 5116},
         {-1, 41},
         0},
        {"health 128, roll fails",
         0,
         false,
         128,
         false,
         90.0f,
         10.0f,
         -1024,
         {5097, 5100, 5104},
         {5101, 5105},
         {41, -1},
         0},
        {"reversed on the pose side: the hold",
         0,
         true,
         100,
         true,
         90.0f,
         0.0f,
         -1024,
         {5097, 5106, 5119, 4974, 6701},
         {5107, 5118, 4975, 6700},
         {79, 78},
         750},
        {"reversed, the hold with move 71",
         100,
         true,
         100,
         true,
         -90.0f,
         0.0f,
         1024,
         {5097, 5108, 5121, 4974, 6711},
         {5109, 5120, 4975, 6710},
         {79, 78},
         751},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 90);
        start(1, 91);
        // Motions and sub-state are cleared because an earlier case's reversal bits would
        // otherwise steer this one.
        for (uint32_t s : {0u, 1u}) put16(s, wr::motion, 0), rig.h.write_u16(w(s) + kSub, 0);
        set_low(0, kRing | kLowLeader);
        set_low(1, kRing | (c.pose ? kLowPoseSide : 0));
        set_facing(0, 0);
        set_facing(1, 0);
        put16(1, wr::health, c.health);
        roll = c.roll;
        draw = c.draw;
        rig.h.write_u32(data::opp_measure + polar_rec::angle, uint32_t(c.from));
        rig.clear();
        // Goes on until both have left, since one may still be playing its ending after the other
        // is done; 60 frames bound a pair that gets stuck.
        for (int f = 0; f < 60 && (action(0) == 90 || action(1) == 91); ++f)
            both(move_flank_attacker, move_flank_defender);
        EXPECT_NEAR(spot_x, c.x, 1e-2);
        EXPECT_NEAR(spot_z, c.z, 1e-2);
        EXPECT_EQ(rig.h.read_s32(data::flank_facing), c.turn);
        EXPECT_EQ(motions_started(0), c.attacker);
        EXPECT_EQ(motions_started(1), c.defender);
        if (c.end_action[0] == 79) {
            EXPECT_EQ(action(0), 79);
            EXPECT_EQ(action(1), 78);
            // Both records carry the same state word. The missed draw, which picks move 71, adds
            // bit 0x2 to 0x88 and makes it 0x8A.
            EXPECT_EQ(rig.h.read_u32(w(0) + kStateWord), c.draw == 750 ? 0x88u : 0x8Au);
            EXPECT_EQ(rig.h.read_u32(w(1) + kStateWord), c.draw == 750 ? 0x88u : 0x8Au);
            // The wrestler who was attacked now leads the hold, so flag, follower and links have
            // to point the other way from the start of the case.
            EXPECT_NE(low(1) & kLowLeader, 0u);
            EXPECT_EQ(low(0) & kLowLeader, 0u);
            EXPECT_EQ(rig.h.read_u8(w(0) + wr::link1), 1);
            EXPECT_EQ(rig.h.read_u8(w(0) + wr::target), 1);
            EXPECT_EQ(rig.h.read_u8(w(1) + wr::follower), 0);
            EXPECT_EQ(facing(1), facing(0));
        } else {
            for (uint32_t s : {0u, 1u}) EXPECT_EQ(action(s), c.end_action[s] < 0 ? 40 : c.end_action[s]) << s;
            // One wrestler goes to neutral and the other through act_end_move, so a single call is
            // expected whoever won.
            EXPECT_EQ(rig.calls_of({"act_end_move"}).size(), 1u);
            EXPECT_EQ(low(0) & kLowLeader, 0u);
        }
    }
}

TEST_F(MatchFlank, AReversedMotionWithoutAReversalEndsAsNotReversed) {
    start(0, 90, 3);
    put16(0, wr::motion, 5099);
    put16(0, wr::frames_left, 0);
    // The sub-state bits are planted by hand together with motion 5099, which has no reversed
    // ending. The attacker must then go on to 5103, the same follow-on that 5099 has in an
    // unreversed attack.
    rig.h.write_u16(w(0) + kSub, 0x3);
    run(move_flank_attacker, 0, 1);
    EXPECT_EQ(motion(0), 5103);
    EXPECT_EQ(phase(0), 4);
}

TEST_F(MatchFlank, SurroundSpotsByTheQuarterAndTheirAttacks) {
    struct Case {
        const char* what;
        int32_t from;
        bool pose;
        int16_t spot;
        float x, z;
        int32_t facing;
        int16_t attack;
    };
    // The defender is at the origin facing +z. Spot 2 is 150 ahead, spot 0 is 130 behind, and
    // spots 1 and 3 are 100 across with 25 back or forward. The pose side turns the layout half
    // round: spot 2 lands at z = -150, and spot 3 at (-100, 25).
    const std::vector<Case> cases = {
        {"spot 2: in front", 2048, false, 2, 0.0f, 150.0f, 2048, 5142},
        {"spot 2 on the pose side: behind", 0, true, 2, 0.0f, -150.0f, 0, 5134},
        {"spot 0: behind, the defender's own facing", 0, false, 0, 0.0f, -130.0f, 0, 5138},
        {"spot 1", 1024, false, 1, -100.0f, -25.0f, 1024, 5140},
        {"spot 3 on the pose side", 1024, true, 3, -100.0f, 25.0f, 1024, 5136},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, 90);
        start(1, 91);
        for (uint32_t s : {0u, 1u}) put16(s, wr::motion, 0), rig.h.write_u16(w(s) + kSub, 0);
        set_low(0, kRing | kLowLeader);
        set_low(1, kRing | (c.pose ? kLowPoseSide : 0));
        set_facing(0, 0);
        rig.h.write_u32(data::opp_measure + polar_rec::angle, uint32_t(c.from));
        rig.clear();
        for (int f = 0; f < 60 && (action(0) == 90 || action(1) == 91); ++f)
            both(move_surround_attacker, move_surround_defender);
        EXPECT_EQ(s16(0, wr::side_index), c.spot);
        EXPECT_NEAR(spot_x, c.x, 1e-2);
        EXPECT_NEAR(spot_z, c.z, 1e-2);
        // Compared as a difference, so that 2048 and -2048, which are the same direction, both
        // pass.
        EXPECT_EQ(int32_t(ask(angle_delta, {rig.h.read_u32(data::surround_facing), uint32_t(c.facing)})), 0);
        EXPECT_EQ(motions_started(0), (std::vector<int16_t>{5216, c.attack}));
        // The defender's reaction is the attack's id plus 1, for example 5143 for 5142, and it is
        // the one motion the defender starts.
        EXPECT_EQ(motions_started(1), (std::vector<int16_t>{int16_t(c.attack + 1)}));
        EXPECT_EQ(action(0), kActionNeutral);
        // The victim is left in action 42 at phase 1, while the attacker becomes neutral and gives
        // up the lead.
        EXPECT_EQ(action(1), 42);
        EXPECT_EQ(phase(1), 1);
        EXPECT_EQ(low(0) & kLowLeader, 0u);
    }
}

TEST_F(MatchFlank, CommonStrikeTakesTheHitFirstAndItsMoveByAction) {
    struct Case {
        const char* what;
        int16_t action;
        uint16_t orders;
        bool touch;
        int32_t want_facing;
        const char* want_common; // nullptr: released
    };
    // In the order bits, 0x2 is the hit, 0x4 the release and 0x1 picks the negative side. 0x6 asks
    // for both hit and release, and the hit has to win. Action 13 takes common move 0x27 and the
    // other action 0x28, as the calls are recorded in hexadecimal.
    const std::vector<Case> cases = {
        {"hit and release: the hit", 13, 0x6, false, 1024, "wrestler_select_common_move(%s,27)"},
        {"hit in another action", 20, 0x2, false, 1024, "wrestler_select_common_move(%s,28)"},
        {"hit to the negative side", 20, 0x3, false, -1024, "wrestler_select_common_move(%s,28)"},
        {"release", 13, 0x4, false, 1024, nullptr},
        {"a bump releases", 13, 0x0, true, 1024, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(1, c.action);
        put16(1, wr::motion, 0);
        set_facing(1, 0);
        // The struck wrestler plays the motion paired with its attacker's, the id plus 1, so 5000
        // here is what leads to 5001 below.
        put16(0, wr::motion, 5000);
        // Just the side bit is given at the start. The hit or release follows once phase 2 is
        // reached, so the facing must come from the bit seen early on.
        rig.h.write_u16(w(0) + kSub, c.orders & 0x1);
        // The lambda refers to this turn's `c`, so the fake has to be registered again for each
        // case and must not be called after the loop.
        rig.fake(wrestler_touch_in_front,
                 [&](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, c.touch ? 1 : 0); });
        rig.clear();
        for (int f = 0; f < 12 && action(1) == c.action; ++f) {
            // In the bump case the orders are not written at all, which leaves the touch as the
            // sole reason to let go.
            if (phase(1) == 2 && !c.touch) rig.h.write_u16(w(0) + kSub, c.orders);
            run(move_common_strike, 1, 0);
            tick();
        }
        EXPECT_EQ(facing(1), c.want_facing);
        // The paired motion asked for by every step: started once, then kept.
        EXPECT_EQ(motions_started(1), (std::vector<int16_t>{5001, 5001, 5001}));
        const std::string d = match_test::hex(w(1)), a = match_test::hex(w(0));
        if (c.want_common) {
            char text[80];
            std::snprintf(text, sizeof text, c.want_common, d.c_str());
            EXPECT_EQ(rig.calls_of({"wrestler_select_common_move"}), (std::vector<std::string>{text}));
            // The struck wrestler is passed as first and last argument with the attacker between
            // them, unlike the charge, where the attacker fills the first two places.
            EXPECT_EQ(rig.calls_of({"act_apply_move_damage"}),
                      (std::vector<std::string>{"act_apply_move_damage(" + d + "," + a + "," + d + ")"}));
            EXPECT_EQ(rig.calls_of({"act_hit_reaction"}),
                      (std::vector<std::string>{"act_hit_reaction(" + d + "," + d + ",2)"}));
        } else {
            EXPECT_TRUE(rig.calls_of({"act_apply_move_damage"}).empty());
            EXPECT_EQ(action(1), kActionNeutral);
        }
    }
}

} // namespace
