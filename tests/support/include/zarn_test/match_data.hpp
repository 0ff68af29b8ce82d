// Data of our own for the match overlay, at the game addresses its code reads (the arena tables
// and their lists, the camera's constants, shot tables and shot state, the lighting bytes), and the
// set-up blocks the front end leaves for a match of two or of four wrestlers. The values are ours,
// stated here; tests compute with them.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

namespace zarn_test {

// Bytes by game address in game order, gathered into aligned big-endian words.
class GameImage {
public:
    GameImage& u8(uint32_t vram, uint8_t v);
    GameImage& u16(uint32_t vram, uint16_t v);
    GameImage& u32(uint32_t vram, uint32_t v);
    GameImage& f32(uint32_t vram, float f);
    GameImage& f64(uint32_t vram, double d);
    GameImage& s16s(uint32_t vram, std::vector<int16_t> values);
    // (address, word) pairs of every word a byte was put in (unset bytes of such a word are 0).
    std::map<uint32_t, uint32_t> words() const;

private:
    std::map<uint32_t, uint8_t> bytes_;
};

namespace match_data {
// Camera constants.
inline constexpr double kApproach = 0.25, kSnap = 0.01, kFullTurn = 6.283185307179586;
inline constexpr double kFollowWidth = 1.0, kFollowScale = 0.02, kFollowSmooth = 0.5, kFollowDepth0 = 150.0,
                        kFollowDepth = 150.0;
inline constexpr double kPairAxis = 0.5, kPairScale = 0.02, kPairGap = 60.0, kPairSmooth = 0.5, kPairFar = 300.0,
                        kPairPull = 0.5, kPairDepth0 = 150.0, kPairDepth1 = 150.0;
inline constexpr double kAngleAbove = 3.141592653589793, kAngleBelow = -3.141592653589793, kSettled = 0.05;
// Degrees of a wrestler's facing to radians, for the scripted shots.
inline constexpr double kScrBlend = 0.002, kScrFacing = 0.017453292519943295, kScrOrbit = 0.01,
                        kScr33 = 0.017453292519943295, kScr34 = 0.017453292519943295, kScr35 = 0.017453292519943295;
// Scene: heights of the stacked nodes, rotation steps, the side part count with two wrestlers.
inline constexpr uint8_t kHeights[3] = {10, 40, 70};
inline constexpr double kStackStep = 90.0, kSideStep = 90.0, kHighPart = 120.0;
inline constexpr uint8_t kTwoSideParts = 4;
inline constexpr uint8_t kLightGain = 0x60, kLightBase = 0x40;
// Scripted shots 20..35: distance 300 + 10 * (shot - 20), height 200 + 5 * (shot - 20).
inline constexpr int16_t shot_distance(int s) { return int16_t(300 + 10 * (s - 20)); }
inline constexpr int16_t shot_height(int s) { return int16_t(200 + 5 * (s - 20)); }
// Arena 1 has no base group and uses stacked set B; the others have a base group and set A.
inline constexpr uint8_t kArenaWithoutBase = 1;

// The action library: radians per half turn; a contact ellipse 20 across the facing and 30
// along it; curve factors 1 + i / 20 by turn index; corners at (+-200, +-200); reaches by kind.
inline constexpr double kPi = 3.141592653589793, kEllipseAcross = 20.0, kEllipseAlong = 30.0;
inline constexpr float curve_factor(uint32_t i) { return 1.0f + float(i) / 20.0f; }
inline constexpr float kCorners[4][2] = {{200, 200}, {200, -200}, {-200, -200}, {-200, 200}};
inline constexpr float kCornerReach[4] = {40, 60, 80, 100};

// The HUD's layout tables: caption textures T, callout A front and back, callout B (negative: no
// pictures), the title's three, name-plate offsets by pad word, the panel positions by code and
// the sort biases of sprite nodes and views.
inline constexpr int16_t kCaptionTextures[2] = {520, 524};
inline constexpr int16_t callout_a_front(uint32_t j) { return int16_t(610 + 2 * j); }
inline constexpr int16_t callout_a_back(uint32_t j) { return int16_t(611 + 2 * j); }
inline constexpr int16_t kCalloutB[7] = {630, 632, -1, 634, 636, -1, 638};
inline constexpr int16_t kTitle[3] = {640, 642, 644};
inline constexpr int8_t kPlateOffsetsA[5] = {0, 1, 2, 3, 4}, kPlateOffsetsB[5] = {5, 4, 3, 2, 1};
inline constexpr int16_t kPanelX[4] = {20, 130, 250, 360}, kPanelY[4] = {196, 206, 196, 206};
inline constexpr float kSpriteBias = 0.5f, kViewBias = 0.25f;

// The props: model and texture lists per kind (kinds 0 and 1 share models), reference points,
// the eight effect types (steps, first picture, colour), the random types, and the constants:
// pose radians to angle units, the layer height, angle units to degrees.
inline constexpr int16_t kPropModels01[2] = {1200, 1201}, kPropModels2[3] = {1220, 1221, 1222},
                         kPropModels3[3] = {1240, 1241, 1242};
inline constexpr int16_t kPropTextures0[2] = {1210, 0}, kPropTextures1[2] = {1212, 0},
                         kPropTextures2[3] = {1230, 0, 1232}, kPropTextures3[3] = {1250, 1252, 0};
inline constexpr int8_t kPropPointX[4][4] = {{10, -10, 0, 0}, {12, -12, 0, 0}, {20, -20, -20, 20}, {30, -30, -30, 30}};
inline constexpr int8_t kPropPointZ[4][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {20, 20, -20, -20}, {5, 5, -5, -5}};
inline constexpr uint8_t kEffectSteps[8] = {3, 0, 4, 2, 5, 6, 4, 3};
inline constexpr uint8_t kEffectFirst[8] = {0, 3, 6, 10, 12, 17, 20, 23};
inline constexpr uint8_t kEffectRed[8] = {255, 0, 128, 1, 200, 250, 90, 40};
inline constexpr uint8_t kEffectGreen[8] = {0, 255, 128, 2, 100, 60, 30, 250};
inline constexpr uint8_t kEffectBlue[8] = {0, 0, 255, 3, 50, 12, 240, 250};
inline constexpr uint8_t kEffectAlpha[8] = {255, 200, 160, 128, 255, 240, 220, 180};
inline constexpr uint8_t kRandomEffectTypes[8] = {0, 2, 3, 5, 6, 7, 2, 3};
inline constexpr double kPoseToAngle = 651.8986469044033, kLayerHeight = 20.0, kAngleToDegrees = 0.087890625;

GameImage overlay_data();
} // namespace match_data

// A set-up block in main-segment memory as the front end writes it.
GameImage match_setup_two(uint8_t arena = 1);
GameImage match_setup_four(uint8_t arena = 1);

} // namespace zarn_test
