// Layout lists: counted arrays of 12-byte items (an item word, a position and a flags word) drawn
// in order into the front end's 2-D display list, and the bars some items and the backdrop
// panels draw.
#include <cstdio>

#include "../fe.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr uint32_t kMarker = 0x10000000u; // set on items the layer manager stores itself
constexpr uint32_t kVerticalBar = 0x01000001u;
constexpr int32_t kScreenW = 480, kScreenH = 240;

// Sign-extends a halfword coordinate to the full argument word, so that -8 arrives at the callee
// as -8 and not as 65528.
uint32_t sx(int16_t v) { return uint32_t(int32_t(v)); }
// Addition as the console does it: an overflow wraps.
int32_t wrap_add(int32_t a, int32_t b, int32_t c) { return int32_t(uint32_t(a) + uint32_t(b) + uint32_t(c)); }

} // namespace

// The layout interpreter (cursor, layout list, ramp, show flags)
void layout_draw_list::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), list = gpr_u32(ctx, reg::a1);
    const uint32_t ramp = gpr_u32(ctx, reg::a2), show = gpr_u32(ctx, reg::a3);
    StackFrame frame(ctx, 0x30 + 0x10);
    // The draw calls below take the address of a word holding the display-list position and move
    // it on. They share this private copy, and the caller's word is updated once, at the end.
    const uint32_t local = frame.at(0x30);
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, kSetPrim, ramp & 0xFF);
    emit(rdram, c, kSetEnv, 0xFFFFFF00u);
    rdram_write_u32(rdram, local, c);
    const uint32_t first = rdram_read_u32(rdram, list + layout_list::items),
                   count = rdram_read_u32(rdram, list + layout_list::count);
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t item = first + layout_entry::kBytes * i;
        // Items past the end of RDRAM are not there: the list ends with the last one that is.
        if (!zarn::rdram_range_valid(item, layout_entry::kBytes)) {
            std::fprintf(stderr, "[krv][layout] list %08X: item %u of %u lies outside RDRAM; the rest is left out\n",
                         list, i, count);
            break;
        }
        // The layer manager's marker bit is dropped before the number is compared: 0x10000005 is
        // drawn as image 5, the same as a plain 5.
        const uint32_t w = rdram_read_u32(rdram, item + layout_entry::word), v = w & ~kMarker;
        const int16_t x = rdram_read_s16(rdram, item + layout_entry::x),
                      y = rdram_read_s16(rdram, item + layout_entry::y);
        const uint32_t f = rdram_read_u32(rdram, item + layout_entry::flags);
        // The tests run from the top bits down to plain number ranges. A set sign bit means text,
        // which covers the 0xC0000000 words made by layout_show_number; it has to be tested first
        // because the range tests below are unsigned.
        if (int32_t(w) < 0) {
            call(rdram, ctx, layout_draw_text_item, {local, v, sx(x), sx(y), ramp, f, show});
        } else if ((v & 0x6F000000u) == 0x01000000u) {
            const uint32_t low = v & 0x1FFFFFFu;
            // These two items draw nothing here. Their y is not a position but a backdrop target,
            // and -1 fills the place of the other target.
            if (low == 0x1000010u) {
                call(rdram, ctx, layout_set_backdrop_targets, {sx(y), uint32_t(-1)});
            } else if (low == 0x1000020u) {
                call(rdram, ctx, layout_set_backdrop_targets, {uint32_t(-1), sx(y)});
            } else {
                uint32_t p = rdram_read_u32(rdram, local);
                // The list opens with a black primitive colour; a bar needs white, with the ramp
                // as its alpha. The position is read back from the local word because earlier
                // items have moved it.
                emit(rdram, p, kSetPrim, 0xFFFFFF00u | (ramp & 0xFF));
                rdram_write_u32(rdram, local, p);
                call(rdram, ctx, layout_emit_bar, {local, v, sx(x), sx(y), f});
            }
        } else if ((v & 0x6F000000u) == 0x08000000u) {
            call(rdram, ctx, layout_draw_picture_item, {local, v & 0xFFF, sx(x), sx(y), ramp, f});
        } else if (v >= 32 && v <= 41) {
            call(rdram, ctx, layout_draw_scaled_ci_item, {local, v, sx(x), sx(y), f});
        } else if (v >= 300 && v <= 307) {
            call(rdram, ctx, layout_draw_scaled_image_item, {local, v, sx(x), sx(y), f});
        } else if (v >= 310 && v <= 317) {
            // Values 310 to 317 are entries 0 to 7. The layer manager builds them as 309 plus the
            // marker code's magnitude, so a code of 1 becomes 310 and reaches entry 0.
            call(rdram, ctx, layout_draw_marker_item, {local, v - 310, sx(x), sx(y), ramp});
        } else if (v >= 318 && v <= 322) {
            call(rdram, ctx, layout_draw_strip_item, {local, v - 318, sx(x), sx(y), ramp});
        } else if (v == 323) {
            call(rdram, ctx, layout_draw_reveal_picture, {local, sx(x), sx(y), ramp, f, show});
        } else if (v >= 325) {
            // Everything from 325 up is a text id, turned into its string first. The named ranges
            // above must be tested before this one and before the image table below.
            const uint32_t s = call(rdram, ctx, text_string_of_id, {v});
            call(rdram, ctx, layout_draw_text_item, {local, s, sx(x), sx(y), ramp, f, show});
        } else {
            // What is left are direct indexes into the image table: 0 to 31, 42 to 299, 308, 309
            // and 324.
            const uint32_t d = data::layout_image_table + image_descriptor::kBytes * v;
            int32_t px = x, py = y;
            // Two flag bits centre the image on its position, 0x20000 vertically and 0x40000
            // horizontally. Halves round down: a height of 25 moves it up by 12.
            if (f & 0x20000) py -= rdram_read_u16(rdram, d + image_descriptor::height) >> 1;
            if (f & 0x40000) px -= rdram_read_u16(rdram, d + image_descriptor::width) >> 1;
            call(rdram, ctx, layout_draw_image_item, {local, d, uint32_t(px), uint32_t(py), ramp});
        }
    }
    rdram_write_u32(rdram, cursor_word, rdram_read_u32(rdram, local));
}

// (cursor, bar command, x, y; length)
void layout_emit_bar::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = arg_u32(rdram, ctx, 0), command = arg_u32(rdram, ctx, 1);
    const int32_t x = arg_s32(rdram, ctx, 2), y = arg_s32(rdram, ctx, 3), length = arg_s32(rdram, ctx, 4);
    int32_t x0, x1, y0 = y, y1;
    if (command == kVerticalBar) {
        // A vertical bar is centred on x and runs down from y: length 50 at (100, 20) gives x 99
        // to 101 and y 20 to 69. Any other command runs to the right, giving x 100 to 149 and y 20
        // to 21.
        x0 = wrap_add(x, -1, 0), x1 = wrap_add(x, 1, 0), y1 = wrap_add(y, length, -1);
    } else {
        x0 = x, x1 = wrap_add(x, length, -1), y1 = wrap_add(y, 1, 0);
    }
    // Clipped before packing, since the fields below are 12 bits wide and a far edge beyond them
    // would wrap. Only the right and bottom edges are limited here.
    if (x1 >= kScreenW) x1 = kScreenW;
    if (y1 >= kScreenH) y1 = kScreenH;
    uint32_t c = rdram_read_u32(rdram, cursor_word);
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xFCFFFFFFu, 0xFFFDF6FBu);
    // Coordinates are packed in quarter pixels, x above y: a right edge of 149 is stored as 596.
    // The first word carries the far corner and the second the near one.
    emit(rdram, c, 0xE4000000u | ((uint32_t(x1) * 4 & 0xFFF) << 12) | (uint32_t(y1) * 4 & 0xFFC),
         (((uint32_t(x0) & 0x3FF) * 4) << 12) | (uint32_t(y0) * 4 & 0xFFF));
    emit(rdram, c, 0xB4000000u, 0);
    emit(rdram, c, 0xB3000000u, 0x04000400u);
    emit(rdram, c, kPipeSync, 0);
    emit(rdram, c, 0xFC5196A3u, 0x112CFE7Fu);
    rdram_write_u32(rdram, cursor_word, c);
}

} // namespace frontend
