// A player's card (a header in the player's colour over a column of up to eight entries: names,
// icons with captions, numbered entries with their indicators) and a controller slot's panel
// (tinted plates, indicators, a picture); both dimmed for a player or pad without a controller.
#include <cstdio>

#include "../elem_geometry.hpp"
#include "../elem_rows.hpp"
#include "../element_list.hpp"
#include "../fe.hpp"
#include "../layers.hpp"

namespace frontend {

using namespace game;
using namespace element_list;
using namespace rows;

namespace {

constexpr uint32_t kIndicatorImage = 123, kIndicatorA = 0x400, kIndicatorB = 0x800;
constexpr uint32_t kRows = 8;
// The kinds split into three ranges: 0 to 3 are names, 4 to 10 icons with captions, 11 and above
// numbered entries.
constexpr int32_t kIconKind = 4, kNumberedKind = 11, kIconCaptions = 26, kCaptionMin = 64;
// The header, then per row at most two indicator loads, a number and a caption with their triangles.
constexpr uint32_t kCardRoom = 16 + kRows * (8 + 4 * kLoadRoom), kPanelRoom = 16 + 3 * kLoadRoom;
// The alpha byte is 0 in all four, so the header is transparent at the corners that take the
// player's colour.
constexpr uint32_t kPlayerColours[4] = {0xFF000000, 0x007FFF00, 0xFFFF0000, 0x00FF0000};
// Only tints 0 to 2 have a row; the caller must rule out 3 before indexing.
constexpr uint32_t kPadTints[3] = {0x808080FF, 0x0000FFFF, 0xFF0000FF};

int32_t pad_count(const uint8_t* rdram) { return rdram_read_s32(rdram, data::fe_pad_count); }

// The string id of a card's table entry i, or -1 (logged) when the entry lies past the overlay's data.
int32_t card_string(const uint8_t* rdram, int32_t i) {
    // The lookup takes two steps: the card's table gives an index into the label strings, and that
    // entry gives the string id. The range is tested before the first read.
    const uint32_t at = data::player_card_strings + 2 * uint32_t(i);
    if (i < 0 || at >= kOverlayDataEnd) {
        static bool told = false;
        told_once(told, "[krv][elements] player card entry kind %d names no string; the row is empty\n", i);
        return -1;
    }
    return rdram_read_u16(rdram, data::elem_label_strings + 2 * rdram_read_u16(rdram, at));
}

uint32_t string_id(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t id, uint32_t style) {
    return call(rdram, ctx, text_draw_string_id, {dl.word(), id, style});
}

void name_row(uint8_t* rdram, RegisterContext* ctx, List& dl, int32_t kind, int32_t y) {
    const int32_t id = card_string(rdram, kind);
    // The string is checked before vertices are taken, so an empty row uses none of the pool.
    if (id < 0) return;
    const uint32_t v = menu_vertex_take(rdram, 4);
    if (v == 0) return;
    // The load is emitted before the vertices are written. That works because the list holds only
    // their address, and their size is not known until the string below has been loaded.
    dl.out(0x0400103F, phys(v));
    const uint32_t rec = string_id(rdram, ctx, dl, uint32_t(id), 8);
    const int32_t w = rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : 0;
    const int32_t h = rec != 0 ? rdram_read_s16(rdram, rec + text_image::height) : 0;
    // The quad is centred on x = 0 and scaled by 42/127: a 127-pixel name reaches from -42 to 42,
    // a 64-pixel one from -21 to 21. If the load failed, w is 0 and the quad has no area.
    const int32_t half = div(mul(w, 42), 127);
    vertex(rdram, v + 0x00, -half, y - 6, 0, 0, 0, 0xFFFFFFFF);
    vertex(rdram, v + 0x10, half, y - 6, 0, mul(w, 32), 0, 0xFFFFFFFF);
    vertex(rdram, v + 0x20, -half, y + 6, 0, 0, mul(h, 32), 0xFFFFFFFF);
    vertex(rdram, v + 0x30, half, y + 6, 0, mul(w, 32), mul(h, 32), 0xFFFFFFFF);
    dl.out(0xB1020604, 0x00020400);
}

void icon_row(uint8_t* rdram, RegisterContext* ctx, List& dl, int32_t kind, uint32_t number, uint32_t k) {
    // Six vertices are loaded but rows advance by 48 bytes, which is three vertices, so the lower
    // three of one row are also the upper three of the next.
    dl.out(0x0400185F, phys(data::player_card_vtx + 48 * k));
    call(rdram, ctx, text_load_font_cell, {dl.word(), number});
    // The icon is drawn on slots 1, 2, 4 and 5 and the caption on 0, 1, 3 and 4. Slots 1 and 4
    // serve both, so their texture coordinates are rewritten once the icon's triangles are out;
    // reordering these steps would distort one of the two.
    dl.out(0xB2140008, 0x00000200);
    dl.out(0xB214000A, 0x03000200);
    dl.out(0xB1040A08, 0x00040802);
    const uint32_t rec = string_id(
        rdram, ctx, dl, rdram_read_u16(rdram, data::elem_label_strings + 2 * uint32_t(kIconCaptions + kind)), 24);
    int32_t tw = rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : kCaptionMin;
    // Captions of up to 64 pixels, and failed loads, are mapped as 64 wide, so short text is not
    // stretched across the quad. Wider ones are squeezed into it.
    if (tw < kCaptionMin + 1) tw = kCaptionMin;
    const uint32_t s = uint32_t(tw) << 21;
    dl.out(0xB2140000, s);
    dl.out(0xB2140002, 0);
    dl.out(0xB2140006, s | 0x1C0);
    dl.out(0xB2140008, 0x1C0);
    dl.out(0xB1020806, 0x00020600);
}

void numbered_row(uint8_t* rdram, RegisterContext* ctx, List& dl, int32_t kind, uint32_t number, uint32_t param) {
    // Numbered kinds restart at table entry 0, so kinds 11 to 14 name the same strings as name
    // kinds 0 to 3.
    const int32_t id = card_string(rdram, kind - kNumberedKind);
    if (id < 0) return;
    // One load of 14 vertices serves the whole row: slots 0 to 5 for number and caption, 6 to 9
    // for the first indicator, 10 to 13 for the second.
    dl.out(0x040038DF, phys(data::player_card_row_vtx));
    if (param & kIndicatorA) {
        call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 48, 16, kIndicatorImage});
        dl.out(0xB10E1210, 0x000E100C);
    }
    if (param & kIndicatorB) {
        call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 32, 16, kIndicatorImage});
        dl.out(0xB1161A18, 0x00161814);
    }
    // The number is stored from 0 and shown from 1: a stored 2 reads 3.
    call(rdram, ctx, text_load_number, {dl.word(), number + 1, 8});
    dl.out(0xB1040A08, 0x00040802);
    string_id(rdram, ctx, dl, uint32_t(id), 24);
    dl.out(0xB1020806, 0x00020600);
}

} // namespace

// (cursor, element)
void elem_draw_player_card::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kCardRoom)) return;
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha), g = rdram_read_u8(rdram, e + element_rec::grey);
    // Bits 4 and 5 of the code choose the player, so p is 0 to 3 and fits the colour table.
    const uint32_t p = (rdram_read_u16(rdram, e + element_rec::code) >> 4) & 3;
    const uint32_t param = rdram_read_u16(rdram, e + element_rec::param2);
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    // A player without a controller: the card's shadow alone, at a quarter of the alpha.
    if (int32_t(p) >= pad_count(rdram)) {
        dl.out(kPipeSync, 0);
        dl.out(kSetPrim, a >> 2);
        dl.out(0xB10E1210, 0x000E100C);
        return dl.store();
    }
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, a >> 1);
    // The shadow uses slots 6 to 9 as loaded before this call. It has to be drawn first, since a
    // numbered row loads over those slots.
    dl.out(0xB10E1210, 0x000E100C);
    dl.out(kSetPrim, prim(g, a));
    dl.out(0x0400185F, phys(data::player_card_vtx + 48 * (param & 0xF)));
    // Slots 2 and 3 are recoloured after the load, while corners 0 and 5 keep the colours of the
    // vertex data, so the header shades from one to the other.
    dl.out(0xB2100004, kPlayerColours[p]);
    dl.out(0xB2100006, kPlayerColours[p]);
    dl.out(0xB1040A06, 0x00040600);
    dl.out(kPipeSync, 0);
    dl.out(kSetPrim, a);
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    for (uint32_t k = 0; k < kRows; ++k) {
        // Each player has eight words, 32 bytes. The low four bits are the number and the rest is
        // the kind: 0x53 is an icon row of kind 5 with number 3, 0xB2 a numbered row of kind 11
        // that shows 3.
        const int32_t word = rdram_read_s32(rdram, data::stats_share + 32 * p + 4 * k);
        const int32_t kind = word >> 4;
        const uint32_t number = uint32_t(word) & 0xF;
        if (kind < 0) {
            // A negative kind would index the card's string table before its start.
            static bool told = false;
            told_once(told, "[krv][elements] player card entry %08X has a negative kind; the row is empty\n",
                      uint32_t(word));
        } else if (kind < kIconKind) {
            name_row(rdram, ctx, dl, kind, int32_t(12 * k));
        } else if (kind < kNumberedKind) {
            icon_row(rdram, ctx, dl, kind, number, k);
        } else {
            numbered_row(rdram, ctx, dl, kind, number, param);
        }
    }
    dl.store();
}

// (cursor, element)
void elem_draw_pad_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kPanelRoom)) return;
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha),
                   code = rdram_read_u16(rdram, e + element_rec::code);
    // The low four bits of the code are the pad, compared with the pad count below. The whole low
    // byte also picks the picture.
    const uint32_t param = rdram_read_u16(rdram, e + element_rec::param2), n = code & 0xF;
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    // Tint 3 keeps the environment colour the element's draw set.
    if ((param & 3) != 3) dl.out(kSetEnv, kPadTints[param & 3]);
    dl.out(kSetPrim, 0xFFFFFF00u | (a >> 2));
    // The two plates lie on slots 4 to 7 and 8 to 11, both at a quarter of the alpha.
    dl.out(0xB10A0E0C, 0x000A0C08);
    dl.out(0xB1121614, 0x00121410);
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    if (int32_t(n) < pad_count(rdram)) {
        dl.out(kSetPrim, a);
        // The panel takes its indicators from rows 0 to 31 of the image, 16 rows each; the player
        // card uses rows 32 to 63 for the same two flags.
        if (param & kIndicatorA) {
            call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 0, 16, kIndicatorImage});
            dl.out(0xB11A1E1C, 0x001A1C18);
        }
        if (param & kIndicatorB) {
            call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 16, 16, kIndicatorImage});
            dl.out(0xB1222624, 0x00222420);
        }
    } else {
        call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 0, 16, kIndicatorImage});
        // Without a controller no indicator is drawn, and the picture below comes out at half
        // alpha.
        dl.out(kSetPrim, a >> 1);
    }
    // Descriptors are 8 bytes each and the index wraps at 256: a low byte of 0x12 gives 0x3A,
    // while 0xD8 comes round to 0.
    call(rdram, ctx, sprite_load_fixed_palette,
         {dl.word(), data::elem_image_descriptors + 8 * (((code & 0xFF) + 0x28) & 0xFF)});
    dl.out(0xB1020604, 0x00020400);
    dl.store();
}

} // namespace frontend
