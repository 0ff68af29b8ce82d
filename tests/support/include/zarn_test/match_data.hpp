// Data of our own for the match overlay, at the game addresses its code reads (the arena tables
// and their lists, the camera's constants, shot tables and shot state, the lighting bytes), and the
// set-up blocks the front end leaves for a match of two or of four wrestlers. The values are ours,
// stated here; tests compute with them.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>
#include <utility>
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
    // The bytes of s and a zero.
    GameImage& str(uint32_t vram, std::string_view s);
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
// Scripted shots 20..35: distance 300 + 10 * (shot - 20), height 200 + 5 * (shot - 20); but 32,
// the orbit the results show the featured wrestler in (cue number 32 of the featured camera
// table), stands back 1000 at a height of 650, so that a wrestler fits between the headline above
// it, the name columns beside it and the time and finish lines below it.
inline constexpr int kResultsShot = 32;
inline constexpr int16_t shot_distance(int s) { return int16_t(s == kResultsShot ? 1000 : 300 + 10 * (s - 20)); }
inline constexpr int16_t shot_height(int s) { return int16_t(s == kResultsShot ? 650 : 200 + 5 * (s - 20)); }
// Arena 1 has no base group and uses stacked set B; the others have a base group and set A.
inline constexpr uint8_t kArenaWithoutBase = 1;

// The action library: radians per half turn; a contact ellipse 20 across the facing and 30
// along it; curve factors 1 + i / 20 by turn index; corners at (+-200, +-200); reaches by kind.
inline constexpr double kPi = 3.141592653589793, kEllipseAcross = 20.0, kEllipseAlong = 30.0;
inline constexpr float curve_factor(uint32_t i) { return 1.0f + float(i) / 20.0f; }
inline constexpr float kCorners[4][2] = {{200, 200}, {200, -200}, {-200, -200}, {-200, 200}};
inline constexpr float kCornerReach[4] = {40, 60, 80, 100};

// The action system. Actions 1 (standing) and 41 run the neutral state; an action given no
// handler of its own below plays one motion and stands again (action 1), so that no action the
// code starts leaves a wrestler in it for good.
inline constexpr uint32_t kNeutralHandler = 0x800A146C, kRestHandler = 0x800A314C;
// The actions of a fight by their handlers (the running, down, guard, grapple, strike and team
// actions are bound further on): 2 the turn at the ring side, 5 the bump, 9 the corner climb,
// 10/11 the throw to the ropes, 12..15 the carried glides and their strikes, 17 and 18 the floor
// barrier, 19 the corner slump, 22 the stick strike (its phase 2 the get-up strike), 23 the
// special state's pose, 24 the catch of a runner, 43 the daze, 60 the blocked hit, 61 and 62 the
// two get-ups, 66/67 the lock-up, 68/69 a grapple's move and its reversal, 70/71 the strike
// combination, 72/73 the held pair, 74..77 the other paired moves, 78/79 the hold, 83/84 the
// situation move, 88 the prop search, 90 into the ring, 96 the flight at a lying or held opponent,
// 97 the rope-line attack of a run, 103 back to the ring from the floor,
// 105..108 the carry and grapple holds, 117 the walk to the own corner, 120 the reach for the tag,
// 124/125 the glide pair. The ground pairs and the follow-up pairs (leaders 45..57, odd; the taken
// wrestlers 46..58, even) run the pair move engine.
inline constexpr uint32_t kFightActions[][2] = {
    {1, kNeutralHandler}, {2, 0x800A1C40},       {5, 0x800A2E4C},   {9, 0x800A320C},   {10, 0x800A3234},
    {11, 0x800A325C},     {12, 0x800A3284},      {13, 0x800A32AC},  {14, 0x800A32D4},  {15, 0x800A32FC},
    {17, 0x800A379C},     {18, 0x800A3CC4},      {19, 0x800A3850},  {22, 0x800A3EE0},  {23, 0x800A4634},
    {24, 0x800A4880},     {41, kNeutralHandler}, {43, 0x800A61EC},  {60, 0x800A6E90},  {61, 0x800A7278},
    {62, 0x800A72A0},     {66, 0x800A7340},      {67, 0x800A7368},  {68, 0x800A7390},  {69, 0x800A760C},
    {70, 0x800A7850},     {71, 0x800A7878},      {72, 0x800A6A0C},  {73, 0x800A6A34},  {74, 0x800A7C18},
    {75, 0x800A7E14},     {76, 0x800A8018},      {77, 0x800A813C},  {78, 0x800A6A5C},  {79, 0x800A6A84},
    {83, 0x800A8400},     {84, 0x800A87D0},      {88, 0x800AA8EC},  {90, 0x800A923C},  {96, 0x800A932C},
    {97, 0x800A9354},     {103, 0x800A93A4},     {105, 0x800A978C}, {106, 0x800A97B4}, {107, 0x800A97DC},
    {108, 0x800A9804},    {117, 0x800AA914},     {120, 0x800AA98C}, {124, 0x800A78F0}, {125, 0x800A7AC0}};
inline constexpr uint32_t kPairLeaderHandler = 0x800A69BC, kPairTakenHandler = 0x800A69E4;
// Actions 3 and 4 have the running and the rope-running states.
inline constexpr uint32_t kRunHandler = 0x800A1DD0, kRopeRunHandler = 0x800A2520;
// Facing away from each ring side into the ring; the area-limit bits that reach each side's ropes
// (the direction bits toward the side); the lying pair's reach margin (the contact separation
// keeps a standing wrestler 50 past a lying one's ellipse, so every reach at a lying opponent
// lies beyond that).
inline constexpr int32_t kSideAnglesB[4] = {-2048, -1024, 0, 1024};
inline constexpr uint16_t kRopeMasks[4] = {0x0800, 0x0100, 0x0400, 0x0200};
inline constexpr double kLyingPairMargin = 60.0;
// Running and the neutral state's branches: the wall axes, the floor's corners, the near-rope,
// rope-window and rope lines (by side, as depths), the corner windows, the pair reaches, the
// apron lines and the direction tables by quarter and corner.
inline constexpr int32_t kWallAxisMasks[2] = {0x0C00, 0x0300}, kWallAxisAngles[2] = {0, 1024};
inline constexpr float kFloorCorners[4][2] = {{380, 380}, {380, -380}, {-380, -380}, {-380, 380}};
// The ring's lines lie within the +-200 its area leaves a standing wrestler's body centre.
inline constexpr double kNearRopeDepth = 180.0, kRopeWindowLow = 150.0, kRopeWindowHigh = 190.0, kRopeSnapFrom = 185.0,
                        kRopeLine = 200.0;
inline constexpr double kCornerWindowLow = 40.0, kCornerWindowHigh = 120.0, kCornerStandReach = 60.0,
                        kCornerKeep = 30.0;
inline constexpr double kPairReachR = 62.0, kPairReachB = 64.0, kPairReachA = 66.0, kPairReachL = 68.0,
                        kRisingReach = 80.0;
inline constexpr float kApronLines[4] = {230, 230, -230, -230};
inline constexpr uint16_t kInwardDirs[4] = {0x0400, 0x0200, 0x0800, 0x0100};
inline constexpr uint16_t kCornerApproachDirs[4] = {0x0900, 0x0500, 0x0600, 0x0A00};
inline constexpr uint16_t kApronCornerDirs[4] = {0x0300, 0x0C00, 0x0300, 0x0C00};
// The down and guard states: actions 16, 39, 40, 42 and 59 have their handlers (the turn with a
// press, the knock-down, the recoil, lying and the guard). Each side's point lies 200 from the
// centre toward the side; the self-damage placement turns to the diagonal headings (the run
// headings of the four diagonals, up-right first, clockwise), the struggle placement to 100 past
// the side's facing into the ring; the resting motion of pose p is 5200 + p;
// the roll steps 2 a frame toward its side and faces into the ring from it.
inline constexpr uint32_t kTurnPressHandler = 0x800A3324, kKnockdownHandler = 0x800A4E18, kStaggerHandler = 0x800A53F4,
                          kLyingHandler = 0x800A5ABC, kGuardHandler = 0x800A6AFC;
inline constexpr float kSidePoints[4][2] = {{0, 200}, {200, 0}, {0, -200}, {-200, 0}};
inline constexpr int32_t kDiagonalHeadings[4] = {512, 1536, -1536, -512}, kStruggleAngles[4] = {-1948, -924, 100, 1124};
inline constexpr int16_t rest_motion(uint32_t pose) { return int16_t(5200 + pose); }
inline constexpr float kRollSteps[4][2] = {{0, 2}, {2, 0}, {0, -2}, {-2, 0}};
inline constexpr int32_t kRollFacings[4] = {-2048, -1024, 0, 1024};
inline constexpr float kDamageFactors[9] = {0.5f, 0.625f, 0.75f, 0.875f, 1.0f, 1.0f, 1.25f, 1.5f, 2.0f};
inline constexpr double kSpecialDamage = 1.5;
// A chance table's entry: {s16 threshold, chance} (4 bytes), or {s16 threshold, 2 bytes, f32 chance}.
struct Threshold {
    int16_t threshold;
    float chance;
};
inline constexpr uint32_t kChance0 = 0x800E9710, kChance1 = 0x800E9728, kChance2 = 0x800E9740, kChance3 = 0x800E9768,
                          kChance7 = 0x800E9780, kChance8 = 0x800E97A0, kChance9 = 0x800E97B0, kChance11 = 0x800E97D8,
                          kChance5 = 0x800E97E8, kChance6 = 0x800E9800, kChance12 = 0x800E9808, kChance13 = 0x800E986C,
                          kChance15 = 0x800E9880;
inline const std::vector<Threshold> kChance0Rows = {{80, 600}, {60, 450}, {40, 300}, {20, 200}, {0, 100}, {-32768, 50}};
inline const std::vector<Threshold> kChance1Rows = {{90, 800}, {70, 600}, {50, 400},
                                                    {30, 250}, {10, 150}, {-32768, 80}};
inline const std::vector<Threshold> kChance2Rows = {
    {200, 50.0f}, {150, 100.0f}, {100, 200.5f}, {50, 400.75f}, {-32768, 700.0f}};
inline const std::vector<Threshold> kChance3Rows = {{75, 700}, {50, 500}, {25, 300}, {10, 200}, {1, 100}, {-32768, 10}};
inline const std::vector<Threshold> kChance7Rows = {{180, 120.0f}, {120, 240.0f}, {60, 480.0f}, {-32768, 960.0f}};
inline const std::vector<Threshold> kChance8Rows = {{100, 2.0f}, {-32768, 1.0f}};
inline const std::vector<Threshold> kChance9Rows = {
    {80, 900.0f}, {60, 650.5f}, {40, 400.25f}, {20, 150.0f}, {-32768, 25.0f}};
inline const std::vector<Threshold> kChance11Rows = {{66, 900}, {33, 600}, {1, 300}, {-32768, 0}};
inline const std::vector<Threshold> kChance13Rows = {{80, 950}, {60, 700}, {40, 450}, {20, 200}, {-32768, -1}};
inline const std::vector<Threshold> kChance15Rows = {{300, 50}, {240, 100}, {180, 200}, {120, 300},
                                                     {90, 400}, {60, 500},  {30, 700},  {-32768, 900}};
inline constexpr int16_t kChance12Thresholds[5] = {200, 150, 100, 50, -32768};
inline constexpr int16_t chance12(uint32_t row, uint32_t i) { return int16_t(100 * (row + 1) + 50 * i); }
inline constexpr float kChance5Values[6] = {100.0f, 200.0f, 300.0f, 400.0f, 450.5f, 500.0f};
inline constexpr int16_t kChance6Terms[4] = {10, 8, 6, 4};
inline constexpr double kQuotient4 = 3000.0, kQuotient6 = 4000.0, kFactor8 = 250.0, kQuotient10 = 900.0,
                        kQuotient14 = 5000.0;
// Motion ids by situation: kinds 0 and 1 ordinary (by style variant) and injured (by body part),
// kinds 2..8 by variant; a move's base index into the action-to-animation table.
inline constexpr int16_t style_ordinary(uint32_t kind, uint32_t v) { return int16_t(5001 + 10 * kind + v); }
inline constexpr int16_t style_injured(uint32_t kind, uint32_t p) { return int16_t(5021 + 10 * kind + p); }
inline constexpr int16_t style_kind(uint32_t kind, uint32_t v) { return int16_t(5100 + 10 * kind + v); }
inline constexpr int16_t move_base(uint32_t m) { return int16_t(2 * m); }
inline constexpr double kStyleLow0 = 100.0, kStyleHigh0 = 150.0, kStyleLow1 = 60.0, kStyleHigh1 = 90.0;
// The head turns 320/360 of the way to its target; it looks at most 67.5 to either side.
inline constexpr double kHeadYawScale = 320.0, kHeadYawMax = 67.5, kHeadPitchScale = 320.0;
// The run headings of the four straight directions (up, right, down, left: toward side 0..3);
// turns and corner choices that go by a side read them too.
inline constexpr int32_t kSideHeadings[4] = {0, 1024, -2048, -1024};
// The rope motions' steps toward the side, by motion frame: the last strides into the ropes (5030
// and 5032, six frames: 7 in all) and the ropes giving a little more before they throw the
// wrestler back (5031 and 5035, 26 frames: 1 out, then 8 back), so a rebound ends where the
// wrestler met the ropes.
inline constexpr uint32_t kSideStepsShort = 6, kSideStepsLong = 26;
inline constexpr float side_step_short(uint32_t i) {
    return i == 0 ? 1.5f : i == 1 ? 2.0f : i == 2 ? 1.5f : i == 3 ? 1.0f : 0.5f;
}
inline constexpr float side_step_long(uint32_t i) { return i < 2 ? 0.5f : -1.0f / 3.0f; }
// The pause menu: its thirteen texts and their rows, the two hints and the entries' hint numbers
// (the choose buttons of hint 0 are A, of hint 1 A, left and right), the port texts, the panel's
// size by step (steps 0..6) and the direction byte 1 (closed from the first frame).
inline constexpr const char* kMenuTexts[13] = {"RESUME",     "REPLAY", "QUIT",    "MENU",    "PANELS ON",
                                               "PANELS OFF", "HUD ON", "HUD OFF", "REPLAY?", "QUIT?",
                                               "-",          "YES",    "NO"};
inline constexpr int16_t kMenuRows[13] = {70, 86, 102, 54, 118, 118, 134, 134, 90, 90, 150, 110, 126};
inline constexpr const char* kHintTexts[2] = {"A: CHOOSE", "A: CHANGE"};
inline constexpr uint8_t kEntryHints[5] = {0, 0, 0, 1, 1};
inline constexpr uint16_t kHintButtons[2] = {0x8000, 0x8300};
inline constexpr const char* kPortTexts[4] = {"PLAYER 1", "PLAYER 2", "PLAYER 3", "PLAYER 4"};
inline constexpr int8_t kPanelSizes[7] = {0, 12, 24, 36, 48, 56, 60};
inline constexpr float kPauseViewBias = 1.0f, kTextViewBias = 2.0f;
// The text layer: banner items' places, the band's top row, the start half-width 0.
inline constexpr int16_t kBannerXs[3] = {240, 240, 240}, kBannerYs[3] = {170, 170, 172};
inline constexpr int16_t kBandTop = 168;
// The results: name, time and finish line places, the rows of the listed losers, the badge and
// bracket texel assets (palette 892), the scales.
// Slots 0 and 1 on the left, 2 and 3 on the right, all on one row (pairs are then stacked).
inline constexpr int16_t kResultXs[6] = {150, 150, 330, 330, 240, 240}, kResultYs[6] = {130, 130, 130, 130, 180, 196};
inline constexpr int16_t kLoserRows[3] = {110, 140, 170};
inline constexpr int16_t kResultImages[4] = {893, 894, 895, 896};
inline constexpr double kBracketScale = 1.0 / 16.0;
inline constexpr float kBadgeScale = 0.5f;
// The headline's comments follow the named wrestler (or team): the winner's by margin (0..8, the
// widest first), by knock-out (9, 10) and count-out (11); the named loser's the same way (12..23);
// the ends without a winner stand alone (24 the count-outs of both, 25 the time limit without a
// decision, 26 no contest); 27 and 28 a decision on points, won and lost. The finish texts by
// the result's kind: 0x8000 the defeat of one who stayed down, 0x10000 a count-out, 0xE0000
// both counted out, 0x4000 the time limit, 0x800 no decision, 0x400 a decision. The time line
// reads the record's minutes and seconds ("1M 5S"; past an hour "1H 2M 5S"). Only the font's
// characters: capitals, digits, space and ":&?-!".
inline constexpr const char* kComments[29] = {" WINS IN STYLE!",    " DOMINATES!",         " IS UNSTOPPABLE!",
                                              " WINS CLEARLY!",     " TAKES THE MATCH!",   " WINS!",
                                              " GETS THE WIN!",     " WINS A CLOSE ONE!",  " JUST HOLDS ON!",
                                              " WINS BY KNOCKOUT!", " SCORES A KNOCKOUT!", " WINS BY COUNT-OUT!",
                                              " IS CRUSHED",        " LOSES BADLY",        " IS OUTCLASSED",
                                              " LOSES CLEARLY",     " IS BEATEN",          " LOSES",
                                              " IS DEFEATED",       " LOSES A CLOSE ONE",  " JUST FALLS SHORT",
                                              " IS KNOCKED OUT",    " STAYS DOWN",         " IS COUNTED OUT",
                                              "DOUBLE COUNT-OUT",   "TIME UP - A DRAW",    "NO CONTEST",
                                              " WINS ON POINTS!",   " LOSES ON POINTS"};
inline constexpr const char *kFinish8000 = "BY KNOCKOUT", *kFinish10000 = "BY COUNT-OUT",
                            *kFinishE0000 = "DOUBLE COUNT-OUT", *kFinish4000 = "TIME LIMIT", *kFinish800 = "NO CONTEST",
                            *kFinish400 = "BY DECISION";
inline constexpr const char *kNoFinishLine = "---", *kTeamJoiner = " & ", *kTeamEnd = ":", *kLineBEnd = " WINS IT ALL",
                            *kMinutesEnd = "H ", *kSecondsEnd = "M ", *kThirdEnd = "S";
// Archive file 4894, the finish names: lines apart by byte 10, a backslash-n inside a line, a
// two-byte character whose second byte is 10, an empty line, a backslash before another byte, and
// no line end after the last (44 bytes: the archive adds no pad byte).
inline constexpr char kFinishNames[] = "BY PINFALL\nTWO\\nLINES\n\x82\x0A\x82\xA0WIDE\n\nA\\qB\nTHE END";
std::vector<uint8_t> finish_names_file();
// The results' pictures (archive files kResultImages, 16 x 16, 4-bit, the picture header's sizes
// and the texture header's alike) and their one palette (archive file 892): the winner badge a
// gold disc (indexes 1, 2), the loser badge a grey disc (3, 4), the brackets a white bar (5) on
// the left or the right with a foot at each end.
std::vector<uint8_t> results_picture_file(uint32_t k);
std::vector<uint8_t> results_palette_file();
// The text-image palettes 0..5, one colour each for the ink (entries 2..15), outline 1, clear 0.
inline constexpr uint16_t kTextInk[6] = {0xFFFF, 0xFFC1, 0x07FF, 0xF83F, 0x07C1, 0x8C63};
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
// The HUD's counts, callouts, title and clock: clock and count x positions, callout sounds (B's
// entry 3 has none), the callout schedule of option 0 (callout 1 at 2:00, callout 3 at 2:30,
// callout 4 at 3:00; the other options have an empty schedule), the slide offsets by frame
// 8..12, the zoom steps, and the pivot and scale constants K(a) = 0.25 + (a - 0x800E8E98) / 1024.
inline constexpr uint16_t kClockX[5] = {200, 216, 232, 248, 264}, kCountX[3] = {220, 260, 240};
inline constexpr int16_t kSoundsA[7] = {80, 81, 82, 83, 84, 85, 86}, kSoundsB[7] = {90, 91, 92, -1, 94, 95, 96};
inline constexpr int8_t kScheduleCallouts[4] = {1, 3, 4, -1}, kScheduleMinutes[3] = {2, 2, 3},
                        kScheduleSeconds[3] = {0, 30, 0};
inline constexpr uint32_t kSchedule = 0x800E8B30, kEmptySchedule = 0x800E8B3C;
inline constexpr uint8_t kSlideOffsets[5] = {40, 20, 10, 5, 2};
inline constexpr double kZoomPop = 0.25, kZoomTitleFront = 0.25, kZoomTitleBack = 0.3;
// The banner's sequences: 6 holds its first picture (duration 0); 2 starts with the end, 4 names
// a picture past the 23; every other sequence shows 583 for 2 frames, 590 for 3, then again.
inline constexpr int16_t kBannerFrames[3] = {583, 590, -1}, kBannerHold[2] = {600, 0};
inline constexpr uint8_t kBannerDurations[3] = {2, 3, 0}, kBannerHoldDurations[2] = {0, 1};
// The caption strip's vertical pivots: 1/16 per float from 0x800E8FDC on.
inline constexpr float caption_pivot(uint32_t a) { return float((a - 0x800E8FDCu) / 4) / 16.0f; }
// The status panels: counter y, bar x and y by panel position, blink thresholds by special
// time / 60, the pulse fractions and the end pictures' scale terms.
inline constexpr int16_t kCounterY[4] = {180, 190, 180, 190}, kGaugeX[4] = {40, 150, 270, 380},
                         kGaugeY[4] = {190, 200, 190, 200};
inline constexpr uint8_t kBlinkThresholds[3] = {1, 3, 5};
inline constexpr double kPulseRise = 0.5, kPulseFall = 0.5, kFullScaleX = 0.05, kFullBaseX = 1.0, kFullScaleY = 0.04,
                        kFullBaseY = 1.0, kEmptyScale = 0.02, kEmptyBaseX = 1.2, kEmptyBaseY = 1.0;
inline constexpr float kFullPivot = 0.5f, kEmptyPivot = 0.25f;
inline constexpr float hud_k(uint32_t a) { return 0.25f + float(a - 0x800E8E98u) / 1024.0f; }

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

// Walking: leg thresholds by style level (each list ends with one no leg value is below), the
// approach and retreat speeds of levels 0..3, the direction masks along and across each ring
// side, the angle of each eight-way direction (index 0, no direction, is not written: its word
// holds the CPU's last two octant buttons), the diagonal factors of the two walks.
inline const std::vector<int16_t> kLegThresholds[3] = {{40, -32768}, {60, 30, -32768, -32768}, {70, 45, 20, -32768}};
inline constexpr float kApproachSpeed[4] = {1.0f, 2.0f, 3.0f, 4.0f}, kRetreatSpeed[4] = {0.5f, 1.0f, 1.5f, 2.0f};
inline constexpr uint16_t kAlongSide[4] = {0x0300, 0x0C00, 0x0300, 0x0C00},
                          kAcrossSide[4] = {0x0C00, 0x0300, 0x0C00, 0x0300};
inline constexpr int32_t kDirectionAngles[9] = {0, 0, 512, 1024, 1536, -2048, -1536, -1024, -512};
inline constexpr double kWalkDiagonal = 0.7071067811865476, kPairDiagonal = 0.75;
// Contact: a standing wrestler touches within 40 and is pushed back to 44. Areas by number (low
// flag bits 0x4 ring, 0x8 apron, 0x10 floor): 0 the ring inside its ropes, the mat's square of
// +-230 (a standing wrestler's box of 30 keeps its body centre within the corners' +-200); 7..10
// the apron outside side 0..3's ropes, where only the root counts (from the side's line 230 out
// to 245, along the side to +-230); 3..6 the floor beyond side 0..3 (from 260 out to the arena's
// wall at 410, the whole width of the arena: the side quarters meet on the diagonals, so no floor
// area continues into another).
inline constexpr double kContactDistance = 40.0, kContactRadius = 44.0;
inline constexpr float kRingEdge = 230.0f, kApronOuter = 245.0f, kFloorInner = 260.0f, kArenaWall = 410.0f;
struct AreaBounds {
    float greatest_z, greatest_x, least_z, least_x;
};
// A strip beyond side s (0 +z, 1 +x, 2 -z, 3 -x) from `inner` to `outer`, `along` either way.
inline constexpr AreaBounds side_strip(uint32_t s, float inner, float outer, float along) {
    return s == 0   ? AreaBounds{outer, along, inner, -along}
           : s == 1 ? AreaBounds{along, outer, -along, inner}
           : s == 2 ? AreaBounds{-inner, along, -outer, -along}
                    : AreaBounds{along, -inner, -along, -outer};
}
inline constexpr AreaBounds area_bounds(uint32_t area) {
    return area == 0   ? AreaBounds{kRingEdge, kRingEdge, -kRingEdge, -kRingEdge}
           : area <= 2 ? AreaBounds{0, 0, 0, 0}
           : area <= 6 ? side_strip(area - 3, kFloorInner, kArenaWall, kArenaWall)
                       : side_strip(area - 7, kRingEdge, kApronOuter, kRingEdge);
}

// A move entry's fields as the current-move record holds them (offsets past +0x380), packed
// into the table's six words; signed fields take -32..31.
struct MoveFields {
    uint16_t id = 0, defender_value = 0;
    uint8_t power = 0;
    int8_t attacker_gauge = 0, defender_gauge = 0;
    uint8_t b07 = 0, b08 = 0, part = 0, target_part = 0, strike = 0, b0C = 0, b0D = 0, b0E = 0, b0F = 0;
    uint8_t damage[5] = {};
    uint8_t b15 = 0;
    int8_t b16 = 0;
    uint8_t follow_up = 0, b18 = 0, b19 = 0, b1A = 0, b1B = 0;
    int8_t attacker_adjust = 0, defender_adjust = 0;
    uint32_t flags = 0;
};
struct PackedMove {
    uint32_t w[6];
};
PackedMove pack_move(const MoveFields& f);
inline constexpr uint32_t kMoveTables = 0x800F59A8, kMoveTableBytes = 5336, kSharedMoves = 0x800FAD08;
inline constexpr uint32_t kReactionTables = 0x800F44E0;
inline constexpr uint32_t character_move(uint32_t slot, uint32_t m) {
    return kMoveTables + kMoveTableBytes * slot + 24 * m;
}
// The tables the match flow loads at match start (into the overlay's uninitialised data, so a
// test plants them): in slot s's table move m has id 2m + s, power m % 64 and is counted when m
// is a multiple of 3; shared move m has id 1000 + m; reaction bits of id i for slot s are (i + s) % 4.
GameImage move_tables();

GameImage overlay_data();

// The match flow's tables. Every costume variant's character list (at 0x800EC200) gives character
// c the four files from kCharacterFiles[c % 2]; CPU bits 1 << s and side bits 0x10 << s of the
// rule word per slot; win bits 1 << s and lose bits 0x10 << s; counts of the count-out rules;
// start points by rule; the logical buttons of assignment entries 0..6 and of the unassigned
// (entry 7); the camera base (s + 1) << 8 per slot, presentation bits 0x4 << s done and
// 0x40 << s (the entrance request) before; every AI state's behaviour (kAiBehaviours); the skill
// bases of the three CPU levels; the perception divisors and caps; the direction buttons of
// octants 0..7 (6 and 7 are the word of the walk's direction angle of index 0, which no held
// direction has).
inline constexpr uint32_t kCharacterList = 0x800EC200, kCharacterVariants = 8;
inline constexpr uint32_t kCharacterFiles[2] = {201, 205};
inline constexpr int8_t kCountoutStarts[4] = {10, 10, 15, 20};
inline constexpr float kSinglesPoints[4][2] = {{-100, 0}, {100, 0}, {0, -100}, {0, 100}};
inline constexpr float kFourwayPoints[4][2] = {{-100, -100}, {100, -100}, {100, 100}, {-100, 100}};
inline constexpr float kTeamPoints[4][2] = {{-100, 0}, {-180, 40}, {100, 0}, {180, -40}};
inline constexpr uint16_t kLogicalButtons[8] = {0x8000, 0x4000, 0x0020, 0x0010, 0x2000, 0x0008, 0x0004, 0x0001};
inline constexpr uint32_t kAiStates = 51, kAiBehaviour = 0x800E1344;
// The CPU's behaviour of each AI state (state 0 the choice, 16..18 and 37 the forced reactions'
// mashes and answer, the rest by what the choice means by them), its pick tables (three entries
// each: limits 333, 666 and the terminator, with the states below), the hold directions (limits
// 333, 666 and 999, then the terminator), the quadrant buttons and the constants of its tests
// (0x800EB210, the near distance within which it picks among its close attacks, is a little past
// the contact distance, where a strike meets the body; 0x800EB260 and 0x800EC1E0, the margins
// past a lying opponent's ellipse within which it stops closing in, lie past the 50 that the
// contact separation keeps it from a lying body, inside the reaches of the moves at one).
inline constexpr uint32_t kAiBehaviours[kAiStates] = {
    0x800E1344, 0x800E136C, 0x800E1630, 0x800E1A3C, 0x800E7688, 0x800E19D8, 0x800E2204, 0x800E42B0, 0x800E2B88,
    0x800E6228, 0x800E19D8, 0x800E1C30, 0x800E3FD0, 0x800E4278, 0x800E2CAC, 0x800E4F6C, 0x800E34A4, 0x800E3628,
    0x800E37D0, 0x800E3350, 0x800E49A8, 0x800E3DC0, 0x800E5534, 0x800E4BC4, 0x800E5104, 0x800E5348, 0x800E4CBC,
    0x800E58D8, 0x800E2838, 0x800E1630, 0x800E6A54, 0x800E2400, 0x800E560C, 0x800E5348, 0x800E18E0, 0x800E7074,
    0x800E2A00, 0x800E598C, 0x800E5C08, 0x800E63CC, 0x800E65AC, 0x800E67B0, 0x800E72A0, 0x800E45AC, 0x800E6DEC,
    0x800E6C00, 0x800E6FE8, 0x800E410C, 0x800E19D8, 0x800E7688, 0x800E39E8};
struct AiPick {
    uint32_t at;
    int16_t states[3];
};
inline constexpr AiPick kAiPicks[] = {
    {0x800EA108, {33, 43, 25}}, {0x800EA134, {1, 29, 3}},   {0x800EA158, {29, 1, 11}},  {0x800EA17C, {33, 26, 11}},
    {0x800EA1B8, {33, 9, 43}},  {0x800EA1E4, {21, 50, 9}},  {0x800EA208, {21, 21, 7}},  {0x800EA220, {44, 21, 50}},
    {0x800EA238, {21, 4, 50}},  {0x800EA25C, {21, 7, 25}},  {0x800EA27C, {21, 1, 29}},  {0x800EA294, {21, 7, 9}},
    {0x800EA2AC, {33, 26, 9}},  {0x800EA2D0, {33, 11, 43}}, {0x800EA308, {38, 28, 29}}, {0x800EA320, {28, 29, 38}},
    {0x800EA34C, {33, 26, 9}},  {0x800EA378, {5, 48, 36}},  {0x800EA39C, {5, 36, 33}},  {0x800EA3C0, {5, 48, 36}},
    {0x800EA3D8, {36, 5, 33}},  {0x800EA3F8, {29, 1, 34}},  {0x800EA410, {29, 1, 2}},   {0x800EA428, {5, 36, 29}},
    {0x800EA434, {29, 1, 33}},  {0x800EA44C, {33, 26, 11}}};
inline constexpr uint16_t kHoldDirections[3] = {0x0800, 0x0100, 0x0400};
inline constexpr uint16_t kQuadrantButtons[4] = {0x0900, 0x0500, 0x0600, 0x0A00};
struct AiConstant {
    uint32_t at;
    double value;
};
inline constexpr AiConstant kAiDoubles[] = {
    {0x800EB1E0, 80.0},  {0x800EB1E8, 400.0}, {0x800EB210, 50.0},  {0x800EB240, 0.5},   {0x800EB248, 600.0},
    {0x800EB250, 0.8},   {0x800EB258, 120.0}, {0x800EB260, 60.0},  {0x800EB268, 140.0}, {0x800EB270, 130.0},
    {0x800EB278, 130.0}, {0x800EB280, 300.0}, {0x800EB288, 200.0}, {0x800EC128, 150.0}, {0x800EC130, 0.5},
    {0x800EC150, 120.0}, {0x800EC158, 140.0}, {0x800EC180, 1.0},   {0x800EC188, 1.2},   {0x800EC198, 1.0},
    {0x800EC1A0, 1.2},   {0x800EC1B0, 250.0}, {0x800EC1B8, 90.0},  {0x800EC1C0, 140.0}, {0x800EC1C8, 250.0},
    {0x800EC1D0, 1.0},   {0x800EC1D8, 1.0},   {0x800EC1E0, 60.0},  {0x800EC1F0, 120.0}, {0x800EC2A8, 150.0},
    {0x800EC2B0, 150.0}};
inline constexpr AiConstant kAiFloats[] = {{0x800EC174, 0.6}, {0x800EC178, 1.4}, {0x800EC190, 0.6}, {0x800EC194, 1.4},
                                           {0x800EC1A8, 0.6}, {0x800EC1AC, 1.4}, {0x800EC1E8, 0.6}, {0x800EC1EC, 1.4}};
inline constexpr int16_t kSkillBase[3] = {200, 500, 800};
inline constexpr double kSkillDivisor = 1000.0, kDrawDivisor = 1000.0;
inline constexpr float kPerceptionCaps[7] = {0.2f, 0.2f, 0.3f, 0.3f, 0.5f, 0.5f, 0.25f};
inline constexpr uint16_t kDir8Buttons[8] = {0x0800, 0x0900, 0x0100, 0x0500, 0x0400, 0x0600, 0x0200, 0x0A00};
// The presentation's handlers in the action table: action 0 waits, action 121 presents.
inline constexpr uint32_t kWaitHandler = 0x800AA9B4, kPresentHandler = 0x800AA9DC;
// A character's four files: its parameter block (style level 1 + set at +4), its 222 moves (move
// m of set k: id 2m + k, power m % 64, the attacker's gauge up 6 and the victim's down 6, so that
// a wrestler who lands moves leads the gauges, and a pin on one without health can hold; the
// stick's moves as stick_move says), its
// animation map (entry i = i + 100k) and its reaction bytes ((b + k) % 4 in every pair of bits);
// and the shared move file (archive file 132).
inline constexpr int8_t kMoveGaugeGain = 6, kMoveGaugeLoss = -6;
std::vector<uint8_t> character_file(uint32_t set, uint32_t part);
std::vector<uint8_t> shared_move_file();
// The end checks and the rating: win bits 1 << s, lose bits 0x10 << s and side bits 0x10 << s of
// the rule word per slot; the count-out rules' counts; the extra result bits of a count-out with
// nobody left inside, by the number outside (the fifth word is the first pin sound's); the pin
// sounds by count; the time limits in minutes by rule; the margin's scale (a full health bar); and
// every band table's entry i: threshold 10 (i + 1) (the last 32767), base 2i, spread 1.
inline constexpr int8_t kCountoutCounts[4] = {10, 10, 15, 20};
inline constexpr uint32_t kCountoutNoneBits[4] = {0x0, 0x00200000, 0x00400000, 0x00800000};
inline constexpr uint32_t kPinSounds[4] = {0, 101, 102, 103};
inline constexpr int8_t kTimeLimits[8] = {0, 1, 3, 5, 10, 15, 20, 30};
inline constexpr double kMarginScale = 255.0;
struct BandTable {
    uint32_t at, entries;
};
inline constexpr BandTable kBandTables[8] = {{0x800E9FD0, 8}, {0x800EA000, 11}, {0x800EA044, 7}, {0x800EA070, 6},
                                             {0x800EA094, 5}, {0x800EA0B4, 4},  {0x800EA0CC, 4}, {0x800EA0E4, 4}};
inline constexpr int16_t band_threshold(uint32_t i, uint32_t entries) {
    return i + 1 == entries ? 32767 : int16_t(10 * (i + 1));
}
GameImage victory_data();
// The glide, team play and the ring levels. Glide offsets of actions 9 and 114; the fixed spots
// of action 115 (partner bit 8 set, clear); the side coordinates of action 90 (with their own
// sign); the pull thresholds of actions 12 and 14 (low x, high x, low z, high z). A team's
// waiting partner counts as at its post in ring quarters 0 and 1 (team 0) or 2 and 3 (team 1);
// the exchange reaches 60 along a side. The roll ends on +-150 of its side; the floor standing
// points beside the ring posts lie at +-150 along the side.
inline constexpr float kGlideOffset9 = 40.0f, kGlideOffset114 = 60.0f;
inline constexpr float kSpots115Set[4][2] = {{150, 150}, {150, -150}, {-150, -150}, {-150, 150}};
inline constexpr float kSpots115Clear[4][2] = {{100, 160}, {160, -100}, {-100, -160}, {-160, 100}};
inline constexpr float kSide90[4] = {190.0f, 191.0f, -192.0f, -193.0f};
inline constexpr double kPullLowX = -50.0, kPullHighX = 50.0, kPullLowZ = -50.0, kPullHighZ = 50.0;
inline constexpr int16_t kPostQuarters[2][2] = {{0, 1}, {2, 3}};
inline constexpr double kExchangeReach = 60.0;
inline constexpr double kRollLines[4] = {150.0, 150.0, -150.0, -150.0};
inline constexpr float kCornerStand[4] = {150.0f, 150.0f, -150.0f, -150.0f};
// Grapples: actions 63, 64 and 65 have the attempt's, the grappler's and the grappled wrestler's
// handlers. The follow-up moves of table A (by charge, button B, up or down) are 100..111 in that
// order, of table B (by charge, button B, any direction) 120..127; the corner variant keeps a gap
// of 70; the side-placed pair's edge lines are z 180, x 181, z -182, x -183 by the mover's side.
inline constexpr uint32_t kGrappleAttemptHandler = 0x800A72C8, kGrapplerHandler = 0x800A72F0,
                          kGrappledHandler = 0x800A7318;
inline constexpr int16_t followup_a(uint32_t charged, uint32_t b, uint32_t d) {
    return int16_t(100 + (2 * charged + b) * 3 + d);
}
inline constexpr int16_t followup_b(uint32_t charged, uint32_t b, uint32_t dir) {
    return int16_t(120 + (2 * charged + b) * 2 + dir);
}
inline constexpr float kGrappleSideGap = 70.0f;
inline constexpr float kSideEdges[4] = {180.0f, 181.0f, -182.0f, -183.0f};
// The holds: the held wrestler's crawl per unit of its factor; the carry hold's walking
// directions by ring quarter parity (even quarters along x, odd along z) and its diagonal
// factors for x and z.
inline constexpr double kCrawlSpeedScale = 4.0;
inline constexpr uint16_t kCarryWalkMasks[2][2] = {{0x0100, 0x0200}, {0x0800, 0x0400}};
inline constexpr double kCarryDiagonalX = 0.75, kCarryDiagonalZ = 0.5;
// The carried run's two ways along each side (the first clockwise round the ring, the second
// against it) and the divisor that turns a prop shot's distance into its speed.
inline constexpr uint16_t kRunWaysFirst[4] = {0x0100, 0x0400, 0x0200, 0x0800},
                          kRunWaysSecond[4] = {0x0200, 0x0800, 0x0100, 0x0400};
inline constexpr double kShotDivisor = 20.0;
// The ring-edge moves, the flight and the corner dive and climb: the counter limits by index, the
// corner approach points by ring quarter (0..3 for the lower neighbour's side, 4..7 the other),
// the height a dive to the floor loses over its flight, and the distance from a corner point at
// which a climb starts.
inline constexpr int16_t kCounterLimits[4] = {3, 6, 9, 12};
inline constexpr float kCornerApproach[8][2] = {{150, 230},  {230, -150}, {-150, -230}, {-230, 150},
                                                {-150, 230}, {230, 150},  {150, -230},  {-230, -150}};
inline constexpr double kDiveHeightTotal = -60.0, kCornerStandDistance = 30.0;
// The carried run along a side stops 150 from the ring's middle, its carried opponent 50 ahead of
// it short of the corners' 200; the others beyond that line stand in its way.
inline constexpr double kRunEdgeLine = 150.0;
// The strikes: the handlers of the strike actions (7 the chain, 26..28 the apron, 29 the charge, 30
// the charged strike, 31 the strike at a runner, 32 the single strike, 33 and 34 the prop, 35, 80
// and 81 the ground, 36 and 37 the hold break) and of the struck wrestler (38); beyond 100 the
// charge takes its far variant. The character moves that strike (moves 0, 4..6, 118..128,
// 130..135 and 154..157 of every table) strike with body point 15 (the right hand, which the
// strike motions swing forward) in all three bytes, class 0.
inline constexpr uint32_t kStrikeActions[][2] = {
    {7, 0x800A3124},  {26, 0x800A4CD8}, {27, 0x800A4CD8}, {28, 0x800A4CD8}, {29, 0x800A4D00}, {30, 0x800A4D28},
    {31, 0x800A4D50}, {32, 0x800A4D78}, {33, 0x800A4DA0}, {34, 0x800A4DA0}, {35, 0x800A8230}, {36, 0x800A4DC8},
    {37, 0x800A4DC8}, {38, 0x800A4DF0}, {80, 0x800A8230}, {81, 0x800A8230}};
inline constexpr float kStrikeFarDistance = 100.0f;
// The reaction level roll: health brackets from 150, 100 and 50 up and below, each bracket's row
// the weights of levels 0 and 1 (the draw left past them is level 2 when the next row's first
// weight covers it): at full health the blow is light (0 or 1), below 50 mostly a heavy one (2,
// which below 192 health knocks the struck wrestler down). Rows of one weight set a place apart
// give their level 2 more room the lower the health; single rows (no bracket) and the three-weight
// rows of a dazed victim's bit-0x1 blows follow the same pattern.
inline constexpr int16_t kReactionHealthSteps[4] = {150, 100, 50, -32768};
inline constexpr int16_t kReactionRows[4][2] = {{700, 300}, {500, 450}, {300, 600}, {100, 300}};
inline constexpr int16_t kReactionSingleRow[2] = {600, 300};
inline constexpr int16_t kReactionTripleRows[4][3] = {{700, 300, 0}, {500, 450, 50}, {300, 600, 100}, {100, 300, 600}};
// Every body part's hit radius is its whole larger horizontal extent (half of it, twice over): a
// strike of the right hand swung forward at the contact distance (40 to 44 between body centres)
// meets the body (6 + 18 of the models' hand and waist, doubled, is 48).
inline constexpr float kHitRadiusScale = 2.0f;
// Team play: action 92 walks a waiting partner back to its corner, 89 takes it out of the ring
// onto the apron, 118 and 119 are the two sides of the corner exchange.
inline constexpr uint32_t kTeamActions[][2] = {
    {92, 0x800AA914}, {89, 0x800A9214}, {118, 0x800AA93C}, {119, 0x800AA964}};
inline constexpr uint8_t kStrikingPart = 15;
inline constexpr bool strikes(uint32_t m) {
    return m == 0 || (m >= 4 && m <= 6) || (m >= 118 && m <= 128) || (m >= 130 && m <= 135) || (m >= 154 && m <= 157);
}
// The stick's moves (148 standing, 153 on the apron, 150 out of a get-up) land when their motion
// ends, at whatever distance the opponent stands: they play to the crowd, with no power and no
// damage to a body part; only the performer's gauge rises.
inline constexpr bool stick_move(uint32_t m) { return m == 148 || m == 150 || m == 153; }
inline constexpr int8_t kStickGauge = 4;
} // namespace match_data

// A set-up block in main-segment memory as the front end writes it.
GameImage match_setup_two(uint8_t arena = 1);
GameImage match_setup_four(uint8_t arena = 1);

} // namespace zarn_test

namespace zarn_test {

// The HUD's pictures, textures and palettes as the archive holds them, by asset id (file id - 1),
// for every file hud_init loads: clock digits and colon (533..543, palette 532), the banner's
// pictures (583..605, palette 606), the panel counters 1..10 (572..581, palette 582), the name
// plates (4886..4892, palettes 4880..4885), the end pictures (4895..4898), and the textures of
// the pin, count, caption, callout and title quads with their palettes (520..571, 610..645).
std::vector<std::pair<uint32_t, std::vector<uint8_t>>> hud_archive_files();

} // namespace zarn_test
