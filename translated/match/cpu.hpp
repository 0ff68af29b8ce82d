// What the CPU's attack choice and its behaviours share: the running pass's three records (the
// CPU wrestler, its opponent, its AI record), the virtual pad, the state changes and chances,
// the direction services and the per-slot tables they read.
#pragma once

#include <cstdio>

#include "branch_helpers.hpp"
#include "flow.hpp"

namespace match::cpu {

namespace wr = wrestler_rec;
namespace ar = ai_rec;

// The high word's bit of a wrestler in another's hold (kHighHolding: the holder).
constexpr uint32_t kHeld = 0x1000;
constexpr uint8_t kStickOn = 80;
// The virtual pad's shoulder buttons by their short names.
constexpr uint16_t kL = kButtonL, kR = kButtonR;
constexpr uint32_t kSamePlace = 0x00010000 | 0x00100000 | 0x01000000;
// Wrestler-record fields the CPU reads beside the library's.
constexpr uint32_t kRunFlags = 0x20, kVariantFlags = 0x24, kRunTarget = 0x34, kPartner = 0x348, kFlagsPrev = 0x350;
constexpr uint32_t kWindowFirst = 0x368, kWindowLast = 0x369;
// Overlay-data tables of the CPU.

struct Cpu {
    uint8_t* rdram;
    RegisterContext* ctx;
    uint32_t self, opp, a;
    Cpu(uint8_t* r, RegisterContext* c)
        : rdram(r), ctx(c), self(rd32(r, data::ai_self)), opp(rd32(r, data::ai_opponent)),
          a(rd32(r, data::ai_current)) {}

    int16_t f16(uint32_t off) const { return rdram_read_s16(rdram, a + off); }
    void set16(uint32_t off, int32_t v) { rdram_write_u16(rdram, a + off, uint16_t(v)); }
    int16_t step() const { return f16(ar::step); }
    void set_step(int32_t v) { set16(ar::step, v); }
    int16_t timer() const { return f16(ar::timer); }
    void set_timer(int32_t v) { set16(ar::timer, v); }
    // The timer counted down by one, its new value.
    int16_t tick() {
        set_timer(timer() - 1);
        return timer();
    }
    uint16_t aux() const { return uint16_t(f16(ar::aux)); }
    void set_aux(uint16_t v) { set16(ar::aux, v); }
    int16_t skill() const { return f16(ar::skill); }
    int16_t own_class() const { return f16(ar::own_class); }
    int16_t opp_class() const { return f16(ar::opp_class); }
    int16_t seen_action() const { return f16(ar::seen_action); }
    int16_t mode() const { return f16(ar::mode); }
    float dist() const { return rdram_read_f32(rdram, a + ar::dist_seen); }
    float rel_dist() const { return rdram_read_f32(rdram, a + ar::rel + 4); }
    int32_t rel_angle() const { return rdram_read_s32(rdram, a + ar::rel + 12); }
    uint32_t flags() const { return rd32(rdram, a + ar::flags); }
    void set_flags(uint32_t v) { wr32(rdram, a + ar::flags, v); }

    int16_t action(uint32_t w) const { return rdram_read_s16(rdram, w + wr::action); }
    int16_t act_step(uint32_t w) const { return rdram_read_s16(rdram, w + wr::phase); }
    int16_t own_action() const { return action(self); }
    int16_t opp_action() const { return action(opp); }
    uint32_t low(uint32_t w) const { return rd32(rdram, w + wr::flags_low); }
    uint32_t high(uint32_t w) const { return rd32(rdram, w + wr::flags_high); }
    uint8_t slot(uint32_t w) const { return rdram_read_u8(rdram, w + wr::slot); }
    // The ability word of a wrestler's parameter block (none without a block).
    uint32_t params(uint32_t w) const { return branches::abilities(rdram, w); }

    void hold(uint16_t v) { set16(ar::held, v); }
    void or_held(uint16_t v) { set16(ar::held, uint16_t(f16(ar::held)) | v); }
    uint16_t held() const { return uint16_t(f16(ar::held)); }
    void press(uint16_t v) { set16(ar::pressed, v); }
    uint16_t pressed() const { return uint16_t(f16(ar::pressed)); }
    void stick() { rdram_write_u8(rdram, a + ar::stick_on, kStickOn); }
    // Holds a button from the first step on, and leaves the behaviour once the own wrestler's
    // action is no longer the one the hold brings.
    void hold_until_action_changes(uint16_t button, int16_t held_action) {
        if (step() == 0) {
            hold(button);
            return set_step(1);
        }
        if (step() == 1 && own_action() != held_action) to(0);
    }

    void to(int32_t state) { call(rdram, ctx, ai_set_state, {uint32_t(state)}); }
    void now(int32_t state) { call(rdram, ctx, ai_set_state_now, {uint32_t(state)}); }
    void pick(uint32_t table) { call(rdram, ctx, ai_pick_state, {table}); }
    int16_t pick_value(uint32_t table) {
        call(rdram, ctx, ai_pick_value, {table});
        return int16_t(result(ctx));
    }
    int32_t draw() {
        call(rdram, ctx, random_draw);
        return result_s32(ctx);
    }
    bool chance(int32_t n) {
        call(rdram, ctx, random_chance, {uint32_t(n)});
        return result(ctx) != 0;
    }
    bool chance_skill() { return chance(skill()); }
    // A chance of the skill scaled by a factor, truncated toward zero.
    bool chance_scaled(double factor) { return chance(trunc_to_int(double(skill()) * factor)); }
    double k64(uint32_t at) const { return read_f64(rdram, at); }
    float k32(uint32_t at) const { return rdram_read_f32(rdram, at); }

    uint16_t dir8(int32_t i) const { return rdram_read_u16(rdram, data::dir8_button_table + 2u * uint32_t(i & 7)); }
    int32_t octant(uint32_t p, uint32_t q) {
        call(rdram, ctx, vec_direction_octant, {p, q});
        return int32_t(result(ctx) & 7u);
    }
    uint16_t pair_buttons() {
        call(rdram, ctx, ai_pair_octant_buttons);
        return uint16_t(result(ctx));
    }
    uint16_t reverse_pair_buttons() { return dir8(octant(opp + wr::centre, self + wr::centre)); }
    int32_t abs_delta(int32_t x, int32_t y) {
        call(rdram, ctx, angle_delta, {uint32_t(x), uint32_t(y)});
        call(rdram, ctx, math_abs, {result(ctx)});
        return result_s32(ctx);
    }
    int32_t facing(uint32_t w) const { return rdram_read_s32(rdram, w + wr::facing); }

    // The team-match condition: the tag rule without four in the ring, and this CPU the waiting member.
    bool waiting_member() const {
        return (rdram_read_u16(rdram, game::data::rule_flags) & kRuleTeam) != 0 &&
               (rdram_read_u16(rdram, game::data::option_flags) & kOptionFourInRing) == 0 &&
               (low(self) & kLowActive) == 0;
    }

    // A record's slot byte as an index 0..3; any other value is refused with a line.
    bool slot_index(uint32_t w, const char* routine, uint32_t& s) const {
        s = slot(w);
        return index_ok(routine, "wrestler slot", int32_t(s), 4);
    }
    // The own slot's strike memory entry: its value and its second value (0 without a slot).
    uint32_t memory(uint32_t entry) const {
        uint32_t s;
        return slot_index(self, "ai strike memory", s) ? data::strike_memory + 64u * s + 8u * entry : 0;
    }
    float memory_value(uint32_t entry) const {
        const uint32_t m = memory(entry);
        return m != 0 ? rdram_read_f32(rdram, m) : 0.0f;
    }
    int16_t memory_second(uint32_t entry) const {
        const uint32_t m = memory(entry);
        return m != 0 ? rdram_read_s16(rdram, m + 4) : int16_t(0);
    }

    // The opponent's run or charge corner, 0..3; any other value (-1 for none) is no corner.
    bool opp_corner(int32_t& c) const {
        c = rdram_read_s16(rdram, opp + kRunTarget);
        return c >= 0 && c <= 3;
    }
    // The own distance to that corner; without one, a corner beyond any reach.
    float opp_corner_dist() const {
        int32_t c;
        if (!opp_corner(c)) return 1.0e30f;
        return rdram_read_f32(rdram, a + ar::corner_dist + 4u * uint32_t(c));
    }
    // The direction buttons toward that corner; none without one.
    uint16_t opp_corner_buttons() const {
        int32_t c;
        if (!opp_corner(c)) return 0;
        return rdram_read_u16(rdram, data::ai_quadrant_buttons + 2u * uint32_t(c));
    }
};

} // namespace match::cpu
