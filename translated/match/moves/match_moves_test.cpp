// Motion control and what decides how a move lands, on wrestler records of our own: motions of
// our own in the game core's header tables started and ticked (the core's posing is a recorder),
// end poses and postures, the head's look, motion ids by situation and move step; then damage,
// recovery times and chance rolls as tables over the match data's factors.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;
namespace wr = match::wrestler_rec;

// The two parameter records lie 0x40 bytes apart, which leaves room for the 0x28 bytes that the
// chance test clears in each, the style word at +0x24 included.
constexpr uint32_t kParamsA = 0x80300100, kParamsB = 0x80300140;
// Two tables run in parallel, both indexed by motion number less kFirstMotion: 4 bytes a motion in
// the first, 32 in the second. They lie 0x10000 apart, so the few motions planted here, up to
// 5010, can't run from one into the other.
constexpr uint32_t kHeaderWords = 0x80310000, kHeaders = 0x80320000;
// The motion at index 0 of both tables. Motion 5000 is index 65, so its header word is at +260 and
// its header bytes at +2080.
constexpr int16_t kFirstMotion = 4935;

// Shared setup for all the tests below: four wrestler records, of which slots 0 and 1 have a
// character, plus helpers that plant motions, call routines and place heads. GoogleTest builds a
// new fixture for each test, so the constructor's values are written again before each one, and a
// test only has to set what it varies.
class MatchMoves : public ::testing::Test {
protected:
    MatchMoves() {
        match_test::plant_for_actions(rig, true);
        rig.use(game::motion_start);
        // The game core reaches its motion tables through pointers in memory, so pointing them at
        // our own areas is enough to make it read what motion() writes.
        rig.h.write_u32(game::data::motion_header_words_ptr, kHeaderWords);
        rig.h.write_u32(game::data::motion_headers_ptr, kHeaders);
        for (uint32_t s = 0; s < 4; ++s) {
            const uint32_t w = wrestler(s);
            rig.h.write_u8(w + wr::slot, uint8_t(s));
            // Slots 2 and 3 get 0xFFFF, no character. The tick test relies on slot 2 being empty,
            // while the skeleton test expects its part vectors to be copied all the same.
            rig.h.write_u16(w + wr::character, s < 2 ? uint16_t(s) : 0xFFFF);
            // Slot 0 alone has record A; the others share B. Tests with attacker 0 and victim 1
            // can therefore set the attack values in A and the defence values in B without
            // disturbing each other.
            rig.h.write_u32(w + wr::params, s == 0 ? kParamsA : kParamsB);
            // The exclusive or pairs the slots 0 with 1 and 2 with 3. The head test needs this: it
            // places head 1 as the thing wrestler 0 looks at and never sets a target itself.
            rig.h.write_u8(w + wr::target, uint8_t(s ^ 1));
            rig.h.write_u16(w + wr::max_health, 200);
        }
        rig.h.write_u32(kParamsA + 0x24, 0x4); // style variant 0
        rig.h.write_u32(kParamsB + 0x24, 0x4);
    }
    // Motion m: its header word (frames, turn in units of 4, end pose) and header bytes (end posture
    // and loop, frame marks at bytes 3, 4, 9 and 12).
    void motion(int16_t m, uint8_t frames, uint32_t turn = 0, uint8_t pose = 0, uint8_t posture = 0, bool loop = false,
                uint8_t marks = 0) {
        // A motion below kFirstMotion would wrap to a huge index and write far outside the tables,
        // so m must be 4935 or more.
        const uint32_t i = uint32_t(m - kFirstMotion);
        // The pose takes the bits from 26 up, the turn ten bits from 16 and the frames the low
        // byte. For motion(5010, 4, 0x200, 28, 2) that is 0x70000000 | 0x02000000 | 4 =
        // 0x72000004. The mask keeps a turn that is too large from spilling into the pose.
        rig.h.write_u32(kHeaderWords + 4 * i, uint32_t(pose) << 26 | (turn & 0x3FF) << 16 | frames);
        const uint32_t h = kHeaders + 32 * i;
        rig.h.write_u8(h + 0, posture);
        rig.h.write_u8(h + 1, loop ? 0x80 : 0);
        // All four marks get the same value, so a test can tell which of them the start routine
        // rewrites and which one it leaves as it was.
        for (uint32_t b : {3u, 4u, 9u, 12u}) rig.h.write_u8(h + b, marks);
    }
    // Runs a routine and gives the signed value it left in v0. Signed matters, as several routines
    // answer -1 for a refused input.
    int32_t call_i(const Routine& f, std::initializer_list<zarn_test::Arg> args) {
        rig.h.call(f, args);
        return rig.h.v0_s32();
    }
    void head(uint32_t slot, float x, float y, float z) {
        rig.h.write_f32(wrestler(slot) + wr::head, x);
        rig.h.write_f32(wrestler(slot) + wr::head + 4, y);
        rig.h.write_f32(wrestler(slot) + wr::head + 8, z);
    }
    MatchRig rig;
};

// Uses two motions with marks at the two extremes, 255 and 0, since the start routine replaces
// both. Overwriting the frames left between calls tells a real restart from a call that returned
// early.
TEST_F(MatchMoves, StartingAMotionTakesItsFramesAndMarksButNotTwiceAndARestartDoes) {
    const uint32_t w = wrestler(0);
    motion(5000, 12, 0, 0, 0, false, 255);
    motion(5001, 9, 0, 0, 0, false, 0);
    rig.h.call(wrestler_set_motion, {w, 5000, 3});
    EXPECT_EQ(rig.h.read_s16(w + wr::motion), 5000);
    EXPECT_EQ(rig.h.read_s16(w + wr::frames_left), 12);
    EXPECT_EQ(rig.h.read_s16(w + wr::frame), 0);
    // Marks of 255 become the frame count, except the one at +0x36E.
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_a), 12);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_b), 12);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_d), 12);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_c), 255);
    EXPECT_EQ(rig.h.read_u32(data::motion_arg), 3u);
    // The same motion again changes nothing, not even the value.
    rig.h.write_u16(w + wr::frames_left, 4);
    // With 4 written over the 12, a restart would show up as 12 again, and the 8 would replace the
    // 3 kept in motion_arg. Neither may happen while motion 5000 is still the current one.
    rig.h.call(wrestler_set_motion, {w, 5000, 8});
    EXPECT_EQ(rig.h.read_s16(w + wr::frames_left), 4);
    EXPECT_EQ(rig.h.read_u32(data::motion_arg), 3u);
    // The same arguments as the call before, so the only difference is the routine: this one skips
    // the check for the motion already playing.
    rig.h.call(wrestler_restart_motion, {w, 5000, 8});
    EXPECT_EQ(rig.h.read_s16(w + wr::frames_left), 12);
    EXPECT_EQ(rig.h.read_u32(data::motion_arg), 8u);
    // Marks of 0 become 1, except the one at +0x371.
    rig.h.call(wrestler_set_motion, {w, 5001, 0});
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_a), 1);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_b), 1);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_c), 1);
    EXPECT_EQ(rig.h.read_u8(w + wr::mark_d), 0);
    EXPECT_EQ(rig.h.read_s16(w + wr::frames_left), 9);
}

// Follows three motions tick by tick through the recorded motion_update calls. Their arguments are
// slot, motion in hex (1388 is 5000, 138A is 5002, 138B is 5003), the frame posed, the position's
// address, the look record or 0, and the motion's value.
TEST_F(MatchMoves, TicksPlayOnceMotionsToTheirLastFrameLoopOthersAndLeaveEmptySlotsAlone) {
    const uint32_t w0 = wrestler(0), w1 = wrestler(1), w2 = wrestler(2);
    motion(5000, 2);
    motion(5002, 0);
    motion(5003, 2, 0, 0, 0, true);
    rig.h.call(wrestler_set_motion, {w0, 5000, 5});
    rig.h.call(wrestler_set_motion, {w1, 5002, 1});
    // The pattern covers bytes 4 to 67 of the record, so the words checked later at +4 and +0x40
    // are the first and last ones filled.
    rig.h.fill(w2 + 4, 64, 0x33);
    // Look records are kHeadLookBytes apart, one a slot; this is the one of slot 2.
    rig.h.fill(data::head_look + 2 * kHeadLookBytes, kHeadLookBytes, 0x44);
    // Clears the recorder before it ticks, so the lines returned belong to that single tick. Slot
    // 0 comes first, which is why the checks below can use front().
    const auto tick = [&] {
        rig.clear();
        rig.h.call(wrestler_motion_tick_all);
        return rig.calls_of({"motion_update"});
    };
    const std::string p0 = match_test::hex(w0 + wr::position), p1 = match_test::hex(w1 + wr::position);
    // A zero-frame motion is over on its first tick and stays on its frame.
    EXPECT_EQ(tick(), (std::vector<std::string>{"motion_update(0,1388,0," + p0 + ",0,5)",
                                                "motion_update(1,138A,0," + p1 + ",0,1)"}));
    // Motion 5000 has posed frame 0 and has frames to go, whereas motion 5002 with 0 frames is
    // done after the same tick.
    EXPECT_EQ(rig.h.read_u32(w0 + wr::flags_low) & kLowMotionDone, 0u);
    EXPECT_NE(rig.h.read_u32(w1 + wr::flags_low) & kLowMotionDone, 0u);
    EXPECT_EQ(tick().front(), "motion_update(0,1388,1," + p0 + ",0,5)");
    // The second tick posed frame 1 and used up the last frame. Frame 2 is still to be posed, so a
    // motion of 2 frames shows three: 0, 1 and 2.
    EXPECT_EQ(rig.h.read_s16(w0 + wr::frames_left), 0);
    // Twice, because a finished motion must hold: the first pass poses frame 2, the second poses
    // it again with the flag still set and the frame not moved on to 3.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(tick().front(), "motion_update(0,1388,2," + p0 + ",0,5)");
        EXPECT_NE(rig.h.read_u32(w0 + wr::flags_low) & kLowMotionDone, 0u);
        EXPECT_EQ(rig.h.read_s16(w0 + wr::frame), 2);
    }
    // A looping motion starts again at frame 0 with the value 0.
    rig.h.call(wrestler_set_motion, {w0, 5003, 5});
    tick();
    tick();
    // The first two ticks pose frames 0 and 1. The third wraps straight to 0, so unlike the
    // play-once motion frame 2 is not posed, and the 5 given at the start has become 0.
    EXPECT_EQ(tick().front(), "motion_update(0,138B,0," + p0 + ",0,0)");
    // A loop raises the done flag as it wraps, though it plays on. Code that waits for the flag
    // must not take it to mean that the motion has stopped.
    EXPECT_NE(rig.h.read_u32(w0 + wr::flags_low) & kLowMotionDone, 0u);
    EXPECT_EQ(rig.h.read_s16(w0 + wr::frame), 1);
    // The wrapping tick has already counted one of the 2 frames, leaving frame 1 with 1 to go.
    EXPECT_EQ(rig.h.read_s16(w0 + wr::frames_left), 1);
    // The slot without a wrestler: nothing of its record or look touched, never posed.
    EXPECT_EQ(rig.h.read_u32(w2 + 4), 0x33333333u);
    EXPECT_EQ(rig.h.read_u32(w2 + 0x40), 0x33333333u);
    EXPECT_EQ(rig.h.read_u32(data::head_look + 2 * kHeadLookBytes), 0x44444444u);
    // With the look on, the posing gets the slot's look record.
    rig.h.write_u32(w0 + wr::flags_high, kHighHeadLook);
    EXPECT_EQ(tick().front(), "motion_update(0,138B,1," + p0 + "," + match_test::hex(data::head_look) + ",0)");
}

// Checks posture and pose side one at a time from tables, then both again through the routine that
// ends a motion.
TEST_F(MatchMoves, EndPosturesAndPosesCarryIntoTheWrestler) {
    const uint32_t w = wrestler(0);
    struct Posture {
        uint8_t posture;
        uint32_t low;
        float height;
    };
    // Each case starts from flags 0x8008 and height 45. The bit 0x8000 must survive, since only
    // the posture bits may be replaced. Postures 0 and 4 leave flags and height alone; posture 3
    // keeps the same flags but ends at height 90.
    const Posture postures[] = {
        {0, 0x8008u, 45.0f}, {1, 0x8004u, 90.0f}, {2, 0x8010u, 0.0f}, {3, 0x8008u, 90.0f}, {4, 0x8008u, 45.0f}};
    for (const Posture& p : postures) {
        // Written anew for each case, as a posture that changes nothing would otherwise pass or
        // fail by what the case before it left.
        rig.h.write_u32(w + wr::flags_low, 0x8008u);
        rig.h.write_f32(w + wr::height, 45.0f);
        rig.h.write_u8(w + wr::end_posture, p.posture);
        rig.h.call(wrestler_apply_end_posture, {w});
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_low), p.low) << int(p.posture);
        EXPECT_EQ(rig.h.read_f32(w + wr::height), p.height) << int(p.posture);
    }
    struct Pose {
        uint8_t pose;
        bool side_before, side_after;
        int result;
    };
    // The result tells whether the pose has a say in the side, not whether the flag changed: pose
    // 29 leaves the flag as it was, set or clear, and still answers 1, while pose 6 answers 0.
    const Pose poses[] = {
        {6, true, true, 0}, {7, true, false, 1}, {28, false, true, 1}, {29, false, false, 1}, {29, true, true, 1}};
    for (const Pose& p : poses) {
        rig.h.write_u32(w + wr::flags_low, p.side_before ? kLowPoseSide : 0u);
        rig.h.write_u8(w + wr::end_pose, p.pose);
        EXPECT_EQ(call_i(wrestler_update_pose_side, {w}), p.result) << int(p.pose);
        EXPECT_EQ(rig.h.read_u32(w + wr::flags_low), p.side_after ? kLowPoseSide : 0u) << int(p.pose);
    }
    // The ended motion's pose, turn and posture together.
    motion(5010, 4, 0x200, 28, 2);
    rig.h.call(wrestler_set_motion, {w, 5010, 0});
    rig.h.write_u32(w + wr::facing, 100);
    rig.h.call(wrestler_apply_motion_end, {w});
    EXPECT_EQ(rig.h.read_u8(w + wr::pose), 28);
    // A turn of 0x200 in units of 4 is 2048, half of the 4096 units in a circle, and it comes out
    // on the negative side: 100 + 2048 - 4096 = -1948.
    EXPECT_EQ(rig.h.read_s32(w + wr::facing), 100 + 0x200 * 4 - 4096);
    EXPECT_EQ(rig.h.read_u32(w + wr::flags_low) & kLowPostures, 0x10u);
}

// The look record starts with pitch at +0 and yaw at +4. Yaw is driven by turning the wrestler
// under a fixed target, pitch by raising the target, and the record carries over from tick to tick
// as it does in play.
TEST_F(MatchMoves, TheHeadTurnsEightATickTowardItsTargetWithinItsLimits) {
    const uint32_t w = wrestler(0), look = data::head_look;
    rig.h.write_u32(w + wr::flags_high, kHighHeadLook);
    head(0, 0, 100, 0);
    head(1, 0, 100, 100); // straight along +z: angle 0
    // Sets facing and starting yaw, then returns the yaw after each of n ticks. Since the target
    // lies at angle 0, the yaw aimed for is simply facing with its sign turned, scaled by 320 /
    // 4096. The routine must answer 1 as long as the look is on.
    const auto yaw_ticks = [&](int32_t facing, float start, int n) {
        rig.h.write_u32(w + wr::facing, uint32_t(facing));
        rig.h.write_f32(look + 4, start);
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(call_i(wrestler_head_look, {0, look}), 1);
            out.push_back(rig.h.read_f32(look + 4));
        }
        return out;
    };
    // 256 units to the target: 256 / 4096 of 320, 20.
    EXPECT_EQ(yaw_ticks(-256, 0, 4), (std::vector<float>{8, 16, 20, 20}));
    // A quarter turn, 80, stops at the limit.
    EXPECT_EQ(yaw_ticks(-1024, 0, 10), (std::vector<float>{8, 16, 24, 32, 40, 48, 56, 64, 67.5f, 67.5f}));
    // The same quarter turn the other way. Eight ticks of 8 reach -64, and the ninth is cut short
    // at -67.5.
    EXPECT_EQ(yaw_ticks(1024, 0, 9).back(), -67.5f);
    // A target nearer the middle than the look is taken at once, on either side.
    EXPECT_EQ(yaw_ticks(-128, 40, 1), (std::vector<float>{10}));
    // 384 units make 30 on the other side. Its size is below that of the present 40, so it jumps
    // by 70 in one tick where a step of 8 would have given 32.
    EXPECT_EQ(yaw_ticks(384, 40, 1), (std::vector<float>{-30}));
    // Lying or sitting the head keeps straight, unless in motion 5055.
    rig.h.write_u32(w + wr::flags_low, 0x4u);
    // Without the posture bit the result would be 20. Instead the look drops from 16 to 0 in one
    // tick and not by steps of 8.
    EXPECT_EQ(yaw_ticks(-256, 16, 1), (std::vector<float>{0}));
    rig.h.write_u16(w + wr::motion, 5055);
    // Same posture and start as above, with only the motion changed: the target of 20 counts again
    // and is less than 8 away.
    EXPECT_EQ(yaw_ticks(-256, 16, 1), (std::vector<float>{20}));
    rig.h.write_u32(w + wr::flags_low, 0);

    // Pitch toward a head clearly higher: the angle of (50 up, 200 on) is 159 units, so 12.421875;
    // far higher it stops at 40; heads within 30 put it back to 0 at once.
    const auto pitch_ticks = [&](float target_y, int n) {
        head(1, 0, target_y, 100);
        std::vector<float> out;
        for (int i = 0; i < n; ++i) {
            rig.h.call(wrestler_head_look, {0, look});
            out.push_back(rig.h.read_f32(look));
        }
        return out;
    };
    // 159 * 320 / 4096 is 12.421875. The first tick gives 8, and the second would pass the target,
    // so it lands on it and stays.
    EXPECT_EQ(pitch_ticks(150, 3), (std::vector<float>{8, 12.421875f, 12.421875f}));
    // Goes on from 12.421875 in steps of 8. The fourth would give 44.421875 and is held at 40.
    EXPECT_EQ(pitch_ticks(500, 6), (std::vector<float>{20.421875f, 28.421875f, 36.421875f, 40, 40, 40}));
    // 129 against our own 100 is 29 apart, just inside the 30, so the 40 left by the last call
    // falls to 0 in one tick.
    EXPECT_EQ(pitch_ticks(129, 1), (std::vector<float>{0}));
    // The look off clears the record and says so.
    rig.h.write_f32(look + 8, 5.0f);
    // By now the yaw is 20 and the third value 5, so the zeros checked below can only come from
    // the call.
    rig.h.write_u32(w + wr::flags_high, 0);
    EXPECT_EQ(call_i(wrestler_head_look, {0, look}), 0);
    for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(rig.h.read_f32(look + 4 * i), 0.0f);
}

// Works down the order in which the id is chosen: a held prop first, then the injury, then the
// value against its thresholds. Each stage is switched off again before the next one is tested.
TEST_F(MatchMoves, MotionIdsBySituationStyleInjuryAndValueAndByMoveStep) {
    const uint32_t w = wrestler(0);
    const auto id = [&](uint32_t kind, float v) { return call_i(wrestler_style_motion_id, {w, kind, v}); };
    // Kinds 2..8 by the last style bit set.
    for (const auto& [style, variant] :
         std::vector<std::pair<uint32_t, uint32_t>>{{0x4, 0}, {0x8, 1}, {0x10, 2}, {0x20, 3}, {0x24, 3}, {0x18, 2}}) {
        // Style 0x24 has the bits of variants 0 and 3 and gives 3, and 0x18 gives 2 rather than 1:
        // the highest bit set decides.
        rig.h.write_u32(kParamsA + 0x24, style);
        for (uint32_t kind = 2; kind <= 8; ++kind)
            EXPECT_EQ(id(kind, 0), md::style_kind(kind, variant)) << style << "/" << kind;
    }
    // Style 0x8 is variant 1, the second argument of the style_ordinary calls further down.
    rig.h.write_u32(kParamsA + 0x24, 0x8);
    // Holding a prop, the fixed motions.
    rig.h.write_u32(w + wr::flags_high, 0x4000);
    EXPECT_EQ(id(0, 0), 5281);
    EXPECT_EQ(id(1, 0), 5280);
    // With 0x8000 set as well, both fixed motions are 8 higher than with 0x4000 alone.
    rig.h.write_u32(w + wr::flags_high, 0xC000);
    EXPECT_EQ(id(0, 0), 5289);
    EXPECT_EQ(id(1, 0), 5288);
    rig.h.write_u32(w + wr::flags_high, 0);
    // The injured part below 26.
    rig.h.write_u8(data::slot_carry_byte, 2);
    // 25 is the highest value that counts as injured. The 500 passed below is far above the speed
    // thresholds, so the injury must be looked at before the value for these checks to hold.
    rig.h.write_u8(w + wr::body_parts + 2, 25);
    EXPECT_EQ(id(0, 500), md::style_injured(0, 2));
    EXPECT_EQ(id(1, 500), md::style_injured(1, 2));
    // 26 is no longer injured. Without this the value cases below would all get the injured
    // motions.
    rig.h.write_u8(w + wr::body_parts + 2, 26);
    // By value: below, above, and between the thresholds (the faster one kept while 4963 plays).
    struct Value {
        uint32_t kind;
        float v;
        int16_t playing, want;
    };
    // The upper limits themselves, 150 and 90, don't count as above. Between the limits it is 4963
    // being played that keeps the faster motion, for kind 0 too, which then gives 4962; playing
    // 4962 does not.
    const Value values[] = {{0, 99.0f, 0, md::style_ordinary(0, 1)},
                            {0, 151.0f, 0, 4962},
                            {0, 120.0f, 0, md::style_ordinary(0, 1)},
                            {0, 120.0f, 4963, 4962},
                            {0, 150.0f, 4962, md::style_ordinary(0, 1)},
                            {1, 59.0f, 0, md::style_ordinary(1, 1)},
                            {1, 91.0f, 0, 4963},
                            {1, 60.0f, 4963, 4963},
                            {1, 90.0f, 0, md::style_ordinary(1, 1)}};
    for (const Value& c : values) {
        rig.h.write_u16(w + wr::motion, uint16_t(c.playing));
        EXPECT_EQ(id(c.kind, c.v), c.want) << c.kind << " " << c.v << " " << c.playing;
    }
    std::string log = core_test::game_lines_of([&] { EXPECT_EQ(id(9, 0), -1); });
    EXPECT_NE(log.find("kind 9 has no motions"), std::string::npos) << log;

    // A move's step: 5493 + the data slot's entry at step + the move's base index.
    rig.h.write_u16(w + wr::move_number, 10);
    rig.h.write_u8(w + wr::data_slot, 1);
    // Entries are 16 bits wide, and the maps of the data slots follow one another every kBytes, so
    // adding kBytes once reaches the map of data slot 1.
    rig.h.write_u16(data::anim_map + anim_map_rec::entries + anim_map_rec::kBytes + 2 * (3 + md::move_base(10)), 77);
    EXPECT_EQ(call_i(action_animation_number, {w, 3}), 5493 + 77);
    // Three refusals, each with one bad input. The data slot and the move number are put back
    // before the next call, so each of the three log lines can be traced to its own cause.
    log = core_test::game_lines_of([&] {
        rig.h.write_u8(w + wr::data_slot, 4);
        EXPECT_EQ(call_i(action_animation_number, {w, 3}), -1);
        rig.h.write_u8(w + wr::data_slot, 1);
        rig.h.write_u16(w + wr::move_number, 224);
        EXPECT_EQ(call_i(action_animation_number, {w, 3}), -1);
        rig.h.write_u16(w + wr::move_number, 10);
        EXPECT_EQ(call_i(action_animation_number, {w, 600}), -1);
    });
    EXPECT_NE(log.find("data slot 4 refused"), std::string::npos) << log;
    EXPECT_NE(log.find("move number 224 refused"), std::string::npos) << log;
    // 620 is the step 600 plus the base index of move 10, which is 20. The limit is checked on the
    // sum, not on the step.
    EXPECT_NE(log.find("animation index 620 refused"), std::string::npos) << log;
}

// Fills the bones of slots 0 and 2 with values that tell slot, joint and axis apart, such as 200 +
// 190 + 2 = 392 for slot 2, joint 19, axis 2, so a wrong stride or a mixed-up slot shows. The tops
// get the same numbers negated, to tell them from the centres.
TEST_F(MatchMoves, BodyPartVectorsComeFromThePosedSkeletonsOfEverySlot) {
    for (uint32_t s : {0u, 2u})
        for (uint32_t j = 0; j <= 19; ++j)
            for (uint32_t i = 0; i < 3; ++i) {
                rig.h.write_f32(game::pose_at(int32_t(s), j) + game::bone_rec::world_centre + 4 * i,
                                float(100 * s + 10 * j + i));
                rig.h.write_f32(game::pose_at(int32_t(s), j) + game::bone_rec::world_top + 4 * i,
                                float(-(100 * s + 10 * j + i)));
            }
    // This is where joint 0 would land at a stride of 16 bytes. The copy has to begin at joint 1,
    // so the 1234 must still be there afterwards even though joint 0 has been posed.
    rig.h.write_f32(wrestler(0) + 0x50, 1234.0f);
    rig.h.call(wrestler_copy_part_vectors);
    for (uint32_t s : {0u, 2u})
        for (uint32_t j = 1; j <= 19; ++j)
            for (uint32_t i = 0; i < 3; ++i) {
                EXPECT_EQ(rig.h.read_f32(wrestler(s) + 0x50 + 16 * j + 4 * i), float(100 * s + 10 * j + i));
                EXPECT_EQ(rig.h.read_f32(wrestler(s) + wr::parts2 + 16 * j + 4 * i), float(-(100 * s + 10 * j + i)));
            }
    EXPECT_EQ(rig.h.read_f32(wrestler(0) + 0x50), 1234.0f);
}

// ---- damage, recovery time and chance rolls ----

TEST_F(MatchMoves, DamageTermsClipSeparatelyAndTheHitStillAppliesPartsGaugesMetersAndFlags) {
    const uint32_t a = wrestler(0), v = wrestler(1);
    struct Case {
        const char* what;
        int8_t power, defence;
        int16_t a_gauge, v_gauge;
        bool special, doubled;
        int32_t level;
        int16_t v_max, want, want_max;
    };
    // Attack part 1 at 30, attack value 5: X = P * 80 / 100, Y = P * (5 - defence) / 10, Z = gauge
    // difference / 20.
    const Case cases[] = {
        {"all three", 10, 3, 60, 20, false, false, 5, 200, 8 + 2 + 2, 197},
        {"defence over attack", 10, 9, 60, 20, false, false, 5, 200, 8 + 0 + 2, 198},
        {"gauge behind", 10, 3, 20, 60, false, false, 5, 200, 8 + 2 + 0, 198},
        {"power below zero", -10, 3, 60, 20, false, false, 5, 200, 0 + 0 + 2, 200},
        {"power 0", 0, 3, 60, 20, false, false, 5, 200, 0, 200},
        {"special, doubled, level 8", 10, 3, 60, 20, true, true, 8, 200, int16_t((10 + 2 + 2) * 3 / 2 * 2 * 2), 179},
        {"level 0", 10, 3, 60, 20, false, false, 0, 200, 6, 199},
        {"maximum held at 128", 10, 3, 60, 20, false, false, 5, 130, 12, 128},
        {"maximum of 128", 10, 3, 60, 20, false, false, 5, 128, 12, 128},
    };
    for (const Case& c : cases) {
        rig.h.write_u8(a + wr::move + 4, uint8_t(c.power));
        rig.h.write_u8(a + wr::move + 5, 5);    // attacker's gauge change
        rig.h.write_u8(a + wr::move + 6, 0xFC); // victim's: -4
        rig.h.write_u8(a + wr::move + 9, 1);
        // The targeted part, which picks the defence value at kParamsB + 10 + 3. The attacking
        // part 1 picks the attack value at kParamsA + 5 + 1 in the same way.
        rig.h.write_u8(a + wr::move + 10, 3);
        // Losses of 1 to 5 for the five parts. From 40 each they end at 39, 38, 37, 36 and 35.
        for (uint32_t k = 0; k < 5; ++k) rig.h.write_u8(a + wr::move + 16 + k, uint8_t(k + 1));
        rig.h.write_u8(a + wr::move + 28, 10);
        // -10 as a signed byte. Both rates would pass their limits: 195 + 10 is held at 200, and
        // 35 - 10 at 30.
        rig.h.write_u8(a + wr::move + 29, 0xF6);
        rig.h.write_u8(a + wr::body_parts + 1, 30);
        rig.h.write_u8(kParamsA + 5 + 1, 5);
        rig.h.write_u8(kParamsB + 10 + 3, uint8_t(c.defence));
        rig.h.write_u32(kParamsB + 0x24, c.doubled ? 0x6u : 0x4u);
        rig.h.write_u32(game::data::slot_param, uint32_t(c.level));
        rig.h.write_u16(a + wr::gauge, uint16_t(c.a_gauge));
        rig.h.write_u16(v + wr::gauge, uint16_t(c.v_gauge));
        rig.h.write_u16(a + wr::health, 100);
        rig.h.write_u32(a + wr::flags_low, c.special ? kFlagSpecial : 0u);
        rig.h.write_u32(a + wr::flags_high, 0);
        rig.h.write_u32(v + wr::flags_high, 0);
        rig.h.write_u16(v + wr::health, 150);
        rig.h.write_u16(v + wr::max_health, uint16_t(c.v_max));
        for (uint32_t k = 0; k < 5; ++k) rig.h.write_u8(v + wr::body_parts + k, 40);
        rig.h.write_u8(data::slot_carry_byte + 1, 0xFF);
        rig.h.write_u16(data::slot_damage_rate, 195);
        rig.h.write_u16(data::slot_damage_rate + 2, 35);
        EXPECT_EQ(call_i(act_apply_move_damage, {a, a, v}), c.want) << c.what;
        // Health is held to the maximum from before this hit. With a maximum of 130, 150 - 12 =
        // 138 becomes 130, even though the maximum itself then drops to 128.
        EXPECT_EQ(rig.h.read_s16(v + wr::health), std::min<int>(150 - c.want, c.v_max)) << c.what;
        EXPECT_EQ(rig.h.read_s16(data::last_hit_damage + 2), c.want) << c.what;
        EXPECT_EQ(rig.h.read_s16(v + wr::max_health), c.want_max) << c.what;
        for (uint32_t k = 0; k < 5; ++k) EXPECT_EQ(rig.h.read_u8(v + wr::body_parts + k), 40 - (k + 1)) << c.what;
        // Body part 3 now ties the smallest of body parts 0..3: it is the injured one.
        EXPECT_EQ(int8_t(rig.h.read_u8(data::slot_carry_byte + 1)), 3) << c.what;
        // A special attacker gains no gauge from its own hit, while the victim's loss of 4 applies
        // either way.
        EXPECT_EQ(rig.h.read_s16(a + wr::gauge), c.special ? c.a_gauge : c.a_gauge + 5) << c.what;
        EXPECT_EQ(rig.h.read_s16(v + wr::gauge), c.v_gauge - 4) << c.what;
        EXPECT_EQ(rig.h.read_u32(a + wr::flags_high), kFlagHit) << c.what;
        EXPECT_EQ(rig.h.read_u32(v + wr::flags_high), kFlagHit) << c.what;
        EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate), 200) << c.what;
        EXPECT_EQ(rig.h.read_s16(data::slot_damage_rate + 2), 30) << c.what;
    }
    // No targeted part: the injured part stays; a weak attacker gains 3 more, a staggered one its
    // bonus, but not in action 56.
    rig.h.write_u8(a + wr::move + 10, 4);
    rig.h.write_u8(data::slot_carry_byte + 1, 2);
    rig.h.write_u8(kParamsA + 3, 4);
    rig.h.write_u32(a + wr::flags_low, kFlagStaggered);
    // Both cases get the 5 of the move and the stagger bonus of 4 from kParamsA + 3. What action
    // 56 leaves out is the 3 for a health of 48: 62 against 59.
    for (const auto& [action, want] :
         std::vector<std::pair<int16_t, int16_t>>{{41, 50 + 5 + 3 + 4}, {56, 50 + 5 + 4}}) {
        rig.h.write_u16(a + wr::action, uint16_t(action));
        rig.h.write_u16(a + wr::health, 48);
        rig.h.write_u16(a + wr::gauge, 50);
        rig.h.call(act_apply_move_damage, {a, a, v});
        EXPECT_EQ(rig.h.read_s16(a + wr::gauge), want) << action;
        EXPECT_EQ(rig.h.read_u8(data::slot_carry_byte + 1), 2);
    }
    // A body part outside the five is refused.
    rig.h.write_u8(a + wr::move + 9, 5);
    // A refused part gives 0 damage and a log line, so a caller that reads just the result can't
    // tell it from a hit that did nothing.
    const std::string log = core_test::game_lines_of([&] { EXPECT_EQ(call_i(act_apply_move_damage, {a, a, v}), 0); });
    EXPECT_NE(log.find("attacking body part 5 refused"), std::string::npos) << log;
}

TEST_F(MatchMoves, RecoveryTimesOfTheSevenKinds) {
    const uint32_t a = wrestler(0), b = wrestler(1);
    struct Case {
        int16_t kind;
        bool special;
        int16_t health, gauge, b_gauge, counter;
        int want;
    };
    // Kind 0 works out as 30 + 180 - 70 - 80 = 60. The special flag makes kinds 0, 1 and 5 give 0
    // but only shortens kind 3, from 105 to 60. Kind 7 lies past the last real one and gives 0.
    const Case cases[] = {
        {0, false, 100, 40, 0, 0, 30 + 180 - 70 - 80}, // 10 last damage, once down
        {0, true, 100, 40, 0, 0, 0},
        {1, false, 14, 92, 0, 15, 87}, // 95 with a gauge of 90 or more
        {1, false, 16, 89, 0, 15, 95},
        {1, true, 14, 92, 0, 15, 0}, // the maximum counts: far below 0
        {2, false, 100, 40, 0, 0, 55},
        {3, false, 100, 40, 40, 0, 105},
        {3, true, 100, 40, 40, 0, 60},
        {4, false, 100, 40, 0, 0, 135},
        {5, false, 100, 40, 40, 0, 105},
        {5, true, 100, 40, 40, 0, 0},
        {6, false, 100, 40, 40, 0, 105},
        {6, false, 300, 100, 0, 0, 0}, // never below 0
        {7, false, 100, 40, 0, 0, 0},
    };
    rig.h.write_u16(data::last_hit_damage, 10);
    rig.h.write_u16(a + wr::times_down, 1);
    for (const Case& c : cases) {
        rig.h.write_u32(a + wr::flags_low, c.special ? kFlagSpecial : 0u);
        rig.h.write_u16(a + wr::health, uint16_t(c.health));
        rig.h.write_u16(a + wr::gauge, uint16_t(c.gauge));
        rig.h.write_u16(b + wr::gauge, uint16_t(c.b_gauge));
        rig.h.write_u16(data::slot_tally_a, uint16_t(c.counter));
        int got = 0;
        core_test::game_lines_of([&] { got = call_i(act_recovery_time, {a, b, c.kind}); });
        EXPECT_EQ(got, c.want) << c.kind << (c.special ? " special" : "");
    }
    // Kind 4 under the match option while the flow's counter is below 6.
    rig.h.write_u32(a + wr::flags_low, 0);
    rig.h.write_u16(a + wr::health, 100);
    rig.h.write_u16(a + wr::gauge, 40);
    rig.h.write_u8(game::data::countout_rule, 1);
    // The counter at 5 gives 0, and at 6 the usual 135 of the table above returns, so the limit
    // itself is already outside the exception.
    for (const auto& [counter, want] : std::vector<std::pair<uint8_t, int>>{{5, 0}, {6, 135}}) {
        rig.h.write_u8(data::countout_count, counter);
        EXPECT_EQ(call_i(act_recovery_time, {a, b, 4}), want) << int(counter);
    }
}

TEST_F(MatchMoves, ChanceRollsComputeTheirChanceInSixteenWaysAndDrawOnceAtMost) {
    const uint32_t a = wrestler(0), b = wrestler(1);
    int draws = 0;
    std::vector<int16_t> chances;
    // Stands in for the generator: it notes the chance asked for, cut to 16 bits so that -1 reads
    // as -1, and answers 1. A result of 1 then shows that the roll's answer was passed on
    // unchanged.
    rig.fake(random_chance, [&](uint8_t*, RegisterContext* ctx) {
        ++draws;
        chances.push_back(int16_t(gpr_u32(ctx, reg::a0)));
        set_result_u32(ctx, 1);
    });
    rig.quiet(random_chance);
    struct Case {
        const char* what;
        int16_t kind;
        std::function<void()> set;
        int want; // the chance rolled; INT32_MIN: no roll, result 0
    };
    const auto gauge = [&](int16_t g) { rig.h.write_u16(a + wr::gauge, uint16_t(g)); };
    const auto health = [&](uint32_t w, int16_t h) { rig.h.write_u16(w + wr::health, uint16_t(h)); };
    const auto special = [&] { rig.h.write_u32(a + wr::flags_low, kFlagSpecial); };
    // Lies outside what a 16-bit chance can hold, so it can't be mistaken for a real one, not even
    // for -1.
    constexpr int kNoRoll = std::numeric_limits<int>::min();
    // Each case changes a few factors from the defaults set in the loop below. Where a divisor
    // comes to 0 the chance is the ceiling, 1000. The special flag acts by kind: no roll at all
    // for 2 and 8, double for 5 (450 to 900), the ceiling for 12.
    const Case cases[] = {
        {"0 at a threshold", 0, [&] { gauge(60); }, 450},
        {"1", 1, [&] { gauge(95); }, 800},
        {"2 truncated", 2, [&] { health(a, 120); }, 200},
        {"2 special", 2, [&] { special(); }, kNoRoll},
        {"3 below all but the last", 3, [&] { gauge(0); }, 10},
        {"4", 4,
         [&] {
             rig.h.write_u8(kParamsB + 0, 7);
             rig.h.write_u8(a + wr::move + 7, 2);
             rig.h.write_u16(a + wr::gauge, 60);
         },
         750},
        {"4 by zero", 4,
         [&] {
             rig.h.write_u8(kParamsB + 0, 11);
             rig.h.write_u8(a + wr::move + 7, 2);
             gauge(60);
         },
         1000},
        {"5", 5, [&] { rig.h.write_u8(a + wr::move + 8, 4); }, 450},
        {"5 special", 5,
         [&] {
             rig.h.write_u8(a + wr::move + 8, 4);
             special();
         },
         900},
        {"6", 6,
         [&] {
             rig.h.write_u8(kParamsA + 27, 1);
             rig.h.write_u16(data::slot_tally_c, 2);
         },
         333},
        {"6 by zero", 6, [&] { rig.h.write_u8(kParamsA + 27, 3); }, 1000},
        {"7", 7, [&] { health(a, 60); }, 480},
        {"8", 8,
         [&] {
             health(a, 150);
             gauge(20);
         },
         250},
        {"8 special", 8, [&] { special(); }, kNoRoll},
        {"9", 9, [&] { gauge(45); }, 400},
        {"10", 10, [&] { rig.h.write_u8(kParamsA + 16, 1); }, 450},
        {"10 by zero", 10, [&] { rig.h.write_u8(kParamsA + 16, 3); }, 1000},
        {"11", 11, [&] { gauge(0); }, 0},
        {"12", 12,
         [&] {
             rig.h.write_u8(kParamsA + 23, 3);
             rig.h.write_u8(kParamsB + 23, 9);
             health(b, 120);
         },
         md::chance12(3, 2)},
        {"12 behind", 12,
         [&] {
             rig.h.write_u8(kParamsA + 23, 9);
             rig.h.write_u8(kParamsB + 23, 3);
             health(b, 10);
         },
         md::chance12(0, 4)},
        {"12 special", 12, [&] { special(); }, 1000},
        {"13 never", 13, [&] { gauge(10); }, -1},
        {"14 by zero", 14,
         [&] {
             health(a, -10);
             gauge(0);
         },
         1000},
        {"14", 14,
         [&] {
             health(a, 90);
             gauge(40);
         },
         357},
        {"15", 15, [&] { rig.h.write_u16(a + wr::countdown, 100); }, 400},
    };
    for (const Case& c : cases) {
        // The comma joins both writes into one statement, so the loop without braces clears both
        // records. This also wipes the style words the fixture planted.
        for (uint32_t p = 0; p < 0x28; ++p) rig.h.write_u8(kParamsA + p, 0), rig.h.write_u8(kParamsB + p, 0);
        rig.h.write_u32(a + wr::flags_low, 0);
        gauge(50);
        health(a, 100);
        health(b, 100);
        rig.h.write_u16(data::slot_tally_c, 0);
        // Has to come after the defaults, or they would overwrite what the case sets.
        c.set();
        draws = 0;
        chances.clear();
        const int got = call_i(act_chance_roll, {a, b, c.kind});
        if (c.want == kNoRoll) {
            EXPECT_EQ(draws, 0) << c.what;
            EXPECT_EQ(got, 0) << c.what;
        } else {
            // An ASSERT and not an EXPECT, since chances[0] on the next line would read past the
            // end of an empty vector if nothing had been drawn.
            ASSERT_EQ(draws, 1) << c.what;
            EXPECT_EQ(chances[0], c.want) << c.what;
            EXPECT_EQ(got, 1) << c.what;
        }
    }
    // A quotient of a NaN factor is no chance.
    rig.h.write_f64(data::chance_kind10_numerator, std::nan(""));
    // The same input that gave 450 in the table, so the 0 comes from the NaN numerator alone.
    rig.h.write_u8(kParamsA + 16, 1);
    chances.clear();
    rig.h.call(act_chance_roll, {a, b, 10});
    EXPECT_EQ(chances, (std::vector<int16_t>{0}));
    // Kind 8 dividing by a table's chance of 0 takes the ceiling too.
    rig.h.write_f32(md::kChance8 + 4, 0.0f);
    // A health of 150 picks the table entry just set to 0, the one that is divided by.
    rig.h.write_u16(a + wr::health, 150);
    chances.clear();
    rig.h.call(act_chance_roll, {a, b, 8});
    EXPECT_EQ(chances, (std::vector<int16_t>{1000}));
    // The search stops at the table's last entry even when its threshold is not the lowest.
    rig.h.write_u16(md::kChance13 + 16, 0);
    // -5 is below the last threshold, now 0, so no entry matches. The search must end there and
    // take that entry's chance, -1, and not read on past the table.
    gauge(-5);
    chances.clear();
    rig.h.call(act_chance_roll, {a, b, 13});
    EXPECT_EQ(chances, (std::vector<int16_t>{-1}));
    // A kind outside the sixteen draws nothing.
    draws = 0;
    core_test::game_lines_of([&] { EXPECT_EQ(call_i(act_chance_roll, {a, b, 16}), 0); });
    EXPECT_EQ(draws, 0);
}

// Uses the real random_chance where the test before had a fake. Table 0 is cut down to two entries
// of threshold and chance: from 50 up 1001, and from -32768 up, which takes any other gauge, -1.
TEST_F(MatchMoves, ChancesAboveTheCeilingAlwaysSucceedAndNegativeOnesNever) {
    // The game's own generator: a chance of 1001 rolls as 1000, one of -1 as -1.
    rig.h.write_u16(md::kChance0, 50);
    rig.h.write_u16(md::kChance0 + 2, 1001);
    rig.h.write_u16(md::kChance0 + 4, uint16_t(-32768));
    rig.h.write_u16(md::kChance0 + 6, uint16_t(-1));
    // A fixed seed, so the rolls are the same on each run.
    rig.h.call(random_init, {10});
    const uint32_t a = wrestler(0), b = wrestler(1);
    for (const auto& [g, want] : std::vector<std::pair<int16_t, int>>{{60, 1}, {10, 0}}) {
        rig.h.write_u16(a + wr::gauge, uint16_t(g));
        int got = 0;
        // Adds up 200 results. As the sum must be exactly 200 or 0, a single roll that went the
        // other way would fail the test.
        for (int i = 0; i < 200; ++i) got += call_i(act_chance_roll, {a, b, 0});
        EXPECT_EQ(got, 200 * want) << g;
    }
}

} // namespace
