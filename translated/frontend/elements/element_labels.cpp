// Labels and names on vertices sized to their text, the sized text quads other elements put
// their texts on, and the two-frame picture of kinds 0x05 and 0x0D.
#include <cstdio>

#include "../element_list.hpp"
#include "../elements.hpp"
#include "../fe.hpp"
#include "../menu_state.hpp"

namespace frontend {

using namespace game;
using namespace element_list;

namespace {} // namespace

// (cursor, element, text word, text flags)
void elem_draw_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t text = gpr_u32(ctx, reg::a2), flags = gpr_u32(ctx, reg::a3);
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha), l = rdram_read_u8(rdram, e + element_rec::grey);
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, prim(l >> 1, a >> 1));
    dl.out(kCombineFill0, kCombineFill1);
    // The plate uses slots 0 to 3, which must be loaded before the call; the text gets its own
    // vertices in slots 4 to 7 further down.
    dl.out(0xB1020604, 0x00020400);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, prim(l, a));
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    const uint32_t r = call(rdram, ctx, img_cache_get, {text, (flags & 0xFFFF) | 8});
    // No image record (the cache is full): the plate alone.
    if (r == 0) return dl.store();
    const int32_t u = rdram_read_s16(rdram, r + text_image::width),
                  w = rdram_read_s16(rdram, r + text_image::padded_width);
    const int32_t h = rdram_read_s16(rdram, r + text_image::height);
    int32_t left = -48, right = 41;
    if (u < 128) {
        // Shorter texts shrink in proportion, 89 units standing for 128 texels: a width of 64
        // gives a half of 22 and edges at -25 and 19. From 128 on the edges stay at -48 and 41 and
        // the text is squeezed between them.
        const int32_t half = div(mul(u, 89), 256);
        left = -half - 3, right = half - 3;
    }
    const uint32_t v = menu_vertex_take(rdram, 4);
    if (v == 0) return dl.store();
    dl.out(g_vtx(4, 4), phys(v));
    // T runs from texel 1 to texel 13 over 12 units of height, so rows are drawn at their own size
    // and the outermost ones are left out.
    vertex(rdram, v + 0x00, left, -6, 0, 0, 32, 0xFFFFFFFF);
    vertex(rdram, v + 0x10, right, -6, 0, mul(u, 32), 32, 0xFFFFFFFF);
    vertex(rdram, v + 0x20, left, 6, 0, 0, 416, 0xFFFFFFFF);
    vertex(rdram, v + 0x30, right, 6, 0, mul(u, 32), 416, 0xFFFFFFFF);
    call(rdram, ctx, game::gfx_load_tlut16, {dl.word()});
    dl.out(0xFD500000, rdram_read_u32(rdram, r + text_image::buffer));
    dl.out(0xF5500000, 0x07000000);
    dl.out(kLoadSync, 0);
    // Counts 64-bit words in a row of 4-bit texels, 16 to a word. The minimum of 1 keeps the
    // division for dxt from dividing by zero.
    const int32_t words = w >> 4 < 1 ? 1 : w >> 4;
    // The 4-bit image is loaded as a block of 16-bit texels, and this is the index of the last
    // one: 64 by 14 gives 223. One block load takes at most 2048 texels, hence the cap.
    int32_t lrs = ((mul(w, h) + 3) >> 2) - 1;
    if (lrs > 2047) lrs = 2047;
    // Rounded up, as the load advances a row each time the steps add up to 2048: 4 words per row
    // give 512.
    const uint32_t dxt = uint32_t(div(2048 + words - 1, words));
    dl.out(0xF3000000, 0x07000000u | (uint32_t(lrs) & 0xFFF) << 12 | (dxt & 0xFFF));
    dl.out(kPipeSync, 0);
    const uint32_t line = uint32_t(((w >> 1) + 7) >> 3);
    dl.out(0xF5400000u | (line & 0x1FF) << 9, 0);
    dl.out(0xF2000000, (uint32_t(w - 1) << 14 & 0xFFC000) | (uint32_t(4 * h - 4) & 0xFFC));
    dl.out(0xB10A0E0C, 0x000A0C08);
    dl.store();
}

// (cursor, element)
void elem_draw_side_name::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t side = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    const uint32_t name = call(rdram, ctx, comp_side_name, {side});
    // The cursor word is handed straight on, since nothing is written to the list here.
    call(rdram, ctx, elem_draw_label, {cursor_word, e, name, 0});
}

// (cursor, text word)
void elem_draw_wide_name::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), text = gpr_u32(ctx, reg::a1);
    const uint32_t r = call(rdram, ctx, img_cache_get, {text, 0x8008});
    if (r == 0) return;
    const int32_t u = rdram_read_s16(rdram, r + text_image::width),
                  w = rdram_read_s16(rdram, r + text_image::padded_width);
    const int32_t h = rdram_read_s16(rdram, r + text_image::height);
    // A top and a bottom vertex for each strip edge: 300 texels make three strips with four edges,
    // so 8 vertices. Widths from 1920 up exceed the limit checked below.
    const int32_t n = 2 * div(u, 128) + 4;
    // The microcode holds 32 vertices: a wider name would load past them.
    if (n > 32) {
        static bool told = false;
        told_once(told, "[krv][elements] a name of %d texels needs %d vertices (32 at most); not drawn\n", u, n);
        return;
    }
    // Each texel takes half a unit until the text reaches 128 texels; wider names are fitted into
    // 64 units. At 256 texels the step is 32 and the strips start at -32 and 0, with the closing
    // edge at 32.
    int32_t half = div(u, 2), step = 64;
    if (u >= 128) half = 64, step = int32_t(8192u / uint32_t(u));
    int32_t x = div(-half, 2);
    List dl(rdram, ctx, cursor_word);
    call(rdram, ctx, game::gfx_load_tlut16, {dl.word()});
    const uint32_t v = menu_vertex_take(rdram, uint32_t(n));
    if (v == 0) return;
    dl.out(g_vtx(0, uint32_t(n)), phys(v));
    const uint32_t pixels = rdram_read_u32(rdram, r + text_image::buffer);
    const uint32_t bottom = uint32_t(4 * (h - 1)) & 0xFFC;
    int32_t k = 0;
    for (int32_t d = 0; d < u; d += 128, ++k) {
        // Strips overlap by a texel or so at their seams, which keeps the neighbours of an edge
        // texel loaded. For a width of 300 they cover 0 to 129, 127 to 257 and 255 to 299.
        const int32_t c0 = d > 0 ? d - 1 : d, c1 = d + 129 < u ? d + 129 : u - 1;
        vertex(rdram, v + 32 * uint32_t(k), x, -6, 48, mul(d, 32), 0, 0xFFFFFFFF);
        vertex(rdram, v + 32 * uint32_t(k) + 16, x, 6, 48, mul(d, 32), mul(h - 1, 32), 0xFFFFFFFF);
        // The 4-bit image is described as 8-bit texels at half the width for loading, because a
        // tile load cannot take 4-bit texels; the tile is set back to 4 bits before drawing.
        dl.out(0xFD480000u | (uint32_t((w >> 1) - 1) & 0xFFF), pixels);
        const uint32_t line = uint32_t((((c1 - c0 + 1) >> 1) + 7) >> 3) & 0x1FF;
        dl.out(0xF5480000u | line << 9, 0x07000000);
        dl.out(kLoadSync, 0);
        dl.out(0xF4000000u | (uint32_t(2 * c0) & 0xFFE) << 12, 0x07000000u | (uint32_t(2 * c1) & 0xFFE) << 12 | bottom);
        dl.out(kPipeSync, 0);
        dl.out(0xF5400000u | line << 9, 0);
        // The tile keeps its position within the whole image, so the vertices can use S counted
        // from the start of the name rather than from the strip.
        dl.out(0xF2000000u | (uint32_t(4 * c0) & 0xFFC) << 12, (uint32_t(c1) << 14 & 0xFFC000) | bottom);
        const uint32_t a = uint32_t(2 * k);
        // The right-hand pair, a + 2 and a + 3, is written by the next pass or by the closing
        // vertices. That is in time, since the list is only being built here.
        dl.out(0xB1000000u | (2 * (a + 2)) << 16 | (2 * (a + 3)) << 8 | 2 * (a + 1),
               (2 * (a + 2)) << 16 | (2 * (a + 1)) << 8 | 2 * a);
        x += step;
    }
    const uint32_t closing = v + 32 * uint32_t(k);
    vertex(rdram, closing, div(half, 2), -6, 48, mul(u - 1, 32), 0, 0xFFFFFFFF);
    vertex(rdram, closing + 16, div(half, 2), 6, 48, mul(u - 1, 32), mul(h - 1, 32), 0xFFFFFFFF);
    dl.store();
}

// (cursor, text-image record, width fraction, mode)
void elem_draw_text_quad::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), r = gpr_u32(ctx, reg::a1);
    const int32_t f = gpr_s32(ctx, reg::a2), m = gpr_s32(ctx, reg::a3);
    // No record (no image-cache slot for the text): no quad this frame.
    if (r == 0) return;
    const int32_t u = rdram_read_s16(rdram, r + text_image::width), h = rdram_read_s16(rdram, r + text_image::height);
    int32_t x0, x1, s0 = u, s1 = 0;
    // A positive mode ends the quad at x = 0, a negative one starts it there, and both run S from
    // u down to 0. Mode 0 centres it and runs S upwards. With u = 100 and f = 32 the edges are -50
    // and 0, 0 and 50, or -25 and 25.
    if (m > 0)
        x0 = div(mul(-u, f), 64), x1 = 0;
    else if (m < 0)
        x0 = 0, x1 = div(mul(u, f), 64);
    else
        x1 = div(mul(u, f), 127), x0 = -x1, s0 = 0, s1 = u;
    const uint32_t v = menu_vertex_take(rdram, 4);
    if (v == 0) return;
    List dl(rdram, ctx, cursor_word);
    dl.out(0x0400103F, phys(v));
    vertex(rdram, v + 0x00, x0, -6, 0, mul(s0, 32), 0, 0x000000FF);
    vertex(rdram, v + 0x10, x1, -6, 0, mul(s1, 32), 0, 0xFFFFFFFF);
    vertex(rdram, v + 0x20, x0, 6, 0, mul(s0, 32), mul(h, 32), 0xFFFFFFFF);
    vertex(rdram, v + 0x30, x1, 6, 0, mul(s1, 32), mul(h, 32), 0x000000FF);
    dl.out(0xB1020604, 0x00020400);
    dl.store();
}

// (cursor, string id, width fraction, text flags; mode)
void elem_draw_string_quad::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), id = gpr_u32(ctx, reg::a1), f = gpr_u32(ctx, reg::a2);
    const uint32_t flags = gpr_u32(ctx, reg::a3), m = arg_u32(rdram, ctx, 4);
    List dl(rdram, ctx, cursor_word);
    const uint32_t r = call(rdram, ctx, text_draw_string_id, {dl.word(), id, flags | 8});
    // A zero record needs no test here, because the quad call returns on it without drawing.
    call(rdram, ctx, elem_draw_text_quad, {dl.word(), r, f, m});
    dl.store();
}

// (cursor, element, image id)
void elem_draw_frame_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1), image = gpr_u32(ctx, reg::a2);
    const int32_t s = rdram_read_s8(rdram, e + element_rec::shown), t = rdram_read_s8(rdram, e + element_rec::target);
    // When one frame is even and the other odd, the even one goes to the first quad whichever is
    // shown. Moving from 3 and 4 to 4 and 5 therefore leaves frame 4 on the same quad.
    const int32_t first = (s & 1) ? t : s, second = (s & 1) ? s : t;
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    // Clears both culling bits, then sets front-face culling alone.
    dl.out(0xB6000000, 0x00003000);
    dl.out(0xB7000000, 0x00001000);
    dl.out(kCombineTexel0, kCombineTexel1);
    dl.out(0xBA000E02, 0x00008000);
    const auto frame = [&](int32_t v, uint32_t tri0, uint32_t tri1) {
        // Frames lie below one another in the image, 64 rows each, so frame 3 starts at row 192.
        // The load that follows takes 1024 16-bit texels, which is 64 by 64 at 4 bits.
        call(rdram, ctx, sprite_prepare16_ci_from_row, {dl.word(), uint32_t(mul(64, v)), image});
        dl.out(kLoadSync, 0);
        dl.out(0xF3000040, 0x073FF200);
        dl.out(kPipeSync, 0);
        dl.out(0xF5400800, 0);
        dl.out(0xF2000000, 0x000FC0FC);
        dl.out(tri0, tri1);
    };
    frame(first, 0xB1020604, 0x00020400);
    dl.out(kPipeSync, 0);
    // The second frame reuses the texture memory of the first, so the first quad has to be emitted
    // before this load; its triangles use slots 4 to 7.
    frame(second, 0xB1080C0E, 0x00080E0A);
    dl.store();
}

} // namespace frontend
