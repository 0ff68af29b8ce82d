// The match's models of our own making, in the game's model format, where the match and the game
// core read them: the ring of arena 0 (its base group: the floor, the apron's skirt, the mat and a
// square on it; its corner pieces: the posts), the ropes' cross-section and heights, and two
// wrestlers of coloured boxes, one box a body part, laid out in the body's frame standing on the
// ring, with the skeleton that turns each part about its joint (the joints, the parts they hang
// from and the order the pose is built in).
// The two wrestlers are selections kRedSelection and kGreenSelection (ids of roster group 2,
// character files of the cartridge's first and second character), with character records that
// name them; the two members of roster group 1, which the front end's grids list, are the same
// two wrestlers (the first red, the second green).
#pragma once

#include <array>
#include <cstdint>

namespace zarn_test {

class SyntheticCart;

namespace match_models {

using Rgb = std::array<uint8_t, 3>;
// The selections a match set-up names for the two wrestlers.
inline constexpr int32_t kRedSelection = 0x201, kGreenSelection = 0x202;
// The arena whose tables name a base group (the mat).
inline constexpr uint8_t kRingArena = 0;
// Colours, as the models' vertices carry them (unlit: drawn as they are).
inline constexpr Rgb kFloor = {40, 44, 52}, kApron = {150, 24, 24}, kMat = {40, 90, 210}, kMatSquare = {250, 140, 0};
inline constexpr Rgb kPost = {230, 190, 30};
inline constexpr uint8_t kRopeGrey = 235;
inline constexpr Rgb kSkin = {236, 188, 150}, kRed = {220, 30, 30}, kGreen = {30, 200, 60}, kBoots = {20, 20, 20};
// Sizes: the mat's half width and height, the floor's half width, the ropes' heights above the
// floor and their half thickness.
inline constexpr int kMatHalf = 230, kRingHeight = 90, kFloorHalf = 400;
inline constexpr uint8_t kRopeHeights[3] = {120, 150, 180};
inline constexpr int kRopeHalf = 3;
// A wrestler's height above its feet.
inline constexpr int kBodyHeight = 172;
// The body's parts 1..22 (20 none) as the models make them, in the body's frame (its origin at
// the waist's joint, the feet 96 below, the front toward -z, the head's model upside down about
// its joint), and the skeleton of parts 1..19: each part's joint in that frame and the part it
// hangs from (0: none).
struct PartBox {
    int lo[3], hi[3];
};
PartBox part_box(uint32_t part);
struct Joint {
    int8_t x, y, parent;
};
Joint joint(uint32_t part);

} // namespace match_models

// Puts the models and the main-segment tables that name them on the cartridge.
void add_match_models(SyntheticCart& cart);

} // namespace zarn_test
