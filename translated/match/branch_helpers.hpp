// What the run services, the running attacks and the neutral state's branches share: the run
// flags, the ability word, the level tests, the overlay tables they index and the pair start.
#pragma once

#include "props.hpp"
#include "state_helpers.hpp"

namespace match::branches {

using namespace match::states;

constexpr uint32_t kAbilities = 0x24;
constexpr uint8_t kNoSlot = 0xFF;

// A routine's result, written to v0 when the routine returns: the calls it makes after choosing
// it use v0 too.
struct Answer {
    RegisterContext* ctx;
    uint32_t value = 0;
    explicit Answer(RegisterContext* c) : ctx(c) {}
    Answer(const Answer&) = delete;
    Answer& operator=(const Answer&) = delete;
    ~Answer() { set_result_u32(ctx, value); }
    void set(uint32_t v) { value = v; }
};

inline uint16_t run_flags(const uint8_t* rdram, uint32_t w) { return rdram_read_u16(rdram, w + wr::control); }
inline void set_run_flags(uint8_t* rdram, uint32_t w, uint16_t v) { rdram_write_u16(rdram, w + wr::control, v); }
inline void add_run_flags(uint8_t* rdram, uint32_t w, uint16_t bits) {
    set_run_flags(rdram, w, run_flags(rdram, w) | bits);
}
inline int16_t side_index(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::side_index); }
inline void set_side_index(uint8_t* rdram, uint32_t w, int32_t v) { w16(rdram, w + wr::side_index, v); }
inline int16_t quarter(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::ring_side); }
inline int16_t action_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::action); }
inline int32_t facing_of(const uint8_t* rdram, uint32_t w) { return rdram_read_s32(rdram, w + wr::facing); }
inline bool in_ring(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowRing) != 0; }
inline bool on_apron(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowApron) != 0; }
inline bool on_floor(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowFloor) != 0; }
inline bool lying(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowLying) != 0; }
// Both in the ring or both on the floor.
inline bool same_level(const uint8_t* rdram, uint32_t a, uint32_t b) {
    return (low(rdram, a) & low(rdram, b) & (kLowRing | kLowFloor)) != 0;
}
// The ability bits of the wrestler's parameter block (none without a block).
inline uint32_t abilities(const uint8_t* rdram, uint32_t w) {
    const uint32_t params = rd32(rdram, w + wr::params);
    return params != 0 ? rd32(rdram, params + kAbilities) : 0;
}
inline uint16_t option_flags(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::option_flags); }

// The record of a slot byte: the four slots name a record; 255 is none (0, quietly) and any other
// value is refused with one line (0).
inline uint32_t record_of_slot(uint8_t slot, const char* routine) {
    if (slot == 255) return 0;
    return index_ok(routine, "target slot", slot, 4) ? wrestler(slot) : 0;
}

// A u16 entry of a table by quarter, side or corner 0..3; outside them no bits.
inline uint16_t dirs_at(const uint8_t* rdram, uint32_t table, int32_t i, const char* routine) {
    if (!index_ok(routine, "quarter", i, 4)) return 0;
    return rdram_read_u16(rdram, table + 2u * uint32_t(i));
}

inline void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int16_t a) {
    call(rdram, ctx, wrestler_set_action, {w, uint32_t(int32_t(a))});
}
inline void looks(uint8_t* rdram, RegisterContext* ctx, uint32_t w) { call(rdram, ctx, prop_drop_pending, {w}); }
inline int32_t abs_delta(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    const int32_t d = int32_t(call(rdram, ctx, angle_delta, {uint32_t(a), uint32_t(b)}));
    return int32_t(call(rdram, ctx, math_abs, {uint32_t(d)}));
}
// The contact ellipse's radius of `o` toward `w`'s body centre, from the point `o_point` of o.
inline double ellipse_radius(uint8_t* rdram, RegisterContext* ctx, uint32_t o, uint32_t o_point, uint32_t w) {
    call(rdram, ctx, vec_ellipse_radius, {o + o_point, w + wr::centre, rd32(rdram, o + wr::facing)});
    return double(fpr_f32(ctx, 0));
}

} // namespace match::branches
