// Strings and numbers of layout lists, drawn from their text images with the text palette in one
// of four styles the item flags choose: plain (stretched while it fades in), zoom and big zoom
// (shrinking to the text's size) and reveal (uncovered from the left or from the bottom). The
// layout entry's ramp drives the style; its show flags add alignment and size.
#include "../fe.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr uint32_t kZoom = 0x10000, kCentreV = 0x20000, kCentreH = 0x40000, kReveal = 0x80000, kBigZoom = 0x100000,
                   kWide = 0x8000;
constexpr uint32_t kShowDouble = 0x10, kShowNoZoom = 0x20, kShowRight = 0x100, kShowBottom = 0x200, kShowCentre = 0x400;
constexpr int32_t kWidest = 405;

int32_t mul(int32_t a, int32_t b) { return int32_t(uint32_t(a) * uint32_t(b)); }
int32_t div(int32_t a, int32_t b) { return int32_t(mips_div(a, b).quot); }

struct TextImage {
    uint32_t pixels = 0;
    int32_t row_width = 0, height = 0, width = 0;
};
// The text image of the word through the image cache; pixels 0 when it is not ready.
TextImage text_image_of(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t flags) {
    TextImage t;
    const uint32_t rec = call(rdram, ctx, img_cache_get, {word, flags});
    if (rec == 0) return t;
    t.pixels = rdram_read_u32(rdram, rec + text_image::buffer);
    t.row_width = rdram_read_s16(rdram, rec + text_image::padded_width);
    t.height = rdram_read_s16(rdram, rec + text_image::height);
    t.width = rdram_read_s16(rdram, rec + text_image::width);
    return t;
}

void call_dl(uint8_t* rdram, uint32_t word, uint32_t list) {
    uint32_t c = rdram_read_u32(rdram, word);
    emit(rdram, c, 0x06000000u, phys(list));
    rdram_write_u32(rdram, word, c);
}

// The drawn size before the zoom: widened, doubled, then kept within 405 pixels.
void base_size(int32_t& w, int32_t& h, uint32_t f, uint32_t s) {
    if (f & kWide) w = div(mul(w, 480), 320);
    if (s & kShowDouble) w = mul(w, 2), h = mul(h, 2);
    if (w > kWidest) h = div(mul(h, kWidest), w), w = kWidest;
}

void style(uint8_t* rdram, RegisterContext* ctx, uint32_t routine, uint32_t word, uint32_t text, int32_t x, int32_t y,
           int32_t k, uint32_t f, uint32_t s) {
    StackFrame frame(ctx, 0x20);
    call(rdram, ctx, routine, {word, text, uint32_t(x), uint32_t(y), uint32_t(k), f, s});
}

} // namespace

// (cursor, text word, x, y; ramp, item flags, show flags)
void layout_draw_text_item::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), text = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), r = arg_s32(rdram, ctx, 4);
    const uint32_t f = arg_u32(rdram, ctx, 5), s = arg_u32(rdram, ctx, 6);
    if (f & kZoom)
        style(rdram, ctx, layout_draw_text_zoom, word, text, x, y, 320 - div(r, 4), f, s);
    else if (f & kBigZoom)
        style(rdram, ctx, layout_draw_text_zoom, word, text, x, y, 768 - mul(2, r), f, s);
    else if (f & kReveal)
        style(rdram, ctx, layout_draw_text_reveal, word, text, x, y, r, f, s);
    else
        style(rdram, ctx, layout_draw_text_plain, word, text, x, y, r, f, s);
}

// (cursor, text word, x, y; ramp, item flags, show flags)
void layout_draw_text_plain::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), text = arg_u32(rdram, ctx, 1);
    int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const int32_t r = arg_s32(rdram, ctx, 4);
    const uint32_t f = arg_u32(rdram, ctx, 5), s = arg_u32(rdram, ctx, 6);
    const TextImage t = text_image_of(rdram, ctx, text, (f & 0xFFFF) | 8);
    if (t.pixels == 0) return;
    call(rdram, ctx, game::gfx_load_tlut16, {word});
    if ((f & kCentreH) || (s & kShowCentre)) x -= div(t.width, 2);
    if ((f & kCentreV) || (s & kShowCentre)) y -= div(t.height, 2);
    if (s & kShowRight) x -= t.width;
    if (s & kShowBottom) y -= t.height;
    StackFrame frame(ctx, 0x30);
    call(rdram, ctx, layout_emit_texrect_image,
         {word, t.pixels, 0, uint32_t(x), uint32_t(y), uint32_t(t.row_width), uint32_t(t.height), uint32_t(t.row_width),
          uint32_t(div(mul(t.height, 512 - r), 255))});
}

// (cursor, text word, centre x, centre y; zoom, item flags, show flags)
void layout_draw_text_zoom::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), text = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), k = arg_s32(rdram, ctx, 4);
    const uint32_t f = arg_u32(rdram, ctx, 5), s = arg_u32(rdram, ctx, 6);
    const TextImage t = text_image_of(rdram, ctx, text, f | 8);
    if (t.pixels == 0) return;
    call_dl(rdram, word, data::sprite_open_dl);
    call(rdram, ctx, game::gfx_load_tlut16, {word});
    int32_t w = t.width, h = t.height;
    base_size(w, h, f, s);
    if (!(s & kShowNoZoom)) w = div(mul(w, k), 255), h = div(mul(h, k), 255);
    {
        StackFrame frame(ctx, 0x30);
        call(rdram, ctx, layout_emit_quad_image,
             {word, t.pixels, uint32_t(x - div(w, 2)), uint32_t(y - div(h, 2)), uint32_t(t.width), uint32_t(t.height),
              uint32_t(w), uint32_t(h), uint32_t(t.row_width)});
    }
    call_dl(rdram, word, data::frame_second_dl);
}

// (cursor, text word, centre x, centre y; ramp, item flags, show flags)
void layout_draw_text_reveal::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), text = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3);
    const uint32_t r = arg_u32(rdram, ctx, 4), f = arg_u32(rdram, ctx, 5), s = arg_u32(rdram, ctx, 6);
    const TextImage t = text_image_of(rdram, ctx, text, f | 8);
    if (t.pixels == 0) return;
    call_dl(rdram, word, data::sprite_open_dl);
    call(rdram, ctx, game::gfx_load_tlut16, {word});
    {
        StackFrame frame(ctx, 0x30);
        call(rdram, ctx, layout_emit_reveal,
             {word, t.pixels, uint32_t(x), uint32_t(y), uint32_t(t.row_width), uint32_t(t.height), uint32_t(t.width), r,
              f, s});
    }
    call_dl(rdram, word, data::frame_second_dl);
}

// (cursor, texels, centre x, centre y; row width, height, width, ramp, item
// flags, show flags)
void layout_emit_reveal::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t word = arg_u32(rdram, ctx, 0), texels = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), row_width = arg_s32(rdram, ctx, 4);
    const int32_t height = arg_s32(rdram, ctx, 5), width = arg_s32(rdram, ctx, 6), r = arg_s32(rdram, ctx, 7);
    const uint32_t f = arg_u32(rdram, ctx, 8), s = arg_u32(rdram, ctx, 9);
    // The reveal scales by the row width or the height: an image without either shows nothing.
    if (row_width == 0 || height == 0) return;
    int32_t w = width, h = height;
    base_size(w, h, f, s);
    int32_t sw, sh, dw, dh, top;
    if (!(s & kShowBottom)) {
        sw = div(mul(row_width, r), 255), sh = height, dw = div(mul(sw, w), row_width), dh = h;
        top = y - div(h, 2);
    } else {
        sw = row_width, sh = div(mul(height, r), 255), dw = w, dh = div(mul(sh, h), height);
        top = y + h - dh - div(h, 2);
    }
    if (sw == 0 || sh == 0 || dw == 0 || dh == 0) return;
    StackFrame frame(ctx, 0x30);
    call(rdram, ctx, layout_emit_quad_image,
         {word, texels, uint32_t(x - div(w, 2)), uint32_t(top), uint32_t(sw), uint32_t(sh), uint32_t(dw), uint32_t(dh),
          uint32_t(row_width)});
}

} // namespace frontend
