// The front end's merged controller record: the driving pad (or several pads merged) with a key
// repeat on every button, pad 0 always added; and the volume converters of the option levels.
#include <algorithm>
#include <cstdlib>

#include "fe.hpp"

namespace frontend {

namespace {

// Builds the one controller record the menus read from the four pads. fe_input_update reads the
// controllers, works out a repeat mask for each pad and the number of pads in line, then copies
// one pad (codes 0 to 3) or lets fe_input_merge_pads combine several. The masks and the count must
// be ready before the merge, which reads both. Repeat counters live in shared memory between
// calls. The two volume routines are separate from this and share set_volume.
uint32_t pad(uint32_t n) { return game::pad_at(n); }
uint32_t repeat_mask(uint32_t n) { return data::fe_repeat_mask + 2 * n; }

// Covers 4 pads of 16 buttons, one counter byte per button.
void clear_repeat_counts(uint8_t* rdram) {
    for (uint32_t i = 0; i < kRepeatCountBytes; ++i) rdram_write_u8(rdram, data::fe_repeat_count + i, 0);
}

void or_u16(uint8_t* rdram, uint32_t a, uint16_t v) {
    rdram_write_u16(rdram, a, uint16_t(rdram_read_u16(rdram, a) | v));
}

// The stick value of the pad pushed farthest; on equal magnitude the negative side.
int8_t farthest(int8_t hi, int8_t lo) { return std::abs(int32_t(hi)) > std::abs(int32_t(lo)) ? hi : lo; }

// Volume for an option level: 80 for a negative level, 127 above 7, else 16 per step.
int32_t volume_of(int32_t level) {
    if (level < 0) return 80;
    if (level > 7) return 127;
    // Levels 0 to 7 give 0 to 112. Level 8 would give 128, which does not fit the signed byte
    // handed on below, hence the cut to 127.
    return level * 16;
}

// A non-zero second argument just stores the byte; zero applies the volume at once and stores
// nothing here. Both ways return the volume.
void set_volume(uint8_t* rdram, RegisterContext* ctx, uint32_t store_at, uint32_t apply) {
    const int32_t volume = volume_of(gpr_s32(ctx, reg::a0));
    if (gpr_u32(ctx, reg::a1) != 0) {
        rdram_write_u8(rdram, store_at, uint8_t(volume));
    } else {
        call(rdram, ctx, apply, {uint32_t(int32_t(int8_t(volume)))});
    }
    set_result_u32(ctx, uint32_t(volume));
}

} // namespace

void fe_input_update::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, game::controller_read, {1});
    const int32_t code = int32_t(call(rdram, ctx, menu_pick_input_pad, {}));
    // Old counts belong to another choice of pad, so they are dropped when the code changes.
    if (code != rdram_read_s32(rdram, data::fe_menu_pad_last)) {
        clear_repeat_counts(rdram);
        rdram_write_u32(rdram, data::fe_menu_pad_last, uint32_t(code));
    }
    rdram_write_u32(rdram, data::fe_pad_count, 0);
    for (uint32_t n = 0; n < 4; ++n) {
        const uint32_t status = rdram_read_u32(rdram, pad(n) + pad_rec::status);
        // Counts pads without a gap from pad 0: with pads 0, 1 and 3 answering the count stops at
        // 2.
        if (rdram_read_u8(rdram, status + 3) == 0 && rdram_read_u32(rdram, data::fe_pad_count) == n)
            rdram_write_u32(rdram, data::fe_pad_count, n + 1);
        const uint16_t pressed = rdram_read_u16(rdram, pad(n) + pad_rec::pressed);
        const uint16_t held = rdram_read_u16(rdram, pad(n) + pad_rec::held);
        uint16_t mask = 0;
        for (uint32_t b = 0; b < 16; ++b) {
            const uint16_t m = uint16_t(1u << b);
            const uint32_t counter = data::fe_repeat_count + 16 * n + b;
            if (pressed & m) {
                mask |= m;
                // A press fires at once and loads 4. Held calls count 4 down to 0 and then to
                // 0xFF, so the first repeat comes on the sixth held call.
                rdram_write_u8(rdram, counter, 4);
            } else if (held & m) {
                const uint8_t c = rdram_read_u8(rdram, counter);
                // Bit 7 means the count has passed below zero. Reloading 2 gives a repeat on every
                // fourth held call from here on.
                if (c & 0x80) {
                    rdram_write_u8(rdram, counter, 2);
                    mask |= m;
                } else {
                    rdram_write_u8(rdram, counter, uint8_t(c - 1));
                }
            }
        }
        rdram_write_u16(rdram, repeat_mask(n), mask);
    }
    if (code >= 0 && code <= 3) {
        const uint32_t src = pad(uint32_t(code));
        for (uint32_t w = 0; w < pad_rec::kBytes; w += 4)
            rdram_write_u32(rdram, data::fe_input + w, rdram_read_u32(rdram, src + w));
        // The triggered field must come from the repeat mask, so it replaces what the record copy
        // put there.
        rdram_write_u16(rdram, data::fe_input + fe_input::triggered,
                        rdram_read_u16(rdram, repeat_mask(uint32_t(code))));
    } else {
        call(rdram, ctx, fe_input_merge_pads, {uint32_t(code)});
    }
    // Pad 0 can always work the menus.
    or_u16(rdram, data::fe_input + fe_input::held, rdram_read_u16(rdram, pad(0) + pad_rec::held));
    or_u16(rdram, data::fe_input + fe_input::pressed, rdram_read_u16(rdram, pad(0) + pad_rec::pressed));
    // Only buttons are added from pad 0; the stick stays that of the chosen or merged pads.
    or_u16(rdram, data::fe_input + fe_input::triggered, rdram_read_u16(rdram, repeat_mask(0)));
}

// (menu pad code, 4 or more)
void fe_input_merge_pads::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t code = gpr_s32(ctx, reg::a0);
    // The loop below ORs into these fields, so last call's buttons have to be cleared first.
    rdram_write_u16(rdram, data::fe_input + fe_input::held, 0);
    rdram_write_u16(rdram, data::fe_input + fe_input::pressed, 0);
    rdram_write_u16(rdram, data::fe_input + fe_input::triggered, 0);
    const int32_t count = rdram_read_s32(rdram, data::fe_pad_count);
    // Code 5 merges up to four pads, other codes up to two, and in no case more than the pads in
    // line.
    const int32_t limit = std::min(count, code == 5 ? 4 : 2);
    // Starting at 0 keeps the maxima from going negative and the minima from going positive, and
    // gives a centred stick with no pads. Values 40 and -60 end as -60.
    int8_t max_x = 0, min_x = 0, max_y = 0, min_y = 0;
    for (int32_t n = 0; n < limit; ++n) {
        const uint32_t p = pad(uint32_t(n));
        or_u16(rdram, data::fe_input + fe_input::held, rdram_read_u16(rdram, p + pad_rec::held));
        or_u16(rdram, data::fe_input + fe_input::pressed, rdram_read_u16(rdram, p + pad_rec::pressed));
        or_u16(rdram, data::fe_input + fe_input::triggered, rdram_read_u16(rdram, repeat_mask(uint32_t(n))));
        const int8_t x = rdram_read_s8(rdram, p + pad_rec::stick_x), y = rdram_read_s8(rdram, p + pad_rec::stick_y);
        max_x = std::max(max_x, x);
        min_x = std::min(min_x, x);
        max_y = std::max(max_y, y);
        min_y = std::min(min_y, y);
    }
    rdram_write_u8(rdram, data::fe_input + fe_input::stick_x, uint8_t(farthest(max_x, min_x)));
    rdram_write_u8(rdram, data::fe_input + fe_input::stick_y, uint8_t(farthest(max_y, min_y)));
}

// (level, store flag) -> volume
void fe_set_music_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    set_volume(rdram, ctx, game::data::music_volume, game::music_set_volume);
}

// (level, store flag) -> volume
void fe_set_sfx_volume::body(uint8_t* rdram, RegisterContext* ctx) {
    set_volume(rdram, ctx, game::data::sfx_volume, game::sfx_set_volume);
}

} // namespace frontend
