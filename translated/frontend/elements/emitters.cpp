// Colour-indexed textures of any size put on the screen in blocks of 64 columns and a band of
// rows at a time, each block loaded into texture memory with a margin of one texel: as textured
// rectangles (stretched vertically only) or as quads of four screen-positioned vertices.
#include <algorithm>

#include "../fe.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr int32_t kScreenW = 480, kScreenH = 240, kBlock = 64;

int32_t trunc(float v) { return mips_trunc_w(double(v)); }

// The load of columns ca..cb, rows ra..rb of 4-bit texels through tile 7, and tile 0 set to them.
void load_block4(uint8_t* rdram, uint32_t& c, uint32_t texels, int32_t row_width, int32_t ca, int32_t cb, int32_t ra,
                 int32_t rb, bool quad) {
    const uint32_t line = uint32_t((((cb - ca + 1) >> 1) + 7) >> 3);
    emit(rdram, c, 0xFD680000u | (uint32_t((row_width >> 1) - 1) & 0xFFF), texels);
    emit(rdram, c, 0xF5680000u | (line << 9), 0x07080200u);
    emit(rdram, c, kLoadSync, 0);
    if (quad) {
        emit(rdram, c, 0xF4000000u | ((uint32_t(ca) & 0x7FF) << 13) | ((uint32_t(ra) & 0x3FF) << 2),
             0x07000000u | ((uint32_t(2 * cb) & 0xFFE) << 12) | (uint32_t(rb * 4) & 0xFFF));
    } else {
        emit(rdram, c, 0xF4000000u | ((uint32_t(2 * ca) & 0xFFF) << 12) | ((uint32_t(ra) & 0x3FF) << 2),
             0x07000000u | ((uint32_t(2 * cb) & 0xFFF) << 12) | ((uint32_t(rb) & 0x3FF) << 2));
    }
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xF5600000u | (line << 9), 0x00080200u);
    const uint32_t rb_field = quad ? (uint32_t(rb * 4) & 0xFFF) : ((uint32_t(rb) & 0x3FF) << 2);
    emit(rdram, c, 0xF2000000u | ((uint32_t(ca) & 0x3FF) << 14) | ((uint32_t(ra) & 0x3FF) << 2),
         ((uint32_t(cb) & 0x3FF) << 14) | rb_field);
}

void load_block8(uint8_t* rdram, uint32_t& c, uint32_t texels, int32_t row_width, int32_t ca, int32_t cb, int32_t ra,
                 int32_t rb) {
    const uint32_t line = uint32_t((cb - ca + 8) >> 3);
    emit(rdram, c, 0xFD680000u | (uint32_t(row_width - 1) & 0xFFF), texels);
    emit(rdram, c, 0xF5680000u | (line << 9), 0x07080200u);
    emit(rdram, c, kLoadSync, 0);
    emit(rdram, c, 0xF4000000u | ((uint32_t(4 * ca) & 0xFFF) << 12) | ((uint32_t(ra) & 0x3FF) << 2),
         0x07000000u | ((uint32_t(4 * cb) & 0xFFF) << 12) | ((uint32_t(rb) & 0x3FF) << 2));
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xF5680000u | (line << 9), 0x00080200u);
    emit(rdram, c, 0xF2000000u | ((uint32_t(ca) & 0x3FF) << 14) | ((uint32_t(ra) & 0x3FF) << 2),
         ((uint32_t(cb) & 0x3FF) << 14) | ((uint32_t(rb) & 0x3FF) << 2));
}

} // namespace

// (cursor, texels, 8-bit flag, x; y, row width, height, drawn width,
// drawn height)
void layout_emit_texrect_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = arg_u32(rdram, ctx, 0), texels = arg_u32(rdram, ctx, 1);
    const bool eight = arg_u32(rdram, ctx, 2) != 0;
    const int32_t x = arg_s32(rdram, ctx, 3), y = arg_s32(rdram, ctx, 4), row_width = arg_s32(rdram, ctx, 5);
    const int32_t height = arg_s32(rdram, ctx, 6), drawn_w = arg_s32(rdram, ctx, 7), drawn_h = arg_s32(rdram, ctx, 8);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    const int32_t rows = eight ? 24 : 48;
    const float sy = float((1.0 / double(height)) * double(drawn_h));
    const uint32_t dtdy = mips_div(int32_t(uint32_t(height) << 10), drawn_h).quot;
    // Rows above the screen's top edge are clipped: the first band starts at the first texture row
    // that reaches row 0 and is drawn from there (rather than wrapping the rectangle's 10.2 fields).
    int32_t r0 = 0;
    float f = 0.0f;
    if (y < 0 && sy > 0.0f) {
        r0 = trunc(float(-y) / sy);
        f = float(r0);
    }
    while (r0 < height) {
        int32_t c0 = x < 0 ? -x : 0, sx = x < 0 ? 0 : x;
        const float top_f = float(y) + f * sy;
        int32_t top = trunc(top_f);
        int32_t t = r0 * 32;
        if (top < 0) {
            // The part of the band above the edge: its texels are skipped by the start coordinate.
            t = trunc(float(-y) / sy * 32.0f);
            top = 0;
        }
        const float bot =
            std::min({float(y) + (f + float(rows)) * sy, float(y) + float(height - 1) * sy, float(kScreenH)});
        const int32_t ra = std::max(r0 - 1, 0), rb = std::min(r0 + rows, height - 1);
        while (c0 < drawn_w) {
            const int32_t ca = std::max(c0 - 1, 0), cb = std::min(c0 + kBlock, drawn_w - 1);
            if (eight)
                load_block8(rdram, c, texels, row_width, ca, cb, ra, rb);
            else
                load_block4(rdram, c, texels, row_width, ca, cb, ra, rb, false);
            const int32_t xr = std::min({sx + kBlock, x + drawn_w - 1, kScreenW});
            emit(rdram, c, 0xE4000000u | ((uint32_t(xr) & 0x3FF) << 14) | (uint32_t(trunc(bot) * 4) & 0xFFC),
                 ((uint32_t(sx) & 0x3FF) << 14) | (uint32_t(top * 4) & 0xFFC));
            const int32_t s = trunc(float(c0) * 32.0f);
            emit(rdram, c, 0xB4000000u, (uint32_t(s) << 16) | (uint32_t(t) & 0xFFFF));
            emit(rdram, c, 0xB3000000u, 0x04000000u | (dtdy & 0xFFFF));
            c0 += kBlock;
            sx += kBlock;
        }
        r0 += rows;
        f += float(rows);
    }
    rdram_write_u32(rdram, cursor_word, c);
}

// (cursor, texels, x, y; source width, source height, drawn width, drawn
// height, row width)
void layout_emit_quad_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = arg_u32(rdram, ctx, 0), texels = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), src_w = arg_s32(rdram, ctx, 4);
    const int32_t src_h = arg_s32(rdram, ctx, 5), drawn_w = arg_s32(rdram, ctx, 6), drawn_h = arg_s32(rdram, ctx, 7);
    const int32_t row_width = arg_s32(rdram, ctx, 8);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, 0x06000000u, data::quad_setup_dl & 0x1FFFFFFFu);
    if (src_h > 0 && src_w > 0) {
        const float sy = float(double(drawn_h) / double(src_h)), sx = float(double(drawn_w) / double(src_w));
        const float xe = float(x + drawn_w), ye = float(y + drawn_h);
        for (int32_t r = 0; r < src_h; r += 48) {
            for (int32_t q = 0; q < src_w; q += kBlock) {
                const int32_t ca = std::max(q - 1, 0), cb = std::min(q + kBlock, src_w - 1);
                const int32_t ra = std::max(r - 1, 0), rb = std::min(r + 48, src_h - 1);
                const int32_t cl = std::min(q + 63, src_w - 1), rl = std::min(r + 47, src_h - 1);
                const float left = float(x) + float(q) * sx, right = std::min(float(x) + float(q + kBlock) * sx, xe);
                const float top = float(y) + float(r) * sy, bottom = std::min(float(y) + float(r + 48) * sy, ye);
                if ((left < 0 && right < 0) || (top < 0 && bottom < 0) || (left >= kScreenW && right >= kScreenW) ||
                    (top >= kScreenH && bottom >= kScreenH))
                    continue;
                emit(rdram, c, kPipeSync, 0);
                load_block4(rdram, c, texels, row_width, ca, cb, ra, rb, true);
                const float px[4] = {left, right, left, right}, py[4] = {top, top, bottom, bottom};
                for (uint32_t v = 0; v < 4; ++v)
                    emit(rdram, c, 0xB2180000u | (2 * v),
                         (uint32_t(trunc(px[v] * 4.0f)) << 16) | (uint32_t(trunc(py[v] * 4.0f)) & 0xFFFF));
                const int32_t ts[4] = {32 * q, 32 * cl, 32 * q, 32 * cl}, tt[4] = {32 * r, 32 * r, 32 * rl, 32 * rl};
                for (uint32_t v = 0; v < 4; ++v)
                    emit(rdram, c, 0xB2140000u | (2 * v), (uint32_t(ts[v]) << 16) | (uint32_t(tt[v]) & 0xFFFF));
                emit(rdram, c, 0xB1020604u, 0x00020400u);
            }
        }
    }
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
