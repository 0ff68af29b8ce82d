// The slot-name panel: a small picture and the names of the characters chosen in the four slots,
// each name a strip 20 pixels high at the place the current mode's table gives its slot.
#include <cstdio>

#include "../fe.hpp"
#include "../layers.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

// The eight vertices the panel loads hold at most three columns of 128 texels.
constexpr int32_t kColumnTexels = 128, kMaxStripTexels = 3 * kColumnTexels;

uint32_t physical(uint8_t* rdram, RegisterContext* ctx, uint32_t a) {
    return call(rdram, ctx, os::osVirtualToPhysical, {a});
}
// Screen positions carry two fraction bits, x in the high half and y in the low, so (201, 87)
// packs as 804 and 348. The mask on y stops a negative value from spilling its sign into x.
uint32_t position(int32_t x, int32_t y) { return (uint32_t(x) * 4) << 16 | (uint32_t(y) * 4 & 0xFFFF); }
uint32_t texcoord(int32_t s, int32_t t) { return (uint32_t(s) * 32) << 16 | (uint32_t(t) * 32 & 0xFFFF); }

} // namespace

// (cursor, grey level, alpha)
void layout_draw_slot_names::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0), c = gpr_u32(ctx, reg::a1) & 0xFF, b = gpr_u32(ctx, reg::a2) & 0xFF;
    uint32_t p = rdram_read_u32(rdram, cursor);
    emit(rdram, p, kSetPrim, c << 24 | c << 16 | c << 8 | b);
    emit(rdram, p, kSetEnv, 0xFFFFFF00u);
    rdram_write_u32(rdram, cursor, p);
    {
        // The height, 50, is a fifth argument and does not fit the four argument registers; the
        // callee reads it back with arg_s32, so this call gets a frame of its own.
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, layout_emit_panel_quad, {cursor, 201, 87, 77, 50});
    }
    // The quad loads only four vertices and moves them, so all eight are loaded again here. Each
    // strip then rewrites the positions and texture coordinates of the slots it uses.
    const uint32_t vertices = physical(rdram, ctx, data::slot_panel_vtx);
    p = rdram_read_u32(rdram, cursor);
    emit(rdram, p, 0x0400207Fu, vertices);
    rdram_write_u32(rdram, cursor, p);
    // Strips are drawn from 4-bit colour indices and load no palette themselves, so this must
    // precede the loop; one load serves all four names.
    call(rdram, ctx, game::gfx_load_tlut16, {cursor});
    const uint32_t row = call(rdram, ctx, menu_mode_table, {});
    const double k = read_f64(rdram, data::slot_x_divisor);
    for (uint32_t i = 0; i < 4; ++i) {
        // Each slot takes six bytes of the row, with x and y in the first four. A slot at (0, 0)
        // is skipped.
        const int32_t x = rdram_read_s16(rdram, row + 6 * i), y = rdram_read_s16(rdram, row + 6 * i + 2);
        if (x == 0 && y == 0) continue;
        const uint32_t name = call(rdram, ctx, slot_character_name, {i});
        if (name == 0) continue;
        const uint32_t image = call(rdram, ctx, img_cache_get, {name, 0x8008});
        if (image == 0) continue;
        // Table units are scaled about (240, 102): x = 0 gives 240, and y = 32 gives 32 * 34 / 32
        // + 102 = 136.
        const int32_t cx = mips_trunc_w(double(x * 106) / k + 240.0);
        const int32_t cy = (y * 34) / 32 + 102;
        call(rdram, ctx, layout_emit_name_strip, {cursor, image, uint32_t(cx), uint32_t(cy)});
    }
}

// (cursor, x, y, w; h): the panel picture, or nothing while it is not ready
void layout_emit_panel_quad::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0);
    const int32_t x = gpr_s32(ctx, reg::a1), y = gpr_s32(ctx, reg::a2), w = gpr_s32(ctx, reg::a3),
                  h = arg_s32(rdram, ctx, 4);
    StackFrame frame = StackFrame::with_records(ctx, 0x10);
    const uint32_t local = frame.at(0);
    const uint32_t vertices = physical(rdram, ctx, data::slot_panel_vtx);
    uint32_t p = rdram_read_u32(rdram, cursor);
    emit(rdram, p, 0x0400103Fu, vertices);
    emit(rdram, p, 0xB2180000u | 0, position(x, y));
    emit(rdram, p, 0xB2180000u | 2, position(x + w, y));
    emit(rdram, p, 0xB2180000u | 4, position(x, y + h));
    emit(rdram, p, 0xB2180000u | 6, position(x + w, y + h));
    emit(rdram, p, 0x06000000u, phys(data::sprite_open_dl));
    // The end of the list goes into a local cell first. If the picture load returns 0, the
    // caller's cursor has not moved and the commands written so far are overwritten by the next
    // ones.
    rdram_write_u32(rdram, local, p);
    if (int32_t(call(rdram, ctx, sprite_load_ci,
                     {local, rdram_read_u16(rdram, data::picture_ids + picture_id::slot_panel)})) == 0)
        return;
    p = rdram_read_u32(rdram, local);
    // Vertex indices are stored doubled: this draws triangles 1, 3, 2 and 0, 1, 2.
    emit(rdram, p, 0xB1020604u, 0x00020400u);
    rdram_write_u32(rdram, cursor, p);
}

// (cursor, text image, centre x, centre y)
void layout_emit_name_strip::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor = gpr_u32(ctx, reg::a0), rec = gpr_u32(ctx, reg::a1);
    const int32_t cx = gpr_s32(ctx, reg::a2), cy = gpr_s32(ctx, reg::a3);
    const int32_t w = rdram_read_s16(rdram, rec + text_image::width),
                  h = rdram_read_s16(rdram, rec + text_image::height);
    const int32_t s = rdram_read_s16(rdram, rec + text_image::padded_width);
    const uint32_t pixels = rdram_read_u32(rdram, rec + text_image::buffer);
    // A name past three columns would take vertex slots the panel did not load.
    if (w <= 0 || w > kMaxStripTexels) {
        static bool told = false;
        told_once(told, "[krv][slot names] a name %d texels wide cannot be laid as a strip (1..%d); not drawn\n", w,
                  kMaxStripTexels);
        return;
    }
    int32_t span, step;
    // A name under 128 texels is one column whose width follows the text: w = 100 gives 50 * 190 /
    // 80, cut to 118. Wider names are squeezed into a fixed 154 pixels, and step is the share of
    // one 128-texel column.
    if (w < kColumnTexels) {
        span = mips_trunc_w(double((w / 2) * 190) / 80.0);
        step = 154;
    } else {
        span = 154;
        step = mips_trunc_w(read_f64(rdram, data::strip_step_numerator) / double(w));
    }
    int32_t o = -(span / 2);
    uint32_t p = rdram_read_u32(rdram, cursor);
    int32_t columns = 0;
    // Each pass sets the top and bottom vertex of a column's left edge. For w = 300 the edges fall
    // at texels 0, 128 and 256, giving three columns.
    for (int32_t j = 0; kColumnTexels * j < w; ++j, ++columns) {
        emit(rdram, p, 0xB2180000u | uint32_t(2 * (2 * j)), position(cx + o, cy - 10));
        emit(rdram, p, 0xB2180000u | uint32_t(2 * (2 * j + 1)), position(cx + o, cy + 10));
        emit(rdram, p, 0xB2140000u | uint32_t(2 * (2 * j)), texcoord(kColumnTexels * j, 0));
        emit(rdram, p, 0xB2140000u | uint32_t(2 * (2 * j + 1)), texcoord(kColumnTexels * j, h - 1));
        o += step;
    }
    const int32_t last = 2 * columns;
    // The closing edge is placed from span, not from the accumulated o, so rounding in step cannot
    // shift the right end. With three columns it takes vertices 6 and 7, the last two loaded.
    emit(rdram, p, 0xB2180000u | uint32_t(2 * last), position(cx + span / 2, cy - 10));
    emit(rdram, p, 0xB2180000u | uint32_t(2 * (last + 1)), position(cx + span / 2, cy + 10));
    emit(rdram, p, 0xB2140000u | uint32_t(2 * last), texcoord(w - 1, 0));
    emit(rdram, p, 0xB2140000u | uint32_t(2 * (last + 1)), texcoord(w - 1, h - 1));
    for (int32_t j = 0; j < columns; ++j) {
        // The tile reaches one texel past the column on both sides, clamped to the image, so
        // filtering at a seam finds its neighbours. For w = 300, column 1 takes 127 to 257.
        const int32_t c0 = kColumnTexels * j - 1 > 0 ? kColumnTexels * j - 1 : 0;
        const int32_t c1 = kColumnTexels * j + 129 < w - 1 ? kColumnTexels * j + 129 : w - 1;
        // Row length in 8-byte words, rounded up, at two texels per byte: 131 texels give (65 + 7)
        // / 8 = 9.
        const uint32_t line = uint32_t(((c1 - c0 + 1) / 2 + 7) / 8) & 0x1FF;
        // The texels are loaded as 8-bit pairs, hence the halved coordinates, and the tile is then
        // redeclared as 4-bit for drawing. The row stride comes from the padded width, not from w.
        emit(rdram, p, 0xFD480000u | (uint32_t(s / 2 - 1) & 0xFFF), pixels);
        emit(rdram, p, 0xF5480000u | line << 9, 0x07000000u);
        emit(rdram, p, kLoadSync, 0);
        emit(rdram, p, 0xF4000000u | (uint32_t(c0 / 2) * 4 & 0xFFF) << 12,
             0x07000000u | (uint32_t(c1 / 2) * 4 & 0xFFF) << 12 | (uint32_t(h - 1) * 4 & 0xFFF));
        emit(rdram, p, kPipeSync, 0);
        emit(rdram, p, 0xF5400000u | line << 9, 0);
        emit(rdram, p, 0xF2000000u | (uint32_t(c0) * 4 & 0xFFF) << 12,
             (uint32_t(c1) * 4 & 0xFFF) << 12 | (uint32_t(h - 1) * 4 & 0xFFF));
        const uint32_t a = uint32_t(2 * j);
        // Column j uses vertices 2j to 2j + 3, so its right edge is the left edge of the next
        // column.
        emit(rdram, p, 0xB1000000u | (a + 2) * 2 << 16 | (a + 3) * 2 << 8 | (a + 1) * 2,
             (a + 2) * 2 << 16 | (a + 1) * 2 << 8 | a * 2);
    }
    rdram_write_u32(rdram, cursor, p);
}

} // namespace frontend
