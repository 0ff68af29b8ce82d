// The match overlay: the globals and records its routines share (their handles are in
// routines.hpp, the main segment's in ../main/routines.hpp).
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>

#include "../main/game/core.hpp"
#include "../section_funcs.hpp"
#include "action_ids.hpp"
#include "data.hpp"
#include "routines.hpp"
#include "zarn/abi.hpp"

namespace match {

constexpr uint32_t kRuleOneAgainstRest = 0x0400;

// The main loop's state for one run, in the loop's own stack frame (at the sp it runs with).
namespace loop {
constexpr uint32_t start_fade = 0x10, music_started = 0x12, ramp = 0x14, track = 0x16, pause = 0x18, holder = 0x1A,
                   countdown = 0x1C, leave = 0x1E;
constexpr uint32_t kBytes = 0x20;
} // namespace loop

// ---- globals of the overlay (their addresses are in data.inc) ----
// match_state_flags: 0x80 = leave the match.
constexpr uint8_t kEndLeave = 0x80;
constexpr uint32_t kWrestlerBytes = 936;
// Fields of a wrestler's record the action library reads.
namespace wrestler_rec {
constexpr uint32_t slot = 0x00, health = 0x0C, max_health = 0x0E, gauge = 0x10, flags_high = 0x18, flags_low = 0x1C,
                   position = 0x40, facing = 0x4C, centre = 0x60, body_parts = 0x340, params = 0x35C;
} // namespace wrestler_rec
constexpr uint32_t kFlagHit = 0x100; // high word
constexpr uint32_t kFlagLow = 0x800, kFlagSpecial = 0x1000, kFlagShortPose = 0x2000,
                   kFlagStaggered = 0x40000000; // low word

// ---- the action library's data ----
namespace rng_state {
constexpr uint32_t state = 0x00, increment = 0x04, table = 0x08;
constexpr uint32_t kSlots = 32;
} // namespace rng_state
constexpr uint32_t kCurveFactorCount = 19;

// Clocks.
constexpr uint32_t kClockRate = 30;
namespace clock_rec {
constexpr uint32_t minutes = 0x00, seconds = 0x02, frames = 0x04;
}

// ---- the camera ----
constexpr uint32_t kCamSlotBytes = 20;
namespace cam_slot_rec {
constexpr uint32_t x = 0x00, y = 0x04, z = 0x08, angle = 0x0C, spare = 0x10;
}
constexpr uint16_t kCueNumber = 0x3F, kCueFirstFrame = 0x40, kCueJump = 0x80, kCueSlot = 0x700;
// The scripted shots: the shot tables (cam_shot_distances, cam_shot_heights) start at the first.
constexpr uint32_t kFirstScriptedShot = 20, kLastScriptedShot = 35;

// ---- the scene ----
constexpr uint32_t kSideGroupCapacity = 20;
constexpr uint32_t kArenaCount = 9;
constexpr uint32_t kArchiveFiles = 9357;
constexpr uint32_t kOverheadModel = 880, kOverheadTexture = 882, kOverheadPalette = 881, kCornerModel = 874;

// ---- records of the game core ----
inline uint32_t slot_models(uint32_t slot) { return game::data::slot_model_rec + game::kSlotModelBytes * slot; }
inline uint32_t cam_slot(uint32_t slot) { return data::cam_slot_recs + kCamSlotBytes * slot; }
inline uint32_t frame_request(uint32_t parity) {
    return data::frame_requests + game::frame_req::kBytes * (parity & 1u);
}
inline uint32_t pad_rec(uint32_t port) { return game::pad_at(port); }
inline uint32_t arena_node(uint32_t i) { return data::arena_nodes + game::scene_node::kBytes * i; }
inline uint32_t arena_model(uint32_t i) { return data::arena_models + game::model_rec::kBytes * i; }
inline uint32_t side_node(uint32_t k) { return data::side_nodes + game::scene_node::kBytes * k; }
inline uint32_t wrestler(uint32_t slot) { return data::wrestler_recs + kWrestlerBytes * slot; }
inline bool slot_used(const uint8_t* rdram, uint32_t slot) {
    return rdram_read_s32(rdram, game::data::slot_character + 4 * slot) >= 0;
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

// The opponent's measure (data::opp_measure): the layout of vec_polar_xz's result, of which the
// dispatch keeps the distance and the angle up to date.
namespace polar_rec {
constexpr uint32_t dx = 0x00, distance = 0x04, dz = 0x08, angle = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace polar_rec
// Ids the dispatch accepts: every word up to the roll steps. The code sets ids up to 126; ids
// 128..131 would read roll_facings as handler addresses, as the console does.
constexpr uint32_t kActionCount = (data::roll_steps - data::action_handler_table) / 4;
// Longest change-action chain one wrestler may run in a row before the rest waits a frame.
constexpr uint32_t kActionChainCap = 32;
constexpr uint8_t kEndStarted = 0x40;
constexpr uint16_t kRuleTag = 0x0200;
// Bytes of game::data::game_options that the pause menu toggles and the HUD reads.
constexpr uint32_t kOptionDisplayOff = 1, kOptionPanelsHidden = 2;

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
// The wrestler's flag words, one name a bit: the high word +0x18 and the low word +0x1C. Many
// bits serve several actions in turn; each keeps the name of its main role, and the other roles
// are noted beside it.
// High word.
constexpr uint32_t kHighPushing = 0x2;               // the walk's push (cleared by every action change)
constexpr uint32_t kHighProtected = 0x4;             // per frame: a grapple rejects the wrestler (motion window,
                                                     // waits, holds, searches, perches, exchanges)
constexpr uint32_t kHighCornerDescent = 0x10;        // per frame: climbing down from or diving off a corner
constexpr uint32_t kHighMirror = 0x20;               // posture-8 motions mirrored; the lower side of a climb,
                                                     // the apron strike's variant, struck from the left
constexpr uint32_t kHighAimed = 0x40;                // aimed strike (cleared by every action change)
constexpr uint32_t kHighLeadIn = 0x80;               // lead-in of a charged strike; from a walk, a get-up's end,
                                                     // a motion that blocks the walk
constexpr uint32_t kHighOutOfLists = 0x200;          // per frame: kept out of the nearby lists (in flight)
constexpr uint32_t kHighHeadLook = 0x400;            // per frame: head look on
constexpr uint32_t kHighHolding = 0x800;             // per frame: the holding side of a two-wrestler hold
constexpr uint32_t kHighHeld = 0x1000;               // per frame: the held side
constexpr uint32_t kHighStruggleOut = 0x2000;        // a submission's struggle out
constexpr uint32_t kHighProp = 0x4000;               // holds a prop (blocks a push; fixed motion ids of style
                                                     // kind 0; a lying attack's and a landing's variant)
constexpr uint32_t kHighPropSecond = 0x8000;         // the second kind of prop (fixed ids of style kind 1)
constexpr uint32_t kHighCarried = 0x10000;           // carried with the slot attributes; a submission's break-out
constexpr uint32_t kHighStray = 0x20000;             // a team partner away from its place
constexpr uint32_t kHighStrayOut = 0x40000;          // that partner must go back
constexpr uint32_t kHighCameIn = 0x80000;            // a team partner came in
constexpr uint32_t kHighReaching = 0x100000;         // per frame: reaching for a partner or from a corner
constexpr uint32_t kHighPoseZeroEnd = 0x200000;      // a move ended on pose 0 or 1 (left standing)
constexpr uint32_t kHighNoPlacementStats = 0x400000; // statistics not yet counted (placements, corner
                                                     // strikes, a slump into a corner)
constexpr uint32_t kHighByA = 0x1000000;             // the strike or attack was started with A
constexpr uint32_t kHighCpuPaused = 0x2000000;       // per frame: the CPU's pass calls no behaviour (entrances)
constexpr uint32_t kHighLeadMark = 0x4000000;        // chooses a leader's first motion (carries, ground holds,
                                                     // a second opening)
constexpr uint32_t kHighQuickRise = 0x8000000;       // quick get-up
// Set on a wrestler in a hold (kHighInHold) whom others may still strike or grapple: a pair without
// it is left alone by hits and grapples, and a holder without it is what kActionStrikeOpen aims at.
constexpr uint32_t kHighOpenInHold = 0x10000000;
constexpr uint32_t kHighInHold = kHighHolding | kHighHeld;
constexpr uint32_t kHighInPair = kHighReaching | kHighProtected;
constexpr uint32_t kHighPerchAttack = kHighReaching | kHighCornerDescent;
constexpr uint32_t kHighPerchFrame = kHighPerchAttack | kHighHeadLook;
constexpr uint32_t kHighActionSetClears = kHighPushing | kHighAimed;
constexpr uint32_t kHighFrameMarks = 0x12101F1C;
// Low word. The level is one of three bits (kLowPostures): in the ring, on the apron, on the floor;
// the ring bit is the one the action states test for a wrestler standing in the ring.
constexpr uint32_t kLowCpu = 0x1;    // CPU-driven
constexpr uint32_t kLowActive = 0x2; // active in the match (the team-match flag)
constexpr uint32_t kLowRing = 0x4;   // in the ring
constexpr uint32_t kLowApron = 0x8;  // on the apron (a walk bound to one axis)
constexpr uint32_t kLowFloor = 0x10; // on the floor, outside the ring; the lying posture
constexpr uint32_t kLowPostures = kLowRing | kLowApron | kLowFloor;
constexpr uint32_t kLowDefeatB = 0x20;           // match-end mark; a submission's event
constexpr uint32_t kLowDefeatA = 0x40;           // match-end mark; the normal rise's last frame
constexpr uint32_t kLowWinner = 0x80;            // match-end mark: kept at the end
constexpr uint32_t kLowOut = 0x100;              // match-end mark: out of the match, down
constexpr uint32_t kLowDownHeld = 0x200;         // kept down; seen out, lying at the end
constexpr uint32_t kLowPinned = 0x400;           // pinned; a pair that can be broken
constexpr uint32_t kLowSpecial = 0x1000;         // special state
constexpr uint32_t kLowSpecialUsed = 0x2000;     // set by the short pose, cleared when the special state ends
constexpr uint32_t kLowRunning = 0x4000;         // per frame: rope running; from the apron, own levels,
                                                 // the opponent's variant
constexpr uint32_t kLowPoseSide = 0x8000;        // side of the resting pose (the facing side)
constexpr uint32_t kLowLying = 0x10000;          // per frame: lying
constexpr uint32_t kLowReversedMark = 0x40000;   // reversed
constexpr uint32_t kLowMayReverse = 0x80000;     // reversal permission; a run's stop, a climb down, a
                                                 // counter chosen or taken
constexpr uint32_t kLowReversal = 0x100000;      // a reversal armed
constexpr uint32_t kLowReversalTried = 0x200000; // a reversal or counter tried
constexpr uint32_t kLowFollowUpClears = kLowReversedMark | kLowMayReverse | kLowReversal;
constexpr uint32_t kLowHoldBits = kLowFollowUpClears | kLowReversalTried;
constexpr uint32_t kLowMotionDone = 0x400000;      // the motion finished this tick
constexpr uint32_t kLowBlowAlongFacing = 0x800000; // the last blow travelled the way the wrestler faces
                                                   // (front contact; a pair hold's second form)
constexpr uint32_t kLowActionChanged = 0x01000000;
constexpr uint32_t kLowUpdated = 0x02000000; // updated this frame; a pair's member; entered
constexpr uint32_t kLowLeader = 0x04000000;  // leader of a two-wrestler move
constexpr uint32_t kLowPairLeader = kLowUpdated | kLowLeader;
// A per-frame mark (one of kLowFrameMarks): set by wrestler_turn_toward, given it as the low word
// of its flag mask, once the wrestler faces the angle it turns to (the opponent, mostly).
constexpr uint32_t kLowFacingTarget = 0x10000000;
constexpr uint32_t kLowSideA = 0x20000000;     // side A of a team corner
constexpr uint32_t kLowStaggered = 0x40000000; // staggered: slower regeneration, carried with the slot
                                               // attributes, special colours
constexpr uint32_t kLowFrameMarks = 0x11034000;
// Per-slot globals of the action system.
constexpr uint32_t kHeadLookBytes = 12;
// A slot's action-to-animation map in data::anim_map: 612 halfwords after an 8-byte prefix.
// A slot's move table in data::move_table (5336 bytes a slot): packed entries after an 8-byte prefix.
namespace move_table_rec {
constexpr uint32_t entries = 0x08;
} // namespace move_table_rec
namespace anim_map_rec {
constexpr uint32_t entries = 0x08;
constexpr uint32_t kBytes = 1232, kEntries = 612;
} // namespace anim_map_rec
inline uint32_t wrestler_signed(int32_t n) { return data::wrestler_recs + uint32_t(n) * kWrestlerBytes; }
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
constexpr uint32_t kRestPoses = 29;
constexpr uint32_t kPlacePointBytes = 16, kPlacePointAngle = 0x0C;
namespace wrestler_rec {
constexpr uint32_t control = 0x20, hit_word = 0x28, reaction = 0x2D, last_hit_move = 0x3A, last_hit_value = 0x3C,
                   turn_step = 0x33C, move_reversal = 0x387, move_escape = 0x388, move_value = 0x398, move_word = 0x3A0;
} // namespace wrestler_rec
} // namespace match

// ---- hit detection ----
namespace match {

// f32 [4][23]: the hit radius of body part k of slot s; and the overlay's f32 factor per part.
constexpr uint32_t kHitRadiusRowBytes = 92;
} // namespace match

// ---- throws to the ropes and corners, the hazard throws, the carried run along a side, and the
// props' allocation, launch, stain, reach and search ----
namespace match {} // namespace match

// ---- grapples: the attempt and its contact, the placement walks, the hold on both sides, and
// the placement of the paired and double-team moves ----
namespace match {} // namespace match
