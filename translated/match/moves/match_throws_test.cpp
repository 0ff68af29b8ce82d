// The throws to the ropes and corners (thrower and thrown), the hazard throws, the carried run
// along a side and the props' allocation, launch, stain, reach and search, on wrestler records of
// our own with the synthetic cartridge's data: motions last as long as the test says, a frame
// runs the routine under test and then plays every motion a frame.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "../../tests/match_fixture.hpp"
#include "../props.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

constexpr uint32_t kParams = 0x80300100, kStrongParams = 0x80300200; // style word +0x24: 0, 0x80
// These offsets are into a wrestler record. kStateWord happens to equal the offset of the style
// word, but that one lies in the parameter block wr::params points to, so the two must not be
// mixed up. kRunBits is read as 16 bits, kTurnStep as a signed 32-bit angle per frame, kLength as
// one byte.
constexpr uint32_t kStateWord = 0x24, kRunBits = 0x20, kTurnStep = 0x33C, kLength = 0x364;
// Bits of the flags_low word. kRing and kFloor say where the wrestler stands, kReversal is what
// the tests raise to turn a throw round, and kLink marks the one leading a pair: it must be gone
// once a throw ends or has changed hands.
constexpr uint32_t kRing = 0x4, kFloor = 0x10, kSpecial = 0x1000, kReversal = 0x100000, kLink = 0x04000000;
// Bits of the state word at kStateWord, not of flags_low. The first two are given by a test
// through hold(). The style bits are also written by the thrower's first step, from the parameter
// blocks of thrower and thrown, and read later by both routines.
constexpr uint32_t kAlt = 0x10, kHazards = 0x2, kThrowerStyle = 0x200000, kThrownStyle = 0x400000;
// Addresses the scene test plants in the action handler table, for actions 10 and 11, so that the
// dispatch reaches both throw routines.
constexpr uint32_t kThrowerHandler = act_forward_800A3234, kThrownHandler = act_forward_800A325C;

// Fixture with a thrower in slot 0 and a thrown in slot 1. The routines under test run for real;
// what they call is either spied on (recorded and still run) or faked (recorded, with the body
// replaced). The fakes read the members below at call time, so a test can change an answer between
// two frames.
class MatchThrows : public ::testing::Test {
protected:
    MatchThrows() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = W(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Only slots 0 and 1 hold a character; 0xFFFF leaves slots 2 and 3 empty. The prop
            // allocation tests rely on there being two empty slots.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            rig.h.write_u32(w + wr::params, kParams);
            // s ^ 1 pairs the slots 0 with 1 and 2 with 3, so thrower and thrown target each
            // other.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u8(w + wr::watched, uint8_t(s));
            for (uint32_t at : {wr::link1, wr::link2, wr::follower}) rig.h.write_u8(w + at, 0xFF);
            rig.h.write_u32(w + wr::flags_low, kRing);
        }
        rig.h.write_u32(kStrongParams + 0x24, 0x80);
        act(0, 1);
        // These are spied on, not replaced: several tests check the return values or the record
        // changes of the real code, as with prop_alloc and throw_hazard_setup.
        for (uint32_t at : {wrestler_set_action, wrestler_change_action, wrestler_glide_plan, wrestler_glide_step,
                            throw_hazard_setup, throw_pair_place, side_run_choose_dir, prop_alloc})
            rig.spy(at);
        // Fakes without a body only record the call. The damage, statistics and clamping therefore
        // change nothing in the records, and positions checked later come from the throw code
        // alone.
        for (uint32_t at : {act_apply_move_damage, stats_count_move, stats_count_received, wrestler_select_common_move,
                            wrestler_apply_motion_end, act_hit_reaction, wrestler_clamp_to_area_pair,
                            wrestler_clamp_to_area_in_motion, prop_drop_pending, game::wrestler_paint_marks})
            rig.fake(at);
        // The resting action of the end pose: action 1 here.
        rig.fake(act_end_move, [](uint8_t* rdram, RegisterContext* ctx) {
            rdram_write_u16(rdram, gpr_u32(ctx, reg::a0) + wr::action, 1);
        });
        // The speed depends on the third argument: 5 gives 8, anything else 12. Two different
        // values let the carried run (8) and the run-off after a throw (12) show which one they
        // asked for.
        rig.fake(wrestler_move_speed, [](uint8_t*, RegisterContext* ctx) {
            set_fpr_f32(ctx, 0, gpr_u32(ctx, reg::a2) == 5 ? 8.0f : 12.0f);
        });
        rig.fake(run_edge_check, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(edge)); });
        rig.fake(wrestler_touch_in_front,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, touched ? 1 : 0); });
        rig.fake(run_edge_occupied_dirs, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, occupied); });
        rig.fake(act_chance_roll, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, chance ? 1 : 0); });
        rig.fake(random_draw, [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(draw)); });
        // A motion starts with the length the test gives it (its length byte too).
        rig.fake(wrestler_set_motion, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t w = gpr_u32(ctx, reg::a0);
            const int16_t id = int16_t(gpr_u32(ctx, reg::a1));
            // Asking for the motion already playing does not restart it. A test that begins a
            // second throw on the same record therefore has to write motion 0 first, or the old
            // frames_left would stay in force.
            if (rdram_read_s16(rdram, w + wr::motion) == id) return;
            const auto m = lengths.find(id);
            // Motions without an entry in lengths last 6 frames. With the tick after the routine,
            // the starting frame leaves 5, five more frames see 5 down to 1, and the seventh call
            // is the first to see 0.
            const int16_t n = m != lengths.end() ? m->second : 6;
            rdram_write_u16(rdram, w + wr::motion, uint16_t(id));
            rdram_write_u16(rdram, w + wr::frames_left, uint16_t(n));
            rdram_write_u16(rdram, w + wr::frame, 0);
            rdram_write_u8(rdram, w + kLength, uint8_t(n));
        });
    }
    uint32_t W(uint32_t s) const { return wrestler(s); }
    // Makes one slot the current wrestler and another the opponent. Two input bytes and two pairs
    // of context pointers hold this, and they are set together so that a routine sees the same
    // pair whichever of them it reads.
    void act(uint32_t current, uint32_t opponent) {
        rig.h.write_u8(data::act_input_current, uint8_t(current));
        rig.h.write_u8(data::act_input_opponent, uint8_t(opponent));
        for (uint32_t at : {data::act_ctx_current, data::act_ctx_current2}) rig.h.write_u32(at, W(current));
        for (uint32_t at : {data::act_ctx_opponent, data::act_ctx_opponent2}) rig.h.write_u32(at, W(opponent));
    }
    int16_t s16(uint32_t s, uint32_t at) { return rig.h.read_s16(W(s) + at); }
    void put16(uint32_t s, uint32_t at, int32_t v) { rig.h.write_u16(W(s) + at, uint16_t(v)); }
    uint32_t u32(uint32_t s, uint32_t at) { return rig.h.read_u32(W(s) + at); }
    void put32(uint32_t s, uint32_t at, uint32_t v) { rig.h.write_u32(W(s) + at, v); }
    float f(uint32_t s, uint32_t at) { return rig.h.read_f32(W(s) + at); }
    int16_t action(uint32_t s) { return s16(s, wr::action); }
    int16_t phase(uint32_t s) { return s16(s, wr::phase); }
    int16_t motion(uint32_t s) { return s16(s, wr::motion); }
    int32_t facing(uint32_t s) { return rig.h.read_s32(W(s) + wr::facing); }
    uint32_t low(uint32_t s) { return u32(s, wr::flags_low); }
    uint32_t high(uint32_t s) { return u32(s, wr::flags_high); }
    // Sets x and z of both position and centre and leaves the height between them alone. A test
    // that needs to tell the two apart overwrites one of them afterwards.
    void at(uint32_t s, float x, float z) {
        for (uint32_t p : {wr::position, wr::centre}) {
            rig.h.write_f32(W(s) + p, x);
            rig.h.write_f32(W(s) + p + 8, z);
        }
    }
    void start(uint32_t s, int16_t a, int16_t step = 0) {
        put16(s, wr::action, a);
        put16(s, wr::phase, step);
    }
    // Plays one frame of a motion. Nothing stops frames_left at 0, so a routine that fails to act
    // on 0 would go on to see negative values.
    void tick(uint32_t s) {
        put16(s, wr::frames_left, s16(s, wr::frames_left) - 1);
        put16(s, wr::frame, s16(s, wr::frame) + 1);
    }
    // The routine for slot s against slot o, then every motion plays a frame.
    void frame(const Routine& routine, uint32_t s, uint32_t o) {
        act(s, o);
        rig.h.call(routine);
        // Both slots advance whichever one's routine ran, as the pair's motions play side by side.
        // Slots 2 and 3 have no part in it.
        for (uint32_t k = 0; k < 2; ++k) tick(k);
    }
    uint32_t ask(const Routine& fn, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(fn, args);
        return rig.h.v0();
    }
    std::vector<std::string> calls(std::initializer_list<std::string> names) { return rig.calls_of(names); }
    int8_t s8(uint32_t a) { return int8_t(rig.h.read_u8(a)); }
    std::string hx(uint32_t s) { return match_test::hex(W(s)); }
    // A thrower (slot 0) holding slot 1, both in the ring, facing `f` and `f` + 2048, 50 apart.
    void hold(int32_t f, uint32_t state = 0) {
        start(0, 10);
        start(1, 11);
        put32(0, kStateWord, state);
        put32(0, wr::facing, uint32_t(f));
        put32(1, wr::facing, uint32_t(f + 2048));
        put32(0, wr::flags_low, kRing | kLink);
        rig.h.write_u8(W(0) + wr::follower, 1);
        at(0, 0.0f, 0.0f);
        at(1, 0.0f, 50.0f);
    }

    MatchRig rig;
    // Motion id to length in frames, read by the wrestler_set_motion fake. A length of 0 is
    // allowed and is used to try the division guard.
    std::map<int16_t, int16_t> lengths;
    // Answer of run_edge_check: 0 lets the run go on, 1 ends it at the line, and 2 ends it as a
    // blocked run.
    int32_t edge = 0;
    bool touched = false;
    // Direction bits reported as taken, in the same layout as the held directions: 0x100 and 0x200
    // along x, 0x400 and 0x800 along z.
    uint32_t occupied = 0;
    bool chance = true;
    // The number random_draw returns; the prop search turns it into a prop kind.
    int32_t draw = 0;
};

// ---- the thrower ----

TEST_F(MatchThrows, ThrowerAimsAtTheSideBehindOrTheHeldDirectionTurnedAwayFromItsFacing) {
    struct Case {
        const char* what;
        int32_t facing;
        uint16_t dirs;
        uint32_t levels;
        int16_t side; // O's side or corner index
        int32_t turn; // W's turn per frame (6-frame motion), when aimed in step 0
        uint16_t run_bits;
    };
    // Facing 300: behind is 2348, nearest the -z side (-2048, 300 off): a turn of -300 over 6.
    // Held up (angle 0) at 767 from the facing is turned into the side behind (-x, 257 off); at
    // 768 it stays. Held up-right (512) 767 from the facing becomes the corner behind (+x -z,
    // 257 off as seen from W), which inside the ring is aimed at in the swing.
    const Case cases[] = {
        {"empty memory", 300, 0, kRing, 2, -50, 0x22},
        {"767 from the facing", 767, 0x800, kFloor, 3, (-1024 - (767 + 2048 - 4096)) / 6, 0x22},
        {"768 from the facing", 768, 0x800, kFloor, 0, (0 - (768 + 2048 - 4096)) / 6, 0x22},
        {"corner 767 from the facing", 512 - 767, 0x900, kRing, 1, 0, 0x28},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.facing);
        put32(0, wr::flags_low, c.levels | kLink);
        put32(0, kTurnStep, 0);
        // -1 is no side or corner, so the index found after the frame must have been written by
        // the first step.
        put16(1, wr::side_index, -1);
        rig.h.write_u16(data::grapple_followup_input, c.dirs);
        put16(0, wr::motion, 0);
        rig.clear();
        frame(move_corner_sequence, 0, 1);
        EXPECT_EQ(motion(0), 5010);
        EXPECT_EQ(phase(0), 1);
        EXPECT_EQ(s16(1, wr::side_index), c.side);
        // The division drops the fraction. At 767 the thrown faces 767 + 2048 - 4096 = -1281 and
        // side -1024 is 257 away, so 257 / 6 gives 42. At 768 it faces -1280 and the held
        // direction 0 is 1280 away, giving 213. The corner row expects 0 because its turn is
        // worked out later, frame by frame.
        EXPECT_EQ(rig.h.read_s32(W(0) + kTurnStep), c.turn);
        // The run bits go to the thrown's record: 0x22 when a side is aimed at, 0x28 for a corner.
        EXPECT_EQ(rig.h.read_u16(W(1) + kRunBits), c.run_bits);
        // The distance is measured from where the two stand when the throw begins, and the swing
        // then keeps them that far apart.
        EXPECT_FLOAT_EQ(rig.h.read_f32(data::throw_pair_distance), 50.0f);
        EXPECT_EQ(calls({"stats_count_move"}), (std::vector<std::string>{"stats_count_move(" + hx(0) + ",0,39)"}));
    }
    // A swing motion of no frames turns the pair in one frame rather than dividing by 0.
    lengths[5010] = 0;
    hold(300);
    rig.h.write_u16(data::grapple_followup_input, 0);
    put16(0, wr::motion, 0);
    frame(move_corner_sequence, 0, 1);
    EXPECT_EQ(rig.h.read_s32(W(0) + kTurnStep), -300);
}

TEST_F(MatchThrows, ACornerThrowInsideTheRingSpreadsTheTurnLeftOverTheFramesLeft) {
    hold(512 - 767);
    rig.h.write_u16(data::grapple_followup_input, 0x900);
    frame(move_corner_sequence, 0, 1); // aims at corner 1 (200, -200)
    // The rest of the test follows the path to corner 1, so it stops here if another target was
    // chosen.
    ASSERT_EQ(s16(1, wr::side_index), 1);
    // From O's centre (0, 50) corner 1 lies at atan2(200, -250); O faces 512 - 767 + 2048.
    const int32_t a = int32_t(std::lround(std::atan2(200.0, -250.0) * 2048.0 / M_PI));
    // The thrown starts at 1793 and the corner lies at 1608, which leaves -185. Over the 5 frames
    // left that is -37 a frame, and dividing what remains by the frames that remain gives -37 each
    // time, ending on 1608.
    int32_t of = 512 - 767 + 2048, wf = 512 - 767;
    for (int16_t left = 5; left > 0; --left) {
        SCOPED_TRACE(left);
        frame(move_corner_sequence, 0, 1);
        const int32_t turn = (a - of) / left;
        EXPECT_NEAR(rig.h.read_s32(W(0) + kTurnStep), turn, 1);
        // The step the routine really took is added, not the expected one. A rounding difference
        // of 1 in the corner's angle then stays within the tolerance and does not build up over
        // the loop.
        of += rig.h.read_s32(W(0) + kTurnStep);
        wf += rig.h.read_s32(W(0) + kTurnStep);
        EXPECT_EQ(facing(1), of);
        EXPECT_EQ(facing(0), wf);
        // W stays 50 from O along O's facing.
        const double r = of * M_PI / 2048.0;
        EXPECT_NEAR(f(0, wr::position), 50.0 * std::sin(r), 1e-3);
        EXPECT_NEAR(f(0, wr::position + 8), 50.0 + 50.0 * std::cos(r), 1e-3);
    }
    EXPECT_NEAR(facing(1), a, 1);
    // Frames left 0: no turn left, and the release.
    const int32_t last = facing(1);
    frame(move_corner_sequence, 0, 1);
    EXPECT_EQ(facing(1), last);
    EXPECT_EQ(motion(0), 5012);
    EXPECT_EQ(phase(0), 2);
}

TEST_F(MatchThrows, StyleBitsGiveTheStrongReleaseOrTheFailedThrowAndBitOneKeepsThemOnlyWhileSpecial) {
    // W's style bit: no turn and no follow in the swing, release 5016.
    hold(300);
    put32(0, wr::params, kStrongParams);
    frame(move_corner_sequence, 0, 1);
    EXPECT_EQ(u32(0, kStateWord), kThrowerStyle);
    const float x = f(0, wr::position), z = f(0, wr::position + 8);
    // Six more calls: five swing frames, in which nothing may move, and the one that finds
    // frames_left at 0 and starts the release.
    for (int i = 0; i < 6; ++i) frame(move_corner_sequence, 0, 1);
    EXPECT_EQ(facing(0), 300);
    EXPECT_EQ(f(0, wr::position), x);
    EXPECT_EQ(f(0, wr::position + 8), z);
    EXPECT_EQ(motion(0), 5016);

    // O's style bit: the throw fails at once, and W hurts itself with common move 6 at the end.
    for (const uint32_t keep : {0u, 1u}) {
        // Bit 0 of the state word makes the thrown's style count only while the thrown has
        // kSpecial. Of the four combinations only bit 0 without kSpecial gives the ordinary swing.
        for (const bool special : {false, true}) {
            SCOPED_TRACE(std::to_string(keep) + (special ? " special" : ""));
            hold(300, keep);
            put32(0, wr::params, kParams);
            put32(1, wr::params, kStrongParams);
            put32(1, wr::flags_low, kRing | (special ? kSpecial : 0));
            // The previous round may have left the very motion this one starts, and the fake would
            // then not reload its length.
            put16(0, wr::motion, 0);
            rig.clear();
            frame(move_corner_sequence, 0, 1);
            const bool fails = keep == 0 || special;
            EXPECT_EQ(motion(0), fails ? 5018 : 5010);
            EXPECT_EQ(phase(0), fails ? 6 : 1);
            if (!fails) continue;
            for (int i = 0; i < 6; ++i) frame(move_corner_sequence, 0, 1);
            // Attacker and victim are both the thrower here, which is how the failed throw hurts
            // the one who tried it.
            const std::string w = hx(0);
            EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage"}),
                      (std::vector<std::string>{"wrestler_select_common_move(" + w + ",6)",
                                                "act_apply_move_damage(" + w + "," + w + "," + w + ")"}));
            EXPECT_EQ(action(0), kActionNeutral);
            EXPECT_EQ(low(0) & kLink, 0u);
            EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
            // A failed throw is not counted as received, although the pair is released as after a
            // completed one.
            EXPECT_EQ(calls({"stats_count_received"}).size(), 0u);
        }
    }
    put32(1, wr::params, kParams);
    // With bit 0x10 the failed throw plays 5028.
    hold(300, kAlt | kThrownStyle);
    put32(1, wr::params, kStrongParams);
    put16(0, wr::motion, 0);
    frame(move_corner_sequence, 0, 1);
    EXPECT_EQ(motion(0), 5028);
}

TEST_F(MatchThrows, AReversalAtTheSwingsEndMakesTheThrowerTheThrownAtItsThirdStepAndLaterStepsDoNothing) {
    hold(300);
    rig.h.write_u16(W(1) + kRunBits, 0);
    for (int i = 0; i < 7; ++i) {
        // The seventh call is the one that sees frames_left at 0. Raising the bit just before it
        // shows that the swing's end is where the reversal is taken up.
        if (i == 6) put32(1, wr::flags_low, kRing | kReversal);
        frame(move_corner_sequence, 0, 1);
    }
    EXPECT_EQ(motion(0), 5015);
    EXPECT_EQ(action(0), 11);
    EXPECT_EQ(phase(0), 3);
    // The former thrower takes over what a thrown needs to be sent off: the run bits and side 2
    // that the first step had aimed the other one at, and a link to slot 1. It enters action 11 at
    // step 3, past the steps that would play the thrown's half of the swing.
    EXPECT_EQ(rig.h.read_u16(W(0) + kRunBits), 0x22);
    EXPECT_EQ(s16(0, wr::side_index), 2);
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::link1), 1);
    // Seven calls give five clamps: the opening frame makes none either.
    EXPECT_EQ(calls({"wrestler_clamp_to_area_pair"}).size(), 5u); // not on the hand-over's frame

    // Steps past the last of each routine touch nothing.
    struct Beyond {
        Routine routine;
        int16_t action, step;
    };
    // Each step number is one past the last that the routine handles. With frames_left at 0 a step
    // that did exist would move on, so an empty call list and an unchanged phase show that nothing
    // ran.
    for (const Beyond& b : {Beyond{move_corner_sequence, 10, 7}, Beyond{move_thrown_sequence, 11, 6},
                            Beyond{move_run_glide, 12, 5}, Beyond{move_prop_search, 30, 4}}) {
        start(0, b.action, b.step);
        put16(0, wr::frames_left, 0);
        rig.clear();
        // The context is set by hand and the routine called directly, since frame() would also
        // tick the motions.
        act(0, 1);
        rig.h.call(b.routine);
        EXPECT_TRUE(rig.calls().empty()) << b.action;
        EXPECT_EQ(phase(0), b.step);
    }
}

// ---- the hazard throws ----

class MatchHazards : public MatchThrows {
protected:
    MatchHazards() {
        // Thresholds of our own (the synthetic cartridge keeps other lists there): in-ring sides
        // and corners 100 in, the floor's first window 250..350 out and within 150 along, its
        // second window 360 out with targets 370.
        const uint32_t above[] = {data::hazard_side_lines, data::hazard_side_lines + 8, data::hazard_corner_lines,
                                  data::hazard_corner_lines + 8, data::hazard_corner_lines + 0x10};
        const uint32_t below[] = {data::hazard_side_lines + 0x10,   data::hazard_side_lines + 0x18,
                                  data::hazard_corner_lines + 0x18, data::hazard_corner_lines + 0x20,
                                  data::hazard_corner_lines + 0x28, data::hazard_corner_lines + 0x30};
        for (uint32_t a : above) rig.h.write_f64(a, 100.0);
        for (uint32_t a : below) rig.h.write_f64(a, -100.0);
        // This last corner value completes four pairs. Read two at a time from the start of the
        // table, their signs are ++, +-, -- and -+, one pair for each corner.
        rig.h.write_f64(data::hazard_corner_lines + 0x38, 100.0);
        rig.h.write_f64(data::hazard_floor_windows, 250.0);
        rig.h.write_f64(data::hazard_floor_windows + 8, 350.0);
        rig.h.write_f64(data::hazard_floor_windows + 0x10, -150.0);
        rig.h.write_f64(data::hazard_floor_windows + 0x18, 150.0);
        rig.h.write_f64(data::hazard_floor_far, 360.0);
        // The second window's threshold is a double and the target right behind it a single, so
        // the two writes differ in width.
        rig.h.write_f32(data::hazard_floor_far + 8, 370.0f);
    }
    // throw_hazard_setup for slot 0 holding slot 1 toward direction d.
    uint32_t setup(uint32_t d) { return ask(throw_hazard_setup, {W(0), W(1), d}); }
};

TEST_F(MatchHazards, InsideTheRingSidesAndCornersGlideToTheirSpotWithinTheirFacingLimits) {
    struct Case {
        const char* what;
        uint32_t state, levels, d;
        int32_t facing;
        float x, z;
        uint32_t result;
        uint16_t bit;
        int16_t motion;
        float tx, tz;
        int32_t final_facing;
    };
    // Side 0 faces -2048 (into the ring), corner 0 offsets -1948 (the cartridge's values).
    const Case cases[] = {
        {"bit 2 clear", 0, kRing, 0, -2048, 30.0f, 150.0f, 0, 0, 0, 0, 0, 0},
        {"side 0", kHazards, kRing, 0, -2048 + 1535, 30.0f, 150.0f, 1, 1, 5020, 30.0f, 190.0f, -2048},
        {"side 0 turned 1536", kHazards, kRing, 0, -2048 + 1536, 30.0f, 150.0f, 0, 0, 0, 0, 0, 0},
        {"side 0 not past 100", kHazards, kRing, 0, -2048, 30.0f, 100.0f, 0, 0, 0, 0, 0, 0},
        {"corner 0 at 767", kHazards, kRing, 1, -1948 + 767, 150.0f, 150.0f, 1, 4, 5024, 190.0f, 190.0f, -1948},
        {"corner 0 at 768", kHazards, kRing, 1, -1948 + 768, 150.0f, 150.0f, 0, 0, 0, 0, 0, 0},
        {"floor, odd direction", kHazards, kFloor, 1, -1948, 300.0f, 300.0f, 0, 0, 0, 0, 0, 0},
        {"floor, first window", kHazards, kFloor, 0, -2048, 20.0f, 300.0f, 1, 2, 5022, 20.0f, -320.0f, -2048},
        {"floor, second window", kHazards, kFloor, 0, -2048, 200.0f, 365.0f, 1, 8, 5024, 200.0f, 370.0f, -2048},
        {"floor, neither window", kHazards, kFloor, 0, -2048, 200.0f, 355.0f, 0, 0, 0, 0, 0, 0},
        {"apron", kHazards, 0x8, 0, -2048, 30.0f, 150.0f, 0, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        hold(c.facing, c.state);
        put32(0, wr::flags_low, c.levels);
        at(0, c.x, c.z);
        // 7 names no side, so a refused setup that still wrote an index would show. The thrown's
        // sub_state is cleared for the same reason.
        for (uint32_t s : {0u, 1u}) put16(s, wr::side_index, 7);
        put16(1, wr::sub_state, 0);
        put16(0, wr::motion, 0);
        put16(0, wr::counter, 0);
        rig.clear();
        EXPECT_EQ(setup(c.d), c.result);
        if (c.result == 0) {
            EXPECT_TRUE(calls({"wrestler_set_motion"}).empty());
            EXPECT_EQ(s16(1, wr::sub_state), 0);
            EXPECT_EQ(phase(0), 0);
            EXPECT_EQ(s16(0, wr::side_index), 7);
            continue;
        }
        // The setup leaves the kind of hazard in the thrown's sub_state: 1 side, 2 first floor
        // window, 4 corner, 8 second floor window. The thrown's own routine reads that value to
        // pick its motion and damage.
        EXPECT_EQ(s16(1, wr::sub_state), c.bit);
        EXPECT_EQ(motion(0), c.motion);
        // The way to the target is divided into 15 equal steps. From z 150 to 190 that is 40 / 15
        // a frame, with x kept at 30; a corner glide moves both axes.
        EXPECT_FLOAT_EQ(f(0, wr::displacement), (c.tx - c.x) / 15.0f);
        EXPECT_FLOAT_EQ(f(0, wr::displacement + 8), (c.tz - c.z) / 15.0f);
        EXPECT_EQ(s16(0, wr::side_index), int16_t(c.d >> 1));
        EXPECT_EQ(s16(1, wr::side_index), int16_t(c.d >> 1));
        int32_t turn = c.final_facing - c.facing;
        // Brings the difference into half a turn, so the pair turns the shorter way. From 1948 to
        // -2048 the plain difference is -3996; adding 4096 gives 100.
        if (turn > 2048) turn -= 4096;
        if (turn < -2048) turn += 4096;
        // Whole-number division toward zero: a turn of -1535 becomes -102 a frame and one of -767
        // becomes -51.
        EXPECT_EQ(rig.h.read_s32(W(0) + kTurnStep), turn / 15);
        EXPECT_EQ(s16(0, wr::counter), 15);
        EXPECT_EQ(phase(0), 4);
    }
}

TEST_F(MatchHazards, TheGlideCarriesTheThrownInFrontFifteenFramesAndTurnsSixAFrame) {
    // A turn of 100 to side 0's facing: 6 a frame, 90 in all.
    hold(-2048 - 100 + 4096, kHazards);
    at(0, 30.0f, 120.0f);
    at(1, 30.0f, 170.0f);
    // Longer than the 15-frame glide, so that the frames after it are also played and a glide or
    // turn that failed to stop would overshoot the values below.
    lengths[5020] = 20;
    frame(move_corner_sequence, 0, 1);
    ASSERT_EQ(phase(0), 4);
    EXPECT_EQ(rig.h.read_s32(W(0) + kTurnStep), 6);
    for (int i = 0; i < 20; ++i) frame(move_corner_sequence, 0, 1);
    // 100 / 15 drops to 6, so the turn stops at 90 and the last 10 are never made up. The position
    // has no such loss, as its steps are not whole numbers, and arrives at z 190.
    EXPECT_EQ(facing(0), 1948 + 90);
    // The thrown is kept half a turn from the thrower and wrapped: 2038 + 2048 - 4096 = -10.
    EXPECT_EQ(facing(1), 1948 + 90 - 4096 + 2048);
    EXPECT_NEAR(f(0, wr::position + 8), 190.0f, 1e-3);
    EXPECT_NEAR(f(0, wr::position), 30.0f, 1e-3);
    // O 50 in front of W along W's final facing.
    const double r = (1948 + 90) * M_PI / 2048.0;
    EXPECT_NEAR(f(1, wr::position), 30.0 + 50.0 * std::sin(r), 1e-3);
    EXPECT_NEAR(f(1, wr::position + 8), 190.0 + 50.0 * std::cos(r), 1e-3);
    // Side 0 is even: the clamp keeps x (0x300) every frame; W ends standing.
    const auto clamps = calls({"wrestler_clamp_to_area_in_motion"});
    // One clamp for each of the 20 calls made in step 4; the setup frame makes none.
    ASSERT_EQ(clamps.size(), 20u);
    EXPECT_EQ(clamps[0], "wrestler_clamp_to_area_in_motion(" + hx(0) + "," + hx(1) + ",0,40000000,300,FFFFE)");
    EXPECT_EQ(action(0), kActionNeutral);
    EXPECT_EQ(calls({"stats_count_received"}).size(), 1u);
    EXPECT_EQ(low(0) & kLink, 0u);
}

// ---- the thrown wrestler ----

TEST_F(MatchThrows, ThrownPlaysItsHalfRunsOffOrTakesTheStrongReleasesOrTheHazardsDamage) {
    struct Case {
        const char* what;
        // The state word of the thrower, slot 0. The thrown's routine looks there for the style
        // bits and kAlt, so the row's value is not written to slot 1.
        uint32_t t_state;
        // The hazard bit as throw_hazard_setup would have left it in the thrown's sub_state; 0 is
        // a throw without a hazard.
        uint16_t hold;
        std::vector<int16_t> motions;
        // Slot numbers as text, turned into record addresses below. After the strong release slot
        // 0 is both attacker and victim, so the thrower is the one hurt; with a hazard slot 0
        // hurts slot 1.
        std::vector<std::string> damage; // selected common move, then attacker and victim
        int16_t end_action;              // -1: through act_end_move
        bool clamped;
    };
    const Case cases[] = {
        {"plain", 0, 0, {5011, 5013}, {}, 3, true},
        {"plain with bit 0x10", kAlt, 0, {5027, 5013}, {}, 3, false},
        {"strong release", kThrowerStyle, 0, {5011, 5017}, {"5", "0", "0"}, -1, true},
        {"failed", kThrownStyle, 0, {5019}, {}, kActionNeutral, true},
        {"failed with bit 0x10", kThrownStyle | kAlt, 0, {5029}, {}, kActionNeutral, true},
        {"side hazard", 0, 1, {5021}, {"7", "0", "1"}, -1, true},
        {"floor hazard", 0, 2, {5023}, {"8", "0", "1"}, -1, true},
        {"corner hazard", 0, 4, {5025}, {"9", "0", "1"}, -1, false},
        {"floor second window", 0, 8, {5025}, {"9", "0", "1"}, -1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(1, 11);
        put32(0, kStateWord, c.t_state);
        put16(1, wr::sub_state, c.hold);
        put16(1, wr::motion, 0);
        put32(1, wr::facing, 1024);
        // Only the first floor window starts from the floor, so that the change to kRing in the
        // first frame can be seen.
        put32(1, wr::flags_low, c.hold == 2 ? kFloor : kRing);
        // A value other than 0, so that the 0 expected after a run-off must have been written by
        // the routine.
        rig.h.write_u16(data::slot_tally_d + 2, 9);
        rig.clear();
        std::vector<int16_t> seen;
        // The limit of 20 only stops a throw that never ends; normally the loop leaves when the
        // action is no longer 11.
        for (int f = 0; f < 20 && action(1) == 11; ++f) {
            frame(move_thrown_sequence, 1, 0);
            // Repeats are folded together, so the list shows the order of the motions and not how
            // long each one lasted.
            if (seen.empty() || seen.back() != motion(1)) seen.push_back(motion(1));
            if (f == 0) {
                EXPECT_EQ(low(1) & (kRing | kFloor), kRing); // hold bit 2 moves V inside at once
            }
        }
        EXPECT_EQ(seen, c.motions);
        std::vector<std::string> want;
        if (!c.damage.empty()) {
            want = {"wrestler_select_common_move(" + hx(1) + "," + c.damage[0] + ")",
                    "act_apply_move_damage(" + hx(1) + "," + hx(uint32_t(std::stoi(c.damage[1]))) + "," +
                        hx(uint32_t(std::stoi(c.damage[2]))) + ")"};
        }
        EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage"}), want);
        if (c.end_action == -1) {
            EXPECT_EQ(calls({"act_end_move"}), (std::vector<std::string>{"act_end_move(" + hx(1) + ")"}));
        } else {
            EXPECT_EQ(action(1), c.end_action);
        }
        EXPECT_EQ(calls({"act_hit_reaction"}).size(), c.hold != 0 ? 1u : 0u);
        EXPECT_EQ(calls({"wrestler_clamp_to_area_pair", "wrestler_clamp_to_area_in_motion"}).empty(), !c.clamped);
        if (c.end_action == 3) {
            EXPECT_EQ(phase(1), 2);
            EXPECT_EQ(rig.h.read_s16(data::slot_tally_d + 2), 0);
            // Facing 1024 points along +x, so the whole speed of 12 goes into x and none into z.
            EXPECT_NEAR(f(1, wr::displacement), 12.0f, 1e-3);
            EXPECT_NEAR(f(1, wr::displacement + 8), 0.0f, 1e-5);
        }
    }
}

TEST_F(MatchThrows, AReversedThrowHandsThePairToTheThrownWhoGoesOnAsTheThrowerAtStepThree) {
    hold(300, kAlt | kHazards | kThrowerStyle);
    start(1, 11);
    frame(move_thrown_sequence, 1, 0);
    ASSERT_EQ(motion(1), 5027);
    for (int i = 0; i < 6; ++i) {
        // Slot 1's flags are written without kLink, so finding that bit afterwards shows that the
        // hand-over set it.
        if (i == 5) put32(1, wr::flags_low, kRing | kReversal);
        frame(move_thrown_sequence, 1, 0);
    }
    EXPECT_EQ(motion(1), 5014);
    EXPECT_EQ(action(1), 10);
    EXPECT_EQ(phase(1), 3);
    EXPECT_EQ(low(0) & kLink, 0u);
    EXPECT_NE(low(1) & kLink, 0u);
    // The pair's lead moves as a whole: link bit and follower leave slot 0 together and are set on
    // slot 1, which now names slot 0 as its follower.
    EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
    EXPECT_EQ(rig.h.read_u8(W(1) + wr::follower), 0);
    // Of the old thrower's three state bits only kAlt passes to the new thrower. The style bit
    // stays behind in slot 0's own state word, where the release still finds it.
    EXPECT_EQ(u32(1, kStateWord), kAlt);
    // The new thrower at step 3: common move 4 on the old one, both turn round, and the old
    // thrower's style bit gives 5016 with common move 5.
    rig.clear();
    // Motion 5014 has 5 frames left here, so the sixth call sees 0 and carries out the damage, the
    // placing and the release; the seventh plays a frame of 5016.
    for (int i = 0; i < 7; ++i) frame(move_corner_sequence, 1, 0);
    const std::string v = hx(1), t = hx(0);
    EXPECT_EQ(calls({"wrestler_select_common_move", "act_apply_move_damage", "throw_pair_place"}),
              (std::vector<std::string>{
                  "wrestler_select_common_move(" + v + ",4)", "act_apply_move_damage(" + v + "," + v + "," + t + ")",
                  "throw_pair_place(" + v + "," + t + ")", "wrestler_select_common_move(" + v + ",5)"}));
    EXPECT_EQ(motion(1), 5016);
    EXPECT_EQ(phase(1), 2);
    // Each facing gets half a turn and is wrapped: 300 becomes -1748, and 2348 comes back to 300.
    EXPECT_EQ(facing(0), 300 + 2048 - 4096);
    EXPECT_EQ(facing(1), 300);
}

TEST_F(MatchThrows, PairPlaceSetsTheThrownAtItsCentrePlusTheOffsetAndTheThrower73AndAHalfInFront) {
    rig.h.write_f32(data::throw_pair_offset_x, 10.0f);
    rig.h.write_f32(data::throw_pair_offset_z, 20.0f);
    at(1, 100.0f, -40.0f);
    // Position and centre now differ by 10 in x, which shows that the placing starts from the
    // centre.
    rig.h.write_f32(W(1) + wr::centre, 110.0f);
    put32(1, wr::facing, 1024); // sin 1, cos 0
    rig.h.call(throw_pair_place, {W(0), W(1)});
    // With sine 1 and cosine 0 the offset (10, 20) turns into (20, -10). Added to the centre (110,
    // -40) it gives (130, -50), and the thrower then stands 73.5 further along the thrown's
    // facing, at x 203.5.
    EXPECT_NEAR(f(1, wr::position), 110.0f + 20.0f, 1e-3);
    EXPECT_NEAR(f(1, wr::position + 8), -40.0f - 10.0f, 1e-3);
    EXPECT_NEAR(f(0, wr::position), 130.0f + 73.5f, 1e-3);
    EXPECT_NEAR(f(0, wr::position + 8), -50.0f, 1e-3);
}

// Slot 0 throws slot 1 through the action dispatch, both handlers in one frame loop (the
// thrower first, as it leads the pair): the plain throw ends with slot 1 running off, and on a
// second throw slot 1 reverses at the swing's end and throws slot 0 back.
TEST_F(MatchThrows, SceneThrowerAndThrownInOneFrameLoopPlainAndReversed) {
    // The table holds one 4-byte address for each action number.
    rig.h.write_u32(data::action_handler_table + 4 * 10, kThrowerHandler);
    rig.h.write_u32(data::action_handler_table + 4 * 11, kThrownHandler);
    rig.h.write_u16(data::intro_flags, 0x2);
    // Once the throw ends, the dispatch goes on into standing and running in the same scene.
    // Recording fakes keep those actions' input, separation, clamping and run steps from altering
    // the trace.
    for (uint32_t f : {act_walk_by_input, act_neutral_try_cdown, act_neutral_try_r, act_neutral_try_b,
                       act_neutral_try_a, act_neutral_try_l, act_neutral_try_stick, wrestler_separate_from_others,
                       wrestler_clamp_to_area, move_run_step})
        rig.fake(f);
    // What one frame looks like for both slots, so that a scene can be compared with a table row
    // by row.
    struct Row {
        int16_t action[2], phase[2], motion[2], left[2];
        bool operator==(const Row& o) const {
            for (int s = 0; s < 2; ++s)
                if (action[s] != o.action[s] || phase[s] != o.phase[s] || motion[s] != o.motion[s] ||
                    left[s] != o.left[s])
                    return false;
            return true;
        }
    };
    // Plays a scene and returns one row a frame. reverse_at is the frame before which slot 1
    // raises its reversal; -1 matches no frame and gives the plain throw.
    const auto run = [&](int frames, int reverse_at) {
        std::vector<Row> trace;
        for (int f = 0; f < frames; ++f) {
            if (f == reverse_at) put32(1, wr::flags_low, low(1) | kReversal);
            for (uint32_t s : {0u, 1u}) {
                act(s, s ^ 1);
                // A handler that changes the action leaves kLowActionChanged set, and the new
                // action's handler then runs within the same frame. That is why the hand-over and
                // the start of running show up in one row, without an empty frame between.
                do rig.h.call(wrestler_action_dispatch);
                while (low(s) & kLowActionChanged);
            }
            Row r{};
            for (uint32_t s = 0; s < 2; ++s) {
                r.action[s] = action(s), r.phase[s] = phase(s);
                // Motion and frames left are kept only for the two throw actions; for others they
                // are written as 0, as in the expected rows.
                const bool shown = action(s) == 10 || action(s) == 11;
                r.motion[s] = shown ? motion(s) : 0;
                r.left[s] = shown ? s16(s, wr::frames_left) : 0;
            }
            // The row is stored before the tick, so a motion of 3 frames reads 3, 2, 1 and the
            // next motion starts in the following row.
            trace.push_back(r);
            for (uint32_t s = 0; s < 2; ++s) tick(s);
        }
        return trace;
    };
    lengths = {{5010, 3}, {5011, 3}, {5012, 2}, {5013, 2}, {5014, 2}, {5015, 2}};
    hold(0);
    std::vector<Row> plain = run(6, -1);
    // The last row takes its phases from the trace itself, so that frame is compared by its
    // actions only.
    const std::vector<Row> want_plain = {
        {{10, 11}, {1, 1}, {5010, 5011}, {3, 3}}, // the swing toward side 2 (behind W)
        {{10, 11}, {1, 1}, {5010, 5011}, {2, 2}},
        {{10, 11}, {1, 1}, {5010, 5011}, {1, 1}},
        {{10, 11}, {2, 2}, {5012, 5013}, {2, 2}}, // release and run-out
        {{10, 11}, {2, 2}, {5012, 5013}, {1, 1}},
        {{41, 3}, {plain[5].phase[0], plain[5].phase[1]}, {0, 0}, {0, 0}}, // W stands, V runs
    };
    ASSERT_EQ(plain.size(), want_plain.size());
    for (size_t f = 0; f < plain.size(); ++f) EXPECT_TRUE(plain[f] == want_plain[f]) << "plain frame " << f;
    EXPECT_EQ(low(0) & kLink, 0u);
    EXPECT_EQ(calls({"stats_count_received"}).size(), 1u);

    rig.clear();
    hold(0);
    // hold() sets only slot 0's flags, so slot 1's are put back by hand; the first throw has
    // changed them.
    put32(1, wr::flags_low, kRing);
    for (uint32_t s : {0u, 1u}) put16(s, wr::motion, 0);
    // The reversal is raised before frame 2, where one swing frame is still left. It waits there
    // and both routines act on it in frame 3. Slot 0 runs first and slot 1 must still hand over in
    // the same frame, though slot 0 has already become the thrown.
    std::vector<Row> rev = run(7, 2);
    const std::vector<Row> want_rev = {
        {{10, 11}, {1, 1}, {5010, 5011}, {3, 3}},
        {{10, 11}, {1, 1}, {5010, 5011}, {2, 2}},
        {{10, 11}, {1, 1}, {5010, 5011}, {1, 1}}, // V reverses on the swing's last frame
        {{11, 10}, {3, 3}, {5015, 5014}, {2, 2}}, // both hand over in one frame
        {{11, 10}, {3, 3}, {5015, 5014}, {1, 1}},
        {{11, 10}, {2, 2}, {5013, 5012}, {2, 2}}, // common move 4 on slot 0; release
        {{11, 10}, {2, 2}, {5013, 5012}, {1, 1}},
    };
    ASSERT_EQ(rev.size(), want_rev.size());
    for (size_t f = 0; f < rev.size(); ++f) EXPECT_TRUE(rev[f] == want_rev[f]) << "reversed frame " << f;
    // One damage call in the scene: slot 1, now the thrower, hurts slot 0 as the reversal passes
    // into the release.
    EXPECT_EQ(calls({"act_apply_move_damage"}),
              (std::vector<std::string>{"act_apply_move_damage(" + hx(1) + "," + hx(1) + "," + hx(0) + ")"}));
    EXPECT_NE(low(1) & kLink, 0u);
    EXPECT_EQ(low(0) & kLink, 0u);
}

// ---- the carried run ----

TEST_F(MatchThrows, SideRunChoosesTheNearerEndTheFreeWayOrTheHeldOnes) {
    struct Case {
        const char* what;
        int16_t action, side;
        float x, z;
        uint16_t held;
        uint32_t occupied;
        // The direction memory after the call; the return value, 1 for the mirrored motions, is
        // checked separately.
        uint16_t dirs;
        uint32_t mirrored;
    };
    // At exactly 0 the way that is not mirrored for action 12 wins. Action 14 has the opposite
    // sense, so 0x800 on side 1 is mirrored for 12 but not for 14. Held directions are cut down to
    // those along the side: 0x0B00 on side 0 leaves 0x300, while 0x0C00 leaves nothing and the
    // nearer end decides.
    const Case cases[] = {
        {"side 0 at 0", 12, 0, 0.0f, 0.0f, 0, 0, 0x100, 0},
        {"side 2 at 0", 12, 2, 0.0f, 0.0f, 0, 0, 0x200, 0},
        {"side 1 at 0", 12, 1, 0.0f, 0.0f, 0, 0, 0x400, 0},
        {"side 3 at 0", 12, 3, 0.0f, 0.0f, 0, 0, 0x800, 0},
        {"side 0 left of centre", 12, 0, -1.0f, 0.0f, 0, 0, 0x200, 1},
        {"side 1 above centre, action 14", 14, 1, 0.0f, 1.0f, 0, 0, 0x800, 0},
        {"first way occupied", 12, 0, 50.0f, 0.0f, 0, 0x100, 0x200, 1},
        {"second way occupied", 12, 0, -50.0f, 0.0f, 0, 0x200, 0x100, 0},
        {"both occupied", 12, 0, -50.0f, 0.0f, 0, 0x300, 0x200, 1},
        {"held both ways", 12, 0, -50.0f, 0.0f, 0x0B00, 0, 0x300, 0},
        {"held across the side", 14, 0, 50.0f, 0.0f, 0x0C00, 0, 0x100, 1},
    };
    // A scratch address for the direction memory, which the routine reads as the held directions
    // and overwrites with its choice.
    constexpr uint32_t kAt = 0x80400100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.action);
        put16(0, wr::side_index, c.side);
        at(0, c.x, c.z);
        occupied = c.occupied;
        rig.h.write_u16(kAt, c.held);
        EXPECT_EQ(ask(side_run_choose_dir, {W(0), W(1), kAt}), c.mirrored);
        EXPECT_EQ(rig.h.read_u16(kAt), c.dirs);
    }
}

TEST_F(MatchThrows, CarriedRunTurnsRunsCarryingTheOpponentAndEndsAtTheLineOrOnContact) {
    struct Case {
        const char* what;
        int16_t action;
        int32_t end_edge;
        bool touch;
        uint16_t held, dirs; // direction memory before and after the narrowing
        int16_t m0;
        int16_t end_motion;
    };
    // Both on side 0 (slot 1's quarter for action 12, slot 0's own for 14); slot 0 left of the
    // middle runs left unless it holds right: left is the mirrored way of action 12, right that
    // of action 14.
    const Case cases[] = {
        {"line", 12, 1, false, 0x100, 0x100, 5458, 5462},
        {"touched in front", 12, 0, true, 0x900, 0x100, 5458, 5464},
        {"beyond the line", 14, 2, false, 0, 0x200, 5474, 5480},
        {"mirrored line", 12, 1, false, 0, 0x200, 5466, 5470},
        {"mirrored, action 14", 14, 1, false, 0x100, 0x100, 5482, 5486},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.action);
        put16(0, wr::sub_state, 0);
        put32(0, wr::flags_low, kRing | kLink);
        rig.h.write_u8(W(0) + wr::follower, 1);
        put16(0, wr::ring_side, 0);
        put16(1, wr::ring_side, 0);
        put32(0, wr::facing, 0);
        at(0, -20.0f, 100.0f);
        at(1, -20.0f, 150.0f);
        put16(0, wr::motion, 0);
        rig.h.write_u16(data::grapple_followup_input, c.held);
        // The three motions of a run lie 2 apart: the turn m0, the run m0 + 2, and then m0 + 4 at
        // the line or m0 + 6 when blocked. The run itself keeps the default length, as it is ended
        // by the edge or by contact.
        lengths = {{c.m0, 3}, {int16_t(c.m0 + 4), 2}, {int16_t(c.m0 + 6), 2}};
        edge = 0;
        touched = false;
        rig.clear();
        std::vector<int16_t> seen;
        for (int f = 0; f < 12 && action(0) == c.action; ++f) {
            // By frame 5 the three-frame turn is over, so the end is met while the pair is
            // running.
            if (f == 5) edge = c.end_edge, touched = c.touch;
            frame(move_run_glide, 0, 1);
            if (seen.empty() || seen.back() != motion(0)) seen.push_back(motion(0));
        }
        EXPECT_EQ(seen, (std::vector<int16_t>{c.m0, int16_t(c.m0 + 2), c.end_motion}));
        EXPECT_EQ(rig.h.read_u16(data::grapple_followup_input), c.dirs);
        // The quarter turn: -1024, or +1024 mirrored; the run at 8 along the memory's heading.
        const bool mirrored = c.m0 == 5466 || c.m0 == 5482;
        EXPECT_EQ(facing(0), mirrored ? 1024 : -1024);
        // 0x100 takes the second heading of the table and 0x200 the fourth, so the run follows the
        // narrowed memory and not the wrestler's facing.
        const int32_t heading = c.dirs == 0x100 ? md::kSideHeadings[1] : md::kSideHeadings[3];
        const float vx = 8.0f * float(std::sin(heading * M_PI / 2048.0));
        EXPECT_NEAR(f(0, wr::displacement), vx, 1e-4);
        // Slot 1 carried the same way as slot 0 (50 apart all along).
        EXPECT_NEAR(f(1, wr::position) - f(0, wr::position), 0.0f, 1e-3);
        EXPECT_NEAR(f(1, wr::position + 8) - f(0, wr::position + 8), 50.0f, 1e-3);
        // Only an edge result of 1 is a completed run: it counts as received and ends in the
        // neutral action. Contact or a result of 2 goes through act_end_move and is not counted.
        const bool at_line = c.end_edge == 1;
        EXPECT_EQ(calls({"stats_count_received"}).size(), at_line ? 1u : 0u);
        EXPECT_EQ(calls({"act_end_move"}).size(), at_line ? 0u : 1u);
        if (at_line) {
            EXPECT_EQ(action(0), kActionNeutral);
        }
        EXPECT_EQ(low(0) & kLink, 0u);
        EXPECT_EQ(rig.h.read_u8(W(0) + wr::follower), 0xFF);
        EXPECT_EQ(calls({"stats_count_move"}), (std::vector<std::string>{"stats_count_move(" + hx(0) + ",0,39)"}));
    }
}

TEST_F(MatchThrows, ACarriedRunWithoutADirectionReadsNoHeadingAndEndsBlocked) {
    // Starts in the turning step with no frames left, so the first call goes straight to picking
    // the run's heading.
    start(0, 12, 1);
    put16(0, wr::motion, 5458);
    put16(0, wr::frames_left, 0);
    rig.h.write_u16(data::grapple_followup_input, 0);
    // An empty direction memory leads to index -1, the word just before the table. It is filled
    // with a value that would spoil the displacement if it were read.
    rig.h.write_u32(data::side_run_headings - 4, 0x7FFFFFFF);
    testing::internal::CaptureStderr();
    frame(move_run_glide, 0, 1);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("run direction -1 refused"), std::string::npos);
    EXPECT_EQ(f(0, wr::displacement), 0.0f);
    EXPECT_EQ(f(0, wr::displacement + 8), 0.0f);
    // Neither edge nor contact is reported here, so the blocked ending follows from the refused
    // direction alone.
    frame(move_run_glide, 0, 1);
    EXPECT_EQ(motion(0), 5464);
    EXPECT_EQ(phase(0), 4);
}

// ---- props ----

class MatchPropMoves : public MatchThrows {
protected:
    // Puts the four prop records and the slots' prop indices back to unused. 0xFF in a record's
    // first byte is what marks it free, and 0xFF in prop_of_slot says that the slot has no prop.
    void free_all() {
        for (uint32_t r = 0; r < 4; ++r) {
            rig.h.write_u8(prop_request_rec(r) + 0, 0xFF);
            rig.h.write_u8(prop_request_rec(r) + 1, 0xFF);
            rig.h.write_u8(prop_request_rec(r) + 2, 0xFF);
            rig.h.write_u8(prop_request_rec(r) + 3, 0);
            rig.h.write_u8(prop_state_rec(r), 1);
        }
        for (uint32_t s = 0; s < 4; ++s) rig.h.write_u8(data::prop_of_slot + s, 0xFF);
    }
    // Signed, because -1 says that no record can be given. The call does not itself mark the
    // record as taken, so the tests write its first byte between calls.
    int32_t alloc() { return int32_t(ask(prop_alloc, {})); }
};

TEST_F(MatchPropMoves, AllocationKeepsAsManyRecordsFreeAsWrestlerSlotsAreEmpty) {
    free_all();
    EXPECT_EQ(alloc(), 0);
    rig.h.write_u8(prop_request_rec(0), 4);
    EXPECT_EQ(alloc(), 1); // three free
    rig.h.write_u8(prop_request_rec(2), 4);
    // A record is given only while more are free than there are empty slots: 3 free against 2
    // empty passes, 2 against 2 does not. Filling slots 2 and 3 lowers the reserve to 0, and
    // record 1 becomes available again.
    EXPECT_EQ(alloc(), -1); // two free with two wrestlers
    for (uint32_t s : {2u, 3u}) rig.h.write_u16(W(s) + wr::character, uint16_t(s));
    EXPECT_EQ(alloc(), 1);
    rig.h.write_u8(prop_request_rec(1), 4);
    rig.h.write_u8(prop_request_rec(3), 4);
    EXPECT_EQ(alloc(), -1); // none free
}

TEST_F(MatchPropMoves, AShotLaunchesOnePropOnTheEventFrameAimedAtTheTarget) {
    for (const uint8_t kind : {0, 1, 2}) {
        SCOPED_TRACE(kind);
        free_all();
        rig.h.write_u8(W(0) + 0x36A, kind);
        // The byte after the kind holds the frame on which the shot happens, 4 here.
        rig.h.write_u8(W(0) + 0x36B, 4);
        put32(0, wr::facing, 0);
        const float l[3] = {10.0f, 100.0f, 20.0f}, t[3] = {10.0f, 160.0f, 320.0f};
        for (uint32_t i = 0; i < 3; ++i) {
            rig.h.write_f32(W(0) + 0x90 + 4 * i, l[i]);
            rig.h.write_f32(W(0) + 0xA0 + 4 * i, l[i]);
            rig.h.write_f32(W(1) + 0xA0 + 4 * i, t[i]);
        }
        int launched = 0;
        for (int16_t fr = 0; fr < 10; ++fr) {
            put16(0, wr::frame, fr);
            // Every frame from 0 to 9 asks for a launch and the results are added up, so a total
            // of 1 means that exactly one of them fired.
            launched += int(ask(prop_launch, {W(0), W(1), 0}));
        }
        EXPECT_EQ(launched, kind == 0 ? 0 : 1);
        if (kind == 0) continue;
        const uint32_t r = prop_request_rec(0);
        EXPECT_EQ(s8(data::prop_of_slot), 0);
        EXPECT_EQ(s8(r + 0), kind == 1 ? 5 : 4);
        EXPECT_EQ(s8(r + 1), kind == 1 ? 5 : 4);
        EXPECT_EQ(s8(r + 2), -1);
        EXPECT_EQ(rig.h.read_u8(r + 3), kind == 1 ? 0x2 : 0x4);
        EXPECT_NEAR(rig.h.read_f32(r + 0x04), 10.0f, 1e-3);
        EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x08), 130.0f);
        EXPECT_NEAR(rig.h.read_f32(r + 0x0C), 40.0f, 1e-3);
        EXPECT_EQ(rig.h.read_s32(r + 0x1C), 0); // straight along +z
        // The target lies 320 - 20 = 300 ahead, and that distance divided by the data's divisor
        // gives the speed. The start point checked above is 20 in front of the launcher, but the
        // distance is taken from the launcher itself.
        EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x20), 300.0f / float(md::kShotDivisor));
        EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x24), -3.0f);
        EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x28), 2.0f);
        EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x2C), 0.0f);
        EXPECT_EQ(rig.h.read_u8(prop_state_rec(0)), 0);
    }
    // A launcher whose slot byte names no slot is refused, and takes no record.
    free_all();
    // The slot byte is used to index prop_of_slot, which has four entries. Kind and frame are
    // still those of a valid launch, so the slot is the only ground for refusal.
    rig.h.write_u8(W(0) + wr::slot, 7);
    put16(0, wr::frame, 4);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ask(prop_launch, {W(0), W(1), 0}), 0u);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("wrestler slot 7 refused"), std::string::npos);
    EXPECT_EQ(s8(prop_request_rec(0)), -1);
    rig.h.write_u8(W(0) + wr::slot, 0);
    // No record to spare: nothing launched.
    free_all();
    // Two records taken leave two free for two empty slots, so the allocation returns -1 although
    // free records exist.
    rig.h.write_u8(prop_request_rec(0), 4);
    rig.h.write_u8(prop_request_rec(1), 4);
    put16(0, wr::frame, 4);
    EXPECT_EQ(ask(prop_launch, {W(0), W(1), 0}), 0u);
}

TEST_F(MatchPropMoves, TheTossIsOneCharactersOnFrame42AndOtherModesLaunchNothing) {
    rig.h.write_f32(W(0) + 0x90, 5.0f);
    rig.h.write_f32(W(0) + 0x94, 60.0f);
    rig.h.write_f32(W(0) + 0x98, -7.0f);
    put32(0, wr::facing, 700);
    struct Case {
        uint16_t character;
        int16_t frame, mode;
        uint32_t launched;
    };
    // One row meets all three conditions, character, frame and mode; each of the others breaks a
    // single one. The frame is tried on both sides of 42.
    for (const Case& c : {Case{0x702, 42, 1, 1}, Case{0x702, 41, 1, 0}, Case{0x702, 43, 1, 0}, Case{0x701, 42, 1, 0},
                          Case{0x702, 42, 2, 0}}) {
        free_all();
        put16(0, wr::character, c.character);
        put16(0, wr::frame, c.frame);
        EXPECT_EQ(ask(prop_launch, {W(0), 0, uint32_t(c.mode)}), c.launched) << c.character << " " << c.frame;
    }
    // The last row launched nothing, so the toss is made once more for its record to be examined.
    free_all();
    put16(0, wr::character, 0x702);
    put16(0, wr::frame, 42);
    ask(prop_launch, {W(0), 0, 1});
    const uint32_t r = prop_request_rec(0);
    EXPECT_EQ(s8(r), 5);
    EXPECT_EQ(rig.h.read_u8(r + 3), 0x2);
    EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x08), 85.0f);
    // The toss has no target, the second argument being 0, so it flies along the launcher's own
    // facing.
    EXPECT_EQ(rig.h.read_s32(r + 0x1C), 700);
    EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x28), 8.5f);
    EXPECT_FLOAT_EQ(rig.h.read_f32(r + 0x2C), -1.0f);
}

TEST_F(MatchPropMoves, TheStainComesSevenFramesAfterTheShotAndRefusesAPropIndexOutsideTheFour) {
    rig.h.write_u8(W(0) + 0x36A, 1);
    rig.h.write_u8(W(0) + 0x36B, 4);
    rig.h.write_u8(data::prop_of_slot, 2);
    // The shot's frame is 4, so the stain is due on frame 11. Running on to 14 shows that it comes
    // once and is not repeated.
    for (int16_t fr = 0; fr < 15; ++fr) {
        put16(0, wr::frame, fr);
        rig.h.call(move_stain_target, {W(0), W(1)});
    }
    EXPECT_EQ(calls({"wrestler_apply_colour_index"}), (std::vector<std::string>{"wrestler_apply_colour_index(1,2)"}));
    rig.clear();
    rig.h.write_u8(data::prop_of_slot, 0xFF);
    // The due frame again, so that the missing prop is the only reason for the colour call to be
    // left out.
    put16(0, wr::frame, 11);
    testing::internal::CaptureStderr();
    rig.h.call(move_stain_target, {W(0), W(1)});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("prop index -1 refused"), std::string::npos);
    EXPECT_TRUE(calls({"wrestler_apply_colour_index"}).empty());
}

TEST_F(MatchPropMoves, ReachCircleSpansTheNearestAndFarthestPointsAndAPropWithoutPointsGivesTheCentre) {
    constexpr uint32_t kOut = 0x80400200;
    at(0, 10.0f, 20.0f);
    rig.h.write_u8(data::prop_of_slot, 1);
    const uint32_t look = prop_state_rec(1);
    struct Case {
        const char* what;
        std::vector<std::pair<float, float>> points; // match x, z
        float cx, radius, cz;
    };
    const Case cases[] = {
        {"no points", {}, 10.0f, 0.0f, 20.0f},
        {"one point", {{40.0f, 60.0f}}, 40.0f, 0.0f, 60.0f},
        {"three points",
         {{20.0f, 20.0f}, {10.0f, 80.0f}, {-30.0f, 20.0f}},
         15.0f,
         float(std::hypot(10.0, 60.0) / 2.0),
         50.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u8(look + 1, uint8_t(c.points.size()));
        for (size_t i = 0; i < c.points.size(); ++i) {
            // Points are 12 bytes apart, and their x is stored with the opposite sign to match
            // coordinates.
            rig.h.write_f32(look + 0x2C + 12 * uint32_t(i), -c.points[i].first);
            rig.h.write_f32(look + 0x2C + 12 * uint32_t(i) + 8, c.points[i].second);
        }
        rig.h.call(prop_reach_circle, {W(0), kOut});
        EXPECT_NEAR(rig.h.read_f32(kOut), c.cx, 1e-4);
        EXPECT_NEAR(rig.h.read_f32(kOut + 4), c.radius, 1e-4);
        EXPECT_NEAR(rig.h.read_f32(kOut + 8), c.cz, 1e-4);
    }
    // A prop index outside the four: refused, the centre with radius 0.
    rig.h.write_u8(data::prop_of_slot, 9);
    testing::internal::CaptureStderr();
    rig.h.call(prop_reach_circle, {W(0), kOut});
    EXPECT_NE(testing::internal::GetCapturedStderr().find("prop index 9 refused"), std::string::npos);
    EXPECT_EQ(rig.h.read_f32(kOut + 4), 0.0f);
}

TEST_F(MatchPropMoves, TheSearchGlidesSearchesAndComesBackWithARandomKindOrEmptyHanded) {
    struct Case {
        const char* what;
        bool chance;
        int32_t draw;
        int16_t motion;
        uint32_t flags;
        int8_t kind;
    };
    // A draw from 0 to 999 is split into steps of 250: 249 is still kind 0, 250 is kind 1 and 999
    // is kind 3. Kinds 0 and 1 come back with motion 5297 and both flag bits, kind 3 with 5296 and
    // one bit.
    const Case cases[] = {
        {"chance fails", false, 0, 5298, 0, -1},
        {"kind 0", true, 249, 5297, 0xC000, 0},
        {"kind 1", true, 250, 5297, 0xC000, 1},
        {"kind 3", true, 999, 5296, 0x4000, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        free_all();
        start(0, 30);
        put32(0, wr::flags_high, 0);
        put16(0, wr::motion, 0);
        // Action 30 plans no glide of its own: the glide left in the record takes two frames.
        put16(0, wr::counter, 2);
        rig.h.write_f32(W(0) + wr::displacement, 0.0f);
        rig.h.write_f32(W(0) + wr::displacement + 8, 0.0f);
        chance = c.chance;
        draw = c.draw;
        rig.clear();
        std::vector<int16_t> seen;
        for (int f = 0; f < 30 && action(0) == 30; ++f) {
            frame(move_prop_search, 0, 1);
            // The action is checked again after the frame, so the motion present when the search
            // has already ended is not added to the list.
            if (action(0) == 30 && (seen.empty() || seen.back() != motion(0))) seen.push_back(motion(0));
            // The flag has to be up during the approach and the search, steps 0 and 1; later steps
            // are not checked for it.
            if (phase(0) < 2) {
                EXPECT_NE(high(0) & 0x4, 0u);
            }
        }
        ASSERT_EQ(seen.size(), 3u);
        EXPECT_EQ(seen[1], 5279);
        EXPECT_EQ(seen[2], c.motion);
        EXPECT_EQ(high(0) & 0xC000, c.flags);
        // With the records freed, the find goes into record 0. The kind stands in its first two
        // bytes, and the third turns from 0xFF to 0. Empty-handed, all three keep 0xFF.
        EXPECT_EQ(s8(prop_request_rec(0)), c.kind);
        EXPECT_EQ(s8(prop_request_rec(0) + 1), c.kind);
        EXPECT_EQ(s8(prop_request_rec(0) + 2), c.kind == -1 ? -1 : 0);
        EXPECT_EQ(action(0), 1);
        EXPECT_EQ(calls({"prop_drop_pending"}).size(), 1u);
        EXPECT_EQ(calls({"wrestler_glide_plan"}), (std::vector<std::string>{"wrestler_glide_plan(" + hx(0) + ",0)"}));
    }
}

} // namespace
