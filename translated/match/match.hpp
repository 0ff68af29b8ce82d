// The match overlay: the globals and records its routines share (their handles are in
// routines.hpp, the main segment's in ../main/routines.hpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "../main/game/core.hpp"
#include "../section_funcs.hpp"
#include "data.hpp"
#include "routines.hpp"
#include "zarn/abi.hpp"

namespace match {

// ---- the set-up block the front end leaves in main-segment memory ----
namespace setup {
constexpr uint32_t character = 0x80072478, variant = 0x80072488, pad = 0x80072498; // s32 per slot
constexpr uint32_t arena = 0x80072C48, music = 0x80072C49, music_volume = 0x80072C4A, sfx_volume = 0x80072C4B;
constexpr uint32_t result = 0x80072C84, rule_flags = 0x80072C88;
} // namespace setup
constexpr uint32_t kPadBytes = game::pad_rec::kBytes, kPadPressed = game::pad_rec::pressed;
constexpr uint32_t kRuleOneAgainstRest = 0x0400;

// The main loop's state for one run, in the loop's own stack frame (at the sp it runs with).
namespace loop {
constexpr uint32_t start_fade = 0x10, music_started = 0x12, ramp = 0x14, track = 0x16, pause = 0x18, holder = 0x1A,
                   countdown = 0x1C, leave = 0x1E;
constexpr uint32_t kBytes = 0x20;
} // namespace loop

// ---- globals of the overlay ----
constexpr uint32_t kReplayFlag = 0x800EC2C0;    // s16
constexpr uint32_t kMatchEndFlags = 0x800F3C20; // byte; 0x80 = leave the match
constexpr uint8_t kEndLeave = 0x80;
constexpr uint32_t kHudDisplaySwitch = 0x800F23B4, kHudRequestsBlocked = 0x800F23B6, kHudPauseBlocked = 0x800F23B8;
constexpr uint32_t kParticipantCount = 0x800F2978; // s16
constexpr uint32_t kFrameParity = 0x800E8E18, kFrameCounter = 0x800E8E1C;
constexpr uint32_t kFrameRequests = 0x800F2910; // two frame_request records
constexpr uint32_t kSceneLightPos = 0x800F2A80;
constexpr uint32_t kLightGain = 0x800E8E10, kLightBase = 0x800E8E14;
constexpr uint32_t kWrestlerRecs = 0x800F2D38, kWrestlerBytes = 936;
constexpr uint32_t kMatchTime = 0x800F3CEC;
// Fields of a wrestler's record the action library reads.
namespace wrestler_rec {
constexpr uint32_t slot = 0x00, health = 0x0C, max_health = 0x0E, gauge = 0x10, flags_high = 0x18, flags_low = 0x1C,
                   position = 0x40, facing = 0x4C, centre = 0x60, body_parts = 0x340, params = 0x35C;
} // namespace wrestler_rec
constexpr uint32_t kFlagHit = 0x100; // high word
constexpr uint32_t kFlagLow = 0x800, kFlagSpecial = 0x1000, kFlagShortPose = 0x2000,
                   kFlagStaggered = 0x40000000; // low word
constexpr uint32_t kActSlot = 0x800F2BF0;       // s8, the slot acting now

// ---- the action library's data ----
constexpr uint32_t kRadiansPerHalfTurn = 0x800EAA30, kRadiansPerHalfTurnBack = 0x800EAA38, kEllipse = 0x800EAA40;
constexpr uint32_t kRng = 0x800F2AF0; // rng_state
namespace rng_state {
constexpr uint32_t state = 0x00, increment = 0x04, table = 0x08;
constexpr uint32_t kSlots = 32;
} // namespace rng_state
constexpr uint32_t kLastHitDamage = 0x800F2B40, kRegenTimer = 0x800F2B48, kGaugeDriftTimer = 0x800F2B50,
                   kLowStateTimer = 0x800F2B58, kSpecialTimer = 0x800F2B60; // s16 per slot
constexpr uint32_t kCurveT = 0x800F2BC0, kCurveStep = 0x800F2BD0;           // f32 per slot
constexpr uint32_t kCurveFactors = 0x800E98A0, kCurveFactorCount = 19;
constexpr uint32_t kRingCorners = 0x800E99A0, kRingEdgeXMin = 0x800EAB60, kRingEdgeXMax = 0x800EAB68,
                   kCornerReach = 0x800EAB80;

// Screen cover and clocks.
constexpr uint32_t kFadeLevel = 0x800F297A; // s16
constexpr uint32_t kFadeNode = 0x800F2980;
constexpr uint32_t kClockRate = 30;
namespace clock_rec {
constexpr uint32_t minutes = 0x00, seconds = 0x02, frames = 0x04;
}

// ---- the camera ----
constexpr uint32_t kCamSlots = 0x800F2928, kCamSlotBytes = 20;
namespace cam_slot_rec {
constexpr uint32_t x = 0x00, y = 0x04, z = 0x08, angle = 0x0C, spare = 0x10;
}
constexpr uint32_t kCamEye = 0x800F2A60, kCamTarget = 0x800F2A70;
constexpr uint32_t kCamCue = 0x800F2A8C; // s16
constexpr uint32_t kCamSize = 0x800F2A90;
constexpr uint32_t kCamCurrent = 0x800F2A94, kCamWanted = 0x800F2AAC; // six floats each
constexpr uint32_t kCamScriptedLast = 0x800F2AC4;                     // s16
constexpr uint32_t kCamShotFrames = 0x800F2AC6;                       // u16
constexpr uint32_t kCamPairAngle = 0x800F2AC8, kCamScriptedAngle = 0x800F2ACC;
constexpr uint16_t kCueNumber = 0x3F, kCueFirstFrame = 0x40, kCueJump = 0x80, kCueSlot = 0x700;
// Shot state (overlay data).
constexpr uint32_t kShotLastRandom = 0x800E8E20, kShotPair = 0x800E8E24, kShotRunning = 0x800E8E28,
                   kShotCueNumber = 0x800E8E2C, kShotScripted = 0x800E8E30, kShotLowered = 0x800E8E34;
constexpr uint32_t kShotDistances = 0x800E8DA8, kShotHeights = 0x800E8DC8; // s16 by shot 20..35
constexpr uint32_t kFirstScriptedShot = 20, kLastScriptedShot = 35;
// Camera constants (overlay data doubles).
namespace cam_k {
constexpr uint32_t approach = 0x800E9598, snap = 0x800E95A0, full_turn = 0x800E95A8;
constexpr uint32_t follow_width = 0x800E95B0, follow_scale = 0x800E95B8, follow_smooth = 0x800E95C0,
                   follow_depth0 = 0x800E95C8, follow_depth = 0x800E95D0;
constexpr uint32_t pair_axis = 0x800E95D8, pair_scale = 0x800E95E0, pair_gap = 0x800E95E8, pair_smooth = 0x800E95F0,
                   pair_far = 0x800E95F8, pair_pull = 0x800E9648, pair_depth0 = 0x800E9650, pair_depth1 = 0x800E9658,
                   pair_above = 0x800E9660, pair_above_fix = 0x800E9668, pair_below = 0x800E9670,
                   pair_below_fix = 0x800E9678, pair_settled = 0x800E9680;
constexpr uint32_t scr_blend = 0x800E9688, scr_facing = 0x800E9690, scr_orbit = 0x800E96B0, scr_34 = 0x800E96B8,
                   scr_33 = 0x800E96C0, scr_35 = 0x800E96C8, scr_above = 0x800E96D0, scr_above_fix = 0x800E96D8,
                   scr_below = 0x800E96E0, scr_below_fix = 0x800E96E8;
} // namespace cam_k

// ---- the scene ----
constexpr uint32_t kArenaNodes = 0x800EC7F8, kArenaModels = 0x800EDBC0;
constexpr uint32_t kBaseList = 0x800EDF58, kBaseParts = 0x800EDF60;
constexpr uint32_t kPostList = 0x800EE028, kPostParts = 0x800EE030;
constexpr uint32_t kSideListA = 0x800EE080, kSidePartsA = 0x800EE088;
constexpr uint32_t kSideListB = 0x800EE3A8, kSidePartsB = 0x800EE3B0;
constexpr uint32_t kSideGroupCapacity = 20;
constexpr uint32_t kSceneNodeCount = 0x800EE6D0, kSceneNotTwo = 0x800EE6D2, kArenaIndex = 0x800EE6D4;
constexpr uint32_t kSideRoot = 0x800EC2D0, kSideNodes = 0x800EC3AC;
constexpr uint32_t kSceneSidePhase = 0x800E8874;
constexpr uint32_t kArenaCount = 9;
namespace arena_tab {
constexpr uint32_t heights = 0x800E8674, set_choice = 0x800E8678, models_a = 0x800E8684, models_b = 0x800E868C,
                   textures_a = 0x800E8694, textures_b = 0x800E869C, palettes = 0x800E86A4, base_models = 0x800E86BC,
                   base_textures = 0x800E8740, post_models = 0x800E8764, post_textures = 0x800E876C,
                   two_counts = 0x800E8790, two_assets = 0x800E879C, two_textures_a = 0x800E87C0,
                   two_textures_b = 0x800E87E4, many_assets = 0x800E8808, many_textures_a = 0x800E882C,
                   many_textures_b = 0x800E8850, overhead_bias = 0x800E8E40, stack_step = 0x800E8E48,
                   side_bias = 0x800E8E50, side_step = 0x800E8E58, high_part = 0x800E9590;
} // namespace arena_tab
constexpr uint32_t kArchiveFiles = 9357;
constexpr uint32_t kOverheadModel = 880, kOverheadTexture = 882, kOverheadPalette = 881, kCornerModel = 874;

// ---- records of the game core ----
inline uint32_t slot_models(uint32_t slot) { return game::data::slot_model_rec + game::kSlotModelBytes * slot; }
inline uint32_t cam_slot(uint32_t slot) { return kCamSlots + kCamSlotBytes * slot; }
inline uint32_t frame_request(uint32_t parity) { return kFrameRequests + game::frame_req::kBytes * (parity & 1u); }
inline uint32_t pad_rec(uint32_t port) { return game::pad_at(port); }
inline uint32_t arena_node(uint32_t i) { return kArenaNodes + game::scene_node::kBytes * i; }
inline uint32_t arena_model(uint32_t i) { return kArenaModels + game::model_rec::kBytes * i; }
inline uint32_t side_node(uint32_t k) { return kSideNodes + game::scene_node::kBytes * k; }
inline uint32_t wrestler(uint32_t slot) { return kWrestlerRecs + kWrestlerBytes * slot; }
inline bool slot_used(const uint8_t* rdram, uint32_t slot) {
    return rdram_read_s32(rdram, setup::character + 4 * slot) >= 0;
}

// ---- calling ----
// A routine whose first two arguments are floats (f12, f14); the rest follow from a2 on.
void call_ff(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a, float b,
             std::initializer_list<uint32_t> rest = {});
// A routine taking one float (f12) that answers a float (f0).
float call_f_f(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, float a);
inline uint32_t fbits(float f) { return f32_bits(f); }
inline float rd_f(const uint8_t* rdram, uint32_t a) { return rdram_read_f32(rdram, a); }

// Float to integer for the action library: toward zero, as the console's trunc.w; a NaN gives 0.
int32_t trunc_to_int(double v);

// Table lookups of the overlay's data that name a list elsewhere in memory: the list's address
// when `bytes` of it lie in RDRAM, else 0 with one log line naming the table.
uint32_t bounded_list(const uint8_t* rdram, uint32_t word_at, uint32_t bytes, const char* what);

// The actor input the match flow fills before each dispatch.
namespace act_input {
constexpr uint32_t current = 0x800F2BF0, opponent = 0x800F2BF1, stick_deflected = 0x800F2BF2, stick_x = 0x800F2BF4,
                   stick_y = 0x800F2BF6, held = 0x800F2BF8, pressed = 0x800F2BFA;
} // namespace act_input
// The action context, both copies of each word, and the opponent's measure.
namespace act_ctx {
constexpr uint32_t current2 = 0x800F3BD8, opponent2 = 0x800F3BF0, link1_2 = 0x800F3BF4, link2_2 = 0x800F3BF8,
                   current = 0x800F3BFC, opponent = 0x800F3C00, link1 = 0x800F3C04, link2 = 0x800F3C08;
// The context's spare word: one byte per slot counts the re-dispatches of a change-action chain.
constexpr uint32_t chain_counts = 0x800F3BDC;
} // namespace act_ctx
constexpr uint32_t kOppMeasure = 0x800F2C68, kOppDistance = 0x800F2C6C, kOppAngle = 0x800F2C74;
constexpr uint32_t kActionTable = 0x800E9BEC, kActionCount = 132;
constexpr int16_t kActionNeutral = 41, kActionStanding = 1, kActionStruck = 38;
// Longest change-action chain one wrestler may run in a row before the rest waits a frame.
constexpr uint32_t kActionChainCap = 32;
constexpr uint8_t kEndStarted = 0x40;
constexpr uint32_t kOptionFlags = 0x80072C8A, kSlotLevels = 0x800724A8, kOptionRecovery = 0x80072C8D;
constexpr uint16_t kRuleTag = 0x0200;

// More of a wrestler's record.
namespace wrestler_rec {
constexpr uint32_t character = 0x02, frames_left = 0x04, frame = 0x06, motion = 0x08, action = 0x0A, phase = 0x12,
                   counter = 0x14, countdown = 0x16, ring_side = 0x32, side_index = 0x34, times_down = 0x36,
                   pose = 0x38, hit_count = 0x39, height = 0x44, head = 0xA0, parts2 = 0x1C0, displacement = 0x330,
                   link1 = 0x345, link2 = 0x346, target = 0x347, watched = 0x348, watched_high = 0x350,
                   watched_low = 0x354, sub_state = 0x358, follower = 0x35A, motion_state = 0x360, motion_turn = 0x360,
                   frame_count = 0x364, loop = 0x365, end_posture = 0x366, end_pose = 0x367, mark_a = 0x368,
                   mark_b = 0x369, window_first = 0x36C, window_last = 0x36D, mark_c = 0x36E, mark_d = 0x371,
                   data_slot = 0x378, move_number = 0x37A, move = 0x380;
} // namespace wrestler_rec
// Bits of the flag words the action system gives a role (high word +0x18, low word +0x1C).
constexpr uint32_t kHighProtected = 0x4, kHighHeadLook = 0x400, kHighOutOfLists = 0x200, kHighPoseZeroEnd = 0x00200000,
                   kHighFrameMarks = 0x12101F1C, kHighActionSetClears = 0x42;
// Wrestler flag bits the match routines share: the low word (levels, states) and the high word.
// The level is one of three bits (kLowPostures): in the ring, on the apron, on the floor; the
// ring bit is the one the action states test for a wrestler standing in the ring.
constexpr uint32_t kLowCpu = 0x1, kLowActive = 0x2, kLowRing = 0x4, kLowApron = 0x8, kLowFloor = 0x10,
                   kLowLyingPosture = 0x10, kLowEndKeep = 0x80, kLowWinner = 0x80, kLowOut = 0x100, kLowEndOut = 0x100,
                   kLowDown = 0x100, kLowDownHeld = 0x200, kLowSpecial = 0x1000, kLowOwnLevels = 0x4000,
                   kLowRunning = 0x4000, kLowRunStop = 0x80000, kLowBlowAlongFacing = 0x800000,
                   kLowFrontContact = 0x800000, kLowPairMember = 0x2000000, kLowPairLeader = 0x6000000,
                   kLowSideA = 0x20000000, kLowTeamCorner = 0x20000000, kLowCarried = 0x40000000;
constexpr uint32_t kHighMirror = 0x20, kHighLowerSide = 0x20, kHighHolding = 0x800, kHighInHold = 0x1800,
                   kHighCarried = 0x10000, kHighLeftStanding = 0x200000;
constexpr uint32_t kLowPostures = 0x1C, kLowPoseSide = 0x8000, kLowLying = 0x10000, kLowMotionDone = 0x400000,
                   kLowActionChanged = 0x01000000, kLowUpdated = 0x02000000, kLowLeader = 0x04000000,
                   kLowFrameMarks = 0x11034000;
// Per-slot globals of the action system.
constexpr uint32_t kInjuredPart = 0x800F2AD0;                                  // s8
constexpr uint32_t kRecoveryCounter = 0x800F2AD8, kChanceCounter = 0x800F2AE8; // s16
constexpr uint32_t kMotionArg = 0x800F2B70;                                    // s32
constexpr uint32_t kHeadLook = 0x800F2B88, kHeadLookBytes = 12;
constexpr uint32_t kAnimMap = 0x800F4668, kAnimMapBytes = 1232, kAnimMapEntries = 612;
constexpr uint32_t kSlotMeter = 0x800F4390;        // s16
constexpr uint32_t kMatchFlowCounter = 0x800F3C24; // s8
inline uint32_t wrestler_signed(int32_t n) { return kWrestlerRecs + uint32_t(n) * kWrestlerBytes; }
// A wrestler's sub-state halfword, where the holds, carries and moves keep their bits.
inline uint16_t sub_state(const uint8_t* rdram, uint32_t w) {
    return rdram_read_u16(rdram, w + wrestler_rec::sub_state);
}
inline void set_sub_state(uint8_t* rdram, uint32_t w, uint16_t v) {
    rdram_write_u16(rdram, w + wrestler_rec::sub_state, v);
}

// A heap block for `what`. The HUD, the props and the presentation cannot go on without their
// buffers: a heap that has no block of that size stops the game with a fatal error naming it,
// rather than letting the caller write at address 0.
uint32_t heap_take_or_stop(uint8_t* rdram, RegisterContext* ctx, uint32_t bytes, const char* what);
// Moves wrestler w by (x, 0, z) through wrestler_move_by, the vector in a record of the caller's frame.
void move_wrestler_xz(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float x, float z);

} // namespace match

// ---- the damage states of the common moves, the hit reactions and knock-downs, lying, landing
// and getting up, the guard, the stun and the short standing states ----
namespace match {

// The end pose's resting motion (s16 per pose 0..28), the per-slot placement points, the word the
// lying state clears per slot, and the per-side tables of the placements and the roll.
constexpr uint32_t kPoseRestMotion = 0x800E9BB2, kRestPoses = 29;
constexpr uint32_t kPlacePoints = 0x800F2C28, kPlacePointBytes = 16, kPlacePointAngle = 0x0C;
constexpr uint32_t kNeutralSlotWords = 0x800F2C20;
constexpr uint32_t kSidePoints = 0x800E99C0, kSideCornerAngles = 0x800E99E0, kSideFacings = 0x800E99F0,
                   kSelfHitAngles = 0x800E9A00, kStruggleAngles = 0x800E9A10;
constexpr uint32_t kRollFacings = 0x800E9DEC, kRollSteps = 0x800E9DFC;
namespace wrestler_rec {
constexpr uint32_t control = 0x20, hit_word = 0x28, reaction = 0x2D, last_hit_move = 0x3A, last_hit_value = 0x3C,
                   turn_step = 0x33C, move_reversal = 0x387, move_escape = 0x388, move_value = 0x398, move_word = 0x3A0;
} // namespace wrestler_rec
} // namespace match

// ---- hit detection ----
namespace match {

// f32 [4][23]: the hit radius of body part k of slot s; and the overlay's f32 factor per part.
constexpr uint32_t kHitRadiusTable = 0x800F4080, kHitRadiusRowBytes = 92, kHitRadiusScale = 0x800EA528;
} // namespace match

// ---- throws to the ropes and corners, the hazard throws, the carried run along a side, and the
// props' allocation, launch, stain, reach and search ----
namespace match {} // namespace match

// ---- grapples: the attempt and its contact, the placement walks, the hold on both sides, and
// the placement of the paired and double-team moves ----
namespace match {

// Per-slot records of the attempt and the hold, and the overlay's tables they read.
constexpr uint32_t kGrappleChargeFrames = 0x800F2C00, kGrappleFollowupInput = 0x800F2C10;    // s16, u16 per slot
constexpr uint32_t kGrappleTargetFacing = 0x800F4010, kGrappleDefenderFacing = 0x800F4020;   // s32 per slot
constexpr uint32_t kGrappleWalkFrames = 0x800F4030, kGrappleDefenderWalkFrames = 0x800F4038; // s16 per slot
constexpr uint32_t kGrappleSideGap = 0x800EB670, kSideEdgeCoords = 0x800EB674;
constexpr uint32_t kFollowupMovesA = 0x800EA4F0, kFollowupMovesB = 0x800EA508;
} // namespace match
