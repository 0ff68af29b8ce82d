// Textures and palettes of models: colour-index texture and palette files loaded into a
// model_rec, the texture list (palette load, texture load by block, tile set-up) that replaces
// its material list, and the in-place palette and texel transformations.
#include <algorithm>
#include <array>
#include <cstdio>

#include "../sdk/sdk.hpp"
#include "core.hpp"
#include "translated/game_assets.hpp"

using namespace game;
namespace mr = game::model_rec;

namespace {

// Loads file `index` into the record's word at `off`. A texture whose texels run past its file
// is refused and the record keeps its previous one; otherwise the previous block is freed. The
// size of the file taken, or 0.
uint32_t load_into(uint8_t* rdram, RegisterContext* ctx, uint32_t rec, uint32_t off, uint32_t index, bool texture) {
    const LoadedAsset copy = asset_load_new(rdram, ctx, index, texture ? "texture" : "palette");
    if (copy.block == 0) return 0;
    if (texture) {
        std::array<uint8_t, 8> h;
        for (uint32_t i = 0; i < 8; ++i) h[i] = rdram_read_u8(rdram, copy.block + i);
        if (const char* why = translated::assets::check_texture(h, copy.size)) {
            std::fprintf(stderr, "[krv][texture] file %u refused: %s (0x%X bytes)\n", index & 0xFFFFu, why, copy.size);
            call(rdram, ctx, heap_free, {copy.block});
            return 0;
        }
    }
    heap_release_word(rdram, ctx, rec + off);
    rdram_write_u32(rdram, rec + off, copy.block);
    return copy.size;
}

// The palette entries at `at` a rewrite may touch, of `wanted`: a palette in a heap block holds
// only its block's bytes (a palette file shorter than its entries, or an empty one, gives a
// shorter block, and writing on would break the next block's header); at address 0 there is
// none. Elsewhere in memory the entries are taken as they come.
uint32_t palette_room(const uint8_t* rdram, uint32_t at, uint32_t wanted, const char* routine) {
    if (at == 0) {
        std::fprintf(stderr, "[krv][texture] %s: no palette (address 0); nothing rewritten\n", routine);
        return 0;
    }
    if (!heap_is_block(rdram, at)) return wanted;
    const uint32_t bytes = heap_block_bytes(rdram, at);
    if (bytes >= 2 * wanted) return wanted;
    std::fprintf(stderr, "[krv][texture] %s: the palette at 0x%08X holds %u of %u entries; only those are rewritten\n",
                 routine, at, bytes / 2, wanted);
    return bytes / 2;
}

// Texture list modes of the builders.
enum class ListKind { Opaque, Part, Translucent };

void build_list(uint8_t* rdram, uint32_t rec, ListKind kind) {
    const uint32_t tex = rdram_read_u32(rdram, rec + mr::texture), pal = rdram_read_u32(rdram, rec + mr::palette);
    uint32_t p = rdram_read_u32(rdram, rec + mr::material);
    // Without a texture or a list buffer (a refused file, a model without triangles) the record
    // keeps the list it has.
    if (tex == 0 || p == 0) {
        std::fprintf(stderr, "[krv][texture] model 0x%08X has no %s: its list is left alone\n", rec,
                     tex == 0 ? "texture" : "list buffer");
        return;
    }
    const uint8_t lw = rdram_read_u8(rdram, tex + 6) & 31, lh = rdram_read_u8(rdram, tex + 7) & 31;
    rdram_write_u16(rdram, rec + mr::tex_width, uint16_t(1u << lw));
    rdram_write_u16(rdram, rec + mr::tex_height, uint16_t(1u << lh));
    const int32_t w = rdram_read_s16(rdram, rec + mr::tex_width), h = rdram_read_s16(rdram, rec + mr::tex_height);
    const uint32_t cms = (rdram_read_u8(rdram, tex + 4) & 3u) << 8, cmt = (rdram_read_u8(rdram, tex + 5) & 3u) << 18;
    const uint32_t masks = (lw & 15u) << 4, maskt = (lh & 15u) << 14;
    const uint32_t modes = cmt | maskt | cms | masks;
    const bool ci8 = kind != ListKind::Translucent && rdram_read_u8(rdram, tex + 2) == 1;

    switch (kind) {
    case ListKind::Opaque:
        emit(rdram, p, 0xB900031D, 0x0F0A7008);
        emit(rdram, p, 0xFC15FE2B, 0xFFFFF3F9);
        break;
    case ListKind::Part: emit_cull_test(rdram, p, rec); break;
    case ListKind::Translucent:
        emit_cull_test(rdram, p, rec);
        emit(rdram, p, 0xB900031D, 0x00504240);
        emit(rdram, p, kSetPrim, 0x000000D0);
        emit(rdram, p, 0xFCFFB3FF, 0xFF64FE7F);
        break;
    }
    // Palette into the upper half of texture memory.
    emit_palette_load(rdram, p, pal, ci8);
    // Texels by block, as 16-bit words.
    const int32_t n = ci8 ? (w * h + 1) >> 1 : (w * h + 3) >> 2;
    const int32_t words = std::max(1, ci8 ? w >> 3 : w >> 4);
    const uint32_t last = n < 2048 ? uint32_t(n - 1) : 2047u;
    const uint32_t dxt = uint32_t((2048 + words - 1) / words) & 0xFFFu;
    emit(rdram, p, 0xFD500000, phys(tex + 8));
    emit(rdram, p, 0xF5500000, 0x07000000 | modes);
    emit(rdram, p, kLoadSync, 0);
    emit(rdram, p, 0xF3000000, 0x07000000 | last << 12 | dxt);
    emit(rdram, p, kPipeSync, 0);
    // The render tile.
    const uint32_t line = ci8 ? uint32_t((w + 7) >> 3) : uint32_t(((w / 2) + 7) >> 3);
    emit(rdram, p, (ci8 ? 0xF5480000u : 0xF5400000u) | (line & 0x1FFu) << 9, modes);
    emit(rdram, p, 0xF2000000, (uint32_t(w - 1) & 0x3FFu) << 14 | (uint32_t(4 * h - 4) & 0xFFCu));
    emit_triangles_or_end(rdram, p, rec);
}

// A double of the game's read-only data.
double weight(const uint8_t* rdram, uint32_t at) { return read_f64(rdram, at); }

uint16_t grey(const uint8_t* rdram, uint16_t e, uint32_t ww, uint32_t wb, uint32_t wg) {
    const int32_t r = e >> 11, g = (e >> 6) & 31, b = (e >> 1) & 31, a = e & 1;
    const int32_t gg = int16_t(mips_trunc_w(weight(rdram, wg) * g));
    const int32_t bb = int16_t(mips_trunc_w(weight(rdram, wb) * b));
    const uint32_t v = uint32_t(mips_trunc_w(weight(rdram, ww) * double(r + gg + bb)));
    return uint16_t(v << 11 | v << 6 | v << 1 | uint32_t(a));
}

// The 5-bit channel of an entry in the upper bits of a byte: 0 red, 1 green, other blue.
uint32_t channel(uint16_t e, uint8_t which) {
    if (which == 0) return (e >> 8) & 0xF8u;
    if (which == 1) return (e >> 3) & 0xF8u;
    return (uint32_t(e) << 2) & 0xF8u;
}

} // namespace

// (entries, count): the remainder of count / 4 first, with one set of
// weights, then the rest with the other.
void game::gfx_palette_to_grey::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t at = gpr_u32(ctx, reg::a0);
    const uint32_t count = gpr_u32(ctx, reg::a1) & 0xFFFFu;
    const uint32_t room = palette_room(rdram, at, count, game::gfx_palette_to_grey.name);
    for (uint32_t i = 0; i < room; ++i) {
        const uint32_t e = at + 2 * i;
        const bool head = i < count % 4;
        const uint16_t v =
            head ? grey(rdram, rdram_read_u16(rdram, e), data::grey_head_white, data::grey_head_blue,
                        data::grey_head_green)
                 : grey(rdram, rdram_read_u16(rdram, e), data::grey_white, data::grey_blue, data::grey_green);
        rdram_write_u16(rdram, e, v);
    }
}

// (record, texture index, palette index; 0 = keep)
void game::texture_load_assets::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    const int16_t tex = int16_t(gpr_u32(ctx, reg::a1)), pal = int16_t(gpr_u32(ctx, reg::a2));
    if (tex != 0) load_into(rdram, ctx, rec, mr::texture, uint16_t(tex), true);
    if (pal == 0) return;
    const uint32_t size = load_into(rdram, ctx, rec, mr::palette, uint16_t(pal), false);
    if (rdram_read_u16(rdram, data::grey_mode) == 1 && size != 0) {
        const uint32_t count = uint32_t(mips_trunc_w(double(size) * 0.5)) & 0xFFFFu;
        call(rdram, ctx, gfx_palette_to_grey, {rdram_read_u32(rdram, rec + mr::palette), count});
    }
}

// (record, texture index, palette index)
void game::texture_load::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, texture_load_assets, {rec, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)});
    call(rdram, ctx, texture_build_list, {rec, 0});
}

// (record, texture index, palette index)
void game::texture_load_part::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    call(rdram, ctx, texture_load_assets, {rec, gpr_u32(ctx, reg::a1), gpr_u32(ctx, reg::a2)});
    call(rdram, ctx, texture_build_list, {rec, 1});
}

// (record, mode)
void game::texture_build_list::body(uint8_t* rdram, RegisterContext* ctx) {
    build_list(rdram, gpr_u32(ctx, reg::a0), int16_t(gpr_u32(ctx, reg::a1)) == 0 ? ListKind::Opaque : ListKind::Part);
}

// (record)
void game::texture_build_list_translucent::body(uint8_t* rdram, RegisterContext* ctx) {
    build_list(rdram, gpr_u32(ctx, reg::a0), ListKind::Translucent);
}

// (record)
void game::model_mirror_texture::body(uint8_t* rdram, RegisterContext* ctx) {
    call(rdram, ctx, texture_mirror_x, {rdram_read_u32(rdram, gpr_u32(ctx, reg::a0) + mr::texture)});
}

// (texture asset): each row reversed through a row buffer from the heap; 4-bit
// texels also swap within their byte.
void game::texture_mirror_x::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t tex = gpr_u32(ctx, reg::a0);
    if (tex == 0) return;
    const uint32_t w = uint16_t(1u << (rdram_read_u8(rdram, tex + 6) & 31));
    const uint32_t h = uint16_t(1u << (rdram_read_u8(rdram, tex + 7) & 31));
    const bool ci8 = rdram_read_u8(rdram, tex + 2) == 1;
    const uint32_t row = heap_take(rdram, ctx, w);
    if (row == 0) {
        std::fprintf(stderr, "[krv][texture] no heap room to mirror the texture at 0x%08X\n", tex);
        return;
    }
    const uint32_t bytes = ci8 ? w : w / 2;
    for (uint32_t y = 0; y < h; ++y) {
        const uint32_t src = tex + 8 + y * bytes;
        for (uint32_t i = 0; i < bytes; ++i) {
            uint8_t x = rdram_read_u8(rdram, src + bytes - 1 - i);
            if (!ci8) x = uint8_t(x << 4 | x >> 4);
            rdram_write_u8(rdram, row + i, x);
        }
        for (uint32_t i = 0; i < bytes; ++i) rdram_write_u8(rdram, src + i, rdram_read_u8(rdram, row + i));
    }
    call(rdram, ctx, heap_free, {row});
}

// (16 entries, channel): intensity 255, alpha from the channel.
void game::gfx_palette_alpha_ramp::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t at = gpr_u32(ctx, reg::a0);
    const uint8_t which = uint8_t(gpr_u32(ctx, reg::a1));
    const uint32_t room = palette_room(rdram, at, 16, game::gfx_palette_alpha_ramp.name);
    for (uint32_t i = 0; i < room; ++i) {
        const uint32_t ch = channel(rdram_read_u16(rdram, at + 2 * i), which);
        rdram_write_u16(rdram, at + 2 * i, uint16_t(0xFF00u | (ch == 0 ? 0u : ch + 7)));
    }
}

// (16 entries, channel): intensity from the channel, alpha curved.
void game::gfx_palette_shade_ramp::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t at = gpr_u32(ctx, reg::a0);
    const uint8_t which = uint8_t(gpr_u32(ctx, reg::a1));
    const uint32_t room = palette_room(rdram, at, 16, game::gfx_palette_shade_ramp.name);
    for (uint32_t i = 0; i < room; ++i) {
        const uint32_t ch = channel(rdram_read_u16(rdram, at + 2 * i), which);
        uint16_t e = 0;
        if (ch != 0) {
            const uint32_t alpha = 255u - ((((255u - ch) * (255u - ch)) & 0xFFFFu) >> 8);
            e = uint16_t((ch | 7u) << 8 | alpha);
        }
        rdram_write_u16(rdram, at + 2 * i, e);
    }
}
