// Pictures on the screen: colour-index sprites and 16-bit pictures cut into strips that fit
// texture memory, and the full-screen tinted rectangle of the fades, each drawn by a list in a
// buffer of its scene node. A picture with more strips than its node's buffer holds is drawn
// as far as the buffer goes, with a log line.
#include <algorithm>
#include <array>
#include <cstdio>

#include "core.hpp"
#include "translated/game_assets.hpp"

using namespace game;
namespace sn = game::scene_node;

namespace {

struct Strips {
    uint32_t texels; // physical address
    uint32_t fmt, siz;
    int32_t width;
    int32_t strip_w, strip_h;
    int32_t col0, row0, col_end, row_end;
    float x, y;
};

constexpr uint32_t kStripBytes = 80;

// Appends the strips at the cursor; with a limit, no strip is started that would end past it.
void emit_strips(uint8_t* rdram, uint32_t& p, const Strips& s, uint32_t limit) {
    const int32_t X = mips_trunc_w(s.x), Y = mips_trunc_w(s.y);
    if (!(uint32_t(s.row0) < uint32_t(s.row_end))) return;
    const uint32_t fmt = s.fmt << 21;
    int32_t band = 0;
    for (int32_t r = s.row0; uint32_t(r) < uint32_t(s.row_end); r += s.strip_h, ++band) {
        const int32_t sy = Y + band * s.strip_h;
        int32_t sx = X;
        for (int32_t c = s.col0; uint32_t(c) < uint32_t(s.col_end); c += s.strip_w, sx += s.strip_w) {
            if (limit != 0 && p + kStripBytes > limit) {
                std::fprintf(stderr, "[krv][image] picture cut at column %d, row %d: its node's list is full\n", c, r);
                return;
            }
            const int32_t uls = std::max(c - 1, 0), ult = std::max(r - 1, 0);
            const int32_t lrs = std::min(c + s.strip_w, s.col_end - 1), lrt = std::min(r + s.strip_h, s.row_end - 1);
            const uint32_t tsize = (uint32_t(uls) & 0x3FF) << 14 | (uint32_t(ult) & 0x3FF) << 2;
            const uint32_t tend = (uint32_t(lrs) & 0x3FF) << 14 | (uint32_t(lrt) & 0x3FF) << 2;
            const int32_t span = lrs - uls + 1;
            // 8- and 16-bit strips load as they are; 4-bit ones as 8-bit pairs, so their image
            // width and load columns are halved or doubled and the render tile is 4-bit.
            if (s.siz <= 2) {
                const bool four = s.siz == 0;
                const uint32_t load_siz = s.siz == 2 ? 2u << 19 : 1u << 19;
                const uint32_t line_bytes = s.siz == 2 ? uint32_t(2 * span)
                                            : four     ? uint32_t(span >> 1)
                                                       : uint32_t(span);
                const uint32_t line = (((line_bytes + 7) >> 3) & 0x1FF) << 9;
                const uint32_t timg =
                    s.siz == 2 ? 0xFD100000 | fmt | (uint32_t(s.width - 1) & 0xFFF)
                               : 0xFD000000 | fmt | 1u << 19 | (uint32_t((four ? s.width >> 1 : s.width) - 1) & 0xFFF);
                const uint32_t load0 = four ? (uint32_t(2 * uls) & 0xFFF) << 12 | (uint32_t(ult) & 0x3FF) << 2 : tsize;
                const uint32_t load1 = four ? (uint32_t(2 * lrs) & 0xFFF) << 12 | (uint32_t(lrt) & 0x3FF) << 2 : tend;
                emit(rdram, p, timg, s.texels);
                emit(rdram, p, 0xF5000000 | fmt | load_siz | line, 0x07080200);
                emit(rdram, p, kLoadSync, 0);
                emit(rdram, p, 0xF4000000 | load0, 0x07000000 | load1);
                emit(rdram, p, kPipeSync, 0);
                emit(rdram, p, 0xF5000000 | fmt | (four ? 0u : load_siz) | line, 0x00080200);
                emit(rdram, p, 0xF2000000 | tsize, tend);
            }
            int32_t xh = std::min(sx + s.strip_w, sx + s.col_end - c);
            if (xh >= 480) xh = 480;
            int32_t yh = std::min(sy + s.strip_h, sy + s.row_end - r);
            if (yh >= 240) yh = 240;
            const int32_t S = mips_trunc_w(float(double(float(c)) - 0.5) * 32.0f);
            const int32_t T = mips_trunc_w(float(double(float(r)) - 0.5) * 32.0f) & 0xFFFF;
            emit(rdram, p, 0xE4000000 | (uint32_t(xh) & 0x3FF) << 14 | (uint32_t(yh) & 0x3FF) << 2,
                 (uint32_t(4 * sx) & 0xFFC) << 12 | (uint32_t(4 * sy) & 0xFFF));
            emit(rdram, p, 0xB4000000, uint32_t(S) << 16 | uint32_t(T));
            emit(rdram, p, 0xB3000000, 0x04000400);
        }
    }
}

// The node's list buffer, made on first use together with its render record and the
// suppression of its view update; 0 when the heap has no room.
uint32_t node_buffer(uint8_t* rdram, RegisterContext* ctx, uint32_t node, uint32_t bytes, bool fade) {
    if (const uint32_t buf = rdram_read_u32(rdram, node + sn::display_list); buf != 0) return buf;
    const uint32_t buf = heap_take(rdram, ctx, bytes);
    if (buf == 0) {
        std::fprintf(stderr, "[krv][image] no heap room for a node's list of 0x%X bytes\n", bytes);
        return 0;
    }
    rdram_write_u32(rdram, node + sn::display_list, buf);
    call(rdram, ctx, render_item_attach, {node, 0});
    call(rdram, ctx, render_list_add, {node});
    if (fade)
        rdram_write_u32(rdram, rdram_read_u32(rdram, node + sn::first_rec) + render_rec::bias,
                        rdram_read_u32(rdram, data::fade_depth_bias));
    rdram_write_u8(rdram, node + sn::no_view_update, 1);
    return buf;
}

std::array<uint8_t, 8> header_of(const uint8_t* rdram, uint32_t at) {
    std::array<uint8_t, 8> h;
    for (uint32_t i = 0; i < 8; ++i) h[i] = rdram_read_u8(rdram, at + i);
    return h;
}

// Loads a picture file into a new block; a picture whose texels run past its file is refused (0).
uint32_t load_picture(uint8_t* rdram, RegisterContext* ctx, uint32_t index, bool sixteen) {
    const LoadedAsset copy = asset_load_new(rdram, ctx, index, "image");
    if (copy.block == 0) return 0;
    const auto h = header_of(rdram, copy.block);
    const char* why =
        sixteen ? translated::assets::check_image16(h, copy.size) : translated::assets::check_image(h, copy.size);
    if (why != nullptr) {
        std::fprintf(stderr, "[krv][image] file %u refused: %s (0x%X bytes)\n", index, why, copy.size);
        call(rdram, ctx, heap_free, {copy.block});
        return 0;
    }
    return copy.block;
}

} // namespace

// (address of the list pointer, texels, format, texel size, width, height, strip
// width, strip height, first column, first row, column end, row end, screen x, screen y)
void game::gfx_draw_image::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = arg_u32(rdram, ctx, 0);
    const Strips s{arg_u32(rdram, ctx, 1) ^ 0x80000000u,
                   arg_u32(rdram, ctx, 2),
                   arg_u32(rdram, ctx, 3),
                   arg_s32(rdram, ctx, 4),
                   arg_s32(rdram, ctx, 6),
                   arg_s32(rdram, ctx, 7),
                   arg_s32(rdram, ctx, 8),
                   arg_s32(rdram, ctx, 9),
                   arg_s32(rdram, ctx, 10),
                   arg_s32(rdram, ctx, 11),
                   arg_f32_bits(rdram, ctx, 12),
                   arg_f32_bits(rdram, ctx, 13)};
    uint32_t p = rdram_read_u32(rdram, cursor_word);
    emit_strips(rdram, p, s, 0);
    rdram_write_u32(rdram, cursor_word, p);
}

// (image record, picture index, palette index; 0 = none)
void game::image_load_assets::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const int16_t pic = int16_t(gpr_u32(ctx, reg::a1)), pal = int16_t(gpr_u32(ctx, reg::a2));
    if (pic != 0)
        if (const uint32_t b = load_picture(rdram, ctx, uint16_t(pic), false); b != 0) rdram_write_u32(rdram, rec, b);
    if (pal != 0)
        if (const uint32_t b = asset_load_new(rdram, ctx, uint16_t(pal), "image").block; b != 0)
            rdram_write_u32(rdram, rec + 4, b);
}

// (node, image record or 0, screen x, screen y)
void game::image_node_update::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kBytes = 2560, kTail = 32;
    const uint32_t node = gpr_u32(ctx, reg::a0), image = gpr_u32(ctx, reg::a1);
    const float x = bits_f32(gpr_u32(ctx, reg::a2)), y = bits_f32(gpr_u32(ctx, reg::a3));
    const uint32_t buf = node_buffer(rdram, ctx, node, kBytes, false);
    if (buf == 0) return;
    uint32_t p = buf;
    const uint32_t pic = image != 0 ? rdram_read_u32(rdram, image) : 0;
    // A record whose picture was refused draws nothing, as one without a picture.
    if (pic != 0) {
        const bool ci8 = rdram_read_u8(rdram, pic + 2) == 1;
        const int32_t w1 = rdram_read_u8(rdram, pic), h1 = rdram_read_u8(rdram, pic + 1);
        emit(rdram, p, 0xB900031D, 0x0F0A7008);
        emit(rdram, p, 0xFCFFFFFF, 0xFFFCF279);
        emit(rdram, p, 0xBA000C02, 0);
        emit(rdram, p, 0xBA001301, 0);
        emit_palette_load(rdram, p, rdram_read_u32(rdram, image + 4), ci8);
        const Strips s{phys(pic + 8), 2, ci8 ? 1u : 0u, w1 + 1, ci8 ? 32 : 64, 32, 0, 0, w1, h1 + 1, x, y};
        emit_strips(rdram, p, s, buf + kBytes - kTail);
        emit(rdram, p, kPipeSync, 0);
        emit(rdram, p, 0xBA001301, 0x00080000);
        emit(rdram, p, 0xBA000C02, 0x00002000);
    }
    emit(rdram, p, kEndDl, 0);
}

// (node, address of the picture word, picture index or 0, screen x, screen y)
void game::image16_node_update::body(uint8_t* rdram, RegisterContext* ctx) {
    constexpr uint32_t kBytes = 8192, kTail = 24;
    const uint32_t node = arg_u32(rdram, ctx, 0), word = arg_u32(rdram, ctx, 1);
    const int16_t index = int16_t(arg_u32(rdram, ctx, 2));
    const float x = arg_f32_bits(rdram, ctx, 3), y = arg_f32_bits(rdram, ctx, 4);
    if (index != 0) {
        // A refused picture keeps the one shown before.
        if (const uint32_t b = load_picture(rdram, ctx, uint16_t(index), true); b != 0) {
            heap_release_word(rdram, ctx, word);
            rdram_write_u32(rdram, word, b);
        }
    }
    const uint32_t buf = node_buffer(rdram, ctx, node, kBytes, false);
    if (buf == 0) return;
    uint32_t p = buf;
    const uint32_t pic = rdram_read_u32(rdram, word);
    if (pic != 0) {
        const int32_t w1 = rdram_read_u16(rdram, pic), h1 = rdram_read_u16(rdram, pic + 2);
        emit(rdram, p, 0xB900031D, 0x0F0A4000);
        emit(rdram, p, 0xFCFFFFFF, 0xFFFCF279);
        emit(rdram, p, 0xBA000E02, 0);
        emit(rdram, p, 0xBA001301, 0);
        const Strips s{phys(pic + 8), 0, 2, w1 + 1, 64, 24, 0, 0, w1, h1, x, y};
        emit_strips(rdram, p, s, buf + kBytes - kTail);
        emit(rdram, p, kPipeSync, 0);
        emit(rdram, p, 0xBA001301, 0x00080000);
    }
    emit(rdram, p, kEndDl, 0);
}

// (node, red, green, blue, alpha)
void game::fade_rect_update::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t node = arg_u32(rdram, ctx, 0);
    const uint32_t rgba = (arg_u32(rdram, ctx, 1) & 0xFF) << 24 | (arg_u32(rdram, ctx, 2) & 0xFF) << 16 |
                          (arg_u32(rdram, ctx, 3) & 0xFF) << 8 | (arg_u32(rdram, ctx, 4) & 0xFF);
    const uint32_t buf = node_buffer(rdram, ctx, node, 768, true);
    if (buf == 0) return;
    uint32_t p = buf;
    emit(rdram, p, kPipeSync, 0);
    emit(rdram, p, kSetPrim, rgba);
    emit(rdram, p, 0xB900031D, 0x00504240);
    emit(rdram, p, 0xFCFFFFFF, 0xFFFDF6FB);
    for (uint32_t y0 = 0; y0 < 240; y0 += 30) emit(rdram, p, 0xF677C000 | 4 * (y0 + 30), 4 * y0);
    emit(rdram, p, kPipeSync, 0);
    emit(rdram, p, kEndDl, 0);
}

// (image record)
void game::image_free::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    heap_release_word(rdram, ctx, rec);
    heap_release_word(rdram, ctx, rec + 4);
}
