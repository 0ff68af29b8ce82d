// Motions of our own making for a match played on the synthetic cartridge: every one of the
// game's 4423 motion files (archive files 4935..9357) holds a short one-shot motion that ends
// standing, and the motion header file (archive file 529) gives each its frame window. Without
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
// The pose a motion ends in: standing (the resting action it hands over to is the standing one).
inline constexpr uint32_t kEndPose = 4;
// Frame counts of 12 to 28, by the motion's place in the table.
inline constexpr uint32_t frames(uint32_t motion) { return 12 + 4 * ((motion - kFirst) % 5); }
// The attack window of header bytes 3 and 4: from a quarter to a half of the motion.
inline constexpr uint32_t window_first(uint32_t motion) { return frames(motion) / 4; }
inline constexpr uint32_t window_last(uint32_t motion) { return frames(motion) / 2; }

// Motion file: the header word (frame count, no turn, the end pose), then a keyframe for every
// even frame and one for the last when the count is even, each of the fixed keyframe stride.
std::vector<uint8_t> motion_file(uint32_t motion);
// The 4423 records of 32 bytes: kind and posture 0 (the level stays as it was), not looping,
// the window bytes, byte 12 (the last frame a partner is carried) 255 for the whole motion, no
// events.
std::vector<uint8_t> header_file();

} // namespace match_motions

void add_match_motions(SyntheticCart& cart);

} // namespace zarn_test
