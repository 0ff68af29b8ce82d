// What the action-state handlers of the damage, reaction, lying and guard states share: the
// current wrestler and its opponent, the phase and the motion's frames, the flag words, and the
// calls every one of them makes.
#pragma once

#include "match.hpp"

namespace match::states {

namespace wr = wrestler_rec;

inline uint32_t current(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_current); }
inline uint32_t opponent(const uint8_t* rdram) { return rd32(rdram, data::act_ctx_opponent); }

inline int16_t phase(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::phase); }
inline void set_phase(uint8_t* rdram, uint32_t w, int16_t p) { w16(rdram, w + wr::phase, p); }
inline int16_t frames_left(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::frames_left); }
inline bool motion_over(const uint8_t* rdram, uint32_t w) { return frames_left(rdram, w) <= 0; }

inline uint32_t low(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_low); }
inline uint32_t high(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + wr::flags_high); }
inline void set_low(uint8_t* rdram, uint32_t w, uint32_t bits) { wr32(rdram, w + wr::flags_low, low(rdram, w) | bits); }
inline void clear_low(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_low, low(rdram, w) & ~bits);
}
inline void set_high(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_high, high(rdram, w) | bits);
}
inline void clear_high(uint8_t* rdram, uint32_t w, uint32_t bits) {
    wr32(rdram, w + wr::flags_high, high(rdram, w) & ~bits);
}
// The dispatch runs the handler again in this frame, with the phase it has just set.
inline void redispatch(uint8_t* rdram, uint32_t w) { set_low(rdram, w, kLowActionChanged); }
inline bool pose_side(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowPoseSide) != 0; }
inline bool match_ended(const uint8_t* rdram) {
    return (rdram_read_u8(rdram, data::match_state_flags) & kEndStarted) != 0;
}
inline uint16_t held(const uint8_t* rdram) { return rdram_read_u16(rdram, data::act_input_held); }
inline uint16_t pressed(const uint8_t* rdram) { return rdram_read_u16(rdram, data::act_input_pressed); }
inline bool stick_deflected(const uint8_t* rdram) { return rdram_read_u8(rdram, data::act_input_stick_deflected) != 0; }

inline void set_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t id, uint32_t value) {
    call(rdram, ctx, wrestler_set_motion, {w, uint32_t(id), value});
}
inline int32_t style_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t kind, uint32_t value_bits) {
    return int32_t(call(rdram, ctx, wrestler_style_motion_id, {w, kind, value_bits}));
}
inline void change_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t action) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(int32_t(action))});
}
inline uint32_t clamp(uint8_t* rdram, RegisterContext* ctx, uint32_t w, float divisor, uint32_t parts) {
    return call(rdram, ctx, wrestler_clamp_to_area, {w, fbits(divisor), 0, parts});
}
inline void separate(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_separate_from_others, {w, 0, uint32_t(-1), 2});
}
inline void motion_end(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_apply_motion_end, {w});
}
// The common move `move` of the shared table lands on the wrestler, dealt by `attacker`.
inline void common_move_damage(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t move, uint32_t attacker) {
    call(rdram, ctx, wrestler_select_common_move, {w, move});
    call(rdram, ctx, act_apply_move_damage, {w, attacker, w});
}
// wrestler_turn_toward with no flag bits, or with the 64-bit mask (high, low) set on arrival.
inline uint32_t turn_toward(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t target, int32_t step,
                            uint32_t mask_high = 0, uint32_t mask_low = 0) {
    StackFrame frame(ctx, 0x20);
    return call(rdram, ctx, wrestler_turn_toward, {w, uint32_t(target), uint32_t(step), 0, mask_high, mask_low});
}

// The wrestler's slot, when the record names one of the four (else one line and false).
inline bool slot_of(const uint8_t* rdram, uint32_t w, const char* routine, uint32_t& slot) {
    slot = rdram_read_u8(rdram, w + wr::slot);
    return index_ok(routine, "wrestler slot", int32_t(slot), 4);
}

// Starts the resting motion of the pose +0x38 with the value; a pose past the table's 29 starts
// nothing (the table's next words are the action table's, not motions).
inline void start_rest_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, const char* routine, uint32_t value) {
    const uint8_t pose = rdram_read_u8(rdram, w + wr::pose);
    if (!index_ok(routine, "rest pose", pose, kRestPoses)) return;
    set_motion(rdram, ctx, w, s16(rdram, data::pose_rest_motion + 2u * pose), value);
}

// A word of a per-side table, side 0..3; outside them one line and `fallback`.
inline int32_t side_word(const uint8_t* rdram, uint32_t table, int32_t side, const char* routine, int32_t fallback) {
    if (!index_ok(routine, "side index", side, 4)) return fallback;
    return rdram_read_s32(rdram, table + 4u * uint32_t(side));
}

} // namespace match::states
