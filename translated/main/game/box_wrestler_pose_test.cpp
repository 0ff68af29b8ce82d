// The synthetic cartridge's wrestler as the pose update moves it: its motions played frame by
// frame on its skeleton (the joints and the parts they hang from) with each node drawing its part's
// box, and the body's world points read where the camera, the hit search and the contact tests
// read them. Standing, the head is on top and the boots on the floor; a stride swings the boots
// ahead and behind by turns; a strike takes the right hand forward to the body of one in front
// through the motion's window; lying, falling, rising and crouching over a lying opponent end
// where they should; and each motion ends in the pose the match turns into its next action.
#include <functional>

#include "../../tests/motion_fixture.hpp"
#include "zarn_test/match_model_data.hpp"
#include "zarn_test/match_motion_data.hpp"

namespace {

using namespace motion_test;
namespace mm = zarn_test::match_models;
namespace mo = zarn_test::match_motions;

// The motions played: standing, a walk, the first move's strike and its crouching form at a lying
// opponent (move 190), lying in pose 7, the heavy blow's fall, the get-up, and the knock-down's
// slow rise.
constexpr uint32_t kStand = 5011, kWalk = 5001, kStrike = 5493, kCrouch = 5493 + 2 * 190, kLie = 5207, kFall = 5338,
                   kRise = 5078, kSlowRise = 5360;
// The body's parts read here.
constexpr uint32_t kWaist = 1, kHead = 5, kRightHand = 15, kLeftBoot = 11, kRightBoot = 18;

class BoxWrestlerPose : public MotionTest {
public:
    BoxWrestlerPose() {
        for (uint32_t k = 1; k <= 19; ++k) {
            const mm::Joint j = mm::joint(k);
            h.write_u8(game::data::joint_offsets + 2 * k, uint8_t(j.x));
            h.write_u8(game::data::joint_offsets + 2 * k + 1, uint8_t(j.y));
            h.write_u8(game::data::part_parents + k, uint8_t(j.parent));
        }
        std::map<uint32_t, zarn_test::CartFile> files;
        for (uint32_t m : {kStand, kWalk, kStrike, kCrouch, kLie, kFall, kRise, kSlowRise})
            files.emplace(m, zarn_test::CartFile::plain(mo::motion_file(m)));
        boot(files);
        // Each part's node draws two corners of its box, so its centre is the box's.
        for (uint32_t k = 1; k < kBoneParts; ++k) {
            const mm::PartBox b = mm::part_box(k);
            const uint32_t v = kVerts + 0x40 * k;
            for (int j = 0; j < 3; ++j) {
                h.write_u16(v + 2 * uint32_t(j), uint16_t(int16_t(b.lo[j])));
                h.write_u16(v + 16 + 2 * uint32_t(j), uint16_t(int16_t(b.hi[j])));
            }
        }
        h.call(motion_pose_bind_parts, {kSlot});
    }

    // Plays the motion from its start up to the frame (the playback steps through frames in order).
    void play_to(uint32_t m, uint32_t frame) {
        for (uint32_t f = 0; f <= frame; ++f) update(m, int32_t(f));
    }

    // A part's world centre with the front turned to +forward: the place faces -z (facing -2048, as
    // the match's facing 1024 faces +x), and the world points hold x negated.
    struct Point {
        float side, up, forward;
    };
    Point at(uint32_t part) const { return {-world_centre(part, 0), world_centre(part, 1), -world_centre(part, 2)}; }
    float ahead_of_waist(uint32_t part) const { return at(part).forward - at(kWaist).forward; }
    float apart_from_waist(uint32_t part) const {
        return std::hypot(at(part).side - at(kWaist).side, at(part).forward - at(kWaist).forward);
    }
};

TEST_F(BoxWrestlerPose, TheMotionsMoveTheBodysPartsWhereTheyBelong) {
    const uint32_t last_walk = mo::frames(kWalk) - 1, strike_window = mo::window_first(kStrike);
    struct Case {
        const char* what;
        uint32_t motion, frame;
        std::function<void(const BoxWrestlerPose&)> check;
    };
    const Case cases[] = {
        {"standing: the head on top, the boots on the floor, the hand hanging at the waist", kStand, 0,
         [](const BoxWrestlerPose& t) {
             EXPECT_GT(t.at(kHead).up, 150.0f);
             EXPECT_LT(t.at(kHead).up, float(mm::kBodyHeight));
             EXPECT_LT(t.at(kLeftBoot).up, 10.0f);
             EXPECT_LT(t.at(kRightBoot).up, 10.0f);
             EXPECT_LT(std::fabs(t.ahead_of_waist(kRightHand)), 5.0f);
         }},
        {"a quarter into the stride: one boot ahead, the other behind", kWalk, last_walk / 4,
         [](const BoxWrestlerPose& t) {
             EXPECT_LT(t.ahead_of_waist(kLeftBoot) * t.ahead_of_waist(kRightBoot), -100.0f);
         }},
        {"three quarters into it: the boots the other way round", kWalk, 3 * last_walk / 4,
         [](const BoxWrestlerPose& t) {
             EXPECT_LT(t.ahead_of_waist(kLeftBoot) * t.ahead_of_waist(kRightBoot), -100.0f);
         }},
        {"the strike's window: the hand reaches past the contact distance at the body's height", kStrike, strike_window,
         [](const BoxWrestlerPose& t) {
             EXPECT_GT(t.ahead_of_waist(kRightHand), 45.0f);
             EXPECT_GT(t.at(kRightHand).up, t.at(kWaist).up - 10.0f);
             EXPECT_LT(t.at(kRightHand).up, t.at(kHead).up);
         }},
        {"lying on the mat: waist and head low, the head a body's half away", kLie, 2,
         [](const BoxWrestlerPose& t) {
             EXPECT_LT(t.at(kWaist).up, 25.0f);
             EXPECT_LT(t.at(kHead).up, 25.0f);
             EXPECT_GT(t.apart_from_waist(kHead), 50.0f);
         }},
        {"the heavy blow's fall ends lying", kFall, mo::frames(kFall) - 1,
         [](const BoxWrestlerPose& t) { EXPECT_LT(t.at(kHead).up, 25.0f); }},
        {"the get-up ends standing", kRise, mo::frames(kRise) - 1,
         [](const BoxWrestlerPose& t) { EXPECT_GT(t.at(kHead).up, 150.0f); }},
        {"crouched over a lying opponent: the waist low, the head bent forward", kCrouch, mo::frames(kCrouch) - 1,
         [](const BoxWrestlerPose& t) {
             EXPECT_NEAR(t.at(kWaist).up, mo::kCrouchHeight, 5.0f);
             EXPECT_GT(t.ahead_of_waist(kHead), 20.0f);
             EXPECT_LT(t.at(kHead).up, 135.0f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        play_to(c.motion, c.frame);
        c.check(*this);
    }

    // The fall starts standing, the get-up lying.
    play_to(kFall, 0);
    EXPECT_GT(at(kHead).up, 150.0f);
    play_to(kRise, 0);
    EXPECT_LT(at(kHead).up, 25.0f);
}

// The pose each motion ends in, as the match's end of a move reads it: lying (7, the lying
// action) after the fall and while lying, standing (4) after the get-up and the strike, dazed (3)
// after the knock-down's slow rise.
TEST_F(BoxWrestlerPose, EachMotionEndsInThePoseOfTheActionThatFollows) {
    const struct {
        uint32_t motion, pose;
    } cases[] = {{kFall, 7}, {kLie, 7}, {kRise, 4}, {kStrike, 4}, {kStand, 4}, {kSlowRise, 3}};
    for (const auto& c : cases) {
        h.call(motion_end_pose, {c.motion});
        EXPECT_EQ(h.v0_s32(), int32_t(c.pose)) << "motion " << c.motion;
    }
}

} // namespace
