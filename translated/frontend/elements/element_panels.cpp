// The small panels of the menus: string labels, string pairs, framed texts, indexed strings,
// numbers, pictures with a badge and the 16-cell number strip, each on the element's template
// quads with a tinted plate behind it.
#include <cstdio>

#include "../element_list.hpp"
#include "../elements.hpp"
#include "../fe.hpp"

namespace frontend {

using namespace game;
using namespace element_list;

namespace {

// Indexed strings sit in a row from 0x27D, so variant 4 asks for 0x27D + 4 = 0x281. The badge bit
// lies above the low byte of param2, and that low byte is dropped when the badge panel runs.
constexpr uint32_t kIndexedStrings = 0x27D, kBadgeImage = 124, kBadgeBit = 0x100;
// A mask, not a value: one of the bits 0x01, 0x02, 0x10 or 0x40 in the element's flags is enough
// to make the strip idle.
constexpr uint32_t kStripIdle = 0x53;
// The number's four vertices follow the cells directly: 16 cells of 64 bytes end at 0x400. A
// change to the cell count or size has to move this offset too.
constexpr uint32_t kStripNumberPlate = 0x400, kStripCellBytes = 64, kStripCells = 16;

uint32_t string_id(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t id, uint32_t style) {
    return call(rdram, ctx, text_draw_string_id, {dl.word(), id, style});
}
uint32_t low_byte(const uint8_t* rdram, uint32_t e) { return rdram_read_u16(rdram, e + element_rec::code) & 0xFF; }

// The plate behind a panel: the model's quad k at half the grey level and alpha.
void plate(uint8_t* rdram, List& dl, uint32_t e, uint32_t k) {
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    quad(dl, k);
}

} // namespace

// (cursor, element, mode)
void elem_draw_string_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const int32_t mode = gpr_s32(ctx, reg::a2);
    const uint32_t id = rdram_read_u16(rdram, data::elem_label_strings + 2 * low_byte(rdram, e));
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(kCombineFill0, kCombineFill1);
    quad(dl, 0);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, full_colour(rdram, e));
    dl.out(kCombineTexel0, kCombineTexel1);
    // In mode 0 the callee both loads the string and draws it on a quad of its own, so the
    // template quad is used here for the plate alone.
    if (mode == 0) {
        call(rdram, ctx, elem_draw_string_quad, {dl.word(), id, 42, 0, 0});
        return dl.store();
    }
    const uint32_t rec = string_id(rdram, ctx, dl, id, mode < 0 ? 24 : 8);
    // A text of 128 pixels or more is squeezed into the quad; without a record the quad keeps the
    // template's coordinates.
    const int32_t w = rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : 0;
    if (w >= 128) {
        // The low bits of the 0xB214 command hold twice the vertex number. Slot 0 rewrites
        // vertices 0 and 2, slot 2 rewrites vertices 1 and 3, so the mode picks which side edge
        // receives the text's width. The shift by 21 puts width x 32 in the upper half: 128 gives
        // s = 4096. 0x1C0 is 14 rows x 32.
        const uint32_t slot = mode < 0 ? 0 : 2;
        dl.out(0xB2140000u | slot, uint32_t(w) << 21);
        dl.out(0xB2140004u | slot, uint32_t(w) << 21 | 0x1C0);
    }
    quad(dl, 0);
    dl.store();
}

// (cursor, element, main string id, side string id)
void elem_draw_string_pair::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t main_id = gpr_u32(ctx, reg::a2), side_id = gpr_u32(ctx, reg::a3);
    List dl(rdram, ctx, cursor_word);
    plate(rdram, dl, e, 0);
    // Two triangles over vertices 4 to 7, split along the diagonal 4-7, where quad(dl, 1) would
    // split along 5-6. Here they still use the plate's colour and combine; the same pair after the
    // side string's load draws that text over them.
    dl.out(0xB10E0A08, 0x000E080C);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, full_colour(rdram, e));
    dl.out(kCombineTexel0, kCombineTexel1);
    string_id(rdram, ctx, dl, side_id, 8);
    dl.out(0xB10E0A08, 0x000E080C);
    // The main string is loaded last and no quad follows, so its texture is the one left current
    // when this list ends.
    string_id(rdram, ctx, dl, main_id, 8);
    dl.store();
}

// (cursor, element): the plate behind the text the dispatcher loaded
void elem_draw_framed_text::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    plate(rdram, dl, e, 0);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, full_colour(rdram, e));
    dl.store();
}

// (cursor, element)
void elem_draw_indexed_string::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), vv = low_byte(rdram, e);
    // Quad vv needs vertices 4vv .. 4vv + 3 of the 32 the microcode holds.
    if (vv > 7) {
        static bool told = false;
        told_once(told, "[krv][elements] indexed string %u names a quad past the 32 vertices; not drawn\n", vv);
        return;
    }
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    if (vv == 0) {
        string_id(rdram, ctx, dl, kIndexedStrings, 8);
    } else {
        string_id(rdram, ctx, dl, kIndexedStrings + vv, 24);
        if (vv == 1 || vv == 4) {
            // Vertices 4vv and 4vv + 2 get s = 0x0800, which is 64 texels x 32, whatever the
            // text's real width is. For vv = 4 these are vertices 16 and 18, giving the commands
            // 0xB2140020 and 0xB2140024.
            dl.out(0xB2140000u | 8 * vv, 0x08000000);
            dl.out(0xB2140000u | (8 * vv + 4), 0x080001C0);
        }
    }
    plate(rdram, dl, e, vv);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, full_colour(rdram, e));
    dl.out(kCombineTexel0, kCombineTexel1);
    quad(dl, vv);
    dl.store();
}

// (cursor, element, value, style)
void elem_draw_number::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), value = gpr_u32(ctx, reg::a2), style = gpr_u32(ctx, reg::a3);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    plate(rdram, dl, e, 1);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, full_colour(rdram, e));
    dl.out(kCombineTexel0, kCombineTexel1);
    call(rdram, ctx, text_load_number, {dl.word(), value, style | 0x18});
    quad(dl, 1);
    dl.store();
}

// (cursor, element)
void elem_draw_picture_badge::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1);
    const uint16_t badge = rdram_read_u16(rdram, e + element_rec::param2) & kBadgeBit;
    // The masked value is written back, so drawing changes the element: 0x1FF becomes 0x100 and
    // 0xFE becomes 0. The surviving bit makes the badge appear again on the next draw.
    rdram_write_u16(rdram, e + element_rec::param2, badge);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    if (badge) {
        dl.out(kPipeSync, 0);
        dl.out(kCombineTexel0, kCombineTexel1);
        call(rdram, ctx, sprite_load_ci, {dl.word(), kBadgeImage});
        quad(dl, 2);
        dl.out(kPipeSync, 0);
    }
    // The element's own picture is loaded after the badge has been drawn. In the other order the
    // badge image would be the one left current at the end.
    call(rdram, ctx, sprite_load_ci,
         {dl.word(), rdram_read_u16(rdram, data::elem_picture_ids + 2 * low_byte(rdram, e))});
    dl.store();
}

// (cursor, element, model record)
void elem_draw_number_strip::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), model = gpr_u32(ctx, reg::a2);
    const uint32_t cells = rdram_read_u32(rdram, model + element_model::vertices);
    int32_t sel = rdram_read_s8(rdram, e + element_rec::requested);
    // The strip has 16 cells: a selection outside them would read vertices past the strip.
    if (sel < 0 || sel > 15) {
        static bool told = false;
        told_once(told, "[krv][elements] strip cell %d lies outside 0..15; taken as the nearest\n", sel);
        sel = sel < 0 ? 0 : 15;
    }
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    // No cell index equals -1, so an idle strip draws all 16 cells in the loop.
    int32_t skip = -1;
    if ((rdram_read_u16(rdram, e + element_rec::flags) & kStripIdle) == 0) {
        dl.out(kPipeSync, 0);
        dl.out(kCombineTexel0, kCombineTexel1);
        dl.out(0x0400103F, phys(cells + kStripNumberPlate));
        call(rdram, ctx, text_load_number, {dl.word(), uint32_t(sel + 1), 24});
        quad(dl, 0);
        dl.out(kPipeSync, 0);
        dl.out(kCombineFill0, kCombineFill1);
        const uint32_t v = menu_vertex_take(rdram, 4);
        if (v == 0) return;
        dl.out(0x0400103F, phys(v));
        // Cells are 7 units wide and the row of 112 units is centred on 0: cell 0 spans -56 to -49
        // and cell 15 spans 49 to 56.
        const int32_t x0 = 7 * sel - 56, x1 = x0 + 7;
        vertex(rdram, v + 0x00, x0, -7, 0, 0, 0, 0xFFFFFFFF);
        vertex(rdram, v + 0x10, x1, -7, 0, 0, 0, 0xFFFFFFFF);
        vertex(rdram, v + 0x20, x0, 7, 0, 0, 0, 0xFFFFFFFF);
        vertex(rdram, v + 0x30, x1, 7, 0, 0, 0, 0xFFFFFFFF);
        quad(dl, 0);
        // The selected cell goes over its highlight before the element's colour is set, so that
        // colour reaches the other 15 cells and not this one. The loop then skips it, which keeps
        // it from being drawn twice.
        dl.out(0x0400103F, phys(cells + kStripCellBytes * uint32_t(sel)));
        quad(dl, 0);
        dl.out(kSetPrim, full_colour(rdram, e));
        skip = sel;
    } else {
        dl.out(kPipeSync, 0);
        dl.out(kCombineFill0, kCombineFill1);
        const uint32_t g = rdram_read_u8(rdram, e + element_rec::grey),
                       a = rdram_read_u8(rdram, e + element_rec::alpha);
        // Unlike the plates, an idle strip keeps its full grey level and halves the alpha alone:
        // grey 0x81 with alpha 0xC9 gives 0x81818164.
        dl.out(kSetPrim, prim(g, a >> 1));
    }
    for (uint32_t i = 0; i < kStripCells; ++i) {
        if (int32_t(i) == skip) continue;
        dl.out(0x0400103F, phys(cells + kStripCellBytes * i));
        quad(dl, 0);
    }
    dl.store();
}

// (cursor, element)
void elem_draw_nothing::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0);
    rdram_write_u32(rdram, cursor_word, rdram_read_u32(rdram, cursor_word));
}

} // namespace frontend
