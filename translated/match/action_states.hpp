// What the own-move, paired, placed and turning action states share beside the state helpers:
// the calls they make most, and the check that a wrestler they were handed is
// one of the four records.
#pragma once

#include <cstdio>

#include "match.hpp"
#include "props.hpp"
#include "state_helpers.hpp"

namespace match::states {

namespace wr = wrestler_rec;

constexpr uint32_t kStateWord = 0x24, kSituation = 0x30, kFollower2 = 0x35B, kGaugeGain = 0x385, kMoveFlags = 0x3A0;
constexpr uint32_t kTurnStep = 0x33C;
constexpr uint32_t kPartMask = 0xFFFFE;
constexpr uint8_t kNoSlot = 0xFF;

inline uint8_t slot_of(const uint8_t* rdram, uint32_t w) { return rdram_read_u8(rdram, w + wr::slot); }
inline uint32_t place_point(uint32_t slot) { return data::place_point + kPlacePointBytes * slot; }

// Calls of more than four arguments pass the rest in a frame of their own.
inline int32_t call_stacked(uint8_t* rdram, RegisterContext* ctx, uint32_t vram, std::initializer_list<uint32_t> args) {
    return int32_t(call_in_own_frame(rdram, ctx, vram, args));
}
inline int32_t animation(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t step) {
    return int16_t(call(rdram, ctx, action_animation_number, {w, step}));
}
inline void select_move(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t data_slot, int32_t move) {
    call(rdram, ctx, wrestler_select_move, {w, uint32_t(data_slot), uint32_t(move)});
}
inline void set_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t a) {
    call(rdram, ctx, wrestler_set_action, {w, uint32_t(a)});
}
inline void change_action(uint8_t* rdram, RegisterContext* ctx, uint32_t w, int32_t a) {
    call(rdram, ctx, wrestler_change_action, {w, uint32_t(a)});
}
inline void apply_motion_end(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    call(rdram, ctx, wrestler_apply_motion_end, {w});
}
inline void damage(uint8_t* rdram, RegisterContext* ctx, uint32_t move, uint32_t attacker, uint32_t victim) {
    call(rdram, ctx, act_apply_move_damage, {move, attacker, victim});
}
inline void clamp_in_motion(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint32_t p1, uint32_t p2, float divisor) {
    call_stacked(rdram, ctx, wrestler_clamp_to_area_in_motion, {w, p1, p2, fbits(divisor), 0, kPartMask});
}
inline int32_t angle_diff(uint8_t* rdram, RegisterContext* ctx, int32_t a, int32_t b) {
    return int32_t(call(rdram, ctx, angle_delta, {uint32_t(a), uint32_t(b)}));
}
inline int32_t facing(const uint8_t* rdram, uint32_t w) { return rdram_read_s32(rdram, w + wr::facing); }

// The holder of a move lets its partner go.
inline void release_partner(uint8_t* rdram, uint32_t w) {
    clear_low(rdram, w, kLowLeader);
    rdram_write_u8(rdram, w + wr::follower, kNoSlot);
}

// The record of a wrestler an action state was handed: one of the four, or 0 with one line
// naming the state and the value it found.
inline uint32_t record_at(uint32_t w, const char* routine, const char* what) {
    for (uint32_t slot = 0; slot < 4; ++slot)
        if (w == wrestler(slot)) return w;
    const int64_t n = (int64_t(w) - int64_t(data::wrestler_recs)) / int64_t(kWrestlerBytes);
    std::fprintf(stderr, "[krv][match] %s: %s %lld refused (0..3)\n", routine, what, static_cast<long long>(n));
    return 0;
}
inline uint32_t record_of_slot(int32_t slot, const char* routine, const char* what) {
    return index_ok(routine, what, slot, 4) ? wrestler(uint32_t(slot)) : 0;
}
// A slot byte that may say "none" (255): none gives 0 quietly, another value outside 0..3 is
// refused with a line and answers false.
inline bool optional_record(const uint8_t* rdram, uint32_t at, const char* routine, const char* what, uint32_t& out) {
    const uint8_t slot = rdram_read_u8(rdram, at);
    out = 0;
    if (slot == kNoSlot) return true;
    out = record_of_slot(slot, routine, what);
    return out != 0;
}
// A move whose other wrestler cannot be found is given up: the wrestler lets go of any partner
// and stands again in this frame.
inline void give_up(uint8_t* rdram, RegisterContext* ctx, uint32_t w) {
    release_partner(rdram, w);
    rdram_write_u8(rdram, w + kFollower2, kNoSlot);
    change_action(rdram, ctx, w, kActionNeutral);
}

} // namespace match::states
