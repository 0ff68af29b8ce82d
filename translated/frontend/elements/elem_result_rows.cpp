// Result rows: a bar tinted half-way to white with the row's category colour, its number and label,
// and for the later variants a character's or the working entry's name, or one slot's line (pad
// label in its side's colour, outcome, character name).
#include <cstdio>

#include "../elem_geometry.hpp"
#include "../elem_rows.hpp"
#include "../element_list.hpp"
#include "../fe.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;
using namespace element_list;
using namespace rows;

namespace {

// A port or an outcome is added to these string ids; ports 0 to 3 give 0x2C8 to 0x2CB, and one
// step further would already be the first outcome text.
constexpr uint32_t kPadLabels = 0x2C8, kOutcomeLabels = 0x2CC;
constexpr uint32_t kTintedVariants = 12, kNamedVariant = 6, kCategories = 6, kSlotLineCode = 0x7110;
constexpr uint32_t kWideText = 128;
// Bar, number, name with its vertices and fit, and the label fit, each load counted in full.
constexpr uint32_t kRowRoom = 24 + 3 * kLoadRoom;

uint32_t model_vertices(const uint8_t* rdram, uint32_t e) {
    const uint32_t def = rdram_read_u32(rdram, e + element_rec::def);
    return rdram_read_u32(rdram, data::element_model_rec +
                                     element_model::kBytes * rdram_read_u8(rdram, def + element_def::model) +
                                     element_model::vertices);
}
// A zero record counts as width 0, so a text without an image does not reach the squeeze.
int32_t width_of(const uint8_t* rdram, uint32_t rec) {
    return rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : 0;
}

// Texture coordinates (w, 0) and (w, 14) for slots a and b: a wide text squeezed into its quad.
void squeeze(List& dl, uint32_t a, uint32_t b, int32_t w) {
    // Rewrites the texture coordinates of a vertex that is already loaded. The command takes twice
    // the slot number, and coordinates carry five fraction bits: a width of 160 becomes 0x1400 in
    // the upper half, 14 rows become 0x1C0 in the lower.
    dl.out(0xB2140000u | 2 * a, uint32_t(w) << 21);
    dl.out(0xB2140000u | 2 * b, uint32_t(w) << 21 | 0x1C0);
}

void slot_line(uint8_t* rdram, RegisterContext* ctx, bool plain) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), s = gpr_u32(ctx, reg::a1);
    uint32_t f = 8;
    if (!plain) {
        const uint32_t m = rdram_read_u16(rdram, game::data::menu_mode_word) & 0xF0;
        // Mode 0x80 adds no colour bits. In mode 0x10 slot 0 gets 0x100 and the others 0x300; in
        // the remaining modes slots 0 and 1 both get 0x100.
        f |= m == 0x80 ? 0 : (s == 0 || (m != 0x10 && s == 1)) ? 0x100 : 0x300;
    }
    List dl(rdram, ctx, cursor_word);
    const uint32_t pad = call(rdram, ctx, slot_pad_port, {s});
    // These flags lack bit 31, while the two texts after it pass the bit and so rely on the
    // palette being set up; this one has to come first.
    call(rdram, ctx, text_draw_string_id, {dl.word(), kPadLabels + pad, f});
    quad(dl, 0);
    const uint32_t outcome = call(rdram, ctx, menu_side_outcome, {s});
    call(rdram, ctx, text_draw_string_id, {dl.word(), kOutcomeLabels + outcome, 0x80000018});
    dl.out(0xB2140008, 0x08000000);
    dl.out(0xB214000C, 0x080001C0);
    quad(dl, 1);
    const uint32_t name = call(rdram, ctx, slot_character_name, {s});
    const int32_t w = width_of(rdram, call(rdram, ctx, text_load_string, {dl.word(), name, 0x80000008}));
    if (w >= int32_t(kWideText)) squeeze(dl, 9, 11, w);
    quad(dl, 2);
    dl.store();
}

} // namespace

// (cursor, slot)
void elem_draw_slot_line::body(uint8_t* rdram, RegisterContext* ctx) { slot_line(rdram, ctx, false); }

// (cursor, slot): the pad label uncoloured
void elem_draw_slot_line_plain::body(uint8_t* rdram, RegisterContext* ctx) { slot_line(rdram, ctx, true); }

// (cursor, element)
void elem_draw_result_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    // Tested before anything is written, so a list without room drops the whole row and leaves the
    // cursor where it was.
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kRowRoom)) return;
    const uint32_t code = rdram_read_u16(rdram, e + element_rec::code), v = code & 0xFF;
    const uint32_t l = rdram_read_u8(rdram, e + element_rec::grey), a = rdram_read_u8(rdram, e + element_rec::alpha);
    const uint32_t value = rdram_read_u16(rdram, e + element_rec::param2), vertices = model_vertices(rdram, e);
    List dl(rdram, ctx, cursor_word);
    if (v < kTintedVariants) {
        const uint32_t t = data::elem_colour_table + 3 * (v % kCategories);
        uint32_t rgb = 0xFF;
        // Averages each colour byte with 255: 0 becomes 127, 100 becomes 177 and 255 stays. The
        // low byte is alpha, already 0xFF.
        for (uint32_t i = 0; i < 3; ++i) rgb |= ((rdram_read_u8(rdram, t + i) + 255u) / 2) << (24 - 8 * i);
        dl.out(kPipeSync, 0);
        // The row has loaded no vertices itself at this point, so slots 2 and 5 must already hold
        // the bar's when it is called.
        dl.out(0xB2100004, rgb);
        dl.out(0xB210000A, rgb);
    }
    dl.out(kSetPrim, prim(l >> 1, a >> 1));
    dl.out(kCombineFill0, kCombineFill1);
    dl.out(0xB10A0E04, 0x000A0400);
    if (code >= 0x710D && code <= 0x710F) {
        // Four vertices go to slots 8 to 11 for quad 2, drawn while the fill combiner is still
        // set; these codes return without any text.
        dl.out(0x0410103F, geometry::phys(vertices + 0x80));
        quad(dl, 2);
        return dl.store();
    }
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    dl.out(kSetPrim, prim(l, a));
    if (code == kSlotLineCode) {
        dl.out(0x0410103F, geometry::phys(vertices + 0x100));
        call(rdram, ctx, (value & 4) ? elem_draw_slot_line_plain : elem_draw_slot_line, {dl.word(), value});
        return dl.store();
    }
    if (v < kTintedVariants) {
        call(rdram, ctx, text_load_number, {dl.word(), value, 0x2018});
        quad(dl, 1);
        if (v >= kNamedVariant) {
            dl.out(kPipeSync, 0);
            // Eight new vertices replace slots 0 to 7, so the bar and the number must have been
            // drawn before this load.
            dl.out(0x0400207F, geometry::phys(vertices + 0x140));
            const int32_t sel = rdram_read_s8(rdram, e + element_rec::requested);
            uint32_t name = 0;
            // Bit 2 selects the working entry, with bit 0 passed along: 5 asks for 1 combined with
            // kWorkingEntryBit. Without bit 2 the value itself is the slot.
            if ((sel & 4) == 0) {
                name = call(rdram, ctx, slot_character_name, {uint32_t(sel)});
            } else {
                static bool told = false;
                name = call(rdram, ctx, save_custom_entry_name, {uint32_t(sel & 1) | kWorkingEntryBit});
                // A rejected name becomes 0, which skips both the text load and the squeeze below.
                if (!name_ends_in_field(rdram, name, kWorkingNameBytes, told)) name = 0;
            }
            const int32_t w = name == 0 ? 0 : width_of(rdram, call(rdram, ctx, text_load_string, {dl.word(), name, 8}));
            if (w >= int32_t(kWideText)) squeeze(dl, 5, 7, w);
            quad(dl, 1);
        }
    } else {
        call(rdram, ctx, text_load_number, {dl.word(), value, 0x1018});
        quad(dl, 1);
    }
    call(rdram, ctx, elem_label_fit, {dl.word(), rdram_read_u16(rdram, data::result_row_labels + 2 * v)});
    dl.store();
}

namespace rows {

// The flag belongs to the caller, so each call site reports once on its own. A zero address is
// refused silently, and the whole field must lie in RDRAM before a byte of it is read.
bool name_ends_in_field(const uint8_t* rdram, uint32_t at, uint32_t field, bool& told) {
    if (at == 0) return false;
    if (zarn::rdram_range_valid(at, field))
        for (uint32_t i = 0; i < field; ++i)
            if (rdram_read_u8(rdram, at + i) == 0) return true;
    told_once(told, "[krv][elements] a custom entry's name at %08X does not end within its %u bytes; not shown\n", at,
              field);
    return false;
}

} // namespace rows

} // namespace frontend
