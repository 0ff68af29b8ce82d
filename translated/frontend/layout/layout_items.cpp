// The layout items that are neither text nor bars: images of the layout image table (plain and
// scaled), palette images, the 120 x 80 pictures on their 3 x 3 mesh, the entry markers, the strips
// of one image and the revealed picture. An image not ready draws nothing this frame.
#include <cstdio>

#include "../fe.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

namespace asset_image {
constexpr uint32_t width = 0x04, height = 0x06;
}

// Integer arithmetic as the console does it: products wrap, divisions never fault.
int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t div(int32_t a, int32_t b) { return int32_t(mips_div(a, b).quot); }
uint32_t udiv(uint32_t a, uint32_t b) { return mips_divu(a, b).quot; }

using Cursor = ListCursor;

uint32_t physical(uint8_t* rdram, RegisterContext* ctx, uint32_t a) {
    return call(rdram, ctx, os::osVirtualToPhysical, {a});
}

// Loads a palette for the palette images drawn next. The graphics processor takes physical
// addresses, hence phys, and the syncs on either side keep the load apart from drawing before and
// after it.
void palette16(Cursor& out, uint32_t palette) {
    out(0xFD100000u, phys(palette));
    out(0xE8000000u, 0);
    out(0xF5000100u, 0x07000000u);
    out(kLoadSync, 0);
    out(0xF0000000u, 0x0703C000u);
    out(kPipeSync, 0);
}

// An asset image's parts: its contents (0 when not ready), texels and palette.
struct Parts {
    uint32_t contents = 0, texels = 0, palette = 0;
};
// sprite_image_parts returns the contents and writes the other two addresses through pointers, so
// they need words on the guest stack. Those words are read only on success; otherwise the fields
// stay 0 and callers need test only contents.
Parts image_parts(uint8_t* rdram, RegisterContext* ctx, uint32_t id) {
    StackFrame frame(ctx, 0x20);
    const uint32_t texel_out = frame.at(0x18), palette_out = frame.at(0x1C);
    Parts p;
    p.contents = call(rdram, ctx, sprite_image_parts, {id, texel_out, palette_out});
    if (p.contents != 0) {
        p.texels = rdram_read_u32(rdram, texel_out);
        p.palette = rdram_read_u32(rdram, palette_out);
    }
    return p;
}

// The scaled sizes of an image of w x h at scale s (1/256): drawn width and height, left, top.
struct Scaled {
    int32_t dw, dh, left, top;
};
// Widths are stretched by 480/320, heights are not, and the position is the image's centre. At
// scale 256 a 64 x 32 image centred on (240, 120) is drawn 96 x 32 with its corner at (192, 104).
Scaled scaled(uint32_t s, uint32_t w, uint32_t h, int32_t x, int32_t y) {
    const uint32_t dh = (s * h) >> 8;
    return {int32_t(udiv(((s * w) >> 8) * 480, 320)), int32_t(dh), x - int32_t(udiv(((s * w) >> 9) * 480, 320)),
            y - int32_t(dh / 2)};
}

void quad_image(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t texels, const Scaled& s, int32_t w,
                int32_t h, int32_t row_width) {
    // The call passes nine argument words, 36 bytes, which is why this frame is larger than the
    // 0x20 used for five.
    StackFrame frame(ctx, 0x30);
    call(rdram, ctx, layout_emit_quad_image,
         {word, texels, uint32_t(s.left), uint32_t(s.top), uint32_t(w), uint32_t(h), uint32_t(s.dw), uint32_t(s.dh),
          uint32_t(row_width)});
}

void image_item(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t descriptor, int32_t x, int32_t y,
                uint32_t r) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, layout_draw_image_item, {word, descriptor, uint32_t(x), uint32_t(y), r});
}

// The index is not checked here. layout_draw_image_item tests the resulting address before reading
// through it, which matters for digits computed from a marker code.
uint32_t descriptor(uint32_t i) { return data::layout_image_table + image_descriptor::kBytes * i; }

} // namespace

// (cursor, image descriptor, x, y; ramp)
void layout_draw_image_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), d = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), r = arg_s32(rdram, ctx, 4);
    // Leaves before the cache is asked, so an invisible image neither starts a load nor has its
    // use counted.
    if (r == 0) return;
    // A descriptor number from the screen logic (a marker's digit) can name no descriptor at all.
    if (!zarn::rdram_range_valid(d, image_descriptor::kBytes)) {
        static bool told = false;
        told_once(told, "[krv][layout] image descriptor at %08X lies outside RDRAM: not drawn\n", d);
        return;
    }
    // Asking on every drawn frame is also what keeps the image in the cache; a 0 means it is not
    // ready and nothing has been added to the list yet.
    const uint32_t image = call(rdram, ctx, img_cache_get, {rdram_read_u16(rdram, d + image_descriptor::id), 0});
    if (image == 0) return;
    call(rdram, ctx, sprite_call_setup_dl, {word});
    const int32_t w = rdram_read_u16(rdram, d + image_descriptor::width),
                  h = rdram_read_u16(rdram, d + image_descriptor::height);
    {
        StackFrame frame(ctx, 0x30);
        // The last argument depends on the ramp: for h = 32 it is 56 at ramp 64 and settles at 32
        // at ramp 255, so the value shrinks to the image's own height as the item fades in.
        call(rdram, ctx, layout_emit_texrect_image,
             {word, image, 0, uint32_t(x), uint32_t(y), uint32_t(w), uint32_t(h), uint32_t(w),
              uint32_t(div(mul(h, 512 - r), 255))});
    }
    Cursor out(rdram, word);
    out(0xBA000E02u, 0x00008000u);
}

// (cursor, item value, centre x, centre y; item flags)
void layout_draw_scaled_ci_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), v = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const uint32_t f = arg_u32(rdram, ctx, 4);
    // The item value indexes the id table directly, without taking off the start of its range:
    // item 32 reads the halfword at byte 64.
    const Parts p = image_parts(rdram, ctx, rdram_read_u16(rdram, data::picture_ids + 2 * v));
    if (p.contents == 0) return;
    Cursor out(rdram, word);
    // The flags word holds two numbers here: the low byte is the alpha and the upper half the
    // scale in 1/256. 0x018000FF means alpha 255 at scale 384, one and a half times the size.
    out(kSetPrim, f & 0xFF);
    out.call_dl(data::sprite_open_dl);
    palette16(out, p.palette);
    const uint32_t w = rdram_read_u16(rdram, p.contents + asset_image::width),
                   h = rdram_read_u16(rdram, p.contents + asset_image::height);
    quad_image(rdram, ctx, word, p.texels, scaled(f >> 16, w, h, x, y), int32_t(w), int32_t(h), int32_t(w));
    out.call_dl(data::frame_second_dl);
}

// (cursor, item value, centre x, centre y; item flags)
void layout_draw_scaled_image_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), v = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const uint32_t f = arg_u32(rdram, ctx, 4);
    const uint32_t d = descriptor(v);
    const uint32_t image = call(rdram, ctx, img_cache_get, {rdram_read_u16(rdram, d + image_descriptor::id), 0});
    if (image == 0) return;
    Cursor out(rdram, word);
    out.call_dl(data::scaled_open_dl);
    // Three quarters of the flags' low byte is used as alpha, so 255 gives 191.
    out(kSetPrim, ((f & 0xFF) * 3) >> 2);
    const uint32_t w = rdram_read_u16(rdram, d + image_descriptor::width),
                   h = rdram_read_u16(rdram, d + image_descriptor::height);
    // The row width is the image width rounded up to a multiple of 16, while the drawn size uses
    // the true width: a 50 wide image has rows of 64.
    quad_image(rdram, ctx, word, image, scaled(f >> 16, w, h, x, y), int32_t(w), int32_t(h), int32_t((w + 15) & ~15u));
    out.call_dl(data::frame_second_dl);
}

// (cursor, picture number, centre x, centre y; ramp, item flags)
void layout_draw_picture_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), n0 = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), r = arg_s32(rdram, ctx, 4);
    const uint32_t f = arg_u32(rdram, ctx, 5);
    Cursor out(rdram, word);
    out.call_dl(data::sprite_open_dl);
    // layout_emit_picture_mesh only moves vertices and does not load them, so its callers must put
    // this load into the list first.
    out(0x040034CFu, physical(rdram, ctx, data::mesh_vtx));
    const uint32_t n = call(rdram, ctx, game::db_const_zero, {n0});
    // The picture shrinks into place as the ramp rises: at ramp 0, k is 320 and the size 150 x
    // 100; at ramp 255, k is 257 and the size 120 x 80. Half of that size is taken off below to
    // keep it centred.
    const int32_t k = 320 - div(r, 4), w = div(mul(k, 120), 255), h = div(mul(k, 80), 255);
    {
        StackFrame frame(ctx, 0x20);
        call(rdram, ctx, layout_emit_picture_mesh,
             {word, n, uint32_t(x - div(w, 2)), uint32_t(y - div(h, 2)), uint32_t(w), uint32_t(h), f});
    }
    out.call_dl(data::frame_second_dl);
}

// (cursor, picture number, x, y; width, height, mode)
void layout_emit_picture_mesh::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0);
    uint32_t n = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), w = arg_s32(rdram, ctx, 4),
                  h = arg_s32(rdram, ctx, 5);
    const uint32_t mode = arg_u32(rdram, ctx, 6);
    if (n == 0) n = kPictureZero;
    Cursor out(rdram, word);
    // Mode 0 draws the picture on the 3 x 3 mesh, vertices 0 to 8; any other mode uses a single
    // quad, vertices 9 to 12. Picture items pass their flags word as the mode, while entry markers
    // pass 1.
    if (mode == 0) {
        StackFrame frame(ctx, 0x20);
        if (int32_t(call(rdram, ctx, sprite_prepare_ci_pair, {word, 1, 80, 41, n, kMeshPalette})) == 0) return;
        // Vertices run row by row, v % 3 being the column and v / 3 the row. For 120 x 80 at (10,
        // 20), vertex 5 is column 2 of row 1 and goes to (130, 60).
        const int32_t xs[3] = {x, x + div(w, 2), x + w}, ys[3] = {y, y + div(h, 2), y + h};
        for (uint32_t v = 0; v < 9; ++v) out.position(v, xs[v % 3], ys[v / 3]);
        // Flipping the top bit turns an address based at 0x80000000 into a physical one.
        out(0x06000000u,
            rdram_read_u32(rdram, data::element_model_rec + element_model::kBytes * kMeshModel) ^ 0x80000000u);
        return;
    }
    if (int32_t(call(rdram, ctx, sprite_load_ci, {word, n + 1})) == 0) return;
    out.position(9, x, y);
    out.position(10, x + w, y);
    out.position(11, x, y + h);
    out.position(12, x + w, y + h);
    out(0xB1141816u, 0x00141612u);
}

// (cursor, entry, x, y; ramp)
void layout_draw_marker_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), k = arg_u32(rdram, ctx, 1);
    int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const uint32_t r = arg_u32(rdram, ctx, 4);
    // A second argument of -1 asks for the entry's head code; the loop at the end asks the same
    // function for pictures 0 to 4.
    const int32_t code = int32_t(call(rdram, ctx, menu_entry_marker_code, {k, uint32_t(-1)}));
    const auto head = [&](uint32_t i, int32_t px, int32_t py) {
        image_item(rdram, ctx, word, descriptor(i), px, py, r);
    };
    // A number after the head: its digit image, or a narrow gap for none.
    const auto numbered = [&](uint32_t head_image, int32_t advance, int32_t n) {
        // Both lambdas work on the method's own x, so what they add decides where the pictures
        // after the head begin.
        head(head_image, x, y);
        x += advance;
        if (n != 0) {
            head(287u + uint32_t(n), x, y); // wraps, as the console's addition does
            x += 20;
        } else {
            x += 8;
        }
    };
    // Negative codes must be tested first, because their high bits would pass the mask tests
    // below: -3 & 0xC0 is 0xC0. Code -3 draws head 281, then digit image 290 at x + 72, and the
    // pictures start at x + 92.
    if (code < 0) {
        // NEGU: the most negative code stays itself, as on the console.
        numbered(281, 72, int32_t(0u - uint32_t(code)));
    } else if ((code & 0xC0) == 0xC0) {
        // Both bits together form a case of their own, so they are tested before either bit alone.
        head(277, x, y);
        x += 72;
    } else if (code & 0x80) {
        if ((code & 1) == 0) {
            head(287, x + 4, y - 4);
            x += 58;
        } else {
            head(286, x, y);
            x += 72;
        }
    } else if (code & 0x40) {
        // The lowest bit picks between two heads: 0x40 gives image 285 and 0x41 gives 284.
        head(uint32_t(285 - (code & 1)), x, y);
        x += 104;
    } else {
        numbered(279, 52, code);
    }
    Cursor out(rdram, word);
    out.call_dl(data::sprite_open_dl);
    // One load serves all five pictures, since each of them only repositions the quad's corners.
    out(0x040034CFu, physical(rdram, ctx, data::mesh_vtx));
    y += 2;
    for (uint32_t i = 0; i < 5; ++i) {
        const uint32_t p = call(rdram, ctx, menu_entry_marker_code, {k, i});
        // An empty place does not move x, so the pictures close up: with only places 0 and 2
        // filled they stand at x and x + 32.
        if (p == 0) continue;
        StackFrame frame(ctx, 0x20);
        // The width stays 30 in steps of 32, leaving a gap of 2, while the height falls from 40 at
        // ramp 0 to 20 at ramp 255.
        call(rdram, ctx, layout_emit_picture_mesh,
             {word, p, uint32_t(x), uint32_t(y), 30, uint32_t(div(mul(512 - int32_t(r), 20), 255)), 1});
        x += 32;
    }
    out.call_dl(data::frame_second_dl);
}

// (cursor, band, x, y; ramp, not used)
void layout_draw_strip_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), k = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    // Two commands go out before it is known whether the image is ready. If it is not, putting the
    // position back drops them, so the list is left as it was found.
    const uint32_t before = rdram_read_u32(rdram, word);
    Cursor out(rdram, word);
    out.call_dl(data::sprite_open_dl);
    out(0x0400103Fu, physical(rdram, ctx, data::strip_vtx));
    // Band k starts at 24 * k in the shared image, so band 2 starts at 48.
    if (int32_t(call(rdram, ctx, sprite_load_ci_rows, {word, 24 * k, 24, kStripImage})) == 0) {
        rdram_write_u32(rdram, word, before);
        return;
    }
    out.position(0, x, y);
    out.position(1, x + 24, y);
    out.position(2, x, y + 16);
    out.position(3, x + 24, y + 16);
    out(0xB1020604u, 0x00020400u);
    out.call_dl(data::frame_second_dl);
}

// (cursor, x, y, ramp; item flags, show flags)
void layout_draw_reveal_picture::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0);
    const int32_t x = arg_s32(rdram, ctx, 1), y = arg_s32(rdram, ctx, 2);
    const uint32_t r = arg_u32(rdram, ctx, 3), f = arg_u32(rdram, ctx, 4), s = arg_u32(rdram, ctx, 5);
    const Parts p = image_parts(rdram, ctx, kRevealImage);
    // Nothing has been emitted at this point, so an image that is not ready needs no rollback
    // here, unlike in the strip item.
    if (p.contents == 0) return;
    Cursor out(rdram, word);
    out.call_dl(data::sprite_open_dl);
    palette16(out, p.palette);
    const uint32_t w = rdram_read_u16(rdram, p.contents + asset_image::width),
                   h = rdram_read_u16(rdram, p.contents + asset_image::height);
    {
        StackFrame frame(ctx, 0x30);
        // The ramp, item flags and show flags go through untouched; how much of the picture is
        // revealed is left to layout_emit_reveal. The palette has to be loaded before this call.
        call(rdram, ctx, layout_emit_reveal, {word, p.texels, uint32_t(x), uint32_t(y), w, h, w, r, f, s});
    }
    out.call_dl(data::frame_second_dl);
}

} // namespace frontend
