// The ring-edge moves, the flight, the corner dive and the corner climb on wrestler records of our
// own: the hit test and its counters, the landed hit and the crash; the flight's plan and steps;
// the six edge moves' phases; the dive's turn, search, landing and catch; the climb, the perch and
// its ways off; and a scene on the synthetic cartridge's data frame by frame.
#include <gtest/gtest.h>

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

// The four records share this one parameter block, so a byte or ability word written here applies
// to attacker and victim alike. A test that needs different parameters for two wrestlers would
// have to give one of them a block of its own.
constexpr uint32_t kParams = 0x80300100;
// These bits are spelled out as numbers instead of taken from the edge helpers, so a change of a
// flag there must be repeated here. kFront is the bit that the hit test's front marking sets and
// that hit_counter_check and hit_apply branch on.
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10, kLying = 0x10000, kFront = 0x800000;
// Offsets into the wrestler record, added to W(slot). They differ in width: the flight bits, the
// slot bytes and the part numbers are bytes, kGaugeGain is a signed byte, kSub2 a halfword, and
// kMoveFlagWord a full word.
constexpr uint32_t kFlightBits = 0x2C, kBeatenBy = 0x345, kRelated = 0x346, kSub2 = 0x35A, kMoveFlagWord = 0x3A0,
                   kGaugeGain = 0x396, kStrikePart = 0x38B, kTargetPart = 0x38E, kMoveReach = 0x39A;

// Base fixture for the suites below. Routines under test run on four wrestler records in emulated
// memory; spied routines still run and are logged, faked ones are replaced and logged. Most fakes
// read a member such as victim, roll or front when they are called, so a test steers them by
// setting the member before the call.
class MatchEdge : public ::testing::Test {
protected:
    MatchEdge() {
        match_test::plant_for_actions(rig, false);
        // The slots are paired by s ^ 1: 0 with 1, and 2 with 3. Target and watched slot both name
        // the other of the pair, so slot 0 already watches slot 1, and turning team rules on is
        // enough to make the two partners.
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = W(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, uint16_t(s));
            rig.h.write_u32(w + wr::params, kParams);
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(w + wr::flags_low, kRing);
        }
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        act(0, 1);
        // Spied, not faked: the tests read the action, move number and phase that these routines
        // leave in the record, besides their place in the call log.
        for (uint32_t at :
             {wrestler_change_action, wrestler_change_action_reset, wrestler_set_action, wrestler_select_move,
              wrestler_select_common_move, wrestler_apply_motion_end, act_end_move, wrestler_turn_toward})
            rig.spy(at);
        // Faked without an answer of their own. For act_hit_reaction the result is then 0, which
        // sends hit_apply on to its fallback, the change to the struck action (38 in the tests).
        for (uint32_t at : {act_apply_move_damage, stats_count_move, stats_count_received, wrestler_add_gauge,
                            prop_drop_pending, game::sfx_play_for_wrestler, act_hit_reaction, act_hit_bystanders})
            rig.fake(at);
        // The hit search answers the slot a test names; the chance roll answers `roll`; the
        // front test marks the victim by `front`.
        rig.fake(act_find_hit_victim, [this](uint8_t* rdram, RegisterContext* ctx) {
            // The lying bits are copied at the moment of the search, because move_hit_test sets
            // them just before this call and clears them right after. Looking at the records once
            // the routine has returned would show nothing of it.
            searched_lying.clear();
            for (uint32_t s = 0; s < 4; ++s)
                searched_lying.push_back((rdram_read_u32(rdram, W(s) + wr::flags_low) & kLying) != 0);
            // The default of -1 goes out as 0xFFFFFFFF and is turned back into a negative int32_t
            // by the caller, which takes it as nobody found.
            set_result_u32(ctx, uint32_t(victim));
        });
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll ? 1 : 0); });
        rig.fake(act_mark_hit_front, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t v = gpr_u32(ctx, reg::a1);
            const uint32_t l = rdram_read_u32(rdram, v + wr::flags_low);
            // The bit is cleared as well as set, so a mark left by an earlier case in a loop
            // cannot leak into the next one.
            rdram_write_u32(rdram, v + wr::flags_low, front ? l | kFront : l & ~kFront);
        });
        // A motion starts with `motion_frames` left; tick() plays a frame.
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Setting the motion that is already playing does nothing, neither to the frames left
            // nor to the frame number. A test that wants the same motion started again, or wants
            // to see that it was set, first writes another number such as 0 into the motion field.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            // A length given in the lengths map wins over motion_frames, which lets one scene mix
            // motions of different lengths.
            const auto l = lengths.find(id);
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(l != lengths.end() ? l->second : motion_frames));
            rdram_write_u16(rdram, w + wr::frame, 0);
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Selects who acts and who is the opponent. The slot bytes and both sets of pointers are
    // written together because the handlers do not agree on a source: the edge moves read
    // act_ctx_current2 and act_ctx_opponent2, and setting one set alone would leave routines
    // looking at different wrestlers.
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
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(W(s) + wr::flags_low, v); }
    uint8_t bits(uint32_t s) { return rig.h.read_u8(W(s) + kFlightBits); }
    // Writes the action number alone. Phase, motion and flags stay as they were, unlike a change
    // through wrestler_change_action, so tests that reuse a record reset the phase themselves.
    void set_action(uint32_t s, int16_t a) { rig.h.write_u16(W(s) + wr::action, uint16_t(a)); }
    // Plays one frame of the motion, after the handler has run. A motion of 6 set in frame 0 has 5
    // left in frame 1 and 0 in frame 6, so frame 6 is the first in which the handler finds it
    // over.
    void tick(uint32_t s) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(s16(W(s) + wr::frames_left) - 1));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(s16(W(s) + wr::frame) + 1));
    }
    void team_rules(bool on) { rig.h.write_u16(game::data::rule_flags, on ? kRuleTag : 0); }
    // The point (x, z) at body point k of slot s (point 1 is the body centre).
    void point(uint32_t s, uint32_t k, float x, float z) {
        // Body points are 16 bytes apart from +0x50, with x at +0 and z at +8. Point 1 is thus at
        // +0x60 and point 3 at +0x80, the address the scene at the end reads directly.
        rig.h.write_f32(W(s) + 0x50 + 16 * k, x);
        rig.h.write_f32(W(s) + 0x50 + 16 * k + 8, z);
    }
    // Puts the 20 body points and the position on one spot. A test that needs a point elsewhere
    // must move it after this call, or it is overwritten.
    void place(uint32_t s, float x, float z) {
        for (uint32_t k = 0; k < 20; ++k) point(s, k, x, z);
        rig.h.write_f32(W(s) + wr::position, x);
        rig.h.write_f32(W(s) + wr::position + 8, z);
    }
    float cx(uint32_t s) { return rig.h.read_f32(W(s) + wr::centre); }
    float cz(uint32_t s) { return rig.h.read_f32(W(s) + wr::centre + 8); }
    std::string hx(uint32_t s) { return match_test::hex(W(s)); }
    float tx_() { return rig.h.read_f32(data::flight_target_points); }
    float tz_() { return rig.h.read_f32(data::flight_target_points + 8); }
    std::vector<std::string> calls(std::initializer_list<std::string> names) { return rig.calls_of(names); }

    // The rig owns the emulated memory, the table of fakes and the call log. The members below it
    // are the answers the fakes give, captured through the fixture, so they can change between two
    // calls of the same test.
    MatchRig rig;
    int32_t victim = -1;
    bool roll = false, front = false;
    std::vector<bool> searched_lying;
    int16_t motion_frames = 6;
    std::map<int16_t, int16_t> lengths;
};

// ---- hit routines ----

TEST_F(MatchEdge, HitKindByActionAndTheHoldMarkEndsClear) {
    // No victim is named here, so the search answers -1 and the result stays 0; what counts is the
    // kind passed on. The log prints arguments in hexadecimal, hence the hex conversion: kind 10
    // for action 92 appears as A.
    struct Case {
        int16_t action, move;
        int32_t kind;
    };
    for (const Case c : {Case{92, 0, 10}, {93, 0, 5}, {94, 0, 6}, {95, 0, 6}, {96, 178, 8}, {96, 179, 9}, {97, 0, 7}}) {
        rig.clear();
        set_action(0, c.action);
        rig.h.write_u16(W(0) + wr::move_number, uint16_t(c.move));
        rig.h.call(move_hit_test, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0_s32(), 0);
        EXPECT_EQ(calls({"act_find_hit_victim"}), std::vector<std::string>{"act_find_hit_victim(" + hx(0) + "," +
                                                                           match_test::hex(uint32_t(c.kind)) + ")"})
            << c.action;
    }
    // Kind 9 against a hold (slot 1 holds slot 2, its target): both count as lying during the
    // search and not after it, even when slot 1 was lying before.
    set_action(0, 96);
    rig.h.write_u16(W(0) + wr::move_number, 179);
    // High flag 0x800 marks slot 1 as the holding side, which is what makes move_hit_test take its
    // branch for a hold. Move 179 under action 96 gives kind 9, the kind that branch requires.
    rig.h.write_u32(W(1) + wr::flags_high, 0x800);
    rig.h.write_u8(W(1) + wr::target, 2);
    set_low(1, kRing | kLying);
    rig.h.call(move_hit_test, {W(0), W(1)});
    // Slot 1 was lying before and slot 2 was not, yet both are seen lying by the search.
    // Afterwards both bits are gone, since the routine clears them without restoring what was
    // there.
    EXPECT_EQ(searched_lying, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(low(1) & kLying, 0u);
    EXPECT_EQ(low(2) & kLying, 0u);
    // A hold whose partner byte names no slot marks only the opponent.
    rig.h.write_u8(W(1) + wr::target, 0xFF);
    rig.h.call(move_hit_test, {W(0), W(1)});
    // 0xFF fails the test for a slot below 4, so the partner address stays 0 and no second record
    // is touched. Slot 2 keeps the clear bit from the call before.
    EXPECT_EQ(searched_lying, (std::vector<bool>{false, true, false, false}));
    EXPECT_EQ(low(1) & kLying, 0u);
    // An action outside 92..97 searches nothing.
    rig.clear();
    // hit_kind answers -1 for 41, and move_hit_test returns before the search with a message on
    // stderr. The capture keeps that message out of the test output and lets the text be checked.
    set_action(0, 41);
    testing::internal::CaptureStderr();
    rig.h.call(move_hit_test, {W(0), W(1)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("move_hit_test: action 41 refused"), std::string::npos);
    EXPECT_TRUE(calls({"act_find_hit_victim"}).empty());
}

// Walks hit_counter_check through its two ways to a counter. From behind, action 59 needs only the
// limit, while 43 needs the guarding bit 0x2, the roll and the limit, and both end in 59. From the
// front, only a guarding 43 can counter, and it ends in 87.
TEST_F(MatchEdge, CountersByActionFacingLimitAndPartner) {
    // Limit index 1 of the cartridge's table: up to +0x14 = 6.
    rig.h.write_u8(kParams + 0x18, 1);
    struct Case {
        const char* what;
        int16_t action;
        uint16_t sub;
        bool front, roll, team;
        int16_t counter;
        int16_t countered_to; // 0: no counter
    };
    // The limit is inclusive: with the limit at 6, a +0x14 of 6 still counters and 7 does not. The
    // partner row sets every other condition in the victim's favour and still expects nothing,
    // because the partner test returns before any of them is looked at.
    const std::vector<Case> cases = {
        {"59 behind: no roll needed", 59, 0, false, false, false, 6, 59},
        {"59 behind past the limit", 59, 0, false, true, false, 7, 0},
        {"59 in front never", 59, 0x2, true, true, false, 0, 0},
        {"43 guarding behind", 43, 0x2, false, true, false, 6, 59},
        {"43 guarding behind, roll fails", 43, 0x2, false, false, false, 0, 0},
        {"43 not guarding", 43, 0, false, true, false, 0, 0},
        {"43 guarding in front", 43, 0x2, true, true, false, 6, 87},
        {"43 in front past the limit", 43, 0x2, true, true, false, 7, 0},
        {"partner's attack", 59, 0, false, true, true, 0, 0},
        {"another action", 41, 0x2, false, true, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        team_rules(c.team);
        set_action(1, c.action);
        rig.h.write_u16(W(1) + wr::sub_state, c.sub);
        rig.h.write_u16(W(1) + wr::counter, uint16_t(c.counter));
        // The targets start at 3 and 2 and the beaten-by byte at 0xFF, values the routine would
        // not write for slots 0 and 1. An untouched byte can therefore be told from one written
        // with the right slot.
        rig.h.write_u8(W(1) + wr::target, 3);
        rig.h.write_u8(W(0) + wr::target, 2);
        rig.h.write_u8(W(0) + kBeatenBy, 0xFF);
        front = c.front, roll = c.roll;
        rig.h.call(hit_counter_check, {W(1), W(0)});
        // The result and the action are both checked because a victim in 59 that counters is
        // changed to 59 again; the action number alone could not show that a counter took place.
        EXPECT_EQ(rig.h.v0_s32(), c.countered_to != 0 ? 1 : 0);
        EXPECT_EQ(action(1), c.countered_to != 0 ? c.countered_to : c.action);
        EXPECT_EQ(calls({"sfx_play_for_wrestler"}).size(), c.countered_to != 0 ? 1u : 0u);
        // From behind the two target each other; from the front nobody's targets change.
        const bool behind = c.countered_to == 59;
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), behind ? 0 : 3);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::target), behind ? 1 : 2);
        EXPECT_EQ(rig.h.read_u8(W(0) + kBeatenBy), behind ? 1 : 0xFF);
        // The phase is set to 3 after the change of action. Only the counter from behind does
        // this, so the front counter's phase is not checked.
        if (behind) {
            EXPECT_EQ(phase(1), 3);
        }
        // The chance is rolled only for a guarding 43.
        EXPECT_EQ(calls({"act_chance_roll"}).size(), c.action == 43 && c.sub && !c.team ? 1u : 0u);
    }
}

TEST_F(MatchEdge, ALimitIndexOutsideTheTableAllowsNoCounter) {
    set_action(1, 59);
    // The table has four entries, 0..3, so 4 is the first index past its end. The -1 is stored as
    // 0xFF and checks that the byte is read as signed, which the expected message shows by
    // printing -1 and not 255.
    for (const int8_t index : {int8_t(4), int8_t(-1)}) {
        rig.h.write_u8(kParams + 0x18, uint8_t(index));
        testing::internal::CaptureStderr();
        rig.h.call(hit_counter_check, {W(1), W(0)});
        EXPECT_NE(
            testing::internal::GetCapturedStderr().find("counter limit index " + std::to_string(index) + " refused"),
            std::string::npos);
        // Action 59 is also what a counter would lead to, so the zero result is what proves the
        // refusal here.
        EXPECT_EQ(rig.h.v0_s32(), 0);
        EXPECT_EQ(action(1), 59);
    }
}

// Follows hit_apply past its hold branches. A lying victim leaves early with action 82, one on the
// apron is changed to 91 without asking for a reaction, and a standing one goes through
// act_hit_reaction and, as the fake answers 0, ends in 38.
TEST_F(MatchEdge, ALandedHitByVictimSituation) {
    struct Case {
        const char* what;
        int16_t action;
        uint32_t low;
        bool front;
        int16_t after;
        uint32_t word;
        bool reaction;
    };
    // The word is 0x400 for the hit, with 0x800 added when the hit is marked as from the front:
    // 0xC00. The lying row expects 0 because that branch returns before the word is written, so
    // the zero planted in the loop survives.
    const std::vector<Case> cases = {
        {"standing: the reaction", 41, kRing, false, 38, 0x400, true},
        {"from the front", 41, kRing, true, 38, 0xC00, true},
        {"lying: action 82", 41, kRing | kLying, false, 82, 0, false},
        {"on the apron: 91", 41, kApron, false, 91, 0x400, false},
        {"action 22 loses gauge", 22, kRing, false, 38, 0x400, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        set_action(1, c.action);
        set_low(1, c.low);
        // The hit word, the victim's target and the attacker's hit count get known values before
        // each case, since the records are reused. The 4 in the hit count shows that hit_apply
        // puts it back to 0, whatever the victim's situation.
        rig.h.write_u32(W(1) + wr::hit_word, 0);
        rig.h.write_u8(W(1) + wr::target, 3);
        rig.h.write_u8(W(0) + wr::hit_count, 4);
        front = c.front;
        rig.h.call(hit_apply, {W(0), W(1)});
        EXPECT_EQ(action(1), c.after);
        EXPECT_EQ(rig.h.read_u32(W(1) + wr::hit_word), c.word);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
        EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::hit_count), 0);
        // The counter is credited to the attacker's record, slot 0, not to the victim's.
        EXPECT_EQ(calls({"stats_count_received"}), std::vector<std::string>{"stats_count_received(" + hx(0) + ")"});
        EXPECT_EQ(calls({"act_hit_reaction"}).size(), c.reaction ? 1u : 0u);
        // The -10 for a victim struck in action 22 is passed as a 32-bit register value, so the
        // log shows FFFFFFF6.
        EXPECT_EQ(calls({"wrestler_add_gauge"}),
                  c.action == 22 ? std::vector<std::string>{"wrestler_add_gauge(" + hx(1) + ",FFFFFFF6)"}
                                 : std::vector<std::string>{});
    }
    // A partner's hit leaves its target alone under team rules.
    team_rules(true);
    // Slot 0 watches slot 1, so with team rules on the two are partners. The target byte then
    // keeps its 3, while the beaten-by byte is still written with the attacker's slot.
    set_low(1, kRing);
    rig.h.write_u8(W(1) + wr::target, 3);
    rig.h.call(hit_apply, {W(0), W(1)});
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 3);
    EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
}

// For actions 51, 55 and 57 the struck wrestler is the holder and gets bit 0x10 itself; for 52, 56
// and 58 the bit goes to the slot its target byte names. Either way hit_apply returns before
// targets, counts, props and reactions.
TEST_F(MatchEdge, AHitOnAHoldOnlyTellsTheHoldingSide) {
    for (const int16_t a : {51, 55, 57, 52, 56, 58}) {
        SCOPED_TRACE(a);
        rig.clear();
        // hit_apply only adds bits to the sub-state, so both records have to be zeroed or the bit
        // of the previous action would still be there.
        for (uint32_t s : {1u, 2u}) rig.h.write_u16(W(s) + wr::sub_state, 0);
        set_action(1, a);
        rig.h.write_u8(W(1) + wr::target, 2);
        rig.h.call(hit_apply, {W(0), W(1)});
        const bool holder = a == 51 || a == 55 || a == 57;
        EXPECT_EQ(rig.h.read_u16(W(1) + wr::sub_state), holder ? 0x10 : 0);
        EXPECT_EQ(rig.h.read_u16(W(2) + wr::sub_state), holder ? 0 : 0x10);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 2);
        EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
        EXPECT_TRUE(calls({"stats_count_received", "prop_drop_pending", "act_hit_reaction"}).empty());
    }
    // A held side whose holder byte names no slot is refused, nothing written.
    set_action(1, 52);
    // The byte is read as signed, so 0xFF becomes -1 in the message. The helper then gives address
    // 0, and hit_apply skips the write instead of marking a record at a wrong address.
    rig.h.write_u8(W(1) + wr::target, 0xFF);
    testing::internal::CaptureStderr();
    rig.h.call(hit_apply, {W(0), W(1)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hit_apply: holder slot -1 refused"), std::string::npos);
}

// Action 108 is the held side of a grapple and 107 the holding side. hit_apply looks for the
// holder by action, from slot 0 upward, and stops at the first. With 107 in both slots 2 and 3,
// slot 2 is marked and slot 3 stays at 0.
TEST_F(MatchEdge, AHitOnAction108MarksTheWrestlerIn107) {
    // Bit 0x2 of the relative facing stands for in front. hit_apply clears the front bit on both
    // wrestlers of the grapple and sets it on both again from this answer, so it ends up set even
    // though the front fake has marked the hit as from behind.
    rig.fake(wrestler_relative_facing, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x2); });
    set_action(1, 108);
    set_action(3, 107);
    set_action(2, 107);
    rig.h.call(hit_apply, {W(0), W(1)});
    EXPECT_EQ(rig.h.read_u16(W(2) + kSub2), 0x10);
    EXPECT_EQ(rig.h.read_u16(W(3) + kSub2), 0);
    // The target is written twice: first the attacker's slot 0, then the holder's slot 2. The
    // attacker is kept in the related byte, and the struck wrestler stays in action 108.
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 2);
    EXPECT_EQ(rig.h.read_u8(W(1) + kRelated), 0);
    EXPECT_NE(low(1) & kFront, 0u);
    EXPECT_NE(low(2) & kFront, 0u);
    EXPECT_EQ(action(1), 108);
}

TEST_F(MatchEdge, TheCrashHurtsTheWrestlerAndRestsIt) {
    // A result other than 0 makes move_crash_end add the gauge; with 0 that call would be missing
    // from the log.
    rig.fake(wrestler_update_pose_side, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 9); });
    // Replaces the spy of the base fixture, so the wrestler is not really brought to rest and the
    // test sees just the call.
    rig.fake(act_end_move);
    // Common move 35's gauge gain comes with its entry: plant it where the selection unpacks it.
    rig.fake(wrestler_select_common_move, [](uint8_t* rdram, RegisterContext* ctx) {
        // The gain is read as a signed byte after the common move has been selected, so it has to
        // be planted by the selection itself. The -3 comes out as FFFFFFFD in the log, and common
        // move 35 appears as 23.
        rdram_write_u8(rdram, gpr_u32(ctx, reg::a0) + kGaugeGain, uint8_t(-3));
    });
    rig.h.call(move_crash_end, {W(0)});
    const std::string w = hx(0);
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage", "wrestler_add_gauge", "act_end_move"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + w + ",23)",
                                        "act_apply_move_damage(" + w + "," + w + "," + w + ")",
                                        "wrestler_add_gauge(" + w + ",FFFFFFFD)", "act_end_move(" + w + ")"}));
}

// ---- flight ----

class MatchFlight : public MatchEdge {
protected:
    // Adds the flight's inputs to the base fixture: slot 0 stands at the origin, strikes with
    // point 1 and aims at the opponent's point 1, so the planned point can be worked out from the
    // opponent's place alone. Tests move the opponent or the parts as needed.
    MatchFlight() {
        rig.fake(wrestler_clamp_to_area);
        // Reach factor 10 (1.0) and move reach 100: a reach of 200 unless a test says less.
        rig.h.write_u8(kParams + 0x1A, 10);
        rig.h.write_u8(W(0) + kMoveReach, 100);
        rig.h.write_u8(W(0) + kTargetPart, 1);
        rig.h.write_u8(W(0) + kStrikePart, 1);
        place(0, 0.0f, 0.0f);
    }
    // Runs the plan alone and returns its heading as a signed number. Angles count 4096 to a full
    // turn, so 1024 is a quarter turn and points along +x. The landing point, the flight bits and
    // the frame count stay in memory for the checks that follow.
    int32_t plan(int16_t action, int16_t move) {
        set_action(0, action);
        rig.h.write_u16(W(0) + wr::move_number, uint16_t(move));
        rig.h.call(flight_plan, {W(0), W(1)});
        return rig.h.v0_s32();
    }
    float tx() { return rig.h.read_f32(data::flight_target_points); }
    float tz() { return rig.h.read_f32(data::flight_target_points + 8); }
    // The distance from the diver's body centre to the landing point, which is what the plan
    // lengthens or cuts.
    float planned() { return std::hypot(tx() - cx(0), tz() - cz(0)); }
};

// Byte 40 gives a reach of 80: a target at 80 counts as cut and one at 79 does not. The least
// distance comes after the cut. With byte 10 the reach is 20, a target 30 away sets the cut bit,
// and the landing point still ends up 50 away.
TEST_F(MatchFlight, TheReachCutIsInclusiveAndTheLeastDistanceWins) {
    struct Case {
        float d;
        uint8_t reach;
        float want;
        bool cut;
    };
    // Action 97's least distance is 50; reach = 1.0 x (byte x 2).
    for (const Case c :
         {Case{80, 40, 80, true}, {79, 40, 79, false}, {30, 40, 50, false}, {30, 10, 50, true}, {120, 40, 80, true}}) {
        SCOPED_TRACE(c.d);
        place(1, 0.0f, c.d);
        rig.h.write_u8(W(0) + kMoveReach, c.reach);
        EXPECT_EQ(plan(97, 0), 0);
        // The game's cosine is near 1 at 0, not exactly.
        EXPECT_NEAR(tx(), 0.0f, 1e-3);
        EXPECT_NEAR(tz(), c.want, 1e-2);
        EXPECT_EQ(bits(0), c.cut ? 1 : 0);
    }
    // The least distances and levels by action.
    struct Level {
        int16_t action;
        uint32_t before, after;
        float least;
    };
    // The target is one unit away, so any least distance shows directly as the z of the landing
    // point. Actions 98 and 99 leave it at 1. The same calls check the level bits: the plan moves
    // the wrestler from its old level to the one it will land on.
    place(1, 0.0f, 1.0f);
    for (const Level l : {Level{94, kApron, kFloor, 50},
                          {95, kApron | kRing, kRing | kFloor, 90},
                          {96, kApron, kRing, 100},
                          {97, kApron, kApron, 50},
                          {98, kApron, kRing, 1},
                          {99, kRing, kApron | kFloor, 1}}) {
        SCOPED_TRACE(l.action);
        set_low(0, l.before);
        plan(l.action, 0);
        EXPECT_EQ(low(0), l.after);
        EXPECT_NEAR(tz(), l.least, 1e-2);
    }
}

TEST_F(MatchFlight, ABodyPointOutsideTheRecordAimsAtTheCentre) {
    place(1, 0.0f, 90.0f);
    // Point 3 is set apart from the rest of the body, so aiming at the named point and falling
    // back to the centre give different landing points.
    point(1, 3, 40.0f, 40.0f);
    rig.h.write_u8(W(0) + kTargetPart, 25);
    testing::internal::CaptureStderr();
    plan(98, 0);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("flight_plan: body point 25 refused"), std::string::npos);
    EXPECT_NEAR(tz(), 90.0f, 1e-2);
    // Point 3 is about 56.6 away. One step of a 12-bit heading is 1/4096 of a turn, about 0.087
    // units sideways at that distance, which is why 0.1 is allowed here.
    rig.h.write_u8(W(0) + kTargetPart, 3);
    plan(98, 0);
    // Within the 12-bit heading's step at this distance.
    EXPECT_NEAR(tx(), 40.0f, 0.1);
    EXPECT_NEAR(tz(), 40.0f, 0.1);
}

TEST_F(MatchFlight, FlightFramesFromTheWindowAndAtLeastOne) {
    struct Case {
        uint8_t first, last;
        int16_t frames;
    };
    // The count is last - first + 1, so 4..9 makes 6. A window that runs backwards, 9..4, would
    // give -4 and is raised to 1. The 0..255 row needs more than a byte to hold its 256.
    for (const Case c : {Case{4, 9, 6}, {7, 7, 1}, {9, 4, 1}, {0, 255, 256}}) {
        rig.h.write_u8(W(0) + 0x370, c.first);
        rig.h.write_u8(W(0) + 0x371, c.last);
        plan(97, 0);
        EXPECT_EQ(s16(data::flight_frames_left), c.frames) << int(c.first) << ".." << int(c.last);
    }
}

TEST_F(MatchFlight, Move180TestsTheSideHeadingTheOtherWayRound) {
    // The target straight along +x: heading 1024, 60 away across and 0 along z; side/quarter 0.
    place(1, 60.0f, 0.0f);
    // The facing of 300 shows which value the returned heading comes from: 178 and 179 give back
    // the 300, and 176 gives 300 + 2048 = 2348. Move 180 takes it from the side's facing table
    // instead.
    rig.h.write_u32(W(0) + wr::facing, 300);
    struct Case {
        int16_t move;
        int32_t table; // the side's heading; the difference is 1024 - table
        float distance;
        int32_t heading;
    };
    // The table values 1, 0 and -1 put the difference at 1023, 1024 and 1025, one step either side
    // of the bound. The bound belongs to opposite branches: at exactly 1024 move 176 is already on
    // its far side, while move 180 is still on its near side.
    const std::vector<Case> cases = {
        // 176: 1024 or more off the run heading takes 50, nearer the axis distance (z: 0).
        {176, 1, 0, 2348},
        {176, 0, 50, 2348},
        {176, -1, 50, 2348},
        // 178 and 179 the same against the side's facing, with 100.
        {178, 1, 0, 300},
        {178, 0, 100, 300},
        {179, -1, 100, 300},
        // 180: more than 1024 off takes the axis distance, up to 1024 the fixed 50.
        {180, 1, 50, -2048},
        {180, 0, 50, -2048},
        {180, -1, 0, -2048},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.move) + " against " + std::to_string(c.table));
        // Moves 176 and 180 measure against the run headings, 178 and 179 against the facing
        // angles. Only the table the move uses receives the case's value.
        rig.h.write_u32(c.move == 176 || c.move == 180 ? data::side_run_headings : data::side_facing_angles,
                        uint32_t(c.table));
        if (c.move == 180) rig.h.write_u32(data::side_facing_angles, uint32_t(-2048));
        EXPECT_EQ(plan(98, c.move), c.heading);
        EXPECT_NEAR(planned(), c.distance, 1e-3);
        // Both entries are put back after each case, because the next one may measure against the
        // other table and the lines after the loop use them too.
        rig.h.write_u32(data::side_run_headings, uint32_t(md::kSideHeadings[0]));
        rig.h.write_u32(data::side_facing_angles, uint32_t(md::kSideAnglesB[0]));
    }
    // Odd sides take the distance along x.
    rig.h.write_u16(W(0) + wr::side_index, 1);
    rig.h.write_u32(data::side_run_headings + 4, uint32_t(-1));
    EXPECT_EQ(plan(98, 180), -1024);
    EXPECT_NEAR(planned(), 60.0f, 1e-3);
}

TEST_F(MatchFlight, TheCornerClampAllowsItsBoundAndMovesOnePastOntoIt) {
    place(1, 60.0f, 0.0f); // heading 1024
    struct Case {
        int16_t move;
        int32_t base;
        int32_t heading;
        uint8_t bits;
    };
    // The allowed difference is 455 for moves 166..169 and 181, and 1479 for 170, 171 and 182.
    // Move 166 with base 1480 is 456 off, so its heading moves to 1480 - 455 = 1025. Move 169 with
    // base 1624 gets 1624 - 455 = 1169. The last column expects 0x02, the catchable bit, for 167,
    // 168, 169 and 171.
    const std::vector<Case> cases = {
        {166, 1024 + 455, 1024, 0},  {166, 1024 + 456, 1025, 0},  {167, 1024 - 455, 1024, 2},
        {168, 1024 - 456, 1023, 2},  {169, 1024 + 600, 1169, 2},  {181, 1024 - 456, 1023, 0},
        {170, 1024 - 1479, 1024, 0}, {171, 1024 - 1480, 1023, 2}, {182, 1024 + 1480, 1025, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.move) + " base " + std::to_string(c.base));
        // The two groups of moves read different heading tables, so the base must go into the one
        // that belongs to the move or the clamp would work from an old value.
        const bool alt = c.move <= 169 || c.move == 181;
        rig.h.write_u32(alt ? data::diag_alt_headings : data::diag_run_headings, uint32_t(c.base));
        const int32_t h = plan(98, c.move);
        // Brings the expected heading into -2048..2047, the range in which the plan returns it.
        EXPECT_EQ(h, ((c.heading + 2048) & 4095) - 2048);
        EXPECT_EQ(bits(0), c.bits);
        // The landing point lies along the clamped heading.
        EXPECT_NEAR(std::atan2(tx(), tz()), double(h) * md::kPi / 2048.0, 1e-4);
    }
}

TEST_F(MatchFlight, Move177KeepsWithinItsApproachPointsWedge) {
    // Quarter 0: the approach point of the upper side (flag clear) is (-150, 230), of the lower
    // (flag set) (150, 230); the heading toward them is h2 = -+376. Without the flag the heading
    // is kept within [h2 - 512, h2], with it within [h2, h2 + 512].
    const auto toward = [](float x, float z) { return int32_t(std::atan2(x, z) / md::kPi * 2048.0); };
    // atan2(-150, 230) is about -33.1 degrees, or -376.7 units, which the conversion cuts toward
    // zero to -376. The assertion fixes this number because the expected bounds of the cases are
    // built from it.
    const int32_t h_upper = toward(-150, 230), h_lower = toward(150, 230);
    ASSERT_EQ(h_upper, -376);
    struct Case {
        bool lower;
        int32_t toward; // the target's direction
        int32_t want;   // 0x7FFF: the heading stays
    };
    // Without the flag the range is -888..-376. A target at 0 is pulled to -376, one at -600
    // stays, and one at -1000 is pulled to -888. With the flag the range is the mirror image,
    // 376..888.
    const std::vector<Case> cases = {
        {false, 0, h_upper}, {false, -600, 0x7FFF}, {false, -1000, h_upper - 512},
        {true, 0, h_lower},  {true, 600, 0x7FFF},   {true, 1000, h_lower + 512},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.lower) + " " + std::to_string(c.toward));
        const double r = c.toward * md::kPi / 2048.0;
        place(1, float(100.0 * std::sin(r)), float(100.0 * std::cos(r)));
        rig.h.write_u32(W(0) + wr::flags_high, c.lower ? 0x20 : 0);
        // Planned once with move number 0, which has no wedge, to get the heading the plan itself
        // computes. Rounding may put that a step away from the direction the target was placed at,
        // so the case inside the wedge is compared with this value.
        const int32_t plain = plan(98, 0);
        EXPECT_EQ(plan(98, 177), c.want == 0x7FFF ? plain : c.want);
    }
}

TEST_F(MatchFlight, TheLastStepBringsTheStrikingPointOntoTheLandingPoint) {
    // The striking point (3) 10 ahead of the body centre; the target's centre at (40, 80).
    rig.h.write_u8(W(0) + kStrikePart, 3);
    place(1, 40.0f, 80.0f);
    point(0, 3, 0.0f, 10.0f);
    // The flight runs in motion frames 2..5, four steps. The byte at +0x369 is the last frame of
    // the hit window, here 6: until then the step sets high flag 0x200, and from then on it keeps
    // the wrestler in the area instead.
    rig.h.write_u8(W(0) + 0x370, 2);
    rig.h.write_u8(W(0) + 0x371, 5);
    rig.h.write_u8(W(0) + 0x369, 6);
    plan(97, 0);
    // The landing point is read before the steps and is where the striking point must arrive, not
    // the body centre. The striking point starts 10 nearer to the target, so the body has to stop
    // short by the same amount.
    const float lx = tx(), lz = tz();
    ASSERT_NEAR(std::hypot(lx - 40.0f, lz - 80.0f), 0.0f, 0.1);
    std::vector<float> gaps;
    for (int16_t f = 0; f < 8; ++f) {
        rig.h.write_u16(W(0) + wr::frame, uint16_t(f));
        rig.h.call(flight_step, {W(0), W(1)});
        // Point 3 of the body, 3 x 16 = 48 bytes after the first point.
        const float x = rig.h.read_f32(W(0) + 0x50 + 48), z = rig.h.read_f32(W(0) + 0x50 + 48 + 8);
        gaps.push_back(std::hypot(x - lx, z - lz));
        EXPECT_EQ((rig.h.read_u32(W(0) + wr::flags_high) & 0x200) != 0, f < 6) << f;
    }
    const float start = std::hypot(lx, lz - 10.0f);
    for (int f = 0; f < 8; ++f) {
        // Four equal steps: the gap is whole in frames 0 and 1, 3/4 of it is left after frame 2,
        // 1/2 after 3, 1/4 after 4 and nothing after 5. It must stay at 0 in frames 6 and 7.
        const float want = f < 2 ? start : f <= 5 ? start * float(5 - f) / 4.0f : 0.0f;
        EXPECT_NEAR(gaps[size_t(f)], want, 0.05) << "frame " << f;
    }
    EXPECT_EQ(s16(data::flight_frames_left), 0);
    EXPECT_EQ(calls({"wrestler_clamp_to_area"}).size(), 2u); // frames 6 and 7
}

// The window 0..5 gives six flight frames, and the plan stores a sixth of the total height change
// at +0x334. From 90 the height falls by 10 a frame to 30 after frame 5, then holds, though the
// loop runs on for two more frames.
TEST_F(MatchFlight, DivesToTheFloorChangeHeightInEqualSteps) {
    for (const int16_t a : {int16_t(99), int16_t(102)}) {
        SCOPED_TRACE(a);
        place(0, 0.0f, 0.0f);
        place(1, 0.0f, 100.0f);
        rig.h.write_u8(W(0) + 0x370, 0);
        rig.h.write_u8(W(0) + 0x371, 5);
        // A late end of the hit window, frame 40, keeps all eight steps of the loop before it.
        rig.h.write_u8(W(0) + 0x369, 40);
        rig.h.write_f32(W(0) + wr::height, 90.0f);
        plan(a, 0);
        EXPECT_EQ(rig.h.read_f32(W(0) + 0x334), float(md::kDiveHeightTotal / 6.0));
        for (int16_t f = 0; f < 8; ++f) {
            rig.h.write_u16(W(0) + wr::frame, uint16_t(f));
            rig.h.call(flight_step, {W(0), W(1)});
            EXPECT_EQ(rig.h.read_f32(W(0) + wr::height), 90.0f - 10.0f * float(std::min<int>(f + 1, 6))) << f;
        }
    }
    // Other actions keep their height.
    rig.h.write_f32(W(0) + wr::height, 90.0f);
    plan(98, 0);
    rig.h.write_u16(W(0) + wr::frame, 0);
    rig.h.call(flight_step, {W(0), W(1)});
    EXPECT_EQ(rig.h.read_f32(W(0) + wr::height), 90.0f);
}

TEST_F(MatchFlight, TheCaughtBitLastsOnlyWhileTheTargetIsReadyToCatch) {
    struct Case {
        uint8_t before;
        int16_t action, phase;
        uint8_t after;
    };
    // Bit 0x10 is dropped unless the opponent is in action 42 and phase 3. The last row shows the
    // condition on the other side: without the catchable bit 0x02 the mark is left alone, whatever
    // the opponent does.
    for (const Case c : {Case{0x12, 42, 3, 0x12}, {0x12, 42, 2, 0x02}, {0x12, 41, 3, 0x02}, {0x10, 41, 0, 0x10}}) {
        rig.h.write_u8(W(0) + kFlightBits, c.before);
        set_action(1, c.action);
        rig.h.write_u16(W(1) + wr::phase, uint16_t(c.phase));
        rig.h.call(flight_step, {W(0), W(1)});
        EXPECT_EQ(bits(0), c.after) << int(c.before) << " " << c.action << " " << c.phase;
    }
}

// ---- ring-edge moves ----

class MatchEdgeMoves : public MatchEdge {
protected:
    // Replaces the hit test, the flight and the crash by recorders, so that these tests see
    // nothing but the phases and the order of calls of the move handlers. The hit test succeeds in
    // one chosen frame.
    MatchEdgeMoves() {
        rig.fake(move_hit_test, [this](uint8_t*, RegisterContext* ctx) {
            hit_tests.push_back(frame);
            // The level bits are recorded inside the hit test because move 172 may put the
            // wrestler on the floor for this call and lift it back before the handler returns.
            hit_low.push_back(low(0));
            set_result_u32(ctx, frame == hit_frame ? 1 : 0);
        });
        rig.fake(flight_plan, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 777); });
        rig.fake(flight_step, [this](uint8_t*, RegisterContext*) { steps.push_back(frame); });
        // The crash rests the wrestler (action 1 here).
        rig.fake(move_crash_end, [](uint8_t* rdram, RegisterContext* ctx) {
            // Changing the action is what ends the loop in run(); the 1 also tells a crash apart
            // from an end in the neutral action.
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::action, 1);
        });
        rig.fake(wrestler_clamp_to_area);
        rig.fake(action_animation_number,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 6000 + gpr_u32(ctx, reg::a1)); });
        // Answers 1 from edge_frame on, as if the run arrived there. With the default of 0 a move
        // does not have to wait.
        rig.fake(move_run_edge_or_rope_snap,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, frame >= edge_frame); });
        rig.fake(wrestler_glide_plan);
        rig.fake(wrestler_glide_step, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, frame >= 2); });
        rig.fake(wrestler_style_motion_id, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 5555); });
        // The hit window is motion frames 2..4. The handlers compare the motion's own frame number
        // with these bytes, not the frame of the test.
        rig.h.write_u8(W(0) + 0x368, 2);
        rig.h.write_u8(W(0) + 0x369, 4);
        rig.h.write_u32(kParams + 0x24, 0);
    }
    // The move's frames as the action's handler runs them, until the action changes.
    void run(const Routine& move, int frames, int16_t start_action = 95) {
        // Calls the handler once per frame and notes the phase after it. The loop stops as soon as
        // the action changes, before the tick, so the last entry of phases is the one left by the
        // change. Start the move at phase 0, since set_action does not reset it.
        set_action(0, start_action);
        for (frame = 0; frame < frames; ++frame) {
            rig.h.call(move);
            phases.push_back(phase(0));
            if (action(0) != start_action) break;
            tick(0);
        }
    }
    // The frame counter is read by the fakes through the fixture, so it has to be this member and
    // not a local of run(). With hit_frame at -1 the hit test fails in every frame.
    int frame = 0, hit_frame = -1, edge_frame = 0;
    std::vector<int> hit_tests, steps, phases;
    std::vector<uint32_t> hit_low;
};

// Frame 0 starts the move and returns. Frames 1 and 2 test for a hit, and the success in 2 sets
// phase 2, which stops the testing but not the flight. The motion of 6 is over in frame 6, and
// since the phase is no longer 1 the move ends in neutral.
TEST_F(MatchEdgeMoves, AFlyingMoveHitsOnceAndFliesOn) {
    hit_frame = 2;
    run(edge_move_177, 12);
    EXPECT_EQ(hit_tests, (std::vector<int>{1, 2}));         // from the frame after the start, until the hit
    EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 4, 5, 6})); // every frame after the start
    EXPECT_EQ(phases, (std::vector<int>{1, 1, 2, 2, 2, 2, 0}));
    EXPECT_EQ(action(0), kActionNeutral);
    // Move 177 takes the heading returned by the plan as its facing; 777 is the value the faked
    // plan answers.
    EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), 777);
    EXPECT_EQ(s16(W(0) + wr::move_number), 177);
    EXPECT_EQ(s16(W(0) + wr::motion), 6000);
    EXPECT_EQ(calls({"stats_count_move"}).size(), 1u);
    EXPECT_TRUE(calls({"move_crash_end"}).empty());
}

// With no hit the phase is still 1 when the motion ends, and that is how finish() recognises a
// miss. The hit test runs once more in that last frame, 6, before the motion is found over, so a
// late hit would still count.
TEST_F(MatchEdgeMoves, AMissEndsInTheCrash) {
    run(edge_move_177, 8);
    EXPECT_EQ(hit_tests, (std::vector<int>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(calls({"move_crash_end"}), std::vector<std::string>{"move_crash_end(" + hx(0) + ")"});
    EXPECT_EQ(calls({"wrestler_apply_motion_end"}).size(), 1u);
    EXPECT_EQ(action(0), 1);
}

TEST_F(MatchEdgeMoves, Move180WaitsForTheEdgeAndKeepsItsFacing) {
    // In frames 0..2 the handler returns while still in phase 0, with no move selected and no
    // flight. Frame 3 starts the move, and the first hit test follows in 4. The run is asked only
    // in phase 0, which makes four calls.
    edge_frame = 3;
    rig.h.write_u32(W(0) + wr::facing, 100);
    run(edge_move_180, 5);
    EXPECT_EQ(phases, (std::vector<int>{0, 0, 0, 1, 1}));
    EXPECT_EQ(hit_tests, (std::vector<int>{4}));
    EXPECT_EQ(s16(W(0) + wr::move_number), 180);
    // The faked plan answers 777 for this move too, but 180 does not turn to the heading, so the
    // 100 must survive.
    EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), 100);
    EXPECT_EQ(calls({"move_run_edge_or_rope_snap"}).size(), 4u);
}

TEST_F(MatchEdgeMoves, Move178Or179ByTheOpponent) {
    struct Case {
        const char* what;
        uint32_t high, low;
        int16_t action;
        uint32_t holder_word;
        int16_t move;
    };
    // High flag 0x800 means the opponent holds, 0x1000 that it is held. In 51 or 52 the answer is
    // 179 at once. In 55..58 the holder's move word decides, read from the opponent itself or from
    // the slot its target byte names. Inside a hold the lying bit has no say, as the 57 row shows.
    const std::vector<Case> cases = {
        {"standing", 0, kRing, 41, 0, 178},
        {"lying", 0, kRing | kLying, 41, 0, 179},
        {"held in 51", 0x1000, kRing, 51, 0, 179},
        {"holding in 52", 0x800, kRing, 52, 0, 179},
        {"in 55, holder's bit", 0x800, kRing, 55, 0x1000000, 178},
        {"in 56, holder without it", 0x1000, kRing, 56, 0, 179},
        {"in 57 held, holder with it", 0x1000, kRing | kLying, 57, 0x1000000, 178},
        {"in a hold's other action", 0x800, kRing | kLying, 60, 0, 178},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u32(W(1) + wr::flags_high, c.high);
        set_low(1, c.low);
        set_action(1, c.action);
        rig.h.write_u8(W(1) + wr::target, 2);
        rig.h.write_u32(((c.high & 0x800) ? W(1) : W(2)) + kMoveFlagWord, c.holder_word);
        // The other wrestler's word is cleared, so a bit that is found can only have come from the
        // holder's record.
        rig.h.write_u32(((c.high & 0x800) ? W(2) : W(1)) + kMoveFlagWord, 0);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.call(edge_move_178);
        EXPECT_EQ(s16(W(0) + wr::move_number), c.move);
    }
}

TEST_F(MatchEdgeMoves, Move172ByTheRunTheStickAndTheAbility) {
    struct Case {
        uint16_t run;
        bool stick;
        uint32_t ability;
        int16_t move, phase;
    };
    // Run flag 0x1 chooses between 172 and the other two. Move 174 needs the stick, the ability
    // 0x8000000 and no corner flag 0x8; if one of them is missing the move is 173. It also goes
    // straight to phase 4, past the phases with hit tests.
    const std::vector<Case> cases = {
        {0x0, true, 0x8000000, 172, 1}, {0x1, false, 0x8000000, 173, 1}, {0x1, true, 0x8000000, 174, 4},
        {0x9, true, 0x8000000, 173, 1}, {0x1, true, 0, 173, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.move);
        rig.clear();
        rig.h.write_u16(W(0) + 0x20, c.run);
        rig.h.write_u8(data::act_input_stick_deflected, c.stick);
        rig.h.write_u32(kParams + 0x24, c.ability);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.call(edge_move_172);
        EXPECT_EQ(s16(W(0) + wr::move_number), c.move);
        EXPECT_EQ(phase(0), c.phase);
        // Move 174 is counted when its motion ends, so its start must leave no count in the log.
        EXPECT_EQ(calls({"stats_count_move"}).size(), c.move == 174 ? 0u : 1u);
    }
}

TEST_F(MatchEdgeMoves, Move174DamagesTheOpponentAtTheEndOfItsMotion) {
    rig.h.write_u16(W(0) + 0x20, 0x1);
    rig.h.write_u8(data::act_input_stick_deflected, 1);
    rig.h.write_u32(kParams + 0x24, 0x8000000);
    place(1, 500.0f, 500.0f); // far away: no hit test is made
    run(edge_move_172, 10);
    EXPECT_TRUE(hit_tests.empty());
    EXPECT_EQ(phases, (std::vector<int>{4, 4, 4, 4, 4, 4, 0}));
    // The order matters: damage first, then the motion's end and the change to neutral (41, logged
    // as 29), then the two counts. The damage names slot 1 although it stands 500 units away on
    // both axes.
    EXPECT_EQ(calls({"act_apply_move_damage", "wrestler_apply_motion_end", "wrestler_change_action", "stats_count_move",
                     "stats_count_received"}),
              (std::vector<std::string>{"act_apply_move_damage(" + hx(0) + "," + hx(0) + "," + hx(1) + ")",
                                        "wrestler_apply_motion_end(" + hx(0) + ")",
                                        "wrestler_change_action(" + hx(0) + ",29)",
                                        "stats_count_move(" + hx(0) + ",0,0)", "stats_count_received(" + hx(0) + ")"}));
}

TEST_F(MatchEdgeMoves, Move172GoesDownForItsHitTestUnlessItEndsOnTheFloor) {
    for (const uint8_t posture : {uint8_t(0), uint8_t(2)}) {
        SCOPED_TRACE(int(posture));
        // The recorders are emptied with the call log, because their sizes and first entries are
        // checked for each posture separately.
        hit_tests.clear(), hit_low.clear(), phases.clear();
        rig.clear();
        set_low(0, kRing);
        rig.h.write_u16(W(0) + 0x20, 0);
        rig.h.write_u8(W(0) + 0x366, posture);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        hit_frame = -1;
        // Step 0 plays frames 0..5, step 1 is set on frame 6 and ends on frame 12; its window is
        // its frames 2..4.
        run(edge_move_172, 20);
        ASSERT_EQ(hit_tests.size(), 6u);                  // frames 1..6 of step 1
        EXPECT_EQ(hit_low[0] & (kRing | kFloor), kRing);  // frame 1 of step 1
        EXPECT_EQ(hit_low[1] & (kRing | kFloor), kFloor); // from its window on
        // With posture 0 the handler puts the wrestler back in the ring after each hit test inside
        // the window. With posture 2 it leaves it on the floor, so the level bits at the end
        // differ while the hit tests saw the same.
        EXPECT_EQ(low(0) & (kRing | kFloor), posture == 2 ? kFloor : kRing);
        EXPECT_EQ(calls({"move_crash_end"}).size(), 1u);
        EXPECT_EQ(calls({"act_hit_bystanders"}).size(), 6u); // every frame of the attack
    }
}

TEST_F(MatchEdgeMoves, Move176StrikesDownOnTheSpot) {
    hit_frame = 3;
    set_low(0, kApron);
    run(edge_move_176, 10);
    // Unlike the flying moves, 176 does not return after its start, so the first hit test falls in
    // frame 0. The hit in frame 3 ends the testing, and the motion still plays to its end in frame
    // 6.
    EXPECT_EQ(hit_tests, (std::vector<int>{0, 1, 2, 3}));
    // The window opens at motion frame 2, and the handler changes the level before testing. The
    // test in frame 1 still sees the apron, the one in frame 2 the floor.
    EXPECT_EQ(hit_low[1] & (kApron | kFloor), kApron);
    EXPECT_EQ(hit_low[2] & (kApron | kFloor), kFloor);
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(calls({"wrestler_clamp_to_area"}).size(), 3u); // frames 4..6
    // The flag is set in each frame of the strike and cleared again from the window's last frame
    // on, so it must not be left behind when the move ends.
    EXPECT_EQ(rig.h.read_u32(W(0) + wr::flags_high) & 0x200, 0u);
}

TEST_F(MatchEdgeMoves, Move175WithoutTheAbilityTripsAfterItsGlide) {
    run(edge_move_175, 12);
    // The glide reports its end in frame 2, which sets motion 5034 and phase 5. Its 6 frames are
    // over in frame 8, where the wrestler damages itself and goes to neutral. In the log 5555 is
    // 15B3, 5034 is 13AA and common move 14 is E.
    EXPECT_EQ(phases, (std::vector<int>{1, 1, 5, 5, 5, 5, 5, 5, 0}));
    EXPECT_TRUE(hit_tests.empty());
    const std::string w = hx(0);
    EXPECT_EQ(calls({"wrestler_set_motion"}), (std::vector<std::string>{"wrestler_set_motion(" + w + ",15B3,2)",
                                                                        "wrestler_set_motion(" + w + ",13AA,2)"}));
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + w + ",E)",
                                        "act_apply_move_damage(" + w + "," + w + "," + w + ")"}));
    EXPECT_EQ(action(0), kActionNeutral);
}

TEST_F(MatchEdgeMoves, Move175WithTheAbilityGlidesThenStrikesAndKnocksTheApronDown) {
    rig.h.write_u32(kParams + 0x24, 0x8000);
    hit_frame = 10;
    run(edge_move_175, 20);
    // Glide frames 0..2, motion 5033 (set in frame 0) ends at frame 6; the move's step 0 from
    // frame 6, the hit tests from frame 7 until the hit, the attack frames to its end at 12.
    EXPECT_EQ(phases, (std::vector<int>{1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 0}));
    EXPECT_EQ(hit_tests, (std::vector<int>{7, 8, 9, 10}));
    // The strike frames run in phases 3 and 4 alike, so the bystander search goes on after the hit
    // in frame 10 and is made once in each of the six frames.
    EXPECT_EQ(calls({"act_hit_bystanders"}).size(), 6u); // frames 7..12
    // The handler passes five arguments; the log line shows the first four.
    EXPECT_EQ(calls({"act_hit_bystanders"})[0], "act_hit_bystanders(" + hx(0) + ",0,4,0)");
    EXPECT_EQ(s16(W(0) + wr::move_number), 175);
    EXPECT_EQ(action(0), kActionNeutral);
}

// ---- corner dive ----

class MatchDive : public MatchEdge {
protected:
    // Isolates move_corner_dive from the flight and from what a hit does to its victim. The faked
    // plan writes the flight bits and returns the heading, and the counter check succeeds as many
    // times as the test sets in counters.
    MatchDive() {
        rig.fake(flight_plan, [this](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u8(rdram, W(0) + kFlightBits, plan_bits);
            set_result_u32(ctx, uint32_t(plan_heading));
        });
        rig.fake(flight_step);
        rig.fake(move_crash_end, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::action, 1);
        });
        rig.fake(hit_counter_check,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, counters-- > 0 ? 1 : 0); });
        rig.fake(hit_apply);
        rig.fake(wrestler_clamp_to_area);
        rig.fake(action_animation_number,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 6000 + gpr_u32(ctx, reg::a1)); });
        set_action(0, 98);
    }
    void dive() { rig.h.call(move_corner_dive); }
    // The dive in phase 2, flying, its motion ending in `left` frames.
    void flying(int16_t a, uint8_t flight_bits, int16_t left) {
        // Enters the dive in the middle, without turn or plan. With left at 0 the motion is
        // already over, so the search and the landing are both handled in the next single call.
        set_action(0, a);
        rig.h.write_u16(W(0) + wr::phase, 2);
        rig.h.write_u8(W(0) + kFlightBits, flight_bits);
        rig.h.write_u16(W(0) + wr::frames_left, uint16_t(left));
    }
    uint8_t plan_bits = 0;
    int32_t plan_heading = 0;
    int counters = 0;
};

TEST_F(MatchDive, TheTurnTakesAtMost16FramesAndTheDiveStartsOnReachingTheHeading) {
    for (const bool backwards : {false, true}) {
        SCOPED_TRACE(backwards);
        rig.clear();
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        rig.h.write_u32(W(0) + wr::facing, 0);
        // The farthest turn: half a turn, planned or by the backwards variant.
        plan_heading = backwards ? 0 : -2048;
        // Bit 0x10 of the move word turns the planned heading by half a turn: 0 becomes -2048.
        // Both variants therefore have to turn equally far and must agree in all the checks below.
        rig.h.write_u32(W(0) + kMoveFlagWord, backwards ? 0x10 : 0);
        int reached = -1;
        for (int f = 0; f < 20 && reached < 0; ++f) {
            dive();
            if (phase(0) == 2) reached = f;
            EXPECT_NE(rig.h.read_u32(W(0) + wr::flags_high) & 0x10, 0u);
        }
        // Sixteen calls, 0..15, for the half turn of 2048 units. The loop does not tick the
        // motion, so it is the heading that ends the turn here.
        EXPECT_EQ(reached, 15);
        EXPECT_EQ(rig.h.read_s32(data::dive_headings), -2048);
        EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), -2048);
        const std::string w = hx(0);
        EXPECT_EQ(
            calls({"wrestler_set_motion", "stats_count_move"}),
            (std::vector<std::string>{"wrestler_set_motion(" + w + ",1770,1)", "wrestler_set_motion(" + w + ",13BE,1)",
                                      "wrestler_set_motion(" + w + ",1770,3)", "stats_count_move(" + w + ",0,0)"}));
    }
}

TEST_F(MatchDive, Dives101And102AreNeverCounteredAndCountedInTheTally) {
    for (const int16_t a : {int16_t(101), int16_t(102)}) {
        rig.clear();
        set_action(0, a);
        rig.h.write_u16(W(0) + wr::phase, 0);
        // Read anew for each action, because the tally keeps growing over the loop.
        const int16_t tally = s16(data::action_tally);
        dive();
        EXPECT_EQ(s16(data::action_tally), tally + 1);
        flying(a, 0, 5);
        // Five counters are on offer and none may be used: the dive has to go from the search,
        // kind 13 (D), straight to hit_apply without calling the check.
        victim = 1, counters = 5;
        dive();
        EXPECT_EQ(calls({"act_find_hit_victim"}), std::vector<std::string>{"act_find_hit_victim(" + hx(0) + ",D)"});
        EXPECT_TRUE(calls({"hit_counter_check"}).empty());
        EXPECT_EQ(calls({"hit_apply"}), std::vector<std::string>{"hit_apply(" + hx(0) + "," + hx(1) + ")"});
        EXPECT_EQ(phase(0), 3);
        EXPECT_EQ(bits(0), 0x08);
        EXPECT_EQ(rig.h.read_u8(data::dive_victim_slots), 1);
    }
}

TEST_F(MatchDive, ACounteredDiveSearchesAgainTheNextFrame) {
    flying(98, 0, 9);
    victim = 1, counters = 1;
    dive();
    // A counter leaves the dive in phase 2, the phase that searches, so the second call finds the
    // victim again and lands. Phase 3 no longer searches, which is why the third call adds a
    // flight step but no search.
    EXPECT_EQ(phase(0), 2);
    EXPECT_TRUE(calls({"hit_apply"}).empty());
    dive();
    EXPECT_EQ(phase(0), 3);
    dive();
    EXPECT_EQ(calls({"act_find_hit_victim"}).size(), 2u);
    EXPECT_EQ(calls({"hit_counter_check"}).size(), 2u);
    EXPECT_EQ(calls({"hit_apply"}).size(), 1u);
    EXPECT_EQ(calls({"flight_step"}).size(), 3u); // the flight goes on meanwhile
    EXPECT_EQ(calls({"act_find_hit_victim"})[0], "act_find_hit_victim(" + hx(0) + ",B)");
}

TEST_F(MatchDive, AHitOnAStandingVictimBeatsTheCatch) {
    // A catchable dive hits slot 1 standing; slot 1 also caught it (bit 0x10).
    flying(98, 0x02 | 0x10, 0);
    victim = 1;
    dive();
    // The search adds 0x04 and 0x08 to the bits that were there. The catch mark 0x10 stays set but
    // has no effect: the dive lands with phase 4 and step 1's motion, and slot 1 is not put into
    // the catch.
    EXPECT_EQ(bits(0), 0x02 | 0x10 | 0x04 | 0x08);
    // A dive with the catchable bit searches with kind 12 (C); the same action without it uses
    // kind 11 (B), as in the test above.
    EXPECT_EQ(calls({"act_find_hit_victim"}), std::vector<std::string>{"act_find_hit_victim(" + hx(0) + ",C)"});
    EXPECT_EQ(calls({"hit_apply"}).size(), 1u);
    EXPECT_EQ(phase(0), 4);
    EXPECT_EQ(s16(W(0) + wr::motion), 6001);
    EXPECT_NE(action(1), 42);
    EXPECT_EQ(calls({"stats_count_received"}).size(), 1u);
}

TEST_F(MatchDive, ACaughtDiveAndACatchableMiss) {
    struct Case {
        const char* what;
        uint8_t bits;
        uint32_t move_word;
        int16_t phase, motion;
        bool caught;
    };
    // A catch needs the mark 0x10 and the hit bit 0x08 together. Without 0x08 the dive goes to
    // phase 5 in the same way, but slot 1 is left alone. Bit 0x20 of the move word chooses the
    // variant with phase 6 and step 2's motion.
    const std::vector<Case> cases = {
        {"caught", 0x02 | 0x08 | 0x10, 0, 5, 6003, true},
        {"caught, variant", 0x02 | 0x08 | 0x10, 0x20, 6, 6002, true},
        {"missed, though marked", 0x02 | 0x10, 0, 5, 6003, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_action(1, 41);
        rig.h.write_u8(W(1) + wr::target, 3);
        // Past the search, which stored slot 1.
        flying(99, c.bits, 0);
        rig.h.write_u16(W(0) + wr::phase, 3);
        rig.h.write_u32(W(0) + kMoveFlagWord, c.move_word);
        // Phase 3 no longer searches, so the slot that the search would have stored is planted
        // here; the landing uses it to find the catcher.
        rig.h.write_u8(data::dive_victim_slots, 1);
        dive();
        EXPECT_EQ(phase(0), c.phase);
        EXPECT_EQ(s16(W(0) + wr::motion), c.motion);
        EXPECT_EQ(action(1), c.caught ? 42 : 41);
        if (c.caught) {
            EXPECT_EQ(phase(1), 5);
            EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
        }
        // Two of the cases expect the same motion. Zeroing the field makes sure the number is set
        // by the dive and not left over from the case before.
        rig.h.write_u16(W(0) + wr::motion, 0);
    }
}

TEST_F(MatchDive, Action100OnTheOpponentOnTheMatStartsAHold) {
    struct Case {
        const char* what;
        int32_t victim;
        uint8_t extra_bits;
        bool hold;
    };
    // The hold needs the victim to be the current opponent and the flight not to be cut to the
    // reach. If either fails, the victim goes to 82 and the diver lands with step 4's motion in
    // phase 4.
    for (const Case& c :
         {Case{"the opponent", 1, 0, true}, {"another wrestler", 2, 0, false}, {"cut to the reach", 1, 0x01, false}}) {
        SCOPED_TRACE(c.what);
        rig.clear();
        for (uint32_t s = 0; s < 4; ++s) {
            set_action(s, 41);
            set_low(s, kRing);
            rig.h.write_u8(W(s) + wr::target, 3);
        }
        set_low(uint32_t(c.victim), kRing | kLying);
        flying(100, 0x02 | c.extra_bits, 0);
        // The signed byte at +0x398 is the value the hold passes to the victim: -5 must appear in
        // its last hit value.
        rig.h.write_u8(W(0) + 0x398, uint8_t(-5));
        victim = c.victim;
        dive();
        const uint32_t v = uint32_t(c.victim);
        EXPECT_EQ(bits(0), 0x0A | c.extra_bits);
        EXPECT_TRUE(calls({"hit_apply"}).empty()); // a lying victim is only counted as hit
        // A lying victim gets its counter set to 30 and the diver as target and beaten-by by the
        // dive itself, since hit_apply is not called for it.
        EXPECT_EQ(s16(W(v) + wr::counter), 30);
        EXPECT_EQ(rig.h.read_u8(W(v) + wr::target), 0);
        EXPECT_EQ(rig.h.read_u8(W(v) + kBeatenBy), 0);
        EXPECT_EQ(calls({"stats_count_received"}).size(), 1u);
        if (c.hold) {
            EXPECT_EQ(action(0), 51);
            EXPECT_EQ(action(1), 52);
            EXPECT_EQ(phase(0), 3);
            EXPECT_EQ(phase(1), 3);
            EXPECT_EQ(low(0) & 0x6000000, 0x6000000u);
            EXPECT_EQ(low(0) & kLowActionChanged, 0u); // the hold's handlers run from the next frame
            EXPECT_EQ(low(1) & 0x2000000, 0x2000000u);
            EXPECT_EQ(rig.h.read_u8(W(0) + kSub2), 1);
            EXPECT_EQ(s16(W(1) + wr::last_hit_value), -5);
            EXPECT_EQ(s16(W(0) + wr::motion), 6001);
        } else {
            EXPECT_EQ(action(0), 100);
            EXPECT_EQ(action(v), 82);
            EXPECT_EQ(phase(0), 4);
            EXPECT_EQ(s16(W(0) + wr::motion), 6004);
        }
        // The counter is put back to 0, so the 30 expected in the next case has to be written
        // again.
        rig.h.write_u16(W(v) + wr::counter, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
    }
}

TEST_F(MatchDive, ANotCatchableDiveLandsOrCrashes) {
    // Neither dive has the catchable bit. The first hit something, 0x08, and ends in neutral; it
    // is on both apron and floor, and its height becomes 90. The second hit nothing, crashes, and
    // with the floor bit alone ends at height 0.
    flying(99, 0x08, 0);
    set_low(0, kApron | kFloor);
    dive();
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(rig.h.read_f32(W(0) + wr::height), 90.0f);
    flying(102, 0, 0);
    set_low(0, kFloor);
    dive();
    EXPECT_EQ(action(0), 1); // the crash's resting action
    EXPECT_EQ(rig.h.read_f32(W(0) + wr::height), 0.0f);
}

TEST_F(MatchDive, TheEndsAfterTheLanding) {
    rig.fake(act_end_move);
    rig.fake(wrestler_update_pose_side, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 8); });
    rig.fake(wrestler_select_common_move, [](uint8_t* rdram, RegisterContext* ctx) {
        rdram_write_u8(rdram, gpr_u32(ctx, reg::a0) + kGaugeGain, 7);
    });
    const std::string w = hx(0), o = hx(1);
    // Phase 6: the caught wrestler takes common move 36 from the catcher.
    set_action(0, 98);
    // With one frame left nothing but the clamp may happen. At 0 frames the common move is
    // selected on the caught wrestler, 36 or 24 in hexadecimal, and the damage names slot 1 as the
    // one dealing it.
    rig.h.write_u16(W(0) + wr::phase, 6);
    rig.h.write_u16(W(0) + wr::frames_left, 1);
    dive();
    EXPECT_TRUE(calls({"act_apply_move_damage"}).empty());
    rig.h.write_u16(W(0) + wr::frames_left, 0);
    dive();
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage", "wrestler_add_gauge", "act_end_move"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + w + ",24)",
                                        "act_apply_move_damage(" + w + "," + o + "," + w + ")",
                                        "wrestler_add_gauge(" + w + ",7)", "act_end_move(" + w + ")"}));
    EXPECT_EQ(calls({"wrestler_clamp_to_area"}).size(), 2u);
    // Frames left are still 0 from before, so each of the next two calls ends its phase at once:
    // phase 4 in neutral, phase 5 through the crash, whose fake leaves action 1.
    rig.h.write_u16(W(0) + wr::phase, 4);
    dive();
    EXPECT_EQ(action(0), kActionNeutral);
    set_action(0, 98);
    rig.h.write_u16(W(0) + wr::phase, 5);
    dive();
    EXPECT_EQ(action(0), 1);
}

TEST_F(MatchDive, TheCatchCheckMarksTheFirstCatchableDiveAimedAtTheCatcher) {
    struct Case {
        const char* what;
        int16_t action, phase;
        uint8_t bits;
        uint8_t target;
        bool present, marked;
    };
    // The first two rows pass and each later row breaks one condition. Needed are phase 2 or 3,
    // bit 0x02 without 0x01, a target byte that names the catcher, a present wrestler, and an
    // action other than 101.
    const std::vector<Case> cases = {
        {"ready", 99, 2, 0x02, 1, true, true},          {"phase 3", 100, 3, 0x02, 1, true, true},
        {"phase 4", 98, 4, 0x02, 1, true, false},       {"phase 1", 98, 1, 0x02, 1, true, false},
        {"not catchable", 98, 2, 0x00, 1, true, false}, {"cut to the reach", 98, 2, 0x03, 1, true, false},
        {"action 101", 101, 2, 0x02, 1, true, false},   {"aimed elsewhere", 98, 2, 0x02, 3, true, false},
        {"no wrestler", 98, 2, 0x02, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_action(2, c.action);
        rig.h.write_u16(W(2) + wr::phase, uint16_t(c.phase));
        rig.h.write_u8(W(2) + kFlightBits, c.bits);
        rig.h.write_u8(W(2) + wr::target, c.target);
        // A character number of 0xFFFF marks an empty slot. The rest of the record still looks
        // like a catchable dive, so this row fails if the check skips that test.
        rig.h.write_u16(W(2) + wr::character, c.present ? 2 : 0xFFFF);
        rig.h.call(dive_catch_check, {W(1)});
        EXPECT_EQ(rig.h.v0_s32(), c.marked ? 1 : 0);
        EXPECT_EQ(rig.h.read_u8(W(2) + kFlightBits), c.marked ? (c.bits | 0x10) : c.bits);
    }
}

// ---- corner climb ----

class MatchClimb : public MatchEdge {
protected:
    // Fixture for move_corner_climb, entered as action 5 at side 0. The glide, the permission to
    // climb and the partner rules are answers set by the test, while corner_dive_select runs for
    // real and is logged.
    MatchClimb() {
        rig.fake(wrestler_glide_plan);
        rig.fake(wrestler_glide_step,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, glide_done ? 1 : 0); });
        rig.fake(wrestler_corner_action_allowed,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, allowed ? 1 : 0); });
        rig.fake(team_partner_check, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, partner_check); });
        rig.fake(team_partner_corner, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, tags ? 1 : 0); });
        rig.fake(team_partner_action);
        rig.fake(prop_launch); // move_pair_offset_points
        rig.fake(action_animation_number,
                 [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 6000 + gpr_u32(ctx, reg::a1)); });
        rig.spy(corner_dive_select);
        set_action(0, 5);
        rig.h.write_u16(W(0) + wr::side_index, 0);
        // The bytes from +0x11 hold the climb style for the dives from 166 on; here they are 0, 1,
        // 2, 3, 0, 1. Move 166 thus climbs with style 0 and 167 with style 1.
        for (uint32_t i = 0; i < 6; ++i) rig.h.write_u8(kParams + 0x11 + i, uint8_t(i % 4));
    }
    // Plays one frame with the given pad. Held, pressed and stick are all rewritten, so a button
    // does not stay down unless the next call passes it again.
    void climb(uint16_t held = 0, uint16_t pressed = 0, bool stick = false) {
        rig.h.write_u16(data::act_input_held, held);
        rig.h.write_u16(data::act_input_pressed, pressed);
        rig.h.write_u8(data::act_input_stick_deflected, stick ? 1 : 0);
        rig.h.call(move_corner_climb);
    }
    // On the perch: phase 4, climb style `style`, the dive kept at the start `kept`.
    void perched(int16_t style = 0, int16_t kept = 166) {
        rig.h.write_u16(W(0) + wr::phase, 4);
        rig.h.write_u16(data::climb_styles, uint16_t(style));
        rig.h.write_u16(data::corner_dive_moves, uint16_t(kept));
        rig.h.write_u16(W(0) + wr::counter, 0);
    }
    // Clears bit 0x80000, the request to climb down. It stays in the record once set, so a loop
    // that reuses the wrestler has to remove it before the next case.
    void clear_down() { set_low(0, low(0) & ~0x80000u); }
    bool glide_done = false, allowed = true, tags = false;
    uint32_t partner_check = 1;
};

TEST_F(MatchClimb, TheDiveForTheTargetsSituation) {
    struct Case {
        const char* what;
        int16_t action, phase;
        uint32_t low, high;
        uint32_t ability, own_low;
        int32_t facing;
        int16_t move;
    };
    constexpr uint32_t kTurned = 0x2000000;
    // An opponent in 108 gives 181 or 182 while its phase is below 3, and after that the ordinary
    // choice. For a lying opponent the turned dive needs the ability and an angle off the facing:
    // 797 and 1251, each 227 from a quarter turn of 1024, are accepted and 1252 is not. The
    // wrestler's own flag 0x1000 makes it 169 instead of 168.
    const std::vector<Case> cases = {
        {"108 early, in the ring", 108, 2, kRing, 0, 0, 0, 0, 181},
        {"108 early, on the floor", 108, 0, kFloor, 0, 0, 0, 0, 182},
        {"108 late", 108, 3, kRing, 0, 0, 0, 0, 166},
        {"standing in the ring", 41, 0, kRing, 0, 0, 0, 0, 166},
        {"lying in the ring", 41, 0, kRing | kLying, 0, 0, 0, 0, 167},
        {"lying, turned dive at 797", 41, 0, kRing | kLying, 0, kTurned, 0, -797, 168},
        {"lying, turned dive at 1251, special", 41, 0, kRing | kLying, 0, kTurned, 0x1000, 1251, 169},
        {"lying, turned dive at 1252", 41, 0, kRing | kLying, 0, kTurned, 0, 1252, 167},
        {"lying on its side", 41, 0, kRing | kLying | 0x8000, 0, kTurned, 0, 1000, 167},
        {"held in 52 in the ring", 52, 0, kRing, 0x1000, 0, 0, 0, 167},
        {"in 60 in a hold", 60, 0, kRing, 0x1000, 0, 0, 0, 166},
        {"on the apron", 41, 0, kApron, 0, 0, 0, 0, 170},
        {"standing on the floor", 41, 0, kFloor, 0, 0, 0, 0, 170},
        {"lying on the floor", 41, 0, kFloor | kLying, 0, 0, 0, 0, 171},
        {"holding in 55 on the floor, no bit", 55, 0, kFloor, 0x800, 0, 0, 0, 171},
        {"nowhere", 41, 0, 0, 0, 0, 0, 0, 166},
    };
    // With the measured angle at 0, the opponent's facing alone is the difference that the turned
    // dive is judged by.
    rig.h.write_u32(data::opp_measure + polar_rec::angle, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_action(1, c.action);
        rig.h.write_u16(W(1) + wr::phase, uint16_t(c.phase));
        set_low(1, c.low);
        rig.h.write_u32(W(1) + wr::flags_high, c.high);
        rig.h.write_u32(W(1) + wr::facing, uint32_t(c.facing));
        rig.h.write_u32(kParams + 0x24, c.ability);
        set_low(0, kRing | c.own_low);
        rig.h.call(corner_dive_select, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0_s32(), c.move);
    }
}

TEST_F(MatchClimb, TheApronClimbPlays5393Or5394) {
    for (const bool lower : {true, false}) {
        rig.clear();
        set_low(0, kApron);
        rig.h.write_u32(W(0) + wr::flags_high, lower ? 0x20 : 0);
        rig.h.write_u16(W(0) + wr::phase, 0);
        rig.h.write_u16(W(0) + wr::motion, 0);
        climb();
        // The climb from the apron has its own motions, 5393 (1511) and 5394 (1512), chosen by
        // high flag 0x20. It starts in phase 3 with style 4 or 5, so no glide is planned and no
        // dive chosen yet.
        EXPECT_EQ(calls({"wrestler_set_motion"}),
                  std::vector<std::string>{"wrestler_set_motion(" + hx(0) + "," + (lower ? "1511" : "1512") + ",3)"});
        EXPECT_EQ(phase(0), 3);
        EXPECT_EQ(s16(data::climb_styles), lower ? 4 : 5);
        EXPECT_NE(low(0) & 0x4000, 0u);
        EXPECT_TRUE(calls({"wrestler_glide_plan", "corner_dive_select"}).empty());
    }
}

TEST_F(MatchClimb, FromTheRingTheClimbIsPlacedAtTheCornerAndAimsItsDive) {
    // Corner 0 at (200, 200); the wrestler's centre 100 away along the diagonal.
    place(0, 200.0f - 70.71068f, 200.0f - 70.71068f);
    // An opponent in action 42 has its countdown lengthened by the length of the climb motion: 10
    // + 25 = 35.
    set_action(1, 42);
    rig.h.write_u16(W(1) + wr::countdown, 10);
    rig.h.write_u8(W(0) + 0x364, 25); // the climb motion's length, as the motion data gives it
    climb();
    // The wrestler is moved along its own line to the corner until it stands the fixed distance
    // away, whatever the distance was before, here 100.
    EXPECT_NEAR(std::hypot(200.0f - cx(0), 200.0f - cz(0)), float(md::kCornerStandDistance), 0.05);
    // The glide fake still answers 0, so the climb waits in phase 2 even though the same call has
    // already made the first glide step.
    EXPECT_EQ(phase(0), 2);
    EXPECT_EQ(s16(data::corner_dive_moves), 166);
    // Move 166's style byte (+0x11) is 0: motion 5047.
    EXPECT_EQ(calls({"wrestler_set_motion"}), std::vector<std::string>{"wrestler_set_motion(" + hx(0) + ",13B7,2)"});
    EXPECT_EQ(s16(W(1) + wr::countdown), 35);
    EXPECT_EQ(calls({"wrestler_glide_step"}).size(), 1u); // the glide starts in the same frame
}

TEST_F(MatchClimb, AFailedClimbHurtsAndStandsAgain) {
    // The corner is refused, which chooses motion 5051 (13BB). The wrestler still glides to the
    // corner; only then does phase 6 play, and at its end the wrestler takes common move 38 (26)
    // from itself and stands.
    allowed = false;
    climb();
    EXPECT_EQ(calls({"wrestler_set_motion"}), std::vector<std::string>{"wrestler_set_motion(" + hx(0) + ",13BB,2)"});
    glide_done = true;
    climb();
    EXPECT_EQ(phase(0), 6);
    rig.h.write_u16(W(0) + wr::frames_left, 0);
    rig.clear();
    climb();
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + hx(0) + ",26)",
                                        "act_apply_move_damage(" + hx(0) + "," + hx(0) + "," + hx(0) + ")"}));
    EXPECT_EQ(action(0), kActionNeutral);
}

TEST_F(MatchClimb, NoButtonHeldDivesOnTheFirstPerchFrame) {
    // The climb's motion ends: the perch starts facing the corner's heading.
    rig.h.write_u16(W(0) + wr::phase, 3);
    rig.h.write_u16(data::climb_styles, 3);
    rig.h.write_u16(W(0) + wr::frames_left, 0);
    climb();
    EXPECT_EQ(phase(0), 4);
    // The perch sets the facing from the corner's table as soon as the climb motion ends. The
    // first frame on the perch is the next one, and with no button held it dives at once with the
    // move chosen for the opponent.
    EXPECT_EQ(rig.h.read_s32(W(0) + wr::facing), md::kStruggleAngles[0]);
    EXPECT_NE(rig.h.read_u32(W(0) + wr::flags_high) & 0x4, 0u);
    climb();
    EXPECT_EQ(action(0), 98);
    EXPECT_EQ(s16(W(0) + wr::move_number), 166);
    EXPECT_EQ(rig.h.read_u32(W(0) + wr::flags_high) & 0x100410, 0x100410u);
}

TEST_F(MatchClimb, TheAttackButtonsHoldThePerchFor150Frames) {
    perched();
    // Starting at 148, one frame with A held gives 149 and keeps the perch. The next would make
    // 150, and the dive starts in spite of the button held.
    rig.h.write_u16(W(0) + wr::counter, 148);
    climb(0x8000);
    EXPECT_EQ(phase(0), 4);
    EXPECT_EQ(s16(W(0) + wr::counter), 149);
    climb(0x0004); // C-down holds too
    EXPECT_EQ(action(0), 98);
}

TEST_F(MatchClimb, RAndTheOtherReasonsClimbDown) {
    struct Case {
        const char* what;
        uint16_t held, pressed;
        uint8_t end_flags;
        uint32_t partner_check, opp_low;
        int16_t style;
        int16_t motion;
    };
    // R and the match's end even with an attack button held; the others once the perch is left.
    const std::vector<Case> cases = {
        {"R", 0x8000, 0x10, 0, 1, kRing, 0, 5053},
        {"the match's end", 0x8000, 0, 0x40, 1, kRing, 2, 5052},
        {"no partner rule, opponent in the ring", 0, 0, 0, 0, kRing, 4, 5396},
        {"option 4, opponent on the floor", 0, 0, 0, 1, kFloor, 5, 5395},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        perched(c.style);
        set_action(0, 5);
        clear_down();
        rig.h.write_u8(data::match_state_flags, c.end_flags);
        partner_check = c.partner_check;
        set_low(1, c.opp_low);
        // Option 0x4 is on just for the row with the opponent on the floor, so the two reasons
        // that depend on the opponent's level are tested apart.
        rig.h.write_u16(game::data::option_flags, c.opp_low == kFloor ? 0x4 : 0);
        climb(c.held, c.pressed);
        EXPECT_EQ(phase(0), 5);
        EXPECT_EQ(action(0), 5);
        EXPECT_EQ(s16(W(0) + wr::motion), c.motion);
        EXPECT_EQ(s16(W(0) + wr::counter), 0); // a climb-down wanted counts no perch frame
    }
    rig.h.write_u8(data::match_state_flags, 0);
    // On the way down the flag 0x10 lasts to the motion's mark; at its end the wrestler stands.
    rig.h.write_u8(W(0) + 0x36C, 3);
    rig.h.write_u16(W(0) + wr::frame, 2);
    rig.h.write_u32(W(0) + wr::flags_high, 0);
    climb();
    EXPECT_NE(rig.h.read_u32(W(0) + wr::flags_high) & 0x10, 0u);
    rig.h.write_u16(W(0) + wr::frame, 3);
    // The climb down ends with one frame left, not with 0 as the climb up and the dive do, so the
    // wrestler is neutral before the motion has run out.
    rig.h.write_u16(W(0) + wr::frames_left, 1); // its last frame
    rig.h.write_u32(W(0) + wr::flags_high, 0);
    climb();
    EXPECT_EQ(rig.h.read_u32(W(0) + wr::flags_high) & 0x10, 0u);
    EXPECT_EQ(action(0), kActionNeutral);
}

TEST_F(MatchClimb, RPressedDuringTheGlideClimbsDownFromThePerch) {
    climb(); // phase 0..2
    glide_done = true;
    climb(0, 0x10);
    EXPECT_EQ(phase(0), 3);
    // R pressed during the glide is kept as bit 0x80000, since a press lasts a single frame. The
    // first call after the climb motion reaches the perch and the second acts on the bit, although
    // A is held and R is long released.
    EXPECT_NE(low(0) & 0x80000, 0u);
    rig.h.write_u16(W(0) + wr::frames_left, 0);
    climb(0x8000);
    climb(0x8000);
    EXPECT_EQ(phase(0), 5);
    EXPECT_EQ(action(0), 5);
}

TEST_F(MatchClimb, AStyleOutsideTheDataStartsNoClimbDown) {
    perched(9);
    rig.h.write_u16(W(0) + wr::motion, 5055);
    testing::internal::CaptureStderr();
    climb(0, 0x10);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("climb style 9 refused (0..5)"), std::string::npos);
    // The phase goes on to 5 while the motion stays 5055. The style is refused before it can index
    // the table of motions.
    EXPECT_EQ(phase(0), 5);
    EXPECT_EQ(s16(W(0) + wr::motion), 5055);
}

TEST_F(MatchClimb, Move169ChosenAtTheStartStays169) {
    // The opponent lies turned away: a turned dive (168 now, without the special state).
    set_low(1, kRing | kLying);
    rig.h.write_u32(kParams + 0x24, 0x2000000);
    // The opponent faces 0 and the measured angle is 1000, inside the range for a turned dive.
    // Without its own flag 0x1000 the wrestler would get 168 now, whatever was chosen when the
    // climb began.
    rig.h.write_u32(data::opp_measure + polar_rec::angle, 1000);
    for (const int16_t kept : {int16_t(169), int16_t(167)}) {
        SCOPED_TRACE(kept);
        perched(0, kept);
        set_action(0, 5);
        climb();
        EXPECT_EQ(action(0), 100);
        // A kept 169 survives the new choice; a kept 167 is replaced by 168. Both are turned dives
        // and run as action 100.
        EXPECT_EQ(s16(W(0) + wr::move_number), kept == 169 ? 169 : 168);
    }
}

TEST_F(MatchClimb, OnlyAWaitingPartnerTagsFromThePerch) {
    for (const bool active : {true, false}) {
        SCOPED_TRACE(active);
        rig.clear();
        perched();
        set_low(0, kRing | (active ? 0x2u : 0u));
        tags = true;
        climb(0x8000, 0x0008);
        // Low flag 0x2 marks the wrestler as the active one of its team, who asks for no tag. When
        // the waiting one's corner check succeeds, that single call ends the frame, so the perch
        // count stays at 0 although A is held.
        EXPECT_EQ(calls({"team_partner_corner", "team_partner_action"}).size(), active ? 0u : 1u);
        EXPECT_EQ(s16(W(0) + wr::counter), active ? 1 : 0); // the tag ends the frame
    }
    tags = false;
    perched();
    set_low(0, kRing);
    rig.clear();
    climb(0x8000, 0x0008);
    // When the corner check answers 0 the same press goes on to team_partner_action, in this
    // order.
    EXPECT_EQ(calls({"team_partner_corner", "team_partner_action"}),
              (std::vector<std::string>{"team_partner_corner(" + hx(0) + ")", "team_partner_action(" + hx(0) + ")"}));
}

TEST_F(MatchClimb, ThePerchAttackStrikesAndReturnsToThePerch) {
    perched();
    // B with the stick deflected starts move 149 in phase 7, without leaving the corner.
    climb(0x4000, 0, true);
    EXPECT_EQ(phase(0), 7);
    EXPECT_EQ(s16(W(0) + wr::move_number), 149);
    EXPECT_EQ(s16(W(0) + wr::motion), 6000);
    climb(0x4000);
    // The count of perch frames goes on during the attack: it is 1 after the first two calls and 2
    // after the one that ends it, so attacking does not stop the clock of the perch.
    EXPECT_EQ(s16(W(0) + wr::counter), 1);
    rig.h.write_u16(W(0) + wr::frames_left, 0);
    rig.clear();
    climb(0);
    // At the end of the strike the offset points are placed before the damage, then the perch
    // motion 5055 (13BF) is set and the move counted. No hit test appears in this order; the
    // damage goes to the opponent directly.
    EXPECT_EQ(calls({"prop_launch", "act_apply_move_damage", "wrestler_set_motion", "stats_count_move",
                     "stats_count_received"}),
              (std::vector<std::string>{"prop_launch(" + hx(0) + ",0,1)",
                                        "act_apply_move_damage(" + hx(0) + "," + hx(0) + "," + hx(1) + ")",
                                        "wrestler_set_motion(" + hx(0) + ",13BF,1)",
                                        "stats_count_move(" + hx(0) + ",0,0)", "stats_count_received(" + hx(0) + ")"}));
    EXPECT_EQ(phase(0), 4);
    EXPECT_EQ(s16(W(0) + wr::counter), 2);
}

// ---- a scene on the synthetic cartridge's data ----

// Slot 0 stands in the ring by corner 0 (200, 200) and climbs it (action 20 here runs the climb,
// 98 the dive: the forwarders of the action table); slot 1 lies at (100, 100). Slot 0's player
// holds A on the perch for four frames and lets go: the dive for a lying opponent (167, climb
// style 1) turns, flies and lands. Every routine of the climb, the dive, the flight, the hit
// search and the dispatch is the overlay's own; the motions are the scene's (lengths and
// windows below), and the glide up takes two frames.
TEST_F(MatchEdge, ASceneAWrestlerClimbsPerchesAndDivesAtALyingOpponent) {
    constexpr int16_t kClimbAction = 20, kDiveMotion = 7070, kDiveEnd = 7071;
    // Handlers are looked up by action number in a table of 4-byte addresses. Two entries are
    // planted here, so that the real dispatch reaches the climb and the dive.
    rig.h.write_u32(data::action_handler_table + 4 * kClimbAction, act_forward_800A320C);
    rig.h.write_u32(data::action_handler_table + 4 * 98, act_forward_800A937C);
    // Takes the fakes of the base fixture away again, so the victim is found by the real search
    // from the points and radii planted below, and the members victim and front have no effect in
    // this scene.
    rig.real(act_find_hit_victim);
    rig.real(act_mark_hit_front);
    for (uint32_t at : {wrestler_clamp_to_area, prop_launch}) rig.fake(at);
    for (uint32_t s : {2u, 3u}) rig.h.write_u16(W(s) + wr::character, 0xFFFF);
    // Step k of move m plays motion 7000 + 10 (m - 160) + k.
    rig.fake(action_animation_number, [](uint8_t* rdram, RegisterContext* ctx) {
        const int16_t m = rdram_read_s16(rdram, gpr_u32(ctx, reg::a0) + wr::move_number);
        // For move 167 this gives 7000 + 10 x 7 = 7070 for step 0, the dive, and 7071 for step 1,
        // its end.
        set_result_u32(ctx, uint32_t(7000 + 10 * (m - 160) + int32_t(gpr_u32(ctx, reg::a1))));
    });
    // The climb (5048) lasts 5 frames, the turn (5054) 4, the perch (5055) 40, the dive 12 with
    // its flight in frames 2..7 and its hit window 3..8, the dive's end 6.
    lengths = {{5048, 5}, {5054, 4}, {5055, 40}, {kDiveMotion, 12}, {kDiveEnd, 6}};
    rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
        if (rdram_read_s16(rdram, w + wr::motion) == id) return;
        rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
        rdram_write_u16(rdram, w + wr::frames_left, uint16_t(lengths.count(id) ? lengths[id] : 6));
        rdram_write_u16(rdram, w + wr::frame, 0);
        // Setting a motion also writes its windows, as the hit window and the flight frames belong
        // to the motion. Outside the dive they are 0, so no window of the dive stays behind for
        // the motion that follows.
        const bool dive = id == kDiveMotion;
        rdram_write_u8(rdram, w + 0x368, dive ? 3 : 0);
        rdram_write_u8(rdram, w + 0x369, dive ? 8 : 0);
        rdram_write_u8(rdram, w + 0x370, dive ? 2 : 0);
        rdram_write_u8(rdram, w + 0x371, dive ? 7 : 0);
    });
    rig.fake(wrestler_glide_plan, [](uint8_t* rdram, RegisterContext* ctx) {
        const uint32_t w = gpr_u32(ctx, reg::a0);
        // The glide keeps its steps in these four words and its length in the counter. With steps
        // of 0 the real glide lasts two frames and does not move the wrestler, so the place chosen
        // at the corner is kept.
        for (uint32_t at : {0x330u, 0x334u, 0x338u, 0x33Cu}) rdram_write_u32(rdram, w + at, 0);
        rdram_write_u16(rdram, w + wr::counter, 2);
    });
    // Move 167 of slot 0: striking part 3, the target's centre, reach byte 60 (120 with factor 10).
    md::MoveFields m167;
    m167.id = 334, m167.strike = 3, m167.b0E = 1, m167.b1A = 60;
    const md::PackedMove packed = md::pack_move(m167);
    // A packed move is six words. It is written where the game keeps move 167 of character 0, so
    // the real selection unpacks the strike part and the reach from it.
    for (uint32_t i = 0; i < 6; ++i) rig.h.write_u32(md::character_move(0, 167) + 4 * i, packed.w[i]);
    rig.h.write_u32(kParams + 0x24, 0x4000); // may climb a corner
    rig.h.write_u8(kParams + 0x1A, 10);
    rig.h.write_u8(kParams + 0x12, 1); // climb style of move 167
    // Style 1 perches with corner 0's diagonal heading; here the scene's own, 212 units short of
    // the line to the victim.
    rig.h.write_u32(data::diag_run_headings, uint32_t(-1748));
    // Radii: the diver's part 3 10, the victim's centre 20; the victim's second point far off.
    rig.h.write_f32(data::hit_radius_table + 4 * 3, 10.0f);
    rig.h.write_f32(data::hit_radius_table + 92 + 4 * 1, 20.0f);
    // The wrestler begins in the climb's action at phase 0, with a facing of -1536, which points
    // along the diagonal from the corner toward the victim.
    rig.h.write_u16(W(0) + wr::action, uint16_t(kClimbAction));
    rig.h.write_u16(W(0) + wr::side_index, 0);
    rig.h.write_u32(W(0) + wr::facing, uint32_t(-1536));
    place(0, 180.0f, 180.0f);
    point(0, 3, 175.0f, 175.0f); // the striking point 5 nearer the ring's middle on each axis
    place(1, 100.0f, 100.0f);
    point(1, 5, 5000.0f, 5000.0f);
    set_action(1, 42);
    set_low(1, kRing | kLying);

    struct Row {
        int16_t action, phase, counter;
        float sx, sz;
        int16_t v_action, v_counter;
    };
    std::vector<Row> trace;
    float lx = 0, lz = 0;
    for (int f = 0; f < 32 && action(0) != kActionNeutral; ++f) {
        // A is down in frames 6..9. The perch is reached in frame 5, so its first four counted
        // frames hold it and frame 10 is the first without the button.
        const uint16_t pad = f >= 6 && f <= 9 ? 0x8000 : 0;
        rig.h.write_u16(data::act_input_held, pad);
        rig.h.write_u16(data::act_input_pressed, 0);
        rig.h.write_u8(data::act_input_current, 0);
        rig.h.write_u8(data::act_input_opponent, 1);
        // The dispatch is repeated while the action has just changed, so the handler of the new
        // action runs in the same frame. That is why frame 10 already shows the dive in phase 1
        // and not a climb that has ended.
        do rig.h.call(wrestler_action_dispatch);
        while (low(0) & kLowActionChanged);
        trace.push_back({action(0), phase(0), s16(W(0) + wr::counter), rig.h.read_f32(W(0) + 0x80),
                         rig.h.read_f32(W(0) + 0x88), action(1), s16(W(1) + wr::counter)});
        // The landing point is taken in the first frame of the dive, when the plan has just run,
        // and compared later with the point worked out by hand.
        if (action(0) == 98 && lx == 0) lx = tx_(), lz = tz_();
        if (s16(W(0) + wr::frames_left) > 0) tick(0);
    }

    // The climb starts 30 from the corner point along the line to where the wrestler stood; every
    // body point moves with it.
    const double c = 200.0, start = 180.0, keep = md::kCornerStandDistance / std::sqrt(2.0);
    const double shift = (c - keep) - start;
    const double sx0 = 175.0 + shift, sz0 = 175.0 + shift, cx0 = start + shift;
    // The plan: toward the victim's centre from the body centre, on a 12-bit heading.
    const double dx = 100.0 - cx0, dz = 100.0 - cx0, d = std::hypot(dx, dz);
    // The heading is cut to a whole unit as in the game, and the expected point is rebuilt from
    // that heading. Taking the victim's centre itself would leave out this rounding.
    const int32_t h = int32_t(std::atan2(dx, dz) / md::kPi * 2048.0);
    const double hr = h * md::kPi / 2048.0;
    const double plan_x = cx0 + d * std::sin(hr), plan_z = cx0 + d * std::cos(hr);
    EXPECT_NEAR(lx, plan_x, 0.05);
    EXPECT_NEAR(lz, plan_z, 0.05);

    // Frame by frame: 0 places and chooses, 1 ends the glide, 5 perches; A held 6..9 keeps the
    // perch (its count 1..4), 10 dives and turns; 11 reaches the heading; the dive motion's frames
    // 1..12 are scene frames 12..23; the flight steps in its frames 2..7 bring the striking point
    // onto the landing point in equal parts.
    std::vector<Row> want;
    // Adds one expected frame in the order of the Row fields. A counter below 0 means that the
    // wrestler's counter is not compared in that frame.
    const auto row = [&](int16_t a, int16_t p, int16_t n, double x, double z, int16_t va, int16_t vn) {
        want.push_back({a, p, n, float(x), float(z), va, vn});
    };
    row(kClimbAction, 2, 1, sx0, sz0, 42, 0);
    row(kClimbAction, 3, 0, sx0, sz0, 42, 0);
    for (int f = 2; f <= 4; ++f) row(kClimbAction, 3, -1, sx0, sz0, 42, 0);
    row(kClimbAction, 4, 0, sx0, sz0, 42, 0);
    for (int16_t n = 1; n <= 4; ++n) row(kClimbAction, 4, n, sx0, sz0, 42, 0);
    // The perch count of 4 stays in the counter for the whole dive, since neither the turn nor the
    // flight uses the field.
    row(98, 1, 4, sx0, sz0, 42, 0);
    row(98, 2, 4, sx0, sz0, 42, 0);
    double x = sx0, z = sz0;
    bool hit = false;
    int16_t v_counter = 0, phase_now = 2;
    for (int mf = 1; mf <= 12; ++mf) {
        // The search runs before the frame's step, inside the hit window.
        if (!hit && mf >= 3 && mf <= 8 && std::hypot(x - 100.0, z - 100.0) <= 30.0) {
            hit = true;
            v_counter = 30;
            phase_now = 3;
        }
        // Each step covers 1/left of what remains: a sixth in dive frame 2, a fifth in 3, and the
        // whole rest in 7. All steps are therefore equal, and the last one ends on the point
        // without a rounding rest.
        if (mf >= 2 && mf <= 7) {
            const int left = 8 - mf;
            x += (plan_x - x) / left;
            z += (plan_z - z) / left;
        }
        // The hit shows in two stages. The victim's counter becomes 30 in the frame of the search,
        // but its action changes to 82 only when the dive motion ends in its frame 12.
        if (mf < 12)
            row(98, phase_now, 4, x, z, 42, v_counter);
        else
            row(98, 4, 4, x, z, 82, v_counter); // the landing: the victim's hit reaction
    }
    // Guards the expectation itself: the radii add up to 30, and the gap before the step is about
    // 35 in dive frame 6 and 17 in frame 7, so the hit falls in 7. If the numbers above change so
    // that nothing is hit, the rows would describe another scene.
    ASSERT_TRUE(hit);
    // The ending motion has 6 frames and is set in the landing frame. Five more frames pass in
    // phase 4, and the next finds it over and goes to neutral.
    for (int f = 0; f < 5; ++f) row(98, 4, 4, x, z, 82, v_counter);
    row(kActionNeutral, 0, 4, x, z, 82, v_counter);

    // Sizes are asserted first because the loop indexes trace by the length of want. A scene that
    // ends early or runs into the limit of 32 frames stops here.
    ASSERT_EQ(trace.size(), want.size());
    for (size_t f = 0; f < want.size(); ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(trace[f].action, want[f].action);
        EXPECT_EQ(trace[f].phase, want[f].phase);
        if (want[f].counter >= 0) {
            EXPECT_EQ(trace[f].counter, want[f].counter);
        }
        EXPECT_NEAR(trace[f].sx, want[f].sx, 0.05);
        EXPECT_NEAR(trace[f].sz, want[f].sz, 0.05);
        EXPECT_EQ(trace[f].v_action, want[f].v_action);
        EXPECT_EQ(trace[f].v_counter, want[f].v_counter);
    }
    // The last step put the striking point on the landing point; the victim targets the diver.
    EXPECT_NEAR(trace.back().sx, plan_x, 0.05);
    EXPECT_NEAR(trace.back().sz, plan_z, 0.05);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
    EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
    EXPECT_EQ(s16(data::corner_dive_moves), 167);
    // The slot and the move are still in memory after the dive has ended, so they show which
    // victim the search stored and which dive was chosen during the climb.
    EXPECT_EQ(rig.h.read_u8(data::dive_victim_slots), 1);
    EXPECT_EQ(bits(0), 0x0A); // catchable, something hit
}

} // namespace
