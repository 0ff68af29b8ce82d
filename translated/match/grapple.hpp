// What the grapple routines share: the option word of the attempt and the hold, the levels, the
// per-slot records by a checked slot, and the calls they make most.
#pragma once

#include "action_states.hpp"

namespace match::grapple {

using namespace match::states;

constexpr uint32_t kOptions = kStateWord; // +0x24
constexpr uint32_t kLevels = kLowRing | kLowFloor;
constexpr uint32_t kMoveWordOffset = kMoveFlags; // +0x3A0

inline uint32_t options(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kOptions); }
inline void set_options(uint8_t* rdram, uint32_t w, uint32_t v) { wr32(rdram, w + kOptions, v); }
inline void add_options(uint8_t* rdram, uint32_t w, uint32_t bits) { set_options(rdram, w, options(rdram, w) | bits); }
inline uint32_t move_word(const uint8_t* rdram, uint32_t w) { return rd32(rdram, w + kMoveWordOffset); }
inline int16_t action_of(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::action); }
inline int16_t counter(const uint8_t* rdram, uint32_t w) { return s16(rdram, w + wr::counter); }
inline void set_counter(uint8_t* rdram, uint32_t w, int32_t v) { w16(rdram, w + wr::counter, v); }
inline bool in_ring(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowRing) != 0; }
inline bool on_apron(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowApron) != 0; }
inline bool on_floor(const uint8_t* rdram, uint32_t w) { return (low(rdram, w) & kLowFloor) != 0; }
// Both in the ring or both on the floor.
inline bool same_level(const uint8_t* rdram, uint32_t a, uint32_t b) {
    return (low(rdram, a) & low(rdram, b) & kLevels) != 0;
}
inline void set_facing(uint8_t* rdram, uint32_t w, int32_t angle) { wr32(rdram, w + wr::facing, uint32_t(angle)); }
inline int32_t angle_sum(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_add, {uint32_t(a), uint32_t(b)}));
}
// The ability bits of the wrestler's parameter block (none without a block).
inline uint32_t abilities(const uint8_t* rdram, uint32_t w) {
    const uint32_t params = rd32(rdram, w + wr::params);
    return params != 0 ? rd32(rdram, params + 0x24) : 0;
}
inline void looks(uint8_t* rdram, RegisterContext* ctx, uint32_t w) { call(rdram, ctx, prop_drop_pending, {w}); }
inline void set_action_reset(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t a) {
    call(rdram, ctx, wrestler_set_action_reset, {w, uint32_t(a)});
}
// The wrestler steps by its planned displacement +0x330/+0x338 and turns by +0x33C.
inline void glide_frame(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_move_by, {w, w + wr::displacement});
    set_facing(rdram, w, angle_sum(rdram, ctx, facing(rdram, w), rdram_read_s32(rdram, w + kTurnStep)));
}
// The root comes to the body centre, the body points moving with it.
inline void recentre(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    move_wrestler_xz(rdram, ctx, w, rd_f(rdram, w + wr::centre) - rd_f(rdram, w + wr::position),
                     rd_f(rdram, w + wr::centre + 8) - rd_f(rdram, w + wr::position + 8));
}
// The per-frame turn that brings the facing to `target` in `frames` (the remainder dropped).
inline void plan_turn(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t target, int32_t frames) {
    wr32(rdram, w + kTurnStep, uint32_t(angle_diff(rdram, ctx, target, facing(rdram, w)) / frames));
}

// Per-slot words of the attempt and hold records, by a slot the record's byte names.
inline uint32_t slot_entry(uint32_t table, uint32_t width, uint32_t slot) { return table + width * slot; }

} // namespace match::grapple
