// Health with its maximum, five body-part values and the gauge 0..100 of each wrestler: damage and
// regeneration, the gauge's drift back toward 50 while idle, the special state a full gauge gives
// (900 frames, full health, every body part 50) and the low state an empty one gives (300 frames).
#include <cstdio>

#include "../match.hpp"

namespace match {

namespace {

namespace wr = wrestler_rec;

uint32_t low_flags(const uint8_t* rdram, uint32_t w) { return rdram_read_u32(rdram, w + wr::flags_low); }
void set_low_flags(uint8_t* rdram, uint32_t w, uint32_t v) { rdram_write_u32(rdram, w + wr::flags_low, v); }
bool special(const uint8_t* rdram, uint32_t w) { return (low_flags(rdram, w) & kFlagSpecial) != 0; }

// The record's slot byte indexes four-entry tables; another value names no slot.
bool slot_of(const uint8_t* rdram, uint32_t w, const char* what, uint32_t& slot) {
    const uint8_t s = rdram_read_u8(rdram, w + wr::slot);
    if (s <= 3) {
        slot = s;
        return true;
    }
    std::fprintf(stderr, "[krv][match] %s: wrestler record %08X names slot %u; left alone\n", what, w, s);
    return false;
}
bool part_ok(int16_t part, const char* what) {
    if (part >= 0 && part <= 4) return true;
    std::fprintf(stderr, "[krv][match] %s: body part %d is not one of 0..4; left alone\n", what, part);
    return false;
}
uint32_t per_slot(uint32_t table, uint32_t slot) { return table + 2 * slot; }

// The delta is applied first, then the cap at the maximum, then the floor at 0. Mode 0 records the
// size of the delta, not the health really lost: health 40 with delta -55 ends at 0 and records
// 55. Mode 1 leaves the recorded last hit as it was.
void add_health(uint8_t* rdram, uint32_t w, int16_t delta, int16_t mode, uint32_t slot) {
    // The sum wraps to 16 bits before the clamps, so 32000 + 1000 becomes -32536 and ends at 0,
    // not at the maximum.
    int32_t health = int16_t(uint16_t(s16(rdram, w + wr::health) + delta));
    const int16_t max = s16(rdram, w + wr::max_health);
    if (max < health) health = max;
    if (health <= 0) health = 0;
    w16(rdram, w + wr::health, health);
    if (mode == 0)
        w16(rdram, per_slot(data::last_hit_damage, slot), delta < 0 ? -int32_t(delta) : delta);
    else if (mode == 2)
        w16(rdram, per_slot(data::last_hit_damage, slot), 0);
}

} // namespace

// (wrestler, part)
void wrestler_body_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t part = int16_t(gpr_u32(ctx, reg::a1));
    // Tested before the part number, so a special wrestler answers 50 even for a part outside
    // 0..4. The stored bytes stay as they are and show again once the state ends.
    if (special(rdram, w)) return set_result_u32(ctx, 50);
    if (!part_ok(part, "wrestler_body_part")) return set_result_u32(ctx, 0);
    set_result_u32(ctx, uint32_t(int32_t(rdram_read_s8(rdram, w + wr::body_parts + uint32_t(part)))));
}

// (wrestler, part, delta): a result below 0 as a signed byte becomes 0
void wrestler_add_body_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t part = int16_t(gpr_u32(ctx, reg::a1));
    if (!part_ok(part, "wrestler_add_body_part")) return;
    const uint32_t at = w + wr::body_parts + uint32_t(part);
    uint8_t v = uint8_t(rdram_read_u8(rdram, at) + uint8_t(gpr_u32(ctx, reg::a2)));
    // Bit 7 stands for a negative result: 10 - 15 gives 251 and becomes 0. A sum past 127 sets the
    // same bit, so 120 + 10 is stored as 0 too.
    if (v & 0x80u) v = 0;
    rdram_write_u8(rdram, at, v);
}

// (wrestler) -> the maximum while special, else the health
void wrestler_get_health::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    // Only the answer changes while special; the stored health is not raised, and
    // wrestler_add_health keeps working on it in the meantime.
    set_result_u32(ctx, uint32_t(int32_t(s16(rdram, w + (special(rdram, w) ? wr::max_health : wr::health)))));
}

// (wrestler, delta, mode 0 damage / 1 regeneration / 2 reset of the last hit)
void wrestler_add_health::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    // The slot picks the last-hit entry that add_health writes, so a record with a bad slot byte
    // gets no health change at all.
    if (!slot_of(rdram, w, "wrestler_add_health", slot)) return;
    add_health(rdram, w, int16_t(gpr_u32(ctx, reg::a1)), int16_t(gpr_u32(ctx, reg::a2)), slot);
}

// (wrestler, mode 0 reset / 1 one frame)
void wrestler_health_regen_tick::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t mode = int16_t(gpr_u32(ctx, reg::a1));
    uint32_t slot;
    if ((mode != 0 && mode != 1) || !slot_of(rdram, w, "wrestler_health_regen_tick", slot)) return;
    const uint32_t timer = per_slot(data::regen_timer, slot);
    if (mode == 0) return w16(rdram, timer, 0);
    const int32_t count = s16(rdram, timer) + 1;
    w16(rdram, timer, count);
    const bool slow = (low_flags(rdram, w) & kFlagStaggered) != 0;
    // The period is chosen anew each frame. A count of 70 reached while staggered is already past
    // 60, so regeneration comes on the first frame after the flag clears.
    const int32_t period = slow ? 90 : 60;
    if (count < period) return;
    // Cleared before the parameter block is checked, so a missing block is reported once per
    // period and not on every frame after it.
    w16(rdram, timer, 0);
    const uint32_t params = rdram_read_u32(rdram, w + wr::params);
    // Offset 2 is the highest byte read below, hence the three bytes of room.
    if (game::rdram_room(params) < 3) {
        std::fprintf(stderr, "[krv][match] wrestler_health_regen_tick: no parameter block at %08X\n", params);
        return;
    }
    StackFrame frame(ctx, 0x18);
    // Mode 1 keeps regeneration from overwriting the damage recorded for the last hit. The amount
    // is a signed byte, taken from offset 2 when staggered and offset 1 otherwise.
    call(rdram, ctx, wrestler_add_health, {w, uint32_t(int32_t(rdram_read_s8(rdram, params + (slow ? 2 : 1)))), 1});
}

// (wrestler, delta): unchanged in the low and special states
void wrestler_add_gauge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    if (low_flags(rdram, w) & (kFlagLow | kFlagSpecial)) return;
    int32_t g = int16_t(uint16_t(s16(rdram, w + wr::gauge) + int16_t(gpr_u32(ctx, reg::a1))));
    // Reaching 100 or 0 here sets no state flag. Mode 1 of wrestler_gauge_update does that on a
    // later idle frame.
    if (g >= 100) g = 100;
    if (g <= 0) g = 0;
    w16(rdram, w + wr::gauge, g);
}

// (wrestler, mode 0 reset / 1 idle frame / 2 every frame / 3 hit taken /
// 4 special time left) -> the special time for mode 4, else 0
void wrestler_gauge_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t w = gpr_u32(ctx, reg::a0);
    const int16_t mode = int16_t(gpr_u32(ctx, reg::a1));
    // Set first so that a rejected mode or slot, and each mode but 4, returns 0.
    set_result_u32(ctx, 0);
    uint32_t t;
    if (mode < 0 || mode > 4 || !slot_of(rdram, w, "wrestler_gauge_update", t)) return;
    const uint32_t drift = per_slot(data::gauge_drift_timer, t), special_t = per_slot(data::special_timer, t),
                   low_t = per_slot(data::low_state_timer, t);
    const uint32_t flags = low_flags(rdram, w);
    switch (mode) {
    case 0:
        w16(rdram, drift, 120);
        w16(rdram, special_t, 900);
        w16(rdram, low_t, 300);
        break;
    case 1: {
        if (flags & (kFlagLow | kFlagSpecial)) break;
        const int16_t g = s16(rdram, w + wr::gauge);
        // The state's timer is not loaded here: it must already hold its full time, from mode 0 or
        // from the end of the previous state in mode 2.
        if (g >= 100) {
            set_low_flags(rdram, w, flags | kFlagSpecial);
        } else if (g <= 0) {
            set_low_flags(rdram, w, flags | kFlagLow);
        } else {
            // One step per 120 idle frames. Below 50 the gauge climbs faster than it falls: 30
            // goes to 33, 31 to 33, and 49 overshoots to 51 before the next step brings it to 50.
            const int32_t left = s16(rdram, drift) - 1;
            w16(rdram, drift, left);
            if (left > 0) break;
            w16(rdram, drift, 120);
            if (g > 50)
                w16(rdram, w + wr::gauge, g - 1);
            else if (g < 50)
                w16(rdram, w + wr::gauge, g + (g > 30 ? 2 : 3));
        }
        break;
    }
    case 2:
        if (flags & kFlagSpecial) {
            const int32_t left = s16(rdram, special_t) - 1;
            w16(rdram, special_t, left);
            if (left <= 0) {
                set_low_flags(rdram, w, low_flags(rdram, w) & ~(kFlagSpecial | kFlagShortPose));
                // Back to the middle, because a gauge still at 100 would set the special flag
                // again on the next idle frame. Both timers are reloaded for the next round.
                w16(rdram, w + wr::gauge, 50);
                w16(rdram, special_t, 900);
                w16(rdram, drift, 120);
            }
        }
        // The flags are read again because the block above may have rewritten the word.
        if (low_flags(rdram, w) & kFlagLow) {
            const int32_t left = s16(rdram, low_t) - 1;
            w16(rdram, low_t, left);
            if (left <= 0) {
                set_low_flags(rdram, w, low_flags(rdram, w) & ~kFlagLow);
                w16(rdram, w + wr::gauge, 50);
                w16(rdram, low_t, 300);
                w16(rdram, drift, 120);
            }
        }
        break;
    case 3:
        // A hit costs 60 frames of special time. The timer may drop below 0, say from 40 to -20;
        // the state itself ends at the next mode 2 call, which tests for 0 or less.
        if (flags & kFlagSpecial) w16(rdram, special_t, s16(rdram, special_t) - 60);
        break;
    case 4: set_result_u32(ctx, uint32_t(int32_t(s16(rdram, special_t)))); break;
    }
}

// (slot, gauge out, time out) -> the hit flag
void wrestler_gauge_for_hud::body(uint8_t* rdram, RegisterContext* ctx) {
    const int8_t slot = int8_t(gpr_u32(ctx, reg::a0));
    const uint32_t g = gpr_u32(ctx, reg::a1), time = gpr_u32(ctx, reg::a2);
    if (slot < 0 || slot > 3) {
        std::fprintf(stderr, "[krv][match] wrestler_gauge_for_hud: slot %d has no wrestler\n", slot);
        return set_result_u32(ctx, 0);
    }
    const uint32_t w = wrestler(uint32_t(slot));
    if (special(rdram, w)) {
        w16(rdram, g, 100);
        call(rdram, ctx, wrestler_gauge_update, {w, 4});
        w16(rdram, time, gpr_s32(ctx, reg::v0));
    } else {
        const int16_t v = s16(rdram, w + wr::gauge);
        // A gauge can stand at 100 before an idle frame sets the special flag. Showing 99 until
        // then keeps 100 for the special state alone.
        w16(rdram, g, v >= 100 ? 99 : v);
        w16(rdram, time, 0);
    }
    // Written last, since the nested call above leaves its own result in v0.
    set_result_u32(ctx, (rdram_read_u32(rdram, w + wr::flags_high) & kFlagHit) ? 1 : 0);
}

} // namespace match
