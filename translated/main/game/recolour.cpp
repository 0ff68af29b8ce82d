// Wrestler part colours: palettes rebuilt from their tag lists and the slot's colour choices,
// the colour groups a wrestler offers, and marks painted into the part textures.
#include <cstdio>

#include "core.hpp"

using namespace game;
namespace mr = game::model_rec;

namespace {

struct Group {
    uint16_t mask;
    uint32_t shift;
};

Group group_of(const uint8_t* rdram, unsigned g) {
    return {rdram_read_u16(rdram, data::colour_group_masks + 2 * g),
            rdram_read_u8(rdram, data::colour_group_shifts + g) & 31u};
}

// Entries 0 and 1 (black and clear) are never tagged, whatever the masks hold.
bool tagged(uint16_t e, Group g) { return e > 1 && (e & ~g.mask) == 0; }

uint32_t tag_list(const uint8_t* rdram, uint32_t slot, uint32_t k) {
    return rdram_read_u32(rdram, data::wrestler_tag_lists + 92 * slot + 4 * k);
}

uint32_t look_record(uint32_t slot, uint32_t part) { return data::slot_look_rec + 920 * slot + mr::kBytes * part; }

} // namespace

// (palette, slot, list index)
void game::wrestler_recolour_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t pal = gpr_u32(ctx, reg::a0);
    uint32_t slot;
    if (!index_arg(ctx, reg::a1, game::wrestler_recolour_part.name, "slot", 4, slot)) return;
    const int16_t k = int16_t(gpr_u32(ctx, reg::a2));
    const uint32_t list = (k >= 0 && k < int16_t(kSlotParts)) ? tag_list(rdram, slot, uint32_t(k)) : 0;
    if (list == 0 || pal == 0) {
        std::fprintf(stderr, "[krv][look] slot %u part %d has no tag list or palette: not recoloured\n", slot, k);
        return;
    }
    const LoadedAsset table = asset_load_new(rdram, ctx, kColourTableFile, "look");
    if (table.block == 0) return;
    if (rdram_read_u16(rdram, data::grey_mode) == 1)
        call(rdram, ctx, gfx_palette_to_grey, {table.block, (table.size / 2) & 0xFFFFu});
    const uint32_t colours = table.size / 2;
    bool warned = false;
    for (unsigned g = 0; g < 3; ++g) {
        const Group grp = group_of(rdram, g);
        const int32_t row = rdram_read_s16(rdram, data::wrestler_colours + 6 * slot + 2 * g);
        for (uint32_t i = 0; i < 16; ++i) {
            const uint16_t e = rdram_read_u16(rdram, list + 2 * i);
            if (!tagged(e, grp)) continue;
            const uint32_t shade = uint32_t(e & grp.mask) >> grp.shift;
            const int64_t at = 16 * int64_t(row) + 15 - int64_t(shade / 2);
            // A choice past the table (or a shade the masks should not allow) keeps the entry.
            if (at < 0 || at >= int64_t(colours)) {
                told_once(warned, "[krv][look] colour row %d shade %u is not in the table: entry kept\n", row, shade);
                continue;
            }
            rdram_write_u16(rdram, pal + 2 * i, rdram_read_u16(rdram, table.block + 2 * uint32_t(at)));
        }
    }
    call(rdram, ctx, heap_free, {table.block});
}

// (slot, colour choices 0..2)
void game::wrestler_set_look::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::wrestler_set_look.name, "slot", gpr_s32(ctx, reg::a0), 4)) return;
    const uint32_t s = gpr_u32(ctx, reg::a0);
    const auto choice = [&](unsigned r) { return uint32_t(int32_t(int8_t(gpr_u32(ctx, r)))); };
    call(rdram, ctx, game::wrestler_set_colours, {s, choice(reg::a1), choice(reg::a2), choice(reg::a3)});
    for (uint32_t k = 0; k < kSlotParts; ++k) {
        if (tag_list(rdram, s, k) == 0) continue;
        call(rdram, ctx, wrestler_recolour_part, {rdram_read_u32(rdram, look_record(s, k) + mr::palette), s, k});
    }
}

// (slot)
void game::wrestler_available_mask::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::wrestler_available_mask.name, "slot", gpr_s32(ctx, reg::a0), 4)) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t slot = gpr_u32(ctx, reg::a0);
    uint32_t bits = 0;
    for (uint32_t k = 0; k < kSlotParts; ++k) {
        const uint32_t list = tag_list(rdram, slot, k);
        if (list == 0) continue;
        for (unsigned g = 0; g < 3; ++g) {
            const Group grp = group_of(rdram, g);
            for (uint32_t i = 0; i < 16; ++i)
                if (tagged(rdram_read_u16(rdram, list + 2 * i), grp)) bits |= 1u << g;
        }
    }
    set_result_u32(ctx, bits & 0xFFFFu);
}

// (model record, mask, colour)
void game::texture_paint_mask::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0), mask = gpr_u32(ctx, reg::a1);
    const uint16_t colour = uint16_t(gpr_u32(ctx, reg::a2));
    const uint32_t tex = rdram_read_u32(rdram, rec + mr::texture), pal = rdram_read_u32(rdram, rec + mr::palette);
    if (tex == 0 || pal == 0) {
        std::fprintf(stderr, "[krv][look] model 0x%08X has no texture or palette: no marks\n", rec);
        return;
    }
    const uint32_t w = rdram_read_u8(rdram, tex), h = rdram_read_u8(rdram, tex + 1);
    const uint32_t n = rdram_read_u16(rdram, tex + 2);
    const uint32_t x = tex + 8;
    // The layouts assume 32 x 64 texels (or 128 x 32, 32 x 128) and a full palette; a smaller
    // texture or palette in a heap block keeps the writes inside that block.
    const uint32_t tex_room = heap_block_bytes(rdram, tex), pal_room = heap_block_bytes(rdram, pal);
    bool clipped = false;
    const auto fits = [&](uint32_t block, uint32_t room, uint32_t at, uint32_t bytes) {
        if (room == 0 || at + bytes <= block + room) return true;
        clipped = true;
        return false;
    };
    const auto clear_bit = [&](uint32_t word, uint32_t c) {
        return (rdram_read_u32(rdram, mask + 4 * word) & (0x80000000u >> (c & 31))) == 0;
    };
    // A 4-bit texel is painted with index 15: the even column is the high nibble.
    const auto paint4 = [&](uint32_t byte, bool high) {
        if (fits(tex, tex_room, byte, 1))
            rdram_write_u8(rdram, byte, uint8_t(rdram_read_u8(rdram, byte) | (high ? 0xF0 : 0x0F)));
    };
    // The painted entry: the last of 256 colours or of 16.
    const uint32_t last = n == 256 ? 255 : 15;
    const bool colour_fits = fits(pal, pal_room, pal + 2 * last, 2);
    if (colour_fits) rdram_write_u16(rdram, pal + 2 * last, colour);
    if (n == 256) {
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t c = 0; c < 32; ++c)
                if (clear_bit(r, c) && fits(tex, tex_room, x + 32 * r + c, 1))
                    rdram_write_u8(rdram, x + 32 * r + c, 255);
    } else if (w * h <= 2048) {
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t c = 0; c < 32; ++c)
                if (clear_bit(r, c)) paint4(x + 16 * r + c / 2, c % 2 == 0);
    } else if (w > 64) {
        // 128 texels wide: the mask covers the left half and is mirrored onto the right.
        for (uint32_t r = 0; r < 32; ++r)
            for (uint32_t c = 0; c < 64; ++c)
                if (clear_bit(2 * r + c / 32, c)) {
                    paint4(x + 64 * r + c / 2, c % 2 == 0);
                    paint4(x + 64 * r + 63 - c / 2, c % 2 != 0);
                }
    } else {
        // 128 rows: the mask covers the top half and its row pairs are mirrored onto the bottom.
        for (uint32_t r = 0; r < 64; ++r)
            for (uint32_t c = 0; c < 32; ++c)
                if (clear_bit(r, c)) {
                    const uint32_t mirror = 126 - 2 * (r / 2) + r % 2;
                    paint4(x + 16 * r + c / 2, c % 2 == 0);
                    paint4(x + 16 * mirror + c / 2, c % 2 == 0);
                }
    }
    if (clipped)
        std::fprintf(stderr, "[krv][look] model 0x%08X: texture or palette smaller than the marks; the rest left out\n",
                     rec);
    // The painted colour is greyed like the rest of the palette.
    if (colour_fits && rdram_read_u16(rdram, data::grey_mode) == 1)
        call(rdram, ctx, gfx_palette_to_grey, {pal + 2 * last, 1});
}

namespace {

void paint_three(uint8_t* rdram, RegisterContext* ctx, uint32_t s, uint32_t colour) {
    const bool alt_body = (rdram_read_u8(rdram, data::wrestler_body_type + s) & 0x80) != 0;
    call(rdram, ctx, texture_paint_mask, {look_record(s, 5), data::mark_mask_part5, colour});
    call(rdram, ctx, texture_paint_mask, {look_record(s, 4), data::mark_mask_part4, colour});
    call(rdram, ctx, texture_paint_mask,
         {look_record(s, 3), alt_body ? data::mark_mask_part3_alt : data::mark_mask_part3, colour});
}

} // namespace

// (slot)
void game::wrestler_apply_colour_tables::body(uint8_t* rdram, RegisterContext* ctx) {
    if (rdram_read_u8(rdram, (data::game_options + game_option::marks_off)) != 0) return;
    if (!index_ok(game::wrestler_apply_colour_tables.name, "slot", gpr_s32(ctx, reg::a0), 4)) return;
    paint_three(rdram, ctx, gpr_u32(ctx, reg::a0), kRedMark);
}

// (slot, colour index)
void game::wrestler_paint_marks::body(uint8_t* rdram, RegisterContext* ctx) {
    if (!index_ok(game::wrestler_paint_marks.name, "slot", gpr_s32(ctx, reg::a0), 4) ||
        !index_ok(game::wrestler_paint_marks.name, "mark colour", gpr_s32(ctx, reg::a1), 4))
        return;
    paint_three(rdram, ctx, gpr_u32(ctx, reg::a0), rdram_read_u16(rdram, data::prop_tint + 2 * gpr_u32(ctx, reg::a1)));
}
