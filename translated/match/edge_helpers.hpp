// What the ring-edge moves, the flight, the corner dive and the corner climb share: the fields of
// the wrestler record they use, the flight's per-slot tables and result bits, the overlay tables of
// ring sides and corners, and the calls they make most.
#pragma once

#include "branch_helpers.hpp"

namespace match::edge {

using namespace match::branches;

// Record fields.
constexpr uint32_t kFlightBits = 0x2C, kBeatenBy = 0x345, kRelated = 0x346, kSubState2 = 0x35A, kWindowFirst = 0x368,
                   kWindowLast = 0x369, kFlightFirst = 0x370, kFlightLast = 0x371, kStrikePart = 0x38B,
                   kTargetPart = 0x38E, kMoveGaugeGain = 0x396, kMoveByte18 = 0x398, kMoveReach = 0x39A,
                   kMoveFlagWord = 0x3A0, kHeightStep = 0x334, kMotionLength = 0x364, kClimbDownMark = 0x36C,
                   kEndPosture = 0x366;
// Parameter block bytes.
constexpr uint32_t kParamCounterIndex = 0x18, kParamReach = 0x1A, kParamClimbStyles = 0x11;

// Flight result bits.
constexpr uint8_t kCutToReach = 0x01, kCatchable = 0x02, kHitStanding = 0x04, kHitSomething = 0x08, kCaught = 0x10,
                  kHitHold = 0x20;

constexpr uint32_t kAllParts = 0xFFFFE;

// Per-slot tables of the overlay.
constexpr uint32_t kFlightTargetBytes = 16;
// Overlay data.
constexpr uint32_t kCounterLimitCount = 4;

inline uint8_t flight_bits(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + kFlightBits); }
inline void set_flight_bits(uint8_t* rdram, uint32_t w, uint8_t bits) {
    rdram_write_u8(rdram, w + kFlightBits, flight_bits(rdram, w) | bits);
}
inline void clear_flight_bits(uint8_t* rdram, uint32_t w, uint8_t bits) {
    rdram_write_u8(rdram, w + kFlightBits, uint8_t(flight_bits(rdram, w) & ~bits));
}
inline uint8_t slot_byte(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + wr::slot); }
inline bool team_rules(const uint8_t* rdram) { return (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTag) != 0; }
inline bool in_hold(const uint8_t* rdram, uint32_t w) { return (high(rdram, w) & kHighInHold) != 0; }
inline int16_t motion_frame(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::frame); }
inline uint8_t u8_at(const uint8_t* rdram, uint32_t a) { return rdram_read_u8(rdram, a); }

// The record at a slot byte of w (target, partner, ...): only 0..3 name one; any other value
// answers 0 with one line naming the routine.
inline uint32_t record_at_byte(const uint8_t* rdram, uint32_t w, uint32_t at, const char* routine, const char* what) {
    const uint8_t slot = rdram_read_u8(rdram, w + at);
    if (!index_ok(routine, what, int8_t(slot), 4)) return 0;
    return wrestler(slot);
}

inline void change(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t action) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(action)});
}
inline void motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t mode) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), mode});
}
inline void count_move(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, stats_count_move, {w, 0, 0});
}
inline void count_received(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, stats_count_received, {w});
}
inline void keep_in_area(uint8_t* rdram, RegisterContext* ctx, uint32_t w) { clamp(rdram, ctx, w, 4.0f, kAllParts); }
// The motion id of step n of the selected move.
inline int32_t step_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t n) {
    return int16_t(call(rdram, ctx, action_animation_number, {w, n}));
}
inline void select_own_move(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t move) {
    call(rdram, ctx, wrestler_select_move, {w, rdram_read_u8(rdram, data::act_input_current), uint32_t(move)});
}
inline void move_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t move, uint32_t attacker, uint32_t victim) {
    call(rdram, ctx, act_apply_move_damage, {move, attacker, victim});
}

} // namespace match::edge
