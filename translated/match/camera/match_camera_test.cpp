// The match camera: which mode a cue and the number of wrestlers select, the approach and the
// angle wrap, the follow mode's framing, the pair mode's shots (a cut, shot 12's time-out) and the
// scripted mode's shot choice under the SDK's generator. Constants are the test data's
// (zarn_test::match_data); the trigonometry and the generator are the game's own routines.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <set>
#include <string>
#include <vector>

#include "../../main/sdk/sdk.hpp"
#include "../../tests/core_fixture.hpp"
#include "../../tests/match_fixture.hpp"
#include "zarn_test/match_data.hpp"
#include "zarn_test/match_model_data.hpp"

namespace {

using namespace match;
using match_test::MatchRig;
namespace md = zarn_test::match_data;

// The SDK generator as its formula gives it.
uint32_t next_random(uint32_t& seed) {
    const uint32_t y = 4 * seed + 2;
    seed = (y * (y + 1)) >> 2;
    return seed;
}

class MatchCamera : public ::testing::Test {
protected:
    MatchCamera() {
        match_test::plant_match_data(rig.h);
        core_test::plant_shadow_rodata(rig.h); // atan2 bounds, trigonometry, near zero within 200
        rig.use(game::math_atan2);
        rig.use(game::math_near_zero_2d);
        rig.use(sdk::gu_sinf);
        rig.use(sdk::gu_cosf);
        rig.use(sdk::gu_random);
        rig.h.write_u32(sdk::data::random_seed, 12345);
        for (uint32_t i = 0; i < 6; ++i) {
            const float start[6] = {0, 400, 400, 0, 0, 0};
            rig.h.write_f32(data::cam_current + 4 * i, start[i]);
            rig.h.write_f32(data::cam_wanted + 4 * i, start[i]);
        }
        rig.h.write_f32(data::cam_framing_size, 16.0f);
        for (uint32_t s = 0; s < 4; ++s) rig.h.write_f32(game::pose_at(int32_t(s), 0) + 0x10, 1.0f); // no closer view
    }
    void place(uint32_t slot, float x, float y, float z) {
        rig.h.write_f32(cam_slot(slot), x);
        rig.h.write_f32(cam_slot(slot) + 4, y);
        rig.h.write_f32(cam_slot(slot) + 8, z);
    }
    void kinds(int32_t k0, int32_t k1) {
        rig.fake(game::motion_slot_kind, [k0, k1](uint8_t*, RegisterContext* ctx) {
            set_result_u32(ctx, uint32_t(gpr_u32(ctx, reg::a0) == 0 ? k0 : k1));
        });
    }
    float wanted(uint32_t i) { return rig.h.read_f32(data::cam_wanted + 4 * i); }
    float current(uint32_t i) { return rig.h.read_f32(data::cam_current + 4 * i); }
    float wrap(float a) {
        rig.h.call(camera_wrap_angle, {a});
        return rig.h.f0();
    }

    MatchRig rig;
};

TEST_F(MatchCamera, TheCueAndTheNumberOfWrestlersChooseTheMode) {
    for (uint32_t a : {camera_mode_follow, camera_mode_pair, camera_mode_scripted}) rig.fake(a);
    struct Case {
        int16_t count;
        uint16_t cue;
        std::vector<std::string> calls;
        uint16_t cue_after;
    };
    const Case cases[] = {
        // Two wrestlers, motion cue 21 about slot 1: scripted, first frame marked, then re-posted.
        {2, 0x0215, {"camera_mode_scripted(255)"}, 0},
        {2, 0x0215, {"camera_mode_scripted(215)"}, 0},
        {2, 0x0000, {"camera_mode_pair(0)"}, 0},
        // Four: the follow mode, and the motion cue stays posted.
        {4, 0x0215, {"camera_mode_follow()"}, 0x0215},
        // Four, cue 40 without a wrestler: the pair mode.
        {4, 0x0028, {"camera_mode_pair(28)"}, 0x0028},
        // A cue of the match flow about a wrestler, with four: scripted.
        {4, 0x0322, {"camera_mode_scripted(362)"}, 0},
    };
    for (const Case& c : cases) {
        rig.clear();
        rig.h.write_u16(data::match_participant_count, uint16_t(c.count));
        rig.h.write_u16(data::cam_cue, c.cue);
        rig.h.call(camera_update, {0});
        EXPECT_EQ(rig.calls(), c.calls) << c.count << " " << std::hex << c.cue;
        EXPECT_EQ(rig.h.read_u16(data::cam_cue), c.cue_after) << c.count << " " << std::hex << c.cue;
    }
    // Paused: no mode runs and nothing changes.
    rig.clear();
    rig.h.write_u16(data::cam_cue, 0x0215);
    rig.h.call(camera_update, {1});
    EXPECT_TRUE(rig.calls().empty());
    EXPECT_EQ(rig.h.read_u16(data::cam_cue), 0x0215);
}

TEST_F(MatchCamera, TheApproachEndsExactlyOnTheWantedValue) {
    constexpr uint32_t kWanted = 0x80300000, kCurrent = 0x80300004;
    rig.h.write_f32(kWanted, 0.0f);
    rig.h.write_f32(kCurrent, 10.0f);
    rig.h.call(camera_approach, {kWanted, kCurrent});
    EXPECT_EQ(rig.h.read_f32(kCurrent), float(10.0 - md::kApproach * 10.0));
    int calls = 1;
    while (rig.h.read_f32(kCurrent) != 0.0f && calls < 100) {
        const float before = rig.h.read_f32(kCurrent);
        rig.h.call(camera_approach, {kWanted, kCurrent});
        ++calls;
        // Every step but the last moves by the fraction; the last lands on the value itself.
        if (rig.h.read_f32(kCurrent) != 0.0f)
            EXPECT_GE(md::kApproach * before, md::kSnap);
        else
            EXPECT_LT(float(md::kApproach * before), md::kSnap);
    }
    EXPECT_EQ(rig.h.read_f32(kCurrent), 0.0f);
    EXPECT_FALSE(std::signbit(rig.h.read_f32(kCurrent)));
    EXPECT_LT(calls, 40);
}

TEST_F(MatchCamera, AnglesWrapIntoOneTurnAndBadAnglesNeverLoop) {
    const float turn = float(md::kFullTurn);
    EXPECT_NEAR(wrap(-0.5f * turn), 0.5f * turn, 1e-6);
    EXPECT_NEAR(wrap(2.5f * turn), 0.5f * turn, 2e-6);
    EXPECT_EQ(wrap(0.0f), 0.0f);
    EXPECT_EQ(wrap(std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(wrap(-std::numeric_limits<float>::infinity()), 0.0f);
    EXPECT_EQ(wrap(std::numeric_limits<float>::quiet_NaN()), 0.0f);
    for (float huge : {1e30f, -3e38f, 123456789.0f}) {
        const float w = wrap(huge);
        EXPECT_GE(w, 0.0f) << huge;
        EXPECT_LE(w, turn) << huge;
    }
    // A whole turn stays (a turn a float holds exactly).
    rig.h.write_f64(data::cam_full_turn, 360.0);
    EXPECT_EQ(wrap(360.0f), 360.0f);
    EXPECT_EQ(wrap(-90.0f), 270.0f);
    // A turn of no size from the data leaves the angle as it is rather than looping.
    rig.h.write_f64(data::cam_full_turn, 0.0);
    EXPECT_EQ(wrap(-7.0f), -7.0f);
}

TEST_F(MatchCamera, TheFollowModeFramesTheGroupAndKeepsItsAimWithNobodyToFrame) {
    match_test::plant_setup_four(rig.h);
    rig.h.write_u16(data::match_participant_count, 4);
    place(0, -50, 100, -50);
    place(1, 50, 100, -50);
    place(2, -50, 100, 50);
    place(3, 50, 100, 50);
    rig.h.call(camera_mode_follow);
    // Spread 0.02 x max(100, 100) = 2; size 16 - 0.5 x 14 = 9; eye (0, 300 + 360, 0 + 400 + 900).
    EXPECT_EQ(rig.h.read_f32(data::cam_framing_size), 9.0f);
    EXPECT_EQ(wanted(0), 0.0f);
    EXPECT_EQ(wanted(1), 660.0f);
    EXPECT_EQ(wanted(2), 1300.0f);
    EXPECT_EQ(wanted(4), 0.0f); // target height 100 - 90 is within 40 of the current 0
    // One approach step from (0, 400, 400), handed over with z negated.
    EXPECT_EQ(current(2), 625.0f);
    EXPECT_EQ(rig.h.read_f32(data::cam_eye + 8), -625.0f);
    EXPECT_EQ(rig.h.read_f32(data::cam_eye + 4), 465.0f);

    // Spread beyond the ring: the whole-ring view.
    place(0, -400, 100, -400);
    place(3, 400, 100, 400);
    rig.h.call(camera_mode_follow);
    EXPECT_EQ(rig.h.read_f32(data::cam_framing_size), float(9.0 - md::kFollowSmooth * (9.0 - 14.0)));

    // One against the rest with nobody marked: the wanted values stay, nothing becomes NaN.
    rig.h.write_u16(game::data::rule_flags, kRuleOneAgainstRest);
    std::vector<float> before;
    for (uint32_t i = 0; i < 6; ++i) before.push_back(wanted(i));
    rig.h.call(camera_mode_follow);
    for (uint32_t i = 0; i < 6; ++i) {
        EXPECT_EQ(wanted(i), before[i]) << i;
        EXPECT_FALSE(std::isnan(current(i))) << i;
    }
}

TEST_F(MatchCamera, PairShotsCutJumpAndShotTwelveGivesWayAfter42Frames) {
    rig.h.write_u16(data::match_participant_count, 2);
    // Both near the centre (not away), 130 high: shot 12's eye height is 180 - 130 = 50.
    place(0, 20, 130, 0);
    place(1, -20, 130, 0);
    kinds(1, 0);

    // Shot 5 cuts: the current values are the wanted ones in the same frame.
    rig.h.call(camera_mode_pair, {5});
    EXPECT_EQ(rig.h.read_s16(data::cam_pair_shot), 5);
    EXPECT_EQ(current(0), -500.0f);
    EXPECT_EQ(current(4), 200.0f);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(current(i), wanted(i)) << i;

    // Shot 12 chosen by a cue, then held while a motion plays: used on 42 frames (counter 0..41).
    rig.h.call(camera_mode_pair, {12});
    int frames_of_12 = 0;
    for (int f = 0; f < 60; ++f) {
        if (f > 0) rig.h.call(camera_mode_pair, {0});
        if (wanted(1) == 50.0f)
            ++frames_of_12;
        else
            break;
        if (f == 40) {
            EXPECT_EQ(rig.h.read_s16(data::cam_pair_shot), 12);
        }
    }
    EXPECT_EQ(frames_of_12, 42);
    EXPECT_EQ(rig.h.read_u16(data::cam_shot_frames), 42u);
    const int16_t next = rig.h.read_s16(data::cam_pair_shot);
    EXPECT_GE(next, 7);
    EXPECT_LE(next, 11);

    // With the cue posted every frame, the frame after the time-out starts shot 12 again at 0.
    rig.h.write_u16(data::cam_pair_shot_running, 0);
    for (int f = 0; f < 42; ++f) rig.h.call(camera_mode_pair, {12});
    EXPECT_EQ(rig.h.read_u16(data::cam_shot_frames), 41u);
    EXPECT_NE(rig.h.read_s16(data::cam_pair_shot), 12);
    rig.h.call(camera_mode_pair, {12});
    EXPECT_EQ(rig.h.read_s16(data::cam_pair_shot), 12);
    EXPECT_EQ(rig.h.read_u16(data::cam_shot_frames), 0u);

    // A jump: current equals wanted after the frame.
    rig.h.call(camera_mode_pair, {0x80 | 7});
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(current(i), wanted(i)) << i;
    // Far apart: the target size is 17 and the midpoint the ring's centre.
    place(0, 400, 100, 0);
    place(1, -400, 100, 0);
    rig.h.call(camera_mode_pair, {0x80 | 7});
    EXPECT_EQ(rig.h.read_f32(data::cam_framing_size), 17.0f);
    EXPECT_EQ(wanted(4), 150.0f);
}

TEST_F(MatchCamera, ScriptedCue26DrawsItsShotFromTheGenerator) {
    rig.h.write_u16(data::match_participant_count, 2);
    place(0, 0, 100, 0);
    place(1, 100, 100, 0);
    std::set<int> seen;
    for (uint32_t seed = 1; seed < 600; ++seed) {
        rig.h.write_u32(sdk::data::random_seed, seed);
        uint32_t s = seed;
        int expected = 20 + int(next_random(s) % 6);
        if ((expected == 20 || expected == 23) && next_random(s) % 5 == 0) expected = 26;
        // First frame of the run (bit 0x40), slot 0.
        rig.h.call(camera_mode_scripted, {0x015A});
        EXPECT_EQ(rig.h.read_s16(data::cam_scripted_shot), expected) << seed;
        EXPECT_EQ(rig.h.read_s16(data::cam_scripted_cue), 26);
        seen.insert(expected);
    }
    // The generator's draws never leave 2 or 5 modulo 6, so 22 and 25 do not come up; 26 does.
    EXPECT_EQ(seen, (std::set<int>{20, 21, 23, 24, 26}));
}

TEST_F(MatchCamera, AScriptedJumpPutsTheEyeAtTheShotsDistanceAndHeight) {
    rig.h.write_u16(data::match_participant_count, 2);
    place(0, 0, 100, 0);
    place(1, 100, 100, 50);
    rig.h.write_f32(game::pose_at(1, 0) + 0x78, 30.0f); // facing of slot 1
    rig.h.write_u32(sdk::data::random_seed, 99);
    uint32_t s = 99;
    const uint32_t r = next_random(s);
    // Cue 21 about slot 1, first frame and jump.
    rig.h.call(camera_mode_scripted, {0x02D5});
    const double t = md::kScrBlend * std::min(std::hypot(100.0, 50.0), 200.0);
    const double tx = (1 - t) * 100 + t * 50, tz = (1 - t) * -50 + t * -25, ty = 100;
    double angle = md::kScrFacing * (90.0 * (r % 4) - 30.0);
    while (angle < 0) angle += md::kFullTurn;
    EXPECT_NEAR(wanted(3), tx, 1e-3);
    EXPECT_NEAR(wanted(4), ty, 1e-3);
    EXPECT_NEAR(wanted(5), tz, 1e-3);
    EXPECT_NEAR(wanted(0), tx + md::shot_distance(21) * std::sin(angle), 0.05);
    EXPECT_EQ(wanted(1), float(md::shot_height(21)));
    EXPECT_NEAR(wanted(2), tz + md::shot_distance(21) * std::cos(angle), 0.05);
    for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(current(i), wanted(i)) << i;

    // A cue naming no wrestler's slot, or a shot past the tables: one log line, nothing moves.
    for (uint16_t cue : {uint16_t(0x0615), uint16_t(0x0124)}) {
        std::vector<float> before;
        for (uint32_t i = 0; i < 6; ++i) before.push_back(current(i));
        testing::internal::CaptureStderr();
        rig.h.call(camera_mode_scripted, {uint32_t(cue | 0x40)});
        const std::string log = testing::internal::GetCapturedStderr();
        EXPECT_NE(log.find("[krv][match] camera"), std::string::npos) << std::hex << cue;
        for (uint32_t i = 0; i < 6; ++i) EXPECT_EQ(current(i), before[i]) << std::hex << cue;
    }
}

// The results show the featured wrestler in the orbit of the featured camera table's cue: from
// wherever the orbit stands, the cartridge's box wrestler (feet at 0, waist 88..106, head up to
// kBodyHeight, 40 about its axis) is seen below the headline (row 80, 14 rows of the large font)
// and above the time line, under the view the game core builds (33 degrees high, 4:3).
TEST_F(MatchCamera, TheResultsOrbitKeepsTheFeaturedWrestlerClearOfTheHeadlineAndTheTime) {
    rig.h.write_u16(data::match_participant_count, 2);
    const float waist = 97.0f;
    place(0, 60.0f, waist, -40.0f); // the featured slot
    place(1, -40.0f, waist, 20.0f);
    const uint16_t cue = uint16_t(rig.h.read_u16(data::featured_cam_table) | 0x20);
    ASSERT_EQ(cue & 0x3F, md::kResultsShot);
    const double tan_half = std::tan(33.0 / 2 * std::numbers::pi / 180.0);
    for (int orbit = 0; orbit < 8; ++orbit) {
        SCOPED_TRACE(orbit);
        // An eye somewhere round the ring: the orbit starts from the current angle.
        const double a = orbit * std::numbers::pi / 4;
        rig.h.write_f32(data::cam_current, float(600 * std::sin(a)));
        rig.h.write_f32(data::cam_current + 8, float(600 * std::cos(a)));
        rig.h.call(camera_mode_scripted, {uint32_t(cue | 0xC0)}); // first frame, jump
        double eye[3], target[3];
        for (uint32_t i = 0; i < 3; ++i) eye[i] = current(i), target[i] = current(3 + i);
        double f[3] = {target[0] - eye[0], target[1] - eye[1], target[2] - eye[2]};
        const double fn = std::sqrt(f[0] * f[0] + f[1] * f[1] + f[2] * f[2]);
        for (double& c : f) c /= fn;
        // Right = forward x up, up' = right x forward.
        double r[3] = {-f[2], 0.0, f[0]};
        const double rn = std::hypot(r[0], r[2]);
        r[0] /= rn, r[2] /= rn;
        const double u[3] = {r[1] * f[2] - r[2] * f[1], r[2] * f[0] - r[0] * f[2], r[0] * f[1] - r[1] * f[0]};
        const auto row = [&](double x, double y, double z) {
            const double d[3] = {x - eye[0], y - eye[1], z - eye[2]};
            const double depth = d[0] * f[0] + d[1] * f[1] + d[2] * f[2];
            const double up = d[0] * u[0] + d[1] * u[1] + d[2] * u[2];
            return 120.0 - 120.0 * up / (depth * tan_half);
        };
        // The record in the camera's frame: z negated.
        const double cx = 60.0, cz = 40.0;
        double head = 1e9, feet = -1e9;
        for (int k = 0; k < 8; ++k) {
            const double px = cx + 40 * std::sin(k * std::numbers::pi / 4),
                         pz = cz + 40 * std::cos(k * std::numbers::pi / 4);
            head = std::min(head, row(px, zarn_test::match_models::kBodyHeight, pz));
            feet = std::max(feet, row(px, 0.0, pz));
        }
        EXPECT_GE(head, 80.0 + 14.0);
        EXPECT_LE(feet, double(md::kResultYs[4]));
    }
}

} // namespace
