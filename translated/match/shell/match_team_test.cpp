// The glide to a planned spot, the ring levels (leaving, entering and falling out of the ring, the
// side roll, the walks to the corner and the edge) and team play with the corner exchange, on
// four wrestler records of our own: motions have lengths of our choosing (the rig's motion
// start), a frame runs the routine under test and then ticks every motion.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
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

// Address that each of the four records gets as its params pointer, so a byte written through it,
// such as the ability word at +0x24, holds for all four wrestlers at once.
constexpr uint32_t kParams = 0x80300100;
// The three level bits of flags_low and their mask (0x4 | 0x8 | 0x10 = 0x1C). A wrestler stands on
// one level at a time, so after a frame exactly one of them should be set; `bits` counts them
// through the mask.
constexpr uint32_t kRing = 0x4, kApron = 0x8, kFloor = 0x10, kLevels = 0x1C;
// More bits of flags_low: the wrestler now fighting for its team, the one driven by the CPU, and
// the mark the fixture gives slots 0 and 1, which sends a walking partner to corner 0 instead of
// the opposite end.
constexpr uint32_t kActive = 0x2, kCpu = 0x1, kTeamCorner = 0x20000000;
// Bits of flags_high used in team play: a waiting partner away from its post, the time-out that
// follows when it stays away too long, and the mark put on the wrestler who has just handed over.
constexpr uint32_t kStray = 0x20000, kStrayOut = 0x40000, kCameIn = 0x80000;

// Fixture with two teams, slots 0 and 1 against slots 2 and 3. Routines run on real record bytes
// in the rig's memory, while the calls whose outcome a test wants to choose or count are faked.
// Records aren't reset between the rows of a table, so a row has to write each field it depends
// on.
class MatchTeam : public ::testing::Test {
protected:
    MatchTeam() {
        match_test::plant_for_actions(rig, false);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            rig.h.write_u16(w + wr::character, uint16_t(s));
            rig.h.write_u32(w + wr::params, kParams);
            // The slot pairs come from flipping one bit: s ^ 2 gives the opponent (0 with 2, 1
            // with 3) and s ^ 1 the partner (0 with 1, 2 with 3). Several tests overwrite the
            // partner byte to reach the refusals.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 2));
            rig.h.write_u8(w + wr::watched, uint8_t(s ^ 1));
            // 0xFF is outside the slot numbers 0..3, so the three link bytes name no wrestler.
            for (uint32_t b : {wr::link1, wr::link2, wr::follower}) rig.h.write_u8(w + b, 0xFF);
            rig.h.write_u16(w + wr::health, 100);
            rig.h.write_u32(w + wr::flags_low, kRing | (s < 2 ? kTeamCorner : 0));
        }
        rig.h.write_u32(data::act_ctx_current2, wrestler(0));
        rig.h.write_u32(data::act_ctx_opponent2, wrestler(2));
        // Stands in for the game's motion start. It clears the motion state and writes a length at
        // +4, taken from `lengths` when the motion is listed there and 3 otherwise. The map is
        // looked up at call time, so a test can set a length after the fixture is built and it
        // still counts for the next start.
        rig.fake(game::motion_start, [this](uint8_t* rdram, RegisterContext* ctx) {
            const uint32_t state = gpr_u32(ctx, reg::a0);
            // The motion number is cut to its low 16 bits and read as signed, which makes it match
            // the int16_t keys of the map.
            const auto m = lengths.find(int16_t(gpr_u32(ctx, reg::a1)));
            rdram_write_u32(rdram, state, 0);
            rdram_write_u8(rdram, state + 4, m == lengths.end() ? 3 : m->second);
            rdram_write_u8(rdram, state + 5, 0);
            rdram_write_u8(rdram, state + 6, 0);
            rdram_write_u8(rdram, state + 7, 0);
        });
        rig.quiet(game::motion_start);
        // The log of this call is what motions_started reads; without the spy each check on the
        // motions played would see an empty list.
        rig.spy(wrestler_set_motion);
        rig.quiet(game::motion_update);
        // These have no effect on the records here, but their calls are logged. A fall that
        // finishes through act_end_move therefore leaves the action number as it was, and the fall
        // test looks for the logged call instead.
        for (uint32_t f : {wrestler_separate_from_others, wrestler_select_common_move, act_apply_move_damage,
                           act_mash_counter, act_end_move, wrestler_apply_motion_end, act_walk_by_input})
            rig.fake(f);
        // The area test notes which level bits the wrestler had at the moment of the call and
        // reports 0. That shows a bit that is set for the test and gone again by the end of the
        // frame, which no check after the frame could see. The list isn't part of the rig's log,
        // so tests clear it separately from rig.clear().
        rig.fake(wrestler_clamp_to_area, [this](uint8_t* rdram, RegisterContext* ctx) {
            clamp_levels.push_back(rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + wr::flags_low) & kLevels);
            set_result_u32(ctx, 0);
        });
        rig.fake(act_recovery_time,
                 [this](uint8_t*, RegisterContext* ctx) { set_result_u32(ctx, uint32_t(recovery)); });
        // The draw succeeds whenever it is made, so a result of 0 from a routine under test means
        // it didn't draw at all; `draws` confirms that.
        rig.fake(random_chance, [this](uint8_t*, RegisterContext* ctx) {
            ++draws;
            set_result_u32(ctx, 1);
        });
    }
    uint32_t w(uint32_t s) const { return wrestler(s); }
    int16_t s16(uint32_t s, uint32_t at) { return rig.h.read_s16(w(s) + at); }
    // Stores the low 16 bits, so a negative value such as side -1 goes in as 0xFFFF and comes back
    // as -1 through s16.
    void put16(uint32_t s, uint32_t at, int16_t v) { rig.h.write_u16(w(s) + at, uint16_t(v)); }
    uint32_t low(uint32_t s) { return rig.h.read_u32(w(s) + wr::flags_low); }
    uint32_t high(uint32_t s) { return rig.h.read_u32(w(s) + wr::flags_high); }
    void set_low(uint32_t s, uint32_t v) { rig.h.write_u32(w(s) + wr::flags_low, v); }
    void set_high(uint32_t s, uint32_t v) { rig.h.write_u32(w(s) + wr::flags_high, v); }
    // Places root and body centre together, x at +0 and z at +8, and leaves the height alone. Both
    // matter: the glide measures from the centre, while x() and z() read the root. A test that
    // wants them apart writes the root again afterwards.
    void at(uint32_t s, float x, float z) {
        rig.h.write_f32(w(s) + wr::position, x);
        rig.h.write_f32(w(s) + wr::position + 8, z);
        rig.h.write_f32(w(s) + wr::centre, x);
        rig.h.write_f32(w(s) + wr::centre + 8, z);
    }
    float x(uint32_t s) { return rig.h.read_f32(w(s) + wr::position); }
    float z(uint32_t s) { return rig.h.read_f32(w(s) + wr::position + 8); }
    int32_t facing(uint32_t s) { return rig.h.read_s32(w(s) + wr::facing); }
    // Sets the action and its step directly, without going through the game's change of action, so
    // nothing else in the record is prepared. A step of 0 makes the routine begin with its own
    // set-up.
    void start(uint32_t s, int16_t action, int16_t step = 0) {
        put16(s, wr::action, action);
        put16(s, wr::phase, step);
    }
    // Writes both rule and option flags each time; calling it with one argument also clears
    // options that an earlier row had set.
    void team_play(bool on, uint16_t options = 0) {
        rig.h.write_u16(game::data::rule_flags, on ? kRuleTag : 0);
        rig.h.write_u16(game::data::option_flags, options);
    }
    // The routine for slot s as the dispatch runs it, with the frame's buttons.
    void run(const Routine& routine, uint32_t s, uint16_t held = 0, uint16_t pressed = 0) {
        rig.h.write_u32(data::act_ctx_current2, w(s));
        rig.h.write_u16(data::act_input_held, held);
        rig.h.write_u16(data::act_input_pressed, pressed);
        rig.h.call(routine);
    }
    // One frame of the routine for slot s, then the motions tick.
    void frame(const Routine& routine, uint32_t s = 0, uint16_t held = 0, uint16_t pressed = 0) {
        // The routine comes first and the tick second. A motion started in this frame gets its
        // first tick at once, and the routine sees the end of a motion on the frame after the tick
        // that ended it. Swapping the two would shift each frame count in these tests.
        run(routine, s, held, pressed);
        rig.h.call(wrestler_motion_tick_all);
    }
    // Lists the motion numbers in the order they were started by cutting the second argument out
    // of each logged call. The log holds arguments in hex, so 1504 there becomes 5380 here.
    std::vector<int16_t> motions_started() {
        std::vector<int16_t> out;
        for (const std::string& c : rig.calls_of({"wrestler_set_motion"})) {
            const size_t a = c.find(',') + 1;
            out.push_back(int16_t(std::stoul(c.substr(a, c.find(',', a) - a), nullptr, 16)));
        }
        return out;
    }
    // Calls a routine and hands back its result register, for the routines that answer a question
    // or report that they are done.
    uint32_t ask(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(f, args);
        return rig.h.v0();
    }
    // Number of levels a flag word claims: 1 is the rule, 0 means the wrestler is nowhere and 2 or
    // more that an old level wasn't taken away.
    static int bits(uint32_t v) { return __builtin_popcount(v & kLevels); }

    MatchRig rig;
    // Frames for a motion by its number; a motion that isn't listed lasts 3.
    std::map<int16_t, uint8_t> lengths;
    std::vector<uint32_t> clamp_levels;
    // Answer of the faked recovery time. Being odd, it also shows the rounding when it is halved:
    // 7 / 2 gives 3.
    int32_t recovery = 7;
    int draws = 0;
};

// ---- the glide ----

TEST_F(MatchTeam, GlidePlansTheTableSpotsAndStepsThereInItsFrames) {
    // One planned spot: where the wrestler and its facing start, what the table row reads besides
    // the action (side, remembered direction, motion length), and the spot, turn per frame and
    // frame count that must come out.
    struct Case {
        const char* what;
        int16_t action, side;
        float from_x, from_z;
        int32_t own_facing, partner_facing;
        uint16_t dir_memory;
        uint8_t motion_frames;
        float want_x, want_z;
        int32_t want_turn;
        int16_t want_frames;
    };
    // The frame count depends on the row: 6 for actions 70, 89 and 90, 8 for action 9, and the
    // motion's own length for actions 12 and 14, with 0 raised to 1 because the distance is
    // divided by it. The turn per frame drops its remainder: 1000 / 6 gives 166, and -2048 / 6
    // gives -341.
    const std::vector<Case> cases = {
        // Partner at (0, 0) facing +z: 130 in front, facing back at it (2048 wraps to -2048).
        {"action 70", 70, 0, 0.0f, 250.0f, 0, 0, 0, 0, 0.0f, 130.0f, -2048 / 6, 6},
        {"action 89 on side 3", 89, 3, 12.0f, -40.0f, md::kSideHeadings[3], 0, 0, 0, -173.0f, -40.0f, 0, 6},
        {"action 12 pulled left", 12, 0, -80.0f, 30.0f, 300, 0, 0x200, 5, -125.0f, 30.0f, 0, 5},
        {"action 12 not pulled", 12, 0, -20.0f, 30.0f, 300, 0, 0x200, 5, -20.0f, 30.0f, 0, 5},
        {"a turn of 1000", 70, 0, 0.0f, 250.0f, 1048, 0, 0, 0, 0.0f, 130.0f, 166, 6},
        {"a turn of -1000", 70, 0, 0.0f, 250.0f, -1048, 0, 0, 0, 0.0f, 130.0f, -166, 6},
        {"action 90 keeps the table's sign", 90, 2, 10.0f, 0.0f, md::kSideAnglesB[2], 0, 0, 0, 10.0f, -192.0f, 0, 6},
        {"action 9 from its corner", 9, 1, 0.0f, 0.0f, md::kDiagonalHeadings[1], 0, 0, 0, 0.0f, 0.0f, 0, 8},
        {"a motion of 0 frames takes one", 14, 1, 5.0f, 60.0f, 0, 0, 0x800, 0, 5.0f, 125.0f, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.action);
        put16(0, wr::side_index, c.side);
        at(0, c.from_x, c.from_z);
        // The root off the body centre: the plan puts it there first.
        rig.h.write_f32(w(0) + wr::position, c.from_x + 7.0f);
        rig.h.write_u32(w(0) + wr::facing, uint32_t(c.own_facing));
        rig.h.write_u8(w(0) + wr::frame_count, c.motion_frames);
        rig.h.write_u16(data::grapple_followup_input, c.dir_memory);
        at(1, 0.0f, 0.0f);
        rig.h.write_u32(w(1) + wr::facing, uint32_t(c.partner_facing));
        rig.h.call(wrestler_glide_plan, {w(0), w(1)});
        // Stops the test here on a wrong count, since the shares and the number of steps below are
        // worked out from the expected one.
        ASSERT_EQ(s16(0, wr::counter), c.want_frames);
        EXPECT_EQ(rig.h.read_s32(w(0) + wr::turn_step), c.want_turn);
        float want_x = c.want_x, want_z = c.want_z;
        if (c.action == 9) {
            // 40 from corner 1 along the corner's offset direction.
            const double a = md::kStruggleAngles[1] * md::kPi / 2048.0;
            // Angles have 2048 units to a half turn, with 0 along +z, so the sine goes to x and
            // the cosine to z.
            want_x = float(md::kCorners[1][0] + 40.0 * std::sin(a));
            want_z = float(md::kCorners[1][1] + 40.0 * std::cos(a));
        }
        // The share is measured from the body centre, not from the root that was set 7 off it. For
        // action 12 pulled left that is (-125 + 80) / 5 = -9 a frame; starting from the root would
        // give -10.4 and miss.
        EXPECT_NEAR(rig.h.read_f32(w(0) + wr::displacement), (want_x - c.from_x) / float(c.want_frames), 1e-3);
        EXPECT_NEAR(rig.h.read_f32(w(0) + wr::displacement + 8), (want_z - c.from_z) / float(c.want_frames), 1e-3);
        int32_t returns = 0;
        // Only the last result is kept: the step that uses up the planned frames must return 1,
        // and the position must then be the spot itself.
        for (int i = 0; i < c.want_frames; ++i) returns = int32_t(ask(wrestler_glide_step, {w(0), 0u}));
        EXPECT_EQ(returns, 1);
        EXPECT_NEAR(x(0), want_x, 1e-2);
        EXPECT_NEAR(z(0), want_z, 1e-2);
    }
    // 1000 over 6 frames: 166 a frame ends 4 short of the facing.
    start(0, 70);
    at(0, 0.0f, 250.0f);
    // Slot 1 is still at the origin facing 0 from the last row, so the facing to reach is again
    // the half turn. Six steps of 166 add 996 to 1048.
    rig.h.write_u32(w(0) + wr::facing, uint32_t(1048));
    rig.h.call(wrestler_glide_plan, {w(0), w(1)});
    for (int i = 0; i < 6; ++i) rig.h.call(wrestler_glide_step, {w(0), 0u});
    EXPECT_EQ(facing(0), 2044); // -2048 less 4, wrapped once the other way
}

// A glide from z = 200 to 80 goes -20 a frame for 6 frames. The second wrestler handed to the step
// receives the same displacement but no turn, so it keeps its distance to the first.
TEST_F(MatchTeam, GlideStepsCarryAlongWithoutTurningAndKeepReturningOneAfterTheEnd) {
    start(0, 75);
    at(0, 0.0f, 200.0f);
    at(1, 0.0f, 0.0f);
    at(2, 50.0f, 50.0f);
    rig.h.write_u32(w(2) + wr::facing, uint32_t(77));
    rig.h.call(wrestler_glide_plan, {w(0), w(1)});
    std::vector<uint32_t> returns;
    // Two steps more than planned: the sixth returns 1 and so do the seventh and eighth, so a
    // caller that asks late still learns that the glide is over.
    for (int i = 0; i < 8; ++i) returns.push_back(ask(wrestler_glide_step, {w(0), w(2)}));
    EXPECT_EQ(returns, (std::vector<uint32_t>{0, 0, 0, 0, 0, 1, 1, 1}));
    // The counter goes on falling past the end, 6 - 8 = -2, while the positions stay put. Code
    // that tests it for exactly 0 would miss the end after an extra step.
    EXPECT_EQ(s16(0, wr::counter), -2);
    EXPECT_NEAR(z(0), 80.0f, 1e-3);
    EXPECT_NEAR(z(2), 50.0f - 120.0f, 1e-3); // moved by the same way, after the end no more
    EXPECT_EQ(facing(2), 77);
    // A second wrestler of 0 moves only the first.
    const float before = z(1);
    rig.h.call(wrestler_glide_plan, {w(0), w(1)});
    rig.h.call(wrestler_glide_step, {w(0), 0u});
    EXPECT_EQ(z(1), before);
}

// When no spot can be worked out, the plan must return before its first write. Counter,
// displacement, turn and root get odd values beforehand, so a partly written plan shows up in
// whichever field it touched.
TEST_F(MatchTeam, GlideWithoutASpotLeavesTheGlideAsItWas) {
    struct Case {
        const char* what;
        int16_t action, side;
        uint8_t move_byte;
        bool partner;
    };
    // Each row is refused for a different reason: no entry for the action, a move byte that lies
    // between accepted ones (59, while 58 and 61 are taken below), a side outside 0..3 at either
    // end, and no partner to measure from.
    const std::vector<Case> cases = {
        {"an action without a row", 41, 0, 0, true},
        {"action 71 with a move byte outside its ranges", 71, 0, 59, true},
        {"action 89 on side 4", 89, 4, 0, true},
        {"action 115 on side -1", 115, -1, 0, true},
        {"action 70 without a partner", 70, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(0, c.action);
        put16(0, wr::side_index, c.side);
        rig.h.write_u8(w(0) + 0x397, c.move_byte);
        at(0, 10.0f, 20.0f);
        // The root is set 7 away from the centre because a successful plan first moves it onto the
        // centre; staying at 3 proves that this step was skipped too.
        rig.h.write_f32(w(0) + wr::position, 3.0f);
        put16(0, wr::counter, 3);
        rig.h.write_f32(w(0) + wr::displacement, 1.5f);
        rig.h.write_f32(w(0) + wr::displacement + 8, -2.5f);
        rig.h.write_u32(w(0) + wr::turn_step, 9);
        rig.h.call(wrestler_glide_plan, {w(0), c.partner ? w(1) : 0u});
        EXPECT_EQ(s16(0, wr::counter), 3);
        EXPECT_EQ(rig.h.read_f32(w(0) + wr::displacement), 1.5f);
        EXPECT_EQ(rig.h.read_f32(w(0) + wr::displacement + 8), -2.5f);
        EXPECT_EQ(rig.h.read_u32(w(0) + wr::turn_step), 9u);
        EXPECT_EQ(x(0), 3.0f); // not even moved onto its body centre
    }
    // Action 71's three distances.
    for (const auto& [byte, d] : std::vector<std::pair<uint8_t, float>>{{136, 100.0f}, {58, 73.5f}, {61, 53.5f}}) {
        start(0, 71);
        rig.h.write_u8(w(0) + 0x397, byte);
        at(0, 0.0f, 300.0f);
        at(1, 0.0f, 0.0f);
        rig.h.call(wrestler_glide_plan, {w(0), w(1)});
        EXPECT_NEAR(rig.h.read_f32(w(0) + wr::displacement + 8), (d - 300.0f) / 6.0f, 1e-3) << int(byte);
    }
}

// ---- the ring levels ----

TEST_F(MatchTeam, FromTheApronLeavingAndEnteringTakeOneStageWithoutAGlide) {
    struct Case {
        const char* what;
        Routine routine;
        uint32_t abilities;
        int16_t health;
        uint32_t want_level;
        int16_t want_motion;
    };
    // The motion for entering is 5371 unless an ability bit chooses another. With two bits set the
    // later one decides, and the health must be high enough: 128 is accepted, while 127 falls back
    // to 5371 although the bit is set.
    const std::vector<Case> cases = {
        {"leaving", act_ring_exit, 0, 100, kFloor, 5380},
        {"entering", act_ring_enter, 0, 100, kRing, 5371},
        {"entering, the last ability bit wins", act_ring_enter, 0x400 | 0x1000, 128, kRing, 5374},
        {"entering, too weak for the ability", act_ring_enter, 0x2000, 127, kRing, 5371},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        start(0, 91);
        set_low(0, kApron | kTeamCorner);
        put16(0, wr::health, c.health);
        rig.h.write_u32(kParams + 0x24, c.abilities);
        at(0, -190.0f, 10.0f); // toward -x: side 3
        rig.h.write_u32(data::act_ctx_current2, w(0));
        // A single call with no tick: starting on the apron, the routine must change the level,
        // start the motion and be at step 3 before it returns.
        rig.h.call(c.routine);
        EXPECT_EQ(low(0) & kLevels, c.want_level);
        EXPECT_EQ(s16(0, wr::phase), 3);
        EXPECT_EQ(motions_started(), std::vector<int16_t>{c.want_motion});
        // The side is checked for leaving only, where the routine has to work it out from the
        // position; here x = -190 gives side 3.
        if (c.routine == act_ring_exit) {
            EXPECT_EQ(s16(0, wr::side_index), 3);
        }
        EXPECT_TRUE(rig.calls_of({"wrestler_glide"}).empty());
    }
}

TEST_F(MatchTeam, LeavingTheRingGlidesToTheApronAndGoesOnToTheFloorByCUpTheOptionAndTheOutBit) {
    struct Case {
        const char* what;
        uint16_t held, options;
        uint32_t out_bit;
        uint32_t want_level;
        int16_t want_last;
    };
    // Holding C-up takes the wrestler on from the apron to the floor, and option 0x4 turns the
    // button off. Bit 0x100 in flags_low outranks both: the last row holds no button and has the
    // option set, yet still ends on the floor.
    const std::vector<Case> cases = {
        {"C-up held", 0x0008, 0, 0, kFloor, 5058},
        {"no C-up", 0, 0, 0, kApron, 5057},
        {"C-up with option 0x4", 0x0008, 0x4, 0, kApron, 5057},
        {"option 0x4 but the out bit", 0, 0x4, 0x100, kFloor, 5058},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        clamp_levels.clear();
        team_play(false, c.options);
        start(0, 91);
        put16(0, wr::side_index, 0);
        set_low(0, kRing | c.out_bit);
        at(0, 20.0f, 150.0f);
        std::vector<int> level_bits;
        // The limit of 30 frames turns a routine that gets stuck into a failed assertion below
        // instead of an endless loop.
        for (int f = 0; f < 30 && s16(0, wr::phase) != 3; ++f) {
            frame(act_ring_exit, 0, c.held);
            level_bits.push_back(bits(low(0)));
        }
        ASSERT_EQ(s16(0, wr::phase), 3);
        // Each frame must end with one level bit set, including the frame in which the wrestler
        // changes from ring to apron and the one in which it goes on to the floor.
        EXPECT_EQ(level_bits, std::vector<int>(level_bits.size(), 1));
        EXPECT_EQ(low(0) & kLevels, c.want_level);
        // The glide ends 174 out on side 0, the apron stage plays 5056, then the stage's next motion.
        EXPECT_NEAR(z(0), 174.0f, 1e-3);
        const std::vector<int16_t> m = motions_started();
        ASSERT_GE(m.size(), 3u);
        EXPECT_EQ(m[m.size() - 2], 5056);
        EXPECT_EQ(m.back(), c.want_last);
        // Every area test of the apron stage saw the in-ring bit, and only for the test.
        ASSERT_FALSE(clamp_levels.empty());
        for (uint32_t l : clamp_levels) EXPECT_EQ(l, kRing | kApron);
    }
}

TEST_F(MatchTeam, EnteringFromTheFloorStaysOnTheApronWhileTheTeamRuleKeepsItOut) {
    struct Case {
        const char* what;
        bool team, active;
        uint16_t held;
        uint32_t want_level;
    };
    // Getting from the apron into the ring needs C-up and, in a team match, the active bit as
    // well. Slot 1 is used because it is the waiting partner; missing either condition leaves it
    // on the apron with motion 5063 instead of 5064.
    const std::vector<Case> cases = {
        {"no team match, C-up", false, false, 0x0008, kRing},
        {"waiting partner, C-up", true, false, 0x0008, kApron},
        {"active wrestler, C-up", true, true, 0x0008, kRing},
        {"no C-up", false, false, 0, kApron},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        team_play(c.team);
        start(1, 116);
        put16(1, wr::side_index, 0);
        set_low(1, kFloor | (c.active ? kActive : 0));
        at(1, 0.0f, 300.0f);
        for (int f = 0; f < 30 && s16(1, wr::phase) != 3; ++f) {
            frame(act_ring_enter, 1, c.held);
            EXPECT_EQ(bits(low(1)), 1);
        }
        EXPECT_EQ(low(1) & kLevels, c.want_level);
        EXPECT_EQ(motions_started().back(), c.want_level == kRing ? 5064 : 5063);
    }
}

TEST_F(MatchTeam, FallsLandOnTheApronWithHalfTheRecoveryOrOnTheFloorByTheHealthLeft) {
    // A countdown of -1 means the counter isn't checked in that row. The expected move is compared
    // as text with the end of the logged call, so it stands for the last argument.
    struct Case {
        const char* what;
        uint32_t from, reaction;
        int16_t health;
        int16_t want_fall_motion;
        uint32_t want_level;
        const char* want_move;
        int16_t want_action, want_countdown;
        bool want_lies;
    };
    // The level left, the reaction bits and the health decide the outcome. Landing on the apron
    // switches to action 41 with half the recovery, 7 / 2 = 3. On the floor the health draws the
    // line: 25 finishes through act_end_move, while 24 goes into motion 5087 and lies there with
    // the full 7.
    const std::vector<Case> cases = {
        {"over the ropes onto the apron", kRing, 0x4000 | 0x800, 100, 5076, kApron, ",12)", 41, 3, false},
        {"to the floor with 25 left", kRing, 0, 25, 5075, kFloor, ",11)", 93, -1, false},
        {"to the floor with 24 left", kRing, 0x800, 24, 5073, kFloor, ",11)", 93, 7, true},
        {"off the apron", kApron, 0x100000, 100, 5423, kFloor, ",21)", 93, -1, false},
    };
    rig.spy(wrestler_change_action);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        clamp_levels.clear();
        start(0, 93);
        put16(0, wr::side_index, 0);
        put16(0, wr::ring_side, 1);
        put16(0, wr::counter, 0);
        put16(0, wr::health, c.health);
        set_low(0, c.from);
        rig.h.write_u32(w(0) + 0x28, c.reaction);
        at(0, 0.0f, 150.0f);
        // A fall finishes in one of two ways: the action changes, or act_end_move is called, which
        // as a fake leaves the action at 93. Both have to end the loop.
        for (int f = 0; f < 30 && s16(0, wr::action) == 93 && rig.calls_of({"act_end_move"}).empty(); ++f) {
            frame(act_fall_out_of_ring);
            EXPECT_EQ(bits(low(0)), 1);
        }
        EXPECT_EQ(motions_started().front(), c.want_fall_motion);
        EXPECT_EQ(low(0) & kLevels, c.want_level);
        const std::vector<std::string> moves = rig.calls_of({"wrestler_select_common_move"});
        // One landing, one move. A second selection would mean the landing was handled again on a
        // later frame.
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_NE(moves[0].find(c.want_move), std::string::npos) << moves[0];
        EXPECT_EQ(s16(0, wr::action), c.want_action);
        // The countdown is the glide's frame count until a recovery is written there.
        if (c.want_countdown >= 0) {
            EXPECT_EQ(s16(0, wr::counter), c.want_countdown);
        }
        EXPECT_EQ(motions_started().back() == 5087, c.want_lies);
        // Falling from the ring, the area test must see the in-ring bit together with the level
        // being fallen to, although the frame ends with one bit. Falling off the apron, the
        // heading is checked instead; its index 1 is the value given to ring_side, not the
        // side_index of 0.
        if (c.from == kRing) {
            ASSERT_FALSE(clamp_levels.empty());
            for (uint32_t l : clamp_levels) EXPECT_EQ(l, kRing | c.want_level);
        } else {
            EXPECT_EQ(facing(0), md::kSideAnglesB[1]);
        }
    }
}

TEST_F(MatchTeam, SideRollStartsByTheFacingAndEndsOnTheSideLineAfterTheRollsFrames) {
    struct Case {
        const char* what;
        int32_t facing;
        bool pose_side;
        int16_t want_start, want_roll;
        int32_t want_heading;
    };
    // The roll from side 0 (its heading md::kSideHeadings[0]) heads for side 1's or side 3's.
    const int32_t h0 = md::kSideHeadings[0], h1 = md::kSideHeadings[1], h3 = md::kSideHeadings[3];
    // Facing and pose side together pick the starting motion, and that settles the direction: roll
    // 5069 turns toward side 1's heading, 5070 toward side 3's. Being 188 past the heading leads
    // to 5070 even without the pose side bit.
    const std::vector<Case> cases = {
        {"along the heading, d = 0", h0, false, 5065, 5069, h1},
        {"along the heading, pose side", h0, true, 5068, 5070, h3},
        {"past the heading", h0 + 188, false, 5067, 5070, h3},
    };
    // Five frames for both rolls, which spreads the way from z = 120 to 150 as 6 a frame and
    // matches the loop of five frames below.
    lengths[5069] = lengths[5070] = 5;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.clear();
        start(0, 108);
        set_low(0, kRing | (c.pose_side ? kLowPoseSide : 0));
        at(0, 20.0f, 120.0f);
        rig.h.write_u32(w(0) + wr::facing, uint32_t(c.facing));
        frame(act_side_roll);
        EXPECT_EQ(motions_started(), std::vector<int16_t>{c.want_start});
        EXPECT_EQ(s16(0, wr::side_index), 0);
        for (int f = 0; f < 10 && s16(0, wr::phase) == 1; ++f) frame(act_side_roll);
        ASSERT_EQ(s16(0, wr::phase), 2);
        EXPECT_EQ(motions_started().back(), c.want_roll);
        for (int f = 0; f < 5; ++f) {
            frame(act_side_roll);
            EXPECT_NE(high(0) & 0x4, 0u);
        }
        EXPECT_NEAR(z(0), 150.0f, 1e-3);
        EXPECT_NEAR(x(0), 20.0f, 1e-3);
        // The turn is divided into whole units for 5 frames, so up to 4 units of remainder are
        // never turned. A turn of 1024, for instance, goes 204 a frame and ends 4 short.
        EXPECT_LE(std::abs(facing(0) - c.want_heading), 4);
        EXPECT_EQ(s16(0, wr::phase), 3);
        // Each roll has its own closing motion two numbers further on: 5071 after 5069 and 5072
        // after 5070.
        EXPECT_EQ(motions_started().back(), c.want_roll + 2);
    }
}

TEST_F(MatchTeam, WalkToTheCornerGivesUpOutsideTeamPlayAndHandsOverOnTheApron) {
    // Without a team match there is no corner to wait at, so the first frame already drops the
    // walk and goes to action 1.
    start(1, 92);
    set_low(1, kRing);
    frame(act_walk_to_corner, 1);
    EXPECT_EQ(s16(1, wr::action), 1);
    team_play(true);
    start(1, 92);
    // Already on the apron there is nothing left to walk: one frame hands over to action 89, and
    // the side comes from ring_side, here 2.
    set_low(1, kApron);
    put16(1, wr::ring_side, 2);
    frame(act_walk_to_corner, 1);
    EXPECT_EQ(s16(1, wr::action), 89);
    EXPECT_EQ(s16(1, wr::side_index), 2);
    // In the ring it walks toward its team's corner 0 until the corner is in reach.
    rig.fake(wrestler_move_speed, [](uint8_t*, RegisterContext* ctx) { set_fpr_f32(ctx, 0, 5.0f); });
    start(1, 92);
    // The team corner bit selects corner 0, on the +x and +z side, so both coordinates must have
    // grown by the time action 89 takes over.
    set_low(1, kRing | kTeamCorner);
    at(1, 100.0f, 100.0f);
    for (int f = 0; f < 60 && s16(1, wr::action) == 92; ++f) frame(act_walk_to_corner, 1);
    EXPECT_EQ(s16(1, wr::action), 89);
    EXPECT_EQ(s16(1, wr::side_index), 0);
    EXPECT_GT(x(1), 100.0f);
    EXPECT_GT(z(1), 100.0f);
}

TEST_F(MatchTeam, WalksToTheEdgeFeedTheirDirectionsUntilTheEdgeStopsThem) {
    std::vector<uint16_t> buttons;
    uint32_t stopped = 0;
    // Replaces the fixture's plain fake. It records the buttons fed to the walk and returns
    // `stopped`, which is held by reference, so the test can let the edge stop the walk from a
    // chosen frame on.
    rig.fake(act_walk_by_input, [&](uint8_t*, RegisterContext* ctx) {
        buttons.push_back(uint16_t(gpr_u32(ctx, reg::a2)));
        set_result_u32(ctx, stopped);
    });
    // The outward walk keeps the octant of its start (root at angle 512: octant
    // (512 + 6400) / 512 & 7 = 5) and measures the side again only at the end.
    start(0, 94);
    at(0, 100.0f, 100.0f);
    frame(act_walk_out_by_octant);
    EXPECT_EQ(s16(0, wr::side_index), 5);
    frame(act_walk_out_by_octant);
    at(0, 10.0f, 150.0f); // drifted into another octant
    frame(act_walk_out_by_octant);
    stopped = 0x800;
    frame(act_walk_out_by_octant);
    // Four frames leave three entries, all for octant 5 in spite of the drift. The stop itself
    // comes back from the walk call, so the last frame still feeds its buttons. After it the side
    // is measured afresh: (10, 150) lies nearest side 0, and action 90 starts with that.
    EXPECT_EQ(buttons, (std::vector<uint16_t>{md::kDir8Buttons[5], md::kDir8Buttons[5], md::kDir8Buttons[5]}));
    EXPECT_EQ(s16(0, wr::action), 90);
    EXPECT_EQ(s16(0, wr::side_index), 0);
    // The walk to a side heads out across the nearest side (toward +x: side 1).
    buttons.clear();
    stopped = 0;
    start(0, 95);
    set_low(0, kRing);
    at(0, 150.0f, 20.0f);
    frame(act_walk_to_side);
    EXPECT_EQ(s16(0, wr::side_index), 1);
    frame(act_walk_to_side);
    EXPECT_EQ(low(0) & kLowFacingTarget, 0u);
    stopped = 0x100;
    frame(act_walk_to_side);
    // The same pattern with three frames and two entries, this time with the mask of side 1. This
    // walk ends on bit 0x100 and goes to action 89, where the outward walk ended on 0x800 and went
    // to 90.
    EXPECT_EQ(buttons, (std::vector<uint16_t>{md::kRopeMasks[1], md::kRopeMasks[1]}));
    EXPECT_EQ(s16(0, wr::action), 89);
    EXPECT_NE(high(0) & 0x4, 0u);
}

// ---- team play ----

TEST_F(MatchTeam, StrayTimeOutComesOnThe211thStrayFrameAndOneFrameBackResetsIt) {
    set_high(1, kStray);
    // The limit lies between 210 and 211 calls: after 210 the time-out bit is still clear, and the
    // next call sets it. The counter read below is slot 1's halfword, two bytes into the table.
    for (int f = 1; f <= 210; ++f) rig.h.call(wrestler_stray_timer, {w(1)});
    EXPECT_EQ(high(1) & kStrayOut, 0u);
    rig.h.call(wrestler_stray_timer, {w(1)});
    EXPECT_NE(high(1) & kStrayOut, 0u);
    EXPECT_EQ(rig.h.read_s16(data::stray_time + 2), 211);
    // The time-out bit without the stray bit is a wrestler back at its post. One call clears both
    // the bit and the count, so time spent away isn't added up over several absences.
    set_high(1, kStrayOut);
    rig.h.call(wrestler_stray_timer, {w(1)});
    EXPECT_EQ(high(1), 0u);
    EXPECT_EQ(rig.h.read_s16(data::stray_time + 2), 0);
}

TEST_F(MatchTeam, StrayFlagFollowsTheWaitingPartnersPost) {
    struct Case {
        const char* what;
        bool team;
        uint32_t level;
        int16_t quarter, action, step;
        uint32_t high_before;
        bool floor_active_opponent;
        uint32_t want_result;
        bool want_stray;
    };
    // For slot 1 the post is the apron at quarter 0 or 1. Action 9 is tolerated up to step 3, and
    // an active opponent on the floor lifts the duty altogether. The result is 1 only in the row
    // that has the time-out bit and is still away.
    const std::vector<Case> cases = {
        {"apron, quarter 0", true, kApron, 0, 1, 0, kCameIn, false, 0, false},
        {"apron, quarter 1", true, kApron, 1, 1, 0, 0, false, 0, false},
        {"apron, quarter 2", true, kApron, 2, 1, 0, 0, false, 0, true},
        {"in the ring", true, kRing, 0, 1, 0, 0, false, 0, true},
        {"on the floor", true, kFloor, 0, 1, 0, 0, false, 0, true},
        {"action 9 at frame 3", true, kApron, 0, 9, 3, 0, false, 0, false},
        {"action 9 at frame 4", true, kApron, 0, 9, 4, 0, false, 0, true},
        {"stray with the time-out", true, kRing, 0, 1, 0, kStrayOut, false, 1, true},
        {"team play off", false, kRing, 0, 1, 0, kStray | kCameIn, false, 0, false},
        {"an active opponent on the floor", true, kRing, 0, 1, 0, 0, true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        team_play(c.team);
        set_low(0, kRing | kActive | kTeamCorner);
        set_low(2, (c.floor_active_opponent ? kFloor : kRing) | kActive);
        set_low(1, c.level | kTeamCorner);
        set_high(1, c.high_before);
        rig.h.write_u32(w(1) + wr::watched_high, 0);
        put16(1, wr::ring_side, c.quarter);
        start(1, c.action, c.step);
        EXPECT_EQ(ask(team_update_stray_flag, {w(1)}), c.want_result);
        EXPECT_EQ((high(1) & kStray) != 0, c.want_stray);
        // Whenever the partner isn't stray, the came-in mark must be gone as well, be it because
        // the post was reached or because team play is off.
        if (!c.want_stray) {
            EXPECT_EQ(high(1) & kCameIn, 0u);
        }
    }
}

TEST_F(MatchTeam, CpuWishToTagDrawsOnlyPastItsLimits) {
    struct Case {
        const char* what;
        bool team;
        uint32_t level;
        int16_t health, active_time;
        uint32_t partner_level;
        int want_draws;
    };
    // Start health is 100, so a health of 50 is a change of exactly 50 and doesn't draw, while 49
    // does. The time limit works the same way at 2700 and 2701, but also needs the partner on the
    // apron. Outside team play or outside the ring, even values far past both limits draw nothing.
    const std::vector<Case> cases = {
        {"a health change of exactly 50", true, kRing, 50, 0, kApron, 0},
        {"a health change of 51", true, kRing, 49, 0, kApron, 1},
        {"active time exactly 2700", true, kRing, 100, 2700, kApron, 0},
        {"active time 2701, partner on the apron", true, kRing, 100, 2701, kApron, 1},
        {"active time 2701, partner in the ring", true, kRing, 100, 2701, kRing, 0},
        {"team play off", false, kRing, 10, 3000, kApron, 0},
        {"on the apron itself", true, kApron, 10, 3000, kApron, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        draws = 0;
        team_play(c.team);
        rig.h.write_u16(data::start_health, 100);
        rig.h.write_u16(data::active_time, uint16_t(c.active_time));
        put16(0, wr::health, c.health);
        set_low(0, c.level | kActive);
        set_low(1, c.partner_level);
        EXPECT_EQ(ask(team_cpu_wants_exchange, {w(0)}), c.want_draws == 1 ? 1u : 0u);
        EXPECT_EQ(draws, c.want_draws);
    }
    // The active time counts only for the active wrestler in team play.
    team_play(true);
    // This relies on the flags left by the last row: slot 0 has the active bit and slot 1 doesn't.
    // Each slot has its own halfword, so only the first one may count up.
    rig.h.write_u16(data::active_time, 0);
    rig.h.call(team_active_time_tick, {w(0)});
    rig.h.call(team_active_time_tick, {w(1)});
    EXPECT_EQ(rig.h.read_s16(data::active_time), 1);
    EXPECT_EQ(rig.h.read_s16(data::active_time + 2), 0);
}

TEST_F(MatchTeam, TakeOverSwapsTheActiveBitAndHandsThePadTheIncomingWrestler) {
    struct Case {
        const char* what;
        uint32_t cpu0, cpu1;
        uint32_t want_cpu0, want_cpu1;
    };
    // The incoming wrestler ends up with the pad if either of the two had it. With a CPU partner
    // coming in, the CPU bits change places; with a pad partner they are right already. When both
    // are of the same kind nothing moves.
    const std::vector<Case> cases = {
        {"pad active, CPU incoming", 0, kCpu, kCpu, 0},
        {"CPU active, pad incoming", kCpu, 0, kCpu, 0},
        {"two CPU wrestlers", kCpu, kCpu, kCpu, kCpu},
        {"two pad wrestlers", 0, 0, 0, 0},
    };
    team_play(true);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        set_low(0, kRing | kActive | c.cpu0);
        set_low(1, kRing | c.cpu1);
        set_low(2, kRing);
        set_low(3, kRing | kActive);
        set_high(0, 0);
        put16(1, wr::health, 64);
        rig.h.write_u16(data::active_time + 2, 500);
        rig.h.call(team_take_over, {w(1)});
        // One call settles both records: the active bit goes to slot 1 and leaves slot 0, which
        // gets the came-in mark. The incoming slot's start health and active time begin anew,
        // since the CPU's wish to tag is measured from them.
        EXPECT_EQ(low(1) & (kActive | kCpu), kActive | c.want_cpu1);
        EXPECT_EQ(low(0) & (kActive | kCpu), c.want_cpu0);
        EXPECT_EQ(high(0), kCameIn);
        EXPECT_EQ(rig.h.read_s16(data::start_health + 2), 64);
        EXPECT_EQ(rig.h.read_s16(data::active_time + 2), 0);
        // Slot 3 is the opposing active wrestler; both opponents now aim at slot 1.
        EXPECT_EQ(rig.h.read_u8(w(1) + wr::target), 3);
        // Only the first row sees this byte change, from the 0 of the constructor to 1; the later
        // rows check that it stays there.
        EXPECT_EQ(rig.h.read_u8(w(2) + wr::target), 1);
        EXPECT_EQ(rig.h.read_u8(w(3) + wr::target), 1);
    }
}

TEST_F(MatchTeam, TheActiveWrestlerTagsItsWaitingPartnerWhoComesInAsTheActiveOne) {
    team_play(true);
    set_low(0, kRing | kActive | kTeamCorner);
    set_low(1, kApron | kTeamCorner);
    set_low(2, kRing | kActive);
    set_low(3, kApron);
    start(0, 89);
    put16(0, wr::side_index, 0);
    at(0, 40.0f, 150.0f);
    start(1, 1);
    put16(1, wr::ring_side, 0);
    at(1, 30.0f, 190.0f);
    // A partner slot equal to the own slot never exchanges.
    rig.h.write_u8(w(0) + wr::watched, 0);
    EXPECT_EQ(ask(team_partner_corner, {w(0)}), 0u);
    EXPECT_EQ(s16(0, wr::action), 89);
    rig.h.write_u8(w(0) + wr::watched, 1);
    // Out of reach across the side: no exchange either.
    at(1, 30.0f, 240.0f);
    EXPECT_EQ(ask(team_partner_corner, {w(0)}), 0u);
    at(1, 30.0f, 190.0f);
    EXPECT_EQ(ask(team_partner_corner, {w(0)}), 1u);
    // The accepted call puts both wrestlers into their halves at once, 119 for the one going out
    // and 118 for the one coming in, so neither can be caught by another action in between.
    EXPECT_EQ(s16(0, wr::action), 119);
    EXPECT_EQ(s16(1, wr::action), 118);
    EXPECT_NE(low(1) & 0x2000000, 0u);
    EXPECT_NE(high(0) & 0x4, 0u);
    EXPECT_NE(high(1) & 0x4, 0u);
    // The exchange plays frame by frame: the incoming one becomes active at the end of its motion.
    lengths[5381] = 4;
    lengths[5382] = 8;
    std::vector<uint32_t> active_bits;
    for (int f = 0; f < 14; ++f) {
        // Each half runs only while its wrestler is still in that action, because the two finish
        // on different frames. The incoming one goes first, and the motions tick once after both.
        if (s16(1, wr::action) == 118) run(team_exchange_in_step, 1);
        if (s16(0, wr::action) == 119) run(team_exchange_out_step, 0);
        rig.h.call(wrestler_motion_tick_all);
        // Packs both active bits into one number: 2 for slot 0 alone, 4 for slot 1 alone, 6 for
        // both and 0 for neither.
        active_bits.push_back((low(0) & kActive) | (low(1) & kActive) << 1);
    }
    EXPECT_EQ(s16(1, wr::action), kActionNeutral);
    EXPECT_EQ(s16(0, wr::action), kActionNeutral);
    EXPECT_EQ(active_bits.front(), kActive);
    EXPECT_EQ(active_bits.back(), kActive << 1);
    EXPECT_NE(high(0) & kCameIn, 0u);
    // The outgoing one glided to 80 in front of its partner.
    EXPECT_NEAR(std::hypot(x(0) - rig.h.read_f32(w(1) + wr::centre), z(0) - rig.h.read_f32(w(1) + wr::centre + 8)),
                80.0f, 0.5f);
}

TEST_F(MatchTeam, PartnerActionEntersWhenFreeAndReachesAtItsCorner) {
    struct Case {
        const char* what;
        uint16_t rules, options;
        int16_t action, side;
        float x, z;
        int16_t want_action, want_step;
    };
    // Without a team match the partner simply goes in. In one, it reaches only at its own corner:
    // x = 30 counts and x = -30 on the same side doesn't. A wrestler busy with another action is
    // judged by the side it is heading for and joins the reach at step 2.
    const std::vector<Case> cases = {
        {"no team match: into the ring", 0, 0, 1, 0, 30.0f, 190.0f, 90, 0},
        {"waiting at its own corner: the reach", kRuleTag, 0, 1, 0, 30.0f, 190.0f, 120, 0},
        {"waiting elsewhere", kRuleTag, 0, 1, 0, -30.0f, 190.0f, 1, 0},
        {"another action heading for its corner, option 0x40", kRuleTag, 0x40, 41, 0, 0.0f, 0.0f, 120, 2},
        {"another action heading elsewhere", kRuleTag, 0, 41, 1, 0.0f, 0.0f, 41, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        rig.h.write_u16(game::data::rule_flags, c.rules);
        rig.h.write_u16(game::data::option_flags, c.options);
        set_low(0, kRing | kActive | kTeamCorner);
        set_low(1, kApron | kTeamCorner);
        set_low(2, kRing | kActive);
        start(1, c.action);
        put16(1, wr::side_index, c.side);
        at(1, c.x, c.z);
        // The routine returns 1 exactly when it has changed the action, so the expected result
        // follows from the two action numbers.
        EXPECT_EQ(ask(team_partner_action, {w(1)}), c.want_action != c.action ? 1u : 0u);
        EXPECT_EQ(s16(1, wr::action), c.want_action);
        EXPECT_EQ(s16(1, wr::phase), c.want_step);
    }
}

TEST_F(MatchTeam, RecordsReadFromTheContextAndThePartnerByteStayWithinTheWrestlerRecords) {
    team_play(true);
    // A current wrestler that is no record: the actions do nothing.
    rig.clear();
    for (const Routine& f : {act_ring_exit, act_ring_enter, act_fall_out_of_ring, act_side_roll, act_walk_to_corner,
                             act_walk_out_by_octant, act_walk_to_side, team_corner_reach_step, team_exchange_in_step,
                             team_exchange_out_step}) {
        // Eight bytes into a record is a readable address but not the start of one, so a routine
        // that only looked for null would go on and work on shifted fields.
        rig.h.write_u32(data::act_ctx_current2, w(0) + 8);
        rig.h.call(f);
    }
    // None of the ten routines may get as far as a logged call.
    EXPECT_TRUE(rig.calls().empty());
    // A partner byte outside 0..3: no exchange, no take-over.
    set_low(0, kRing | kActive | kTeamCorner);
    set_low(1, kApron | kTeamCorner);
    rig.h.write_u8(w(1) + wr::watched, 7);
    rig.h.write_u8(w(0) + wr::watched, 9);
    EXPECT_EQ(ask(team_partner_corner, {w(0)}), 0u);
    // The outgoing wrestler is found through the partner byte. With 7 there, the call must leave
    // both flag words alone; giving slot 1 the active bit without taking it from slot 0 would
    // leave the team with two.
    rig.h.call(team_take_over, {w(1)});
    EXPECT_EQ(low(1), kApron | kTeamCorner);
    EXPECT_EQ(low(0), kRing | kActive | kTeamCorner);
    // A landing whose opponent is no record costs nothing.
    rig.h.write_u32(data::act_ctx_opponent2, 0);
    // Puts the fall directly at its landing: step 1, with motion 5077 and no frames left. With a
    // valid opponent this frame would select the landing move; without one it must skip move and
    // damage but still bring the wrestler to neutral.
    start(0, 93, 1);
    set_low(0, kApron);
    rig.h.write_u16(w(0) + wr::motion, 5077);
    rig.h.write_u16(w(0) + wr::frames_left, 0);
    rig.clear();
    frame(act_fall_out_of_ring);
    EXPECT_TRUE(rig.calls_of({"wrestler_select_common_move", "act_apply_move_damage"}).empty());
    EXPECT_EQ(s16(0, wr::action), kActionNeutral);
}

// A team scene through the action dispatch: the waiting partners of both teams (slots 1 and 3)
// walk from the ring to their corners and out onto the apron, the active slot 0 tags its partner
// at the corner, and the partner takes over. Level and active bits are kept frame by frame.
TEST_F(MatchTeam, SceneTheWaitingPartnersWalkOutAndTheActiveWrestlerTagsAtItsCorner) {
    team_play(true);
    rig.h.write_u16(data::intro_flags, 0x2); // the fight has started
    const std::pair<int16_t, uint32_t> bound[] = {{92, act_forward_800AA914},
                                                  {89, act_forward_800A9214},
                                                  {118, act_forward_800AA93C},
                                                  {119, act_forward_800AA964}};
    // The table holds one 4-byte handler address per action number, so the four actions of this
    // scene run through the dispatch as in a match.
    for (const auto& [id, handler] : bound) rig.h.write_u32(data::action_handler_table + 4u * uint32_t(id), handler);
    rig.fake(wrestler_move_speed, [](uint8_t*, RegisterContext* ctx) { set_fpr_f32(ctx, 0, 5.0f); });
    for (uint32_t f : {act_switch_target, hud_target_changed}) rig.fake(f);
    set_low(0, kRing | kActive | kTeamCorner);
    set_low(1, kRing | kTeamCorner);
    set_low(2, kRing | kActive);
    set_low(3, kRing);
    at(0, 0.0f, 0.0f);
    at(1, 100.0f, 100.0f);
    at(2, 0.0f, -40.0f);
    at(3, -100.0f, -100.0f);
    for (uint32_t s = 0; s < 4; ++s) start(s, s % 2 ? 92 : kActionNeutral);
    // One game frame for all four: each slot in turn becomes the current wrestler, with its
    // opponent read from its target byte, so the new targets after a take-over are used at once.
    // No buttons are held, and the motions tick once after the last slot.
    const auto dispatch_all = [&]() {
        for (uint32_t s = 0; s < 4; ++s) {
            rig.h.write_u8(data::act_input_current, uint8_t(s));
            rig.h.write_u8(data::act_input_opponent, rig.h.read_u8(w(s) + wr::target));
            rig.h.write_u16(data::act_input_held, 0);
            rig.h.write_u16(data::act_input_pressed, 0);
            // An action that changes during its step leaves the changed bit set, and the dispatch
            // runs again until it is clear. The new action thus takes its first step in the same
            // frame.
            do rig.h.call(wrestler_action_dispatch);
            while (low(s) & kLowActionChanged);
        }
        rig.h.call(wrestler_motion_tick_all);
    };
    // Levels of slots 1 and 3 (r ring, a apron) frame by frame, and where each went through.
    std::string levels1, levels3;
    const auto level_char = [&](uint32_t s) {
        const uint32_t l = low(s) & kLevels;
        // Anything but exactly one level bit becomes '?', which makes the string comparisons below
        // fail.
        return l == kRing ? 'r' : l == kApron ? 'a' : l == kFloor ? 'f' : '?';
    };
    for (int f = 0; f < 60 && !(s16(1, wr::action) == kActionNeutral && s16(3, wr::action) == kActionNeutral); ++f) {
        dispatch_all();
        levels1 += level_char(1);
        levels3 += level_char(3);
    }
    ASSERT_EQ(s16(1, wr::action), kActionNeutral);
    ASSERT_EQ(s16(3, wr::action), kActionNeutral);
    // Each walked in the ring, went onto the apron in one frame and stayed there: one level bit always.
    for (const std::string& l : {levels1, levels3}) {
        SCOPED_TRACE(l);
        const size_t first_apron = l.find('a');
        // The string must be a run of 'r' followed by a run of 'a'. A wrestler that passed over
        // the floor, went back in or had two levels for a frame breaks the pattern.
        ASSERT_NE(first_apron, std::string::npos);
        EXPECT_EQ(l.substr(0, first_apron), std::string(first_apron, 'r'));
        EXPECT_EQ(l.substr(first_apron), std::string(l.size() - first_apron, 'a'));
    }
    // The two teams wait at opposite ends: slot 1 with the team corner bit on the +z side, slot 3
    // without it on the -z side.
    EXPECT_NEAR(z(1), 173.0f, 1e-3);
    EXPECT_NEAR(z(3), -173.0f, 1e-3);
    EXPECT_EQ(high(1) & kStray, 0u);
    EXPECT_EQ(high(3) & kStray, 0u);

    // Slot 0 at its corner side calls its partner standing on the apron at the corner.
    start(1, 1);
    // The walk may have left them anywhere along the side, so both are placed again, 43 apart
    // across the side and close enough for the exchange.
    at(1, 150.0f, 173.0f);
    put16(1, wr::ring_side, 0);
    at(0, 140.0f, 130.0f);
    put16(0, wr::side_index, 0);
    ASSERT_EQ(ask(team_partner_corner, {w(0)}), 1u);
    std::string active;
    for (int f = 0; f < 14; ++f) {
        dispatch_all();
        // One character per frame: '1' is slot 0 alone, '2' slot 1 alone, '3' both and '0'
        // neither. The checks below accept a run of '1' followed by a run of '2', so the team has
        // one active wrestler in each frame.
        active += char('0' + ((low(0) & kActive) ? 1 : 0) + ((low(1) & kActive) ? 2 : 0));
        EXPECT_EQ(bits(low(0)), 1);
        EXPECT_EQ(bits(low(1)), 1);
    }
    // Slot 0 active until slot 1's motion ends, then slot 1 alone; slot 0 keeps the came-in mark.
    const size_t swap = active.find('2');
    ASSERT_NE(swap, std::string::npos) << active;
    EXPECT_EQ(active.substr(0, swap), std::string(swap, '1'));
    EXPECT_EQ(active.substr(swap), std::string(active.size() - swap, '2'));
    EXPECT_NE(high(0) & kCameIn, 0u);
    EXPECT_EQ(s16(0, wr::action), kActionNeutral);
    // Slot 2 was aiming at slot 0 when the scene began; the take-over has turned it to the
    // wrestler who came in.
    EXPECT_EQ(rig.h.read_u8(w(2) + wr::target), 1);
}

} // namespace
