#include "zarn_test/match_motion_data.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "zarn_test/main_data.hpp"
#include "zarn_test/synthetic_cart.hpp"

namespace zarn_test {

namespace match_motions {

namespace {

constexpr double kPi = std::numbers::pi;
// The body's parts (the model's layout): 1 the waist (the root), 2 the chest, 3 the trunks, 4 the
// neck, 5 the head, 6..8 and 13..15 the upper arms, forearms and hands, 9..12 and 16..19 the
// thighs, shins, boots and knee pads.
constexpr uint32_t kChest = 2, kTrunks = 3, kNeck = 4, kHead = 5, kLeftArm = 6, kRightArm = 13, kLeftLeg = 9,
                   kRightLeg = 16;
// The keyframe field of an angle: 1024 steps a turn.
uint32_t angle_field(double degrees) { return uint32_t(std::lround(degrees * 1024.0 / 360.0)) & 0x3FFu; }

bool in(uint32_t m, uint32_t first, uint32_t last) { return m >= first && m <= last; }

// The angles of a pose put together from the turn of the root, of the upper body against it, of
// each arm against the upper body (the forearm and hand bent further by the elbow) and of each
// leg against the root (the shin, boot and knee pad bent further by the knee). Every part's
// rotation is its own, not its parent's: the playback places a child at its joint on the parent
// but turns it by its own angles alone. The angles below take a hanging limb's swing forward as
// negative (so the upper body bends forward positive, its head above its joint); the body faces
// its model's -z (the world is drawn mirrored in x), where a turn forward about x is positive, so
// the keyframes hold them negated.
struct Angles {
    double root = 0, torso = 0, arm[2] = {0, 0}, elbow[2] = {0, 0}, leg[2] = {0, 0}, knee[2] = {0, 0};
    double y = kPelvisHeight;
};
Pose compose(const Angles& a) {
    Pose p;
    p.root_y = a.y;
    p.x[1] = p.x[kTrunks] = a.root;
    const double torso = a.root + a.torso;
    p.x[kChest] = p.x[kNeck] = p.x[kHead] = torso;
    for (int side = 0; side < 2; ++side) {
        const uint32_t arm = side == 0 ? kLeftArm : kRightArm, leg = side == 0 ? kLeftLeg : kRightLeg;
        p.x[arm] = torso + a.arm[side];
        p.x[arm + 1] = p.x[arm + 2] = torso + a.arm[side] + a.elbow[side];
        p.x[leg] = a.root + a.leg[side];
        p.x[leg + 1] = p.x[leg + 2] = p.x[leg + 3] = a.root + a.leg[side] + a.knee[side];
    }
    for (double& x : p.x) x = -x;
    return p;
}

} // namespace

// Walking and standing by style (ordinary and injured), the far walk and stand, the push, the
// walk and stand along a rope axis, the dazed sway; the reactions of the struck wrestler, the
// knock-down, lying and getting up; a move's steps from 5493 on (even steps the attacker's, odd
// ones its opponent's; the moves on a lying opponent, from move 190, keep that one down).
Shape shape(uint32_t m) {
    if (in(m, 5001, 5004) || in(m, 5021, 5025) || m == 4962 || m == 4949 || m == 5384) return Shape::Walk;
    if (in(m, 5311, 5337) || in(m, 5344, 5346) || in(m, 5351, 5352) || in(m, 5356, 5357) || m == 5415 || m == 5424 ||
        m == 5039 || m == 5041)
        return Shape::Recoil;
    if (in(m, 5338, 5343) || in(m, 5347, 5350) || m == 5353) return Shape::Fall;
    if (in(m, 5207, 5228) || m == 5089 || m == 5090) return Shape::Lie;
    if (in(m, 5354, 5355)) return Shape::SitUp;
    if (in(m, 5078, 5080) || in(m, 5084, 5088) || in(m, 5093, 5096) || in(m, 5360, 5363) || in(m, 5275, 5277))
        return Shape::Rise;
    if (m >= 5493 && m < 5493 + 712) {
        // The character's steps (entries 0..611 of either of the two animation maps, the second
        // a hundred on); the moves on a lying opponent are 190 and up.
        const uint32_t i = m - 5493;
        const bool ground = (i >= 380 && i < 450) || (i >= 480 && i < 550);
        if (i % 2 == 1) return ground ? Shape::Lie : Shape::Fall;
        return ground ? Shape::Crouch : Shape::Strike;
    }
    return Shape::Stand;
}

bool struck_reaction(uint32_t m) {
    return in(m, 5311, 5353) || in(m, 5356, 5359) || in(m, 5039, 5042) || in(m, 5415, 5416) || in(m, 5424, 5425);
}

bool loops(uint32_t m) {
    return shape(m) == Shape::Walk || in(m, 5011, 5014) || in(m, 5031, 5035) || m == 4963 || m == 5370 || m == 5122;
}

uint32_t end_pose(uint32_t m) {
    switch (shape(m)) {
    case Shape::Fall:
    case Shape::Lie:
    case Shape::SitUp: return in(m, 5207, 5228) ? m - 5200 : 7;
    case Shape::Rise: return in(m, 5360, 5361) ? 3 : 4;
    case Shape::Recoil: return in(m, 5321, 5326) ? 3 : 4;
    default: return 4;
    }
}

Pose pose_at(uint32_t m, uint32_t f) {
    const uint32_t n = frames(m);
    const double u = double(std::min(f, n - 1)) / double(n - 1), s = std::sin(2 * kPi * u), hump = std::sin(kPi * u);
    Angles a;
    switch (shape(m)) {
    case Shape::Stand: a.arm[0] = 4 * s, a.arm[1] = -4 * s; break;
    case Shape::Walk:
        a.leg[0] = 25 * s, a.leg[1] = -25 * s;
        a.knee[0] = 35 * std::max(0.0, -s), a.knee[1] = 35 * std::max(0.0, s);
        a.arm[0] = -20 * s, a.arm[1] = 20 * s;
        a.elbow[0] = a.elbow[1] = -15;
        a.y = kPelvisHeight - 3 * std::fabs(s);
        break;
    case Shape::Strike: {
        // Up to the window's first frame the arm comes forward, through the window it reaches for
        // the body of one standing in front, then it comes back.
        const double first = window_first(m), last = window_last(m);
        const double reach = f < first   ? double(f) / first
                             : f <= last ? 1.0
                                         : std::max(0.0, 1.0 - (double(f) - last) / (double(n - 1) - last));
        a.arm[1] = -55 * reach, a.torso = 8 * reach;
        a.arm[0] = -30, a.elbow[0] = -60;
        a.leg[0] = -12 * reach, a.leg[1] = 8 * reach;
        break;
    }
    case Shape::Recoil:
        a.torso = -25 * hump;
        a.arm[0] = a.arm[1] = -35 * hump;
        a.leg[0] = a.leg[1] = -10 * hump, a.knee[0] = a.knee[1] = 20 * hump;
        break;
    case Shape::Fall:
        a.root = -90 * u * u;
        a.y = kPelvisHeight - (kPelvisHeight - kLyingHeight) * u * u;
        a.arm[0] = a.arm[1] = -60 * hump;
        a.leg[0] = a.leg[1] = -20 * hump;
        break;
    case Shape::Lie:
        a.root = -90, a.y = kLyingHeight;
        a.arm[0] = 6 * s, a.arm[1] = -6 * s;
        break;
    case Shape::Rise:
        a.root = -90 * (1 - u), a.y = kLyingHeight + (kPelvisHeight - kLyingHeight) * u;
        a.leg[0] = a.leg[1] = -50 * hump, a.knee[0] = a.knee[1] = 80 * hump;
        a.arm[0] = a.arm[1] = -40 * hump;
        break;
    case Shape::SitUp:
        a.root = -90, a.y = kLyingHeight, a.torso = 60 * u;
        a.arm[0] = a.arm[1] = -30 * u;
        break;
    case Shape::Crouch: {
        const double k = std::min(1.0, 2 * u);
        a.y = kPelvisHeight - (kPelvisHeight - kCrouchHeight) * k;
        a.leg[0] = a.leg[1] = -90 * k, a.knee[0] = a.knee[1] = 90 * k;
        a.torso = 60 * k, a.arm[0] = a.arm[1] = -90 * k;
        break;
    }
    }
    return compose(a);
}

std::vector<uint8_t> motion_file(uint32_t motion) {
    const uint32_t n = frames(motion);
    const uint32_t word = n | end_pose(motion) << 26;
    std::vector<uint8_t> out = {uint8_t(word >> 24), uint8_t(word >> 16), uint8_t(word >> 8), uint8_t(word)};
    const auto be32 = [&out](uint32_t v) {
        for (int sh = 24; sh >= 0; sh -= 8) out.push_back(uint8_t(v >> sh));
    };
    // A keyframe: each part's rotation (x from the pose, the head turned half round z, as the
    // head's model is made upside down: the look that turns the head sets z to 180 too); parts 1..4
    // with an absolute position (the root's height for part 1; the others take theirs from their
    // joints), parts 5 and 6 with a zero delta, the rest with rotation alone: 4 x 8 + 2 x 7 + 13 x
    // 4 = 98 bytes, the stride a still pose is looked up by.
    const auto keyframe = [&](uint32_t f) {
        const Pose p = pose_at(motion, f);
        for (uint32_t part = 1; part <= kParts; ++part) {
            const uint32_t r = angle_field(p.x[part]) | (part == kHead ? angle_field(180) << 20 : 0u);
            if (part <= 4) {
                be32(r | 0x80000000u);
                be32(part == 1 ? (uint32_t(std::lround(p.root_y)) & 0x3FFu) << 11 : 0u);
            } else if (part <= 6) {
                be32(r | 0xC0000000u);
                out.insert(out.end(), {0, 0, 0});
            } else {
                be32(r);
            }
        }
    };
    for (uint32_t k = 0; k < n / 2; ++k) keyframe(2 * k);
    keyframe(n - 1);
    return out;
}

std::vector<uint8_t> header_file() {
    std::vector<uint8_t> out(kCount * kHeaderBytes, 0);
    for (uint32_t i = 0; i < kCount; ++i) {
        uint8_t* h = out.data() + kHeaderBytes * i;
        h[1] = loops(kFirst + i) ? 0x80 : 0;
        h[3] = uint8_t(window_first(kFirst + i));
        h[4] = uint8_t(window_last(kFirst + i));
        h[12] = 255;
        // The struck wrestler's reactions sound the blow on their first frame.
        if (struck_reaction(kFirst + i)) {
            h[16] = 1;
            h[17] = kStruckSound;
        }
    }
    return out;
}

} // namespace match_motions

void add_match_motions(SyntheticCart& cart) {
    using namespace match_motions;
    // Archive file n is the cartridge's file n - 1.
    cart.file(kHeaderFile - 1, CartFile::plain(header_file()));
    for (uint32_t m = kFirst; m < kFirst + kCount; ++m) cart.file(m - 1, CartFile::plain(motion_file(m)));
    MainData d;
    // The pose update's weights: an odd frame goes half way to the next keyframe (by its phase,
    // all three alike); a new motion's frames 0..4 keep 0.8 .. 0 of the pose before it; an angle
    // difference beyond 120 degrees on x and z turns round the other way.
    for (uint32_t k = 0; k < 3; ++k) d.f32(0x8002DFF4 + 4 * k, 0.5f);
    for (uint32_t f = 0; f < 5; ++f) d.f32(0x8002DFE0 + 4 * f, 0.8f - 0.2f * float(f));
    d.f64(0x800402F8, 120.0);
    d.apply(cart);
}

} // namespace zarn_test
