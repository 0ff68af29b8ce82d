// Colour-indexed sprites, texts, numbers and font cells put into texture memory: the palette
// through tile 7 to word 256, the texels through tile 7 to word 0, tile 0 set up to draw them.
// The caller appends its own rectangle or triangles. An image that is not ready appends nothing.
#include <cstdio>

#include "../fe.hpp"

namespace frontend {

using namespace game;

namespace {

namespace asset_image {
// The header holds the width, height and colour count as halfwords and the bit depth as a byte.
// The palette starts at 0x10 with two bytes a colour and the texels follow it directly, so 16
// colours put the texels at 0x10 + 32 = 0x30.
constexpr uint32_t width = 0x04, height = 0x06, bits = 0x08, entries = 0x0A, palette = 0x10;
}

// Valid for 0x80000000-based addresses: 0x80123450 becomes 0x00123450. An address that is already
// physical would wrap to a large value instead.
uint32_t physical(uint32_t a) { return a - 0x80000000u; }

// The cursor comes in by reference and moves past the appended commands, so callers go on
// appending with the same variable.
void palette_load(uint8_t* rdram, uint32_t& c, bool eight, uint32_t palette) {
    emit_palette_load(rdram, c, palette, eight);
}

// The G_LOADBLOCK second word of a w x h image (texel count capped, the row rate from k).
uint32_t load_block_word(bool eight, int32_t w, int32_t h) {
    // The block is loaded as 16-bit units whatever the real depth, so two 8-bit or four 4-bit
    // texels make one unit, rounded up. For a 64x32 4-bit image that is 2048 / 4 = 512 units.
    const int32_t n = eight ? (w * h + 1) >> 1 : (w * h + 3) >> 2;
    // The field holds the count less one, and the cap of 2048 units is 4096 bytes, the whole of
    // texture memory.
    const uint32_t l = n < 2048 ? uint32_t(n - 1) : 2047u;
    // k is the number of whole 64-bit words in a row: 16 texels fill a word at 4 bits, 8 at 8
    // bits.
    const int32_t k = eight ? w / 8 : w / 16;
    // The row rate is 2048 / k rounded up, and a row shorter than one word takes the full 2048. In
    // the 64x32 4-bit example k is 4 and the rate 2051 / 4 = 512, so the finished word is
    // 0x071FF200.
    const uint32_t d = k >= 1 ? uint32_t((k + 2047) / k) : 2048u;
    return 0x07000000u | ((l & 0xFFF) << 12) | (d & 0xFFF);
}

// Appends the complete load: palette, whole image as one block, then tile 0 with its line and
// size. It works on a copy of the cursor and returns the advanced one, so nothing reaches the
// list's cursor word until the caller stores the result.
uint32_t emit_load(uint8_t* rdram, uint32_t c, bool eight, int32_t w, int32_t h, uint32_t texels, uint32_t palette) {
    palette_load(rdram, c, eight, palette);
    emit(rdram, c, 0xFD500000u, physical(texels));
    emit(rdram, c, 0xF5500000u, 0x07000000u);
    // The load sync stands before the block load so that it waits for earlier loads, and the pipe
    // sync after it lets drawing finish before tile 0 changes.
    emit(rdram, c, kLoadSync, 0);
    emit(rdram, c, 0xF3000000u, load_block_word(eight, w, h));
    emit(rdram, c, kPipeSync, 0);
    // Tile 0 needs its row length in 64-bit words, rounded up: a width of 40 gives 5 words at 8
    // bits and (20 + 7) >> 3 = 3 at 4 bits.
    const uint32_t line = eight ? (uint32_t((w + 7) >> 3) & 0x1FF) : (uint32_t(((w >> 1) + 7) >> 3) & 0x1FF);
    emit(rdram, c, (eight ? 0xF5480000u : 0xF5400000u) | (line << 9), 0);
    // Tile sizes are in quarter texels and name the last texel, hence (w - 1) * 4: a width of 64
    // gives 252.
    emit(rdram, c, 0xF2000000u, ((uint32_t((w - 1) * 4) & 0xFFF) << 12) | (uint32_t((h - 1) * 4) & 0xFFC));
    return c;
}

// Sets the palette, the image address and tiles 7 and 0, but appends neither a load command nor a
// tile size. Those are left to the caller, which can then load the image in pieces.
uint32_t emit_prepare16(uint8_t* rdram, uint32_t c, bool eight, int32_t w, uint32_t texels, uint32_t palette) {
    palette_load(rdram, c, eight, palette);
    // The image is described as 16-bit texels, so its width shrinks by 2 or 4 and is stored less
    // one: a width of 64 gives 31 at 8 bits and 15 at 4 bits.
    emit(rdram, c, 0xFD500000u | (uint32_t(eight ? (w >> 1) - 1 : (w >> 2) - 1) & 0xFFF), physical(texels));
    emit(rdram, c, 0xF5500000u, 0x07000000u);
    const uint32_t line = uint32_t(((w >> 1) + 7) >> 3) & 0x1FF;
    emit(rdram, c, (eight ? 0xF5480000u : 0xF5400000u) | (line << 9), 0);
    return c;
}

// Like emit_prepare16 it stops before the load and the tile size, but it describes the image at
// its own depth, so the width field is in real texels.
uint32_t emit_prepare(uint8_t* rdram, uint32_t c, bool eight, int32_t w, int32_t line_bytes, uint32_t texels,
                      uint32_t palette) {
    palette_load(rdram, c, eight, palette);
    emit(rdram, c, (eight ? 0xFD480000u : 0xFD400000u) | (uint32_t(w - 1) & 0xFFF), physical(texels));
    // For 8-bit images the row length in texture memory comes from the caller's byte count, not
    // from the image width; 20 bytes round up to 3 words. Tiles 7 and 0 get the same word, so the
    // load and the drawing agree on the layout.
    const uint32_t tile = eight ? 0xF5480000u | ((uint32_t((line_bytes + 7) >> 3) & 0x1FF) << 9) : 0xF5400000u;
    emit(rdram, c, tile, 0x07000000u);
    emit(rdram, c, tile, 0);
    return c;
}

// A result of 0 means there is no image to use, and callers test for it before they touch the
// command list.
uint32_t get_image(uint8_t* rdram, RegisterContext* ctx, uint32_t id, uint32_t flags = 0) {
    return call(rdram, ctx, img_cache_get, {id, flags});
}

// An asset image read through its header, refused when the header puts its palette or texels
// past the file's block.
struct Sprite {
    // contents doubles as the validity mark: while it is 0 the other fields hold nothing usable.
    // palette and texels are full console addresses, not offsets into the file.
    uint32_t contents = 0, palette = 0, texels = 0;
    // True for a depth of exactly 8; any other header value is drawn as 4-bit. bits keeps the raw
    // value, which row_texels uses.
    bool eight = false;
    int32_t width = 0, height = 0, bits = 0;
};
Sprite sprite_of(uint8_t* rdram, RegisterContext* ctx, uint32_t id) {
    Sprite s;
    const uint32_t contents = get_image(rdram, ctx, id);
    if (contents == 0) return s;
    const uint32_t entries = rdram_read_u16(rdram, contents + asset_image::entries);
    const int32_t w = rdram_read_u16(rdram, contents + asset_image::width),
                  h = rdram_read_u16(rdram, contents + asset_image::height);
    const int32_t bits = rdram_read_u8(rdram, contents + asset_image::bits);
    // The end is worked out in 64 bits so that a large width and height cannot wrap and slip under
    // the block size. A 32x32 4-bit image with 16 colours ends at 16 + 32 + 512 = 560 bytes.
    const uint64_t end =
        asset_image::palette + 2ull * entries + (uint64_t(w) * uint64_t(h) * uint64_t(bits == 8 ? 8 : 4) + 7) / 8;
    const uint32_t block = heap_block_bytes(rdram, contents);
    // A block size of 0 gives nothing to compare with, so the test is skipped and the header is
    // taken as it is.
    if (block != 0 && end > block) {
        static bool told = false;
        told_once(told, "[krv][sprite] image %u: its header (%dx%d, %u colours) reaches past its %u bytes; not drawn\n",
                  id, w, h, entries, block);
        // s is still empty here, so callers handle a refused image just like one that is not
        // ready.
        return s;
    }
    s.contents = contents;
    s.palette = contents + asset_image::palette;
    s.texels = s.palette + 2 * entries;
    s.eight = bits == 8;
    s.width = w;
    s.height = h;
    s.bits = bits;
    return s;
}

// a0 holds the address of the word that keeps the cursor, not the cursor itself, so the list
// position takes a second read.
uint32_t cursor_of(const uint8_t* rdram, RegisterContext* ctx) { return rdram_read_u32(rdram, gpr_u32(ctx, reg::a0)); }
void store_cursor(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t c) {
    (void)ctx;
    rdram_write_u32(rdram, word, c);
}

// The texels of the first row f of a sprite; the product wraps as the console's multiply does.
uint32_t row_texels(const Sprite& s, int32_t f) {
    // The multiply is unsigned because signed overflow is undefined in C++. The product is in
    // bits: row 10 of a 64-wide 4-bit sprite is 2560 bits, or 320 bytes past the first texel.
    const int32_t bits = int32_t(uint32_t(f) * uint32_t(s.width) * uint32_t(s.bits));
    return s.texels + uint32_t(bits / 8);
}

// The routine is handed the cursor word's address, so a caller must read its own copy of the
// cursor after this call; a copy taken earlier could overwrite what was appended.
void text_setup(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor_word) {
    call(rdram, ctx, game::gfx_load_tlut16, {cursor_word});
}

// The text-image loads: record's pixels by one G_LOADBLOCK as 4-bit texels.
void text_load(uint8_t* rdram, RegisterContext* ctx, uint32_t cursor_word, uint32_t word, uint32_t flags) {
    // Text words have the top bit set; a word without it yields 0 and appends nothing.
    if (int32_t(word) >= 0) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t record = get_image(rdram, ctx, word, flags);
    if (record == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    // The top flag bit leaves the palette out, for a caller that already has it in texture memory.
    // The image cache still receives the flags whole.
    if (!(flags & 0x80000000u)) text_setup(rdram, ctx, cursor_word);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    const uint32_t pixels = rdram_read_u32(rdram, record + text_image::buffer);
    // The padded width is the row length of the pixels in memory, so the load and the tile must
    // use it rather than the visible width.
    const int32_t w = rdram_read_s16(rdram, record + text_image::padded_width),
                  h = rdram_read_s16(rdram, record + text_image::height);
    emit(rdram, c, 0xFD500000u, physical(pixels));
    emit(rdram, c, 0xF5500000u, 0x07000000u);
    emit(rdram, c, kLoadSync, 0);
    emit(rdram, c, 0xF3000000u, load_block_word(false, w, h));
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xF5400000u | ((uint32_t(((w >> 1) + 7) >> 3) & 0x1FF) << 9), 0);
    emit(rdram, c, 0xF2000000u, ((uint32_t((w - 1) * 4) & 0xFFC) << 12) | (uint32_t((h - 1) * 4) & 0xFFC));
    rdram_write_u32(rdram, cursor_word, c);
    // The record is returned instead of the pixels, so the caller can read the sizes for its
    // rectangle from it.
    set_result_u32(ctx, record);
}

} // namespace

// (cursor, depth, width, height; texels, palette) -> the advanced address
void sprite_emit_ci_load::body(uint8_t* rdram, RegisterContext* ctx) {
    // The depth argument is tested differently across the routines: its low bit here, any nonzero
    // value in the two prepare routines below, and exactly 1 in the pair routines. A depth of 2
    // thus means 4-bit here and 8-bit in sprite_emit_ci_prepare16.
    const uint32_t c =
        emit_load(rdram, cursor_of(rdram, ctx), (arg_u32(rdram, ctx, 1) & 1) != 0, arg_s32(rdram, ctx, 2),
                  arg_s32(rdram, ctx, 3), arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5));
    store_cursor(rdram, ctx, gpr_u32(ctx, reg::a0), c);
    set_result_u32(ctx, c);
}

// (cursor, depth, width, texels; palette) -> the advanced address
void sprite_emit_ci_prepare16::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = emit_prepare16(rdram, cursor_of(rdram, ctx), arg_u32(rdram, ctx, 1) != 0, arg_s32(rdram, ctx, 2),
                                      arg_u32(rdram, ctx, 3), arg_u32(rdram, ctx, 4));
    store_cursor(rdram, ctx, gpr_u32(ctx, reg::a0), c);
    set_result_u32(ctx, c);
}

// (cursor, depth, width, line bytes; texels, palette) -> the advanced address
void sprite_emit_ci_prepare::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t c = emit_prepare(rdram, cursor_of(rdram, ctx), arg_u32(rdram, ctx, 1) != 0, arg_s32(rdram, ctx, 2),
                                    arg_s32(rdram, ctx, 3), arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5));
    store_cursor(rdram, ctx, gpr_u32(ctx, reg::a0), c);
    set_result_u32(ctx, c);
}

namespace {
// The two raw images of a pair routine, or 0s.
bool pair_images(uint8_t* rdram, RegisterContext* ctx, uint32_t tex_id, uint32_t pal_id, uint32_t& texels,
                 uint32_t& palette) {
    // The palette is not requested until the texels are there. When the palette is missing, texels
    // is already filled, so callers must go by the returned bool.
    texels = get_image(rdram, ctx, tex_id);
    if (texels == 0) return false;
    palette = get_image(rdram, ctx, pal_id);
    return palette != 0;
}
} // namespace

// (cursor, depth, width, height; texel id, palette id) -> texels or 0
void sprite_load_ci_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const bool eight = arg_u32(rdram, ctx, 1) == 1;
    const int32_t w = arg_s32(rdram, ctx, 2), h = arg_s32(rdram, ctx, 3);
    uint32_t texels = 0, palette = 0;
    // Both images are settled before the cursor is read, so a missing one leaves the command list
    // untouched.
    if (!pair_images(rdram, ctx, arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5), texels, palette)) {
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_u32(rdram, word, emit_load(rdram, rdram_read_u32(rdram, word), eight, w, h, texels, palette));
    set_result_u32(ctx, texels);
}

// (cursor, depth, width, texel id; palette id) -> texels or 0
void sprite_prepare16_ci_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const bool eight = arg_u32(rdram, ctx, 1) == 1;
    const int32_t w = arg_s32(rdram, ctx, 2);
    uint32_t texels = 0, palette = 0;
    if (!pair_images(rdram, ctx, arg_u32(rdram, ctx, 3), arg_u32(rdram, ctx, 4), texels, palette)) {
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_u32(rdram, word, emit_prepare16(rdram, rdram_read_u32(rdram, word), eight, w, texels, palette));
    set_result_u32(ctx, texels);
}

// (cursor, depth, width, line length; texel id, palette id) -> texels or 0
void sprite_prepare_ci_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const bool eight = arg_u32(rdram, ctx, 1) == 1;
    const int32_t w = arg_s32(rdram, ctx, 2), line = arg_s32(rdram, ctx, 3);
    uint32_t texels = 0, palette = 0;
    if (!pair_images(rdram, ctx, arg_u32(rdram, ctx, 4), arg_u32(rdram, ctx, 5), texels, palette)) {
        set_result_u32(ctx, 0);
        return;
    }
    rdram_write_u32(rdram, word, emit_prepare(rdram, rdram_read_u32(rdram, word), eight, w, line, texels, palette));
    set_result_u32(ctx, texels);
}

// (image id, texel address out, palette address out) -> contents or 0
void sprite_image_parts::body(uint8_t* rdram, RegisterContext* ctx) {
    // The output addresses are taken before sprite_of because its nested call may reuse the
    // argument registers. The other routines here save their registers first for the same reason.
    const uint32_t texel_out = gpr_u32(ctx, reg::a1), palette_out = gpr_u32(ctx, reg::a2);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a0));
    // When the image is missing or refused, the two output words keep their old values.
    if (s.contents != 0) {
        rdram_write_u32(rdram, texel_out, s.texels);
        rdram_write_u32(rdram, palette_out, s.palette);
    }
    set_result_u32(ctx, s.contents);
}

// (cursor, image id) -> contents or 0
void sprite_load_ci::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a1));
    if (s.contents != 0)
        rdram_write_u32(rdram, word,
                        emit_load(rdram, rdram_read_u32(rdram, word), s.eight, s.width, s.height, s.texels, s.palette));
    set_result_u32(ctx, s.contents);
}

// (cursor, image id) -> contents or 0
void sprite_prepare16_ci::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a1));
    if (s.contents != 0)
        rdram_write_u32(rdram, word,
                        emit_prepare16(rdram, rdram_read_u32(rdram, word), s.eight, s.width, s.texels, s.palette));
    set_result_u32(ctx, s.contents);
}

// (cursor, line length, image id) -> contents or 0
void sprite_prepare_ci::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const int32_t line = gpr_s32(ctx, reg::a1);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a2));
    if (s.contents != 0)
        rdram_write_u32(rdram, word,
                        emit_prepare(rdram, rdram_read_u32(rdram, word), s.eight, s.width, line, s.texels, s.palette));
    set_result_u32(ctx, s.contents);
}

// (cursor, first row, row count, image id) -> contents or 0
void sprite_load_ci_rows::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const int32_t first = gpr_s32(ctx, reg::a1), count = gpr_s32(ctx, reg::a2);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a3));
    // count stands in for the height, so the block and tile 0 cover just those rows, and the first
    // one sits at texture row 0. The rows are used as given: the caller has to keep them inside
    // the image.
    if (s.contents != 0)
        rdram_write_u32(
            rdram, word,
            emit_load(rdram, rdram_read_u32(rdram, word), s.eight, s.width, count, row_texels(s, first), s.palette));
    set_result_u32(ctx, s.contents);
}

// (cursor, first row, image id) -> contents or 0
void sprite_prepare16_ci_from_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const int32_t first = gpr_s32(ctx, reg::a1);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a2));
    // Only the image address moves to the chosen row; the later load counts its rows from there.
    if (s.contents != 0)
        rdram_write_u32(
            rdram, word,
            emit_prepare16(rdram, rdram_read_u32(rdram, word), s.eight, s.width, row_texels(s, first), s.palette));
    set_result_u32(ctx, s.contents);
}

// (cursor, image id) -> the texel address or 0
void sprite_load_palette::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const Sprite s = sprite_of(rdram, ctx, gpr_u32(ctx, reg::a1));
    if (s.contents == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    uint32_t c = rdram_read_u32(rdram, word);
    palette_load(rdram, c, s.eight, s.palette);
    rdram_write_u32(rdram, word, c);
    // The texels are not loaded; their address goes back so that the caller can load them itself.
    set_result_u32(ctx, s.texels);
}

// (cursor) -> the advanced address
void sprite_call_setup_dl::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0);
    uint32_t c = rdram_read_u32(rdram, word);
    // This is a display list call, not a branch: drawing returns to the caller's list when the
    // set-up list ends.
    emit(rdram, c, 0x06000000u, physical(data::sprite_setup_dl));
    rdram_write_u32(rdram, word, c);
    set_result_u32(ctx, c);
}

namespace {
// The fixed-palette set-up of an image descriptor's raw texels; the texels or 0.
uint32_t fixed_palette_setup(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t descriptor, uint32_t& c) {
    // The descriptor starts with the image id as a halfword. Its callers read the width at offset
    // 4 and, where needed, the height at 6, as these raw texels are used without a header.
    const uint32_t texels = get_image(rdram, ctx, rdram_read_u16(rdram, descriptor));
    if (texels == 0) return 0;
    // c is set on success alone, and the advanced value is not stored here. The caller appends its
    // load and then writes the cursor word, otherwise these commands would be overwritten.
    c = rdram_read_u32(rdram, word);
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xBA000E02u, 0x0000C000u);
    emit(rdram, c, 0xFC5196A3u, 0x112CFE7Fu);
    return texels;
}
} // namespace

// (cursor, image descriptor) -> texels or 0
void sprite_load_fixed_palette::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), descriptor = gpr_u32(ctx, reg::a1);
    uint32_t c = 0;
    const uint32_t texels = fixed_palette_setup(rdram, ctx, word, descriptor, c);
    if (texels != 0)
        rdram_write_u32(rdram, word,
                        emit_load(rdram, c, false, rdram_read_u16(rdram, descriptor + 4),
                                  rdram_read_u16(rdram, descriptor + 6), texels, data::fixed_palette));
    set_result_u32(ctx, texels);
}

// (cursor, first row, image descriptor) -> texels of the row or 0
void sprite_prepare16_fixed_palette_from_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), descriptor = gpr_u32(ctx, reg::a2);
    const int32_t first = gpr_s32(ctx, reg::a1);
    uint32_t c = 0;
    uint32_t texels = fixed_palette_setup(rdram, ctx, word, descriptor, c);
    if (texels != 0) {
        const int32_t w = rdram_read_u16(rdram, descriptor + 4);
        // Texels are 4-bit, so row 10 of a 48-wide image begins 48 * 10 * 4 / 8 = 240 bytes in.
        // The advanced address is also what the routine returns.
        texels += uint32_t(w * first * 4 / 8);
        rdram_write_u32(rdram, word, emit_prepare16(rdram, c, false, w, texels, data::fixed_palette));
    }
    set_result_u32(ctx, texels);
}

// (cursor, text word, text flags) -> the text-image record or 0
void text_load_string::body(uint8_t* rdram, RegisterContext* ctx) {
    text_load(rdram, ctx, gpr_u32(ctx, reg::a0), gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2));
}

// (cursor, value, text flags) -> the text-image record or 0
void text_load_number::body(uint8_t* rdram, RegisterContext* ctx) {
    // A number travels as a text word with the two top bits set and the value in the low 22, which
    // passes the top-bit test in text_load: 1234 becomes 0xC00004D2. Values above 4194303 lose
    // their upper bits.
    text_load(rdram, ctx, gpr_u32(ctx, reg::a0), (gpr_u32(ctx, reg::a1) & 0x3FFFFF) | 0xC0000000u,
              gpr_u32(ctx, reg::a2));
}

// (cursor, text word, -, text flags) -> the text-image record or 0
void text_load_palette::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), text = gpr_u32(ctx, reg::a1);
    if (int32_t(text) >= 0) {
        set_result_u32(ctx, 0);
        return;
    }
    const uint32_t record = get_image(rdram, ctx, text, gpr_u32(ctx, reg::a3));
    // The palette is loaded once the record is known to exist, so a text that is not ready leaves
    // the list as it was.
    if (record != 0) text_setup(rdram, ctx, word);
    set_result_u32(ctx, record);
}

// (cursor, text word, first row, row count) -> the text-image record or 0
void text_load_rows::body(uint8_t* rdram, RegisterContext* ctx) {
    // Loads a band of rows with a tile load instead of a block load. It appends no palette, so the
    // caller needs one in place, for instance through text_load_palette.
    const uint32_t word = gpr_u32(ctx, reg::a0);
    const int32_t f = gpr_s32(ctx, reg::a2), m = gpr_s32(ctx, reg::a3);
    const uint32_t record = get_image(rdram, ctx, gpr_u32(ctx, reg::a1));
    if (record == 0) {
        set_result_u32(ctx, 0);
        return;
    }
    const int32_t w = rdram_read_s16(rdram, record + text_image::padded_width);
    // The row length in 64-bit words serves both tiles: a padded width of 72 is 36 bytes, rounded
    // up to 5 words.
    const uint32_t line = uint32_t(((w >> 1) + 7) >> 3);
    uint32_t c = rdram_read_u32(rdram, word);
    // The 4-bit pixels are described as 8-bit texels for the load, which halves the width.
    emit(rdram, c, 0xFD480000u | (uint32_t((w >> 1) - 1) & 0xFFF), rdram_read_u32(rdram, record + text_image::buffer));
    emit(rdram, c, 0xF5480000u | ((line << 9) & 0x3FE00), 0x07000000u);
    emit(rdram, c, kLoadSync, 0);
    // Coordinates are in quarter texels and the far edge is inclusive. As two pixels share an
    // 8-bit texel, the right edge is (w - 1) * 2: a width of 64 with 16 rows from row 8 gives 126
    // across and 32 to 92 down.
    emit(rdram, c, 0xF4000000u | (uint32_t(f * 4) & 0xFFC),
         0x07000000u | ((uint32_t((w - 1) * 2) & 0xFFE) << 12) | (uint32_t((f + m - 1) * 4) & 0xFFC));
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xF5400000u | ((line & 0x1FF) << 9), 0);
    // Tile 0 is back at 4 bits and keeps f as its top, so the caller addresses rows by their place
    // in the full text image, unlike sprite_load_ci_rows, where they restart at 0.
    emit(rdram, c, 0xF2000000u | (uint32_t(f * 4) & 0xFFC),
         ((uint32_t((w - 1) * 4) & 0xFFC) << 12) | (uint32_t((f + m - 1) * 4) & 0xFFC));
    rdram_write_u32(rdram, word, c);
    set_result_u32(ctx, record);
}

// (cursor, cell) -> the cell's address
void text_load_font_cell::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = gpr_u32(ctx, reg::a0), cell = gpr_u32(ctx, reg::a1);
    text_setup(rdram, ctx, word);
    const uint32_t a = call(rdram, ctx, game::text_font_cell_address, {cell});
    // The cursor is read after both calls, so the palette commands already in the list are kept.
    uint32_t c = rdram_read_u32(rdram, word);
    emit(rdram, c, 0xFD500000u, physical(a));
    emit(rdram, c, 0xF5500000u, 0x07000000u);
    emit(rdram, c, kLoadSync, 0);
    // The constants describe a fixed 4-bit cell of 32x16: 128 units of 16 bits less one is 0x7F,
    // and two words a row give the rate 0x400.
    emit(rdram, c, 0xF3000000u, 0x0707F400u);
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xF5400400u, 0);
    // The last texel of the cell in quarter texels: 31 * 4 = 0x7C across and 15 * 4 = 0x3C down.
    emit(rdram, c, 0xF2000000u, 0x0007C03Cu);
    rdram_write_u32(rdram, word, c);
    set_result_u32(ctx, a);
}

} // namespace frontend
