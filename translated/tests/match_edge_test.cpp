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

#include "match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// One parameters record serves all four wrestlers, so a byte written here, such as the counter
// limit index at +0x18, changes every slot at once.
constexpr uint32_t kParams = 0x80300100;
// Bits of the low flags word. They combine, so a wrestler lying in the ring is 0x4 | 0x10000 =
// 0x10004, and a test that needs one bit has to mask it out.
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10, kLying = 0x10000, kFront = 0x800000;
// Offsets from the start of a wrestler record, to be added to W(s). The widths differ: the tests
// use kBeatenBy and kRelated as bytes and kSub2 as a halfword.
constexpr uint32_t kFlightBits = 0x2C, kBeatenBy = 0x345, kRelated = 0x346, kSub2 = 0x35A, kMoveFlagWord = 0x3A0,
                   kGaugeGain = 0x396, kStrikePart = 0x38B, kTargetPart = 0x38E, kMoveReach = 0x39A;
// Full RDRAM addresses, unlike the offsets above, so they must not be added to a record.
constexpr uint32_t kFlightFramesLeft = 0x800F3FA0, kFlightTargets = 0x800F3FA8;

// Puts four wrestlers in the ring with the outside world under the test's control. The lambdas
// planted by the constructor read victim, roll, front, motion_frames and lengths at the time of
// the call, so a test steers them by assigning the members, even between two calls.
class MatchEdge : public ::testing::Test {
protected:
    // Plants the overlay's data first, then the records and the move tables, then the recorders.
    // Passing false leaves gu_random out, so no result here depends on a random draw.
    MatchEdge() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = W(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, uint16_t(s));
            rig.h.write_u32(w + wr::params, kParams);
            // The exclusive or pairs the slots: 0 with 1 and 2 with 3, so each starts out
            // targeting and watching its neighbour.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::action, uint16_t(kActionNeutral));
            rig.h.write_u32(w + wr::flags_low, kRing);
        }
        for (const auto& [at, word] : md::move_tables().words()) rig.h.write_u32(at, word);
        act(0, 1);
        // These run their real code and are recorded too, because the tests look both at the
        // action they write and at the call itself.
        for (uint32_t at : {fn::wrestler_change_action, fn::wrestler_change_action_reset, fn::wrestler_set_action,
                            fn::wrestler_select_move, fn::wrestler_select_common_move, fn::wrestler_apply_motion_end,
                            fn::act_end_move, fn::wrestler_turn_toward})
            rig.spy(at);
        // These are recorded and answer 0 without doing anything, so damage, statistics and sound
        // stay out of the results.
        for (uint32_t at : {fn::act_apply_move_damage, fn::stats_count_move, fn::stats_count_received, fn::wrestler_add_gauge,
                            fn::prop_drop_pending, svc::sfx_play_for_wrestler, fn::act_hit_reaction, fn::act_hit_bystanders})
            rig.fake(at);
        // The hit search answers the slot a test names; the chance roll answers `roll`; the
        // front test marks the victim by `front`.
        rig.fake(fn::act_find_hit_victim, [this](uint8_t* rdram, RegisterContext* ctx) {
            // The lying flags are copied while the search runs, since the hit test clears them
            // again before it returns and a test could not see them afterwards.
            searched_lying.clear();
            for (uint32_t s = 0; s < 4; ++s) searched_lying.push_back((rdram_read_u32(rdram, W(s) + wr::flags_low) & kLying) != 0);
            // The starting value -1 goes out as FFFFFFFF, which stands for no victim found.
            set_result_u32(ctx, uint32_t(victim));
        });
        rig.fake(fn::act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, roll ? 1 : 0); });
        rig.fake(fn::act_mark_hit_front, [this](uint8_t* rdram, RegisterContext* ctx) {
            // The second argument is the victim. Just the front bit changes, so the area and lying
            // bits that a case has set survive.
            const uint32_t v = gpr_u32(ctx, reg::a1);
            const uint32_t l = rdram_read_u32(rdram, v + wr::flags_low);
            rdram_write_u32(rdram, v + wr::flags_low, front ? l | kFront : l & ~kFront);
        });
        // A motion starts with `motion_frames` left; tick() plays a frame.
        rig.fake(fn::wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking for the motion that is already playing changes nothing, so its frames keep
            // counting down. Without this, a state that sets its motion on every frame would never
            // see the end of it.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            // A motion listed in lengths gets its own length; the rest get motion_frames.
            const auto l = lengths.find(id);
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(l != lengths.end() ? l->second : motion_frames));
            rdram_write_u16(rdram, w + wr::frame, 0);
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Writes the current wrestler and the opponent as slot numbers and as record addresses. The
    // routines can read either form, so both must name the same slots.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(act_input::current, uint8_t(current));
        rig.h.write_u8(act_input::opponent, uint8_t(opponent));
        for (uint32_t at : {act_ctx::current, act_ctx::current2}) rig.h.write_u32(at, W(current));
        for (uint32_t at : {act_ctx::opponent, act_ctx::opponent2}) rig.h.write_u32(at, W(opponent));
    }
    int16_t s16(uint32_t a) { return rig.h.read_s16(a); }
    int16_t action(uint32_t s) { return s16(W(s) + wr::action); }
    int16_t phase(uint32_t s) { return s16(W(s) + wr::phase); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(W(s) + wr::flags_low); }
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(W(s) + wr::flags_low, v); }
    uint8_t bits(uint32_t s) { return rig.h.read_u8(W(s) + kFlightBits); }
    void set_action(uint32_t s, int16_t a) { rig.h.write_u16(W(s) + wr::action, uint16_t(a)); }
    // Plays one frame by hand: a motion started with 6 frames has 0 left and stands at frame 6
    // after six ticks. Nothing stops at 0, so a seventh tick gives -1.
    void tick(uint32_t s) {
        rig.h.write_u16(W(s) + wr::frames_left, uint16_t(s16(W(s) + wr::frames_left) - 1));
        rig.h.write_u16(W(s) + wr::frame, uint16_t(s16(W(s) + wr::frame) + 1));
    }
    // Replaces the whole halfword, so any other rule bit is cleared with it.
    void team_rules(bool on) { rig.h.write_u16(setup::rule_flags, on ? kRuleTag : 0); }
    // The point (x, z) at body point k of slot s (point 1 is the body centre).
    void point(uint32_t s, uint32_t k, float x, float z) {
        // Points are 16 bytes apart from +0x50, so point 1 has x at +0x60 and z at +0x68. The
        // height between them is left as it is.
        rig.h.write_f32(W(s) + 0x50 + 16 * k, x);
        rig.h.write_f32(W(s) + 0x50 + 16 * k + 8, z);
    }
    // Moves all twenty points together with the position, so that distances measured from a body
    // point and from the record's position agree.
    void place(uint32_t s, float x, float z) {
        for (uint32_t k = 0; k < 20; ++k) point(s, k, x, z);
        rig.h.write_f32(W(s) + wr::position, x);
        rig.h.write_f32(W(s) + wr::position + 8, z);
    }
    float cx(uint32_t s) { return rig.h.read_f32(W(s) + wr::centre); }
    float cz(uint32_t s) { return rig.h.read_f32(W(s) + wr::centre + 8); }
    std::string hx(uint32_t s) { return match_test::hex(W(s)); }
    std::vector<std::string> calls(std::initializer_list<std::string> names) { return rig.calls_of(names); }

    MatchRig rig;
    int32_t victim = -1;
    bool roll = false, front = false;
    std::vector<bool> searched_lying;
    int16_t motion_frames = 6;
    std::map<int16_t, int16_t> lengths;
};

// ---- hit routines ----

TEST_F(MatchEdge, HitKindByActionAndTheHoldMarkEndsClear) {
    // The move number matters for action 96 alone, where 178 gives kind 8 and 179 gives kind 9;
    // the other cases pass 0.
    struct Case {
        int16_t action, move;
        int32_t kind;
    };
    for (const Case c : {Case{92, 0, 10}, {93, 0, 5}, {94, 0, 6}, {95, 0, 6}, {96, 178, 8}, {96, 179, 9}, {97, 0, 7}}) {
        rig.clear();
        set_action(0, c.action);
        rig.h.write_u16(W(0) + wr::move_number, uint16_t(c.move));
        rig.h.call(func_800BC4C8, {W(0), W(1)});
        EXPECT_EQ(rig.h.v0_s32(), 0);
        // The recorder prints arguments in hexadecimal, so kind 10 is expected as A.
        EXPECT_EQ(calls({"act_find_hit_victim"}), std::vector<std::string>{"act_find_hit_victim(" + hx(0) + "," + match_test::hex(uint32_t(c.kind)) + ")"})
            << c.action;
    }
    // Kind 9 against a hold (slot 1 holds slot 2, its target): both count as lying during the
    // search and not after it, even when slot 1 was lying before.
    set_action(0, 96);
    rig.h.write_u16(W(0) + wr::move_number, 179);
    rig.h.write_u32(W(1) + wr::flags_high, 0x800);
    rig.h.write_u8(W(1) + wr::target, 2);
    set_low(1, kRing | kLying);
    rig.h.call(func_800BC4C8, {W(0), W(1)});
    // The vector is indexed by slot: holder 1 and held 2 count as lying, while attacker 0 and
    // bystander 3 do not.
    EXPECT_EQ(searched_lying, (std::vector<bool>{false, true, true, false}));
    EXPECT_EQ(low(1) & kLying, 0u);
    EXPECT_EQ(low(2) & kLying, 0u);
    // An action outside 92..97 searches nothing.
    rig.clear();
    // The calls were cleared just before, so an empty list below proves that the refused action
    // made no search.
    set_action(0, 41);
    testing::internal::CaptureStderr();
    rig.h.call(func_800BC4C8, {W(0), W(1)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("move_hit_test: action 41 refused"), std::string::npos);
    EXPECT_TRUE(calls({"act_find_hit_victim"}).empty());
}

TEST_F(MatchEdge, CountersByActionFacingLimitAndPartner) {
    // Limit index 1 of the cartridge's table: up to +0x14 = 6.
    rig.h.write_u8(kParams + 0x18, 1);
    // One attack on slot 1 by slot 0. The limit is inclusive: a counter value of 6 still allows
    // the counter, 7 does not.
    struct Case {
        const char* what;
        int16_t action;
        uint16_t sub;
        bool front, roll, team;
        int16_t counter;
        int16_t countered_to; // 0: no counter
    };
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
        // Start values that differ from every expected result, so that both a change and its
        // absence show. A counter from behind must turn targets 3 and 2 into 0 and 1.
        rig.h.write_u8(W(1) + wr::target, 3);
        rig.h.write_u8(W(0) + wr::target, 2);
        rig.h.write_u8(W(0) + kBeatenBy, 0xFF);
        front = c.front, roll = c.roll;
        // The wrestler being attacked comes first and the attacker second, the reverse of the
        // order used for the landed hit.
        rig.h.call(func_800BC7A8, {W(1), W(0)});
        EXPECT_EQ(rig.h.v0_s32(), c.countered_to != 0 ? 1 : 0);
        EXPECT_EQ(action(1), c.countered_to != 0 ? c.countered_to : c.action);
        EXPECT_EQ(calls({"sfx_play_for_wrestler"}).size(), c.countered_to != 0 ? 1u : 0u);
        // From behind the two target each other; from the front nobody's targets change.
        const bool behind = c.countered_to == 59;
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), behind ? 0 : 3);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::target), behind ? 1 : 2);
        EXPECT_EQ(rig.h.read_u8(W(0) + kBeatenBy), behind ? 1 : 0xFF);
        if (behind) EXPECT_EQ(phase(1), 3);
        // The chance is rolled only for a guarding 43.
        EXPECT_EQ(calls({"act_chance_roll"}).size(), c.action == 43 && c.sub && !c.team ? 1u : 0u);
    }
}

TEST_F(MatchEdge, ALimitIndexOutsideTheTableAllowsNoCounter) {
    set_action(1, 59);
    // The index is stored as a byte and read back signed: -1 goes in as FF and must come out in
    // the message as -1, not 255.
    for (const int8_t index : {int8_t(4), int8_t(-1)}) {
        rig.h.write_u8(kParams + 0x18, uint8_t(index));
        testing::internal::CaptureStderr();
        rig.h.call(func_800BC7A8, {W(1), W(0)});
        EXPECT_NE(testing::internal::GetCapturedStderr().find("counter limit index " + std::to_string(index) + " refused"),
                  std::string::npos);
        EXPECT_EQ(rig.h.v0_s32(), 0);
        EXPECT_EQ(action(1), 59);
    }
}

TEST_F(MatchEdge, ALandedHitByVictimSituation) {
    // The action and flags describe the victim before the hit; after, word and reaction are what
    // the hit must leave behind.
    struct Case {
        const char* what;
        int16_t action;
        uint32_t low;
        bool front;
        int16_t after;
        uint32_t word;
        bool reaction;
    };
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
        // Cleared for each case, so bits left by the previous hit cannot pass for new ones. From
        // the front 0x800 joins 0x400, which gives 0xC00.
        rig.h.write_u32(W(1) + wr::hit_word, 0);
        rig.h.write_u8(W(1) + wr::target, 3);
        // The attacker's own count starts at 4 to show that landing a hit sets it back to 0.
        rig.h.write_u8(W(0) + wr::hit_count, 4);
        front = c.front;
        rig.h.call(func_800BC9DC, {W(0), W(1)});
        EXPECT_EQ(action(1), c.after);
        EXPECT_EQ(rig.h.read_u32(W(1) + wr::hit_word), c.word);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 0);
        EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::hit_count), 0);
        EXPECT_EQ(calls({"stats_count_received"}), std::vector<std::string>{"stats_count_received(" + hx(0) + ")"});
        EXPECT_EQ(calls({"act_hit_reaction"}).size(), c.reaction ? 1u : 0u);
        // FFFFFFF6 is -10 as a 32-bit word: the victim found in action 22 loses ten points of
        // gauge.
        EXPECT_EQ(calls({"wrestler_add_gauge"}),
                  c.action == 22 ? std::vector<std::string>{"wrestler_add_gauge(" + hx(1) + ",FFFFFFF6)"} : std::vector<std::string>{});
    }
    // A partner's hit leaves its target alone under team rules.
    team_rules(true);
    set_low(1, kRing);
    rig.h.write_u8(W(1) + wr::target, 3);
    rig.h.call(func_800BC9DC, {W(0), W(1)});
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 3);
    EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
}

TEST_F(MatchEdge, AHitOnAHoldOnlyTellsTheHoldingSide) {
    // The odd actions 51, 55 and 57 are the holding side and the even ones the held side.
    // Whichever of the two is struck, the mark 0x10 must land on the holder.
    for (const int16_t a : {51, 55, 57, 52, 56, 58}) {
        SCOPED_TRACE(a);
        rig.clear();
        for (uint32_t s : {1u, 2u}) rig.h.write_u16(W(s) + wr::sub_state, 0);
        set_action(1, a);
        // Slot 1's target names the other half of the hold. When slot 1 is the held one, this byte
        // is how the holder is found.
        rig.h.write_u8(W(1) + wr::target, 2);
        rig.h.call(func_800BC9DC, {W(0), W(1)});
        const bool holder = a == 51 || a == 55 || a == 57;
        EXPECT_EQ(rig.h.read_u16(W(1) + wr::sub_state), holder ? 0x10 : 0);
        EXPECT_EQ(rig.h.read_u16(W(2) + wr::sub_state), holder ? 0 : 0x10);
        EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 2);
        EXPECT_EQ(rig.h.read_u8(W(1) + kBeatenBy), 0);
        EXPECT_TRUE(calls({"stats_count_received", "prop_drop_pending", "act_hit_reaction"}).empty());
    }
    // A held side whose holder byte names no slot is refused, nothing written.
    set_action(1, 52);
    // FF read as a signed byte is -1, which names no slot, so the routine must refuse it before
    // forming a record address from it.
    rig.h.write_u8(W(1) + wr::target, 0xFF);
    testing::internal::CaptureStderr();
    rig.h.call(func_800BC9DC, {W(0), W(1)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("hit_apply: holder slot -1 refused"), std::string::npos);
}

TEST_F(MatchEdge, AHitOnAction108MarksTheWrestlerIn107) {
    rig.fake(fn::wrestler_relative_facing, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 0x2); });
    set_action(1, 108);
    // Slots 2 and 3 are both in action 107, yet slot 2 alone is expected to take the mark and
    // become slot 1's target.
    set_action(3, 107);
    set_action(2, 107);
    rig.h.call(func_800BC9DC, {W(0), W(1)});
    EXPECT_EQ(rig.h.read_u16(W(2) + kSub2), 0x10);
    EXPECT_EQ(rig.h.read_u16(W(3) + kSub2), 0);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::target), 2);
    EXPECT_EQ(rig.h.read_u8(W(1) + kRelated), 0);
    EXPECT_NE(low(1) & kFront, 0u);
    EXPECT_NE(low(2) & kFront, 0u);
    EXPECT_EQ(action(1), 108);
}

TEST_F(MatchEdge, TheCrashHurtsTheWrestlerAndRestsIt) {
    rig.fake(fn::wrestler_update_pose_side, [](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, 9); });
    // Replaces the spy from the constructor, so the end of the move is recorded but does not run
    // and cannot add further calls to the list.
    rig.fake(fn::act_end_move);
    // Common move 35's gauge gain comes with its entry: plant it where the selection unpacks it.
    rig.fake(fn::wrestler_select_common_move, [](uint8_t* rdram, RegisterContext* ctx) {
        // The byte holds FD for -3. It must be widened with its sign, which is why the gauge call
        // is expected with FFFFFFFD.
        rdram_write_u8(rdram, gpr_u32(ctx, reg::a0) + kGaugeGain, uint8_t(-3));
    });
    rig.h.call(func_800BC444, {W(0)});
    const std::string w = hx(0);
    // The list also fixes the order: the gain is read from the record after the selection has
    // filled it. Move 35 prints as 23, and the wrestler fills all three places of the damage call
    // because it hurts itself.
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage", "wrestler_add_gauge", "act_end_move"}),
              (std::vector<std::string>{"wrestler_select_common_move(" + w + ",23)", "act_apply_move_damage(" + w + "," + w + "," + w + ")",
                                        "wrestler_add_gauge(" + w + ",FFFFFFFD)", "act_end_move(" + w + ")"}));
}

} // namespace
