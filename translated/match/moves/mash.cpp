// Fighting free by pressing quickly: the per-slot press counters (a series that completes after
// a number of presses the action and the pin count decide, and a running total), and the struggle
// countdown in +0x16 that every frame and every completed series shortens.
#include <cstdint>
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

constexpr uint32_t kPinClockBytes = 6, kPinCount = 0x02, kPinFrames = 0x04;
constexpr uint16_t kMashButtons = 0xC030;
constexpr int16_t kLateInCount = 15;

// The presses a series needs in a pin (actions 52 and 58): fewer with every count reached, none
// late in the third count.
int32_t pin_presses(const uint8_t* rdram, uint32_t slot) {
    const uint32_t clock = data::pin_clocks + kPinClockBytes * slot;
    switch (s16(rdram, clock + kPinCount)) {
    case 0: return 3;
    case 1: return 2;
    case 2: return s16(rdram, clock + kPinFrames) <= kLateInCount ? 1 : 0;
    default: return 1; // a count the pin never reaches: one press, as at the end of the second
    }
}

int32_t mash(uint8_t* rdram, uint32_t w, uint16_t buttons, int32_t mode) {
    const uint32_t slot = rdram_read_u8(rdram, w + wr::slot);
    if (!index_ok("act_mash_counter", "wrestler slot", int32_t(slot), 4)) return 0;
    const uint32_t c1 = data::series_presses + 2 * slot, c2 = data::total_presses + 2 * slot;
    switch (mode) {
    case 0:
        w16(rdram, c1, 0);
        w16(rdram, c2, 0);
        return 0;
    case 1: {
        if ((buttons & kMashButtons) == 0) return 0;
        w16(rdram, c1, s16(rdram, c1) + 1);
        const int16_t action = s16(rdram, w + wr::action);
        const int32_t needed = action == 54 ? 8 : (action == 52 || action == 58) ? pin_presses(rdram, slot) : 4;
        if (s16(rdram, c1) < needed) return 2;
        w16(rdram, c1, 0);
        return needed == 0 ? 3 : 1;
    }
    case 2:
        if ((buttons & kMashButtons) == 0) return 0;
        w16(rdram, c2, s16(rdram, c2) + 1);
        return 2;
    case 3: return s16(rdram, c2);
    default: return 0;
    }
}

// One step off the countdown; a countdown long run out stays at the halfword's floor rather
// than wrapping round to the longest wait.
void shorten(uint8_t* rdram, uint32_t w) {
    const int16_t left = s16(rdram, w + wr::countdown);
    if (left > INT16_MIN) w16(rdram, w + wr::countdown, left - 1);
}

int32_t struggle_tick(uint8_t* rdram, RegisterContext* ctx, uint32_t w, uint16_t buttons) {
    shorten(rdram, w);
    call(rdram, ctx, act_mash_counter, {w, buttons, 1});
    if (result_s32(ctx) == 1) shorten(rdram, w);
    return s16(rdram, w + wr::countdown) < 0 ? 1 : 0;
}

} // namespace

// (wrestler, pressed buttons, mode 0 reset / 1 series / 2 total / 3 read)
void act_mash_counter::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, uint32_t(mash(rdram, w, uint16_t(gpr_u32(ctx, reg::a1)), arg_s16(ctx, reg::a2))));
}

// (wrestler, pressed buttons) -> 1 once the countdown has gone below 0
void act_struggle_tick::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    set_result_u32(ctx, uint32_t(struggle_tick(rdram, ctx, w, uint16_t(gpr_u32(ctx, reg::a1)))));
}

// (wrestler, pressed buttons, hold): with the hold the countdown stays at 0
void act_struggle_tick_hold::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint8_t hold = uint8_t(gpr_u32(ctx, reg::a2));
    call(rdram, ctx, act_struggle_tick, {w, gpr_u32(ctx, reg::a1) & 0xFFFF});
    const int32_t r = result_s32(ctx);
    if (r == 1 && hold != 0) {
        w16(rdram, w + wr::countdown, 0);
        return set_result_u32(ctx, 0);
    }
    set_result_u32(ctx, uint32_t(r));
}

// (wrestler, pressed buttons, hold): three frames in four undo the base
// step; ends at 0
void act_struggle_tick_slow::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const uint8_t hold = uint8_t(gpr_u32(ctx, reg::a2));
    call(rdram, ctx, act_struggle_tick, {w, gpr_u32(ctx, reg::a1) & 0xFFFF});
    call(rdram, ctx, random_chance, {750});
    if (result_s32(ctx) != 0) w16(rdram, w + wr::countdown, s16(rdram, w + wr::countdown) + 1);
    if (s16(rdram, w + wr::countdown) > 0) return set_result_u32(ctx, 0);
    if (hold != 0) {
        w16(rdram, w + wr::countdown, 0);
        return set_result_u32(ctx, 0);
    }
    set_result_u32(ctx, 1);
}

} // namespace match
