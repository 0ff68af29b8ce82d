// Motions of our own making for a match played on the synthetic cartridge: every one of the
// game's 4423 motion files (archive files 4935..9357) holds a motion of keyframes that move the
// body's parts, one of a few shapes chosen by the motion's id (a walk cycle, a standing sway, a
// strike, a recoil, a fall to the mat, lying, a rise, a crouch over a lying opponent), and the
// motion header file (archive file 529) gives each its frame window and whether it loops. Without
// them every motion has no frames, so an action that waits for its motion, or for a frame of it,
// never goes on. A cartridge takes them by add_match_motions; the default one has none.
#pragma once

#include <cstdint>
#include <vector>

namespace zarn_test {

class SyntheticCart;

namespace match_motions {

inline constexpr uint32_t kFirst = 4935, kCount = 4423, kHeaderFile = 529, kHeaderBytes = 32;
inline constexpr uint32_t kParts = 19, kKeyframeBytes = 98;
// Frame counts of 12 to 28, by the motion's place in the table; the rope motions as many as their
// side steps (6 for the run into the ropes, 5030 and 5032; 26 for the rebound, 5031 and 5035).
inline constexpr uint32_t frames(uint32_t motion) {
    return motion == 5030 || motion == 5032   ? 6
           : motion == 5031 || motion == 5035 ? 26
                                              : 12 + 4 * ((motion - kFirst) % 5);
}
// The attack window of header bytes 3 and 4: from a quarter to a half of the motion.
inline constexpr uint32_t window_first(uint32_t motion) { return frames(motion) / 4; }
inline constexpr uint32_t window_last(uint32_t motion) { return frames(motion) / 2; }

// What a motion does with the body, by its id.
enum class Shape {
    Stand,  // a slight sway of the arms (the standing motions loop)
    Walk,   // a stride of legs and arms, looping
    Strike, // the right arm swung forward to the body of one in front, held over the window
    Recoil, // the upper body thrown back and forward again
    Fall,   // from standing onto the back
    Lie,    // lying on the back
    Rise,   // from lying on the back to standing
    SitUp,  // from lying to sitting, the legs left on the mat
    Crouch, // kneeling over a lying opponent, bent forward
};
Shape shape(uint32_t motion);
bool loops(uint32_t motion);
// The pose the motion ends in: standing (4) for most, lying (7: the lying action follows) after a
// fall or while lying, dazed (3) after a staggering blow and the knock-down's slow rise.
uint32_t end_pose(uint32_t motion);

// Per body part 1..19, the rotation about x (degrees) at frame f of the motion, and the root's
// (part 1's) height: what the keyframes hold.
struct Pose {
    double x[kParts + 1] = {};
    double root_y = 0;
};
Pose pose_at(uint32_t motion, uint32_t frame);
inline constexpr double kPelvisHeight = 96, kLyingHeight = 12, kCrouchHeight = 60;

// Motion file: the header word (frame count, no turn, the end pose), then a keyframe for every
// even frame and one for the last when the count is even, each of the fixed keyframe stride.
std::vector<uint8_t> motion_file(uint32_t motion);
// The motions a struck wrestler reacts with (by the blow's level and class, its side, a move's
// own reaction, a knock-down, a turn or a slow recovery), and the event code each plays on its
// first frame, the blow's sound: voice request 256 + kStruckSound.
bool struck_reaction(uint32_t motion);
inline constexpr uint8_t kStruckSound = 2;
// The 4423 records of 32 bytes: kind and posture 0 (the level stays as it was), the loop flag of
// the walking and standing motions, the window bytes, byte 12 (the last frame a partner is
// carried) 255 for the whole motion; one event, kStruckSound at frame 1, in the struck
// reactions, none in the rest.
std::vector<uint8_t> header_file();

} // namespace match_motions

// The motion files and header file, and the pose update's weights (odd frames half way to the
// next keyframe; a new motion blended in from the last pose over its first five frames).
void add_match_motions(SyntheticCart& cart);

} // namespace zarn_test
