// Custom entries' texts: a name-entry field (caption, edited string and the blinking block over the
// character at the text cursor), the working entry's two names, and a saved entry's card.
#include <cstdio>

#include "../elem_geometry.hpp"
#include "../elem_rows.hpp"
#include "../element_list.hpp"
#include "../fe.hpp"

namespace frontend {

using namespace game;
using namespace element_list;
using namespace rows;

namespace {

constexpr uint32_t kTypeCaptions = 0x2D5, kSecondCaption = 0x1D8;
constexpr int32_t kLastGridColumn = 14, kWideName = 99;
// Each reserve counts the string loads its element can make: caption and string for a field, two
// names, and two captions with two names for a card.
constexpr uint32_t kFieldRoom = 24 + 2 * kLoadRoom, kNamesRoom = 24 + 2 * kLoadRoom, kCardRoom = 16 + 4 * kLoadRoom;

// The caption is a string id and the string an address in game memory. Box is the first slot of
// the pair that forms one edge of the string's box; the other edge is always slots 4 and 5.
struct Field {
    uint32_t caption, string, box; // box 0: a field with a caption only
};
// Fields by the code's low byte; 3, 8 and those above 10 are none.
constexpr Field kFields[11] = {
    {0x2D4, game::data::custom_work_entry, 6},
    {0x2C6, game::data::custom_work_entry + custom_work::first_name, 6},
    {0x2C7, game::data::custom_work_entry + custom_work::second_name, 6},
    {0, 0, 0},
    {0x357, game::data::custom_work_entry, 8},
    {0x357, game::data::custom_work_entry, 10},
    {0x356, game::data::custom_work_entry + custom_work::first_name, 8},
    {0x356, game::data::custom_work_entry + custom_work::second_name, 10},
    {0, 0, 0},
    {0x2C6, 0, 0},
    {0x2C7, 0, 0},
};

// The string box: template slots 4, 5, n and n + 1.
void string_box(List& dl, uint32_t n) {
    // For n = 6 the words are B10C0E0A 000C0A08: triangles 6-7-5 and 6-5-4.
    dl.out(0xB1000000u | (2 * n) << 16 | (2 * n + 2) << 8 | 0x0A, (2 * n) << 16 | 0x0A08);
}

uint32_t load_string(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t text) {
    return call(rdram, ctx, text_load_string, {dl.word(), text, 0x80000008});
}

// A saved entry's name through its accessor, 0 when it does not end within its field.
uint32_t entry_name(uint8_t* rdram, RegisterContext* ctx, uint32_t accessor, uint32_t entry, bool& told) {
    // The working entry and the saved ones have name fields of different lengths, so the entry
    // number's working bit picks the limit. The caller owns the flag that keeps the log line to
    // one.
    const uint32_t name = call(rdram, ctx, accessor, {entry});
    return name_ends_in_field(rdram, name, (entry & kWorkingEntryBit) ? kWorkingNameBytes : kSavedNameBytes, told)
               ? name
               : 0;
}

// The card's name on quad k, squeezed from 99 pixels on into the quad (slots a and b).
void card_name(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t name, uint32_t k, uint32_t a, uint32_t b) {
    const uint32_t rec = name == 0 ? 0 : load_string(rdram, ctx, dl, name);
    const int32_t w = rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : 0;
    // From 99 pixels on, the right-hand corners get the image's full width as their texture
    // coordinate, in 1/32 texel: w = 120 gives 120 * 32 = 0xF00 in the upper half, and 0x1C0 is 14
    // texels down. Narrower names keep the template's coordinates. The change must come before the
    // quad that uses those corners.
    if (w >= kWideName) {
        dl.out(0xB2140000u | 2 * a, uint32_t(w) << 21);
        dl.out(0xB2140000u | 2 * b, uint32_t(w) << 21 | 0x1C0);
    }
    quad(dl, k);
}

} // namespace

// (cursor, element)
void elem_draw_name_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t n = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    // The range test comes first because the second half indexes the table; a zero caption marks
    // the unused rows.
    if (n >= 11 || kFields[n].caption == 0) {
        static bool told = false;
        told_once(told, "[krv][elements] name-entry field %u is not one of the fields; nothing is drawn\n", n);
        return;
    }
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kFieldRoom)) return;
    const Field& f = kFields[n];
    static bool told_name = false;
    // The edited string lies in the working entry; one that does not end within its field is not read.
    const bool readable = f.string != 0 && name_ends_in_field(rdram, f.string, kWorkingNameBytes, told_name);
    // The layers go in from back to front: plain boxes, the cursor block, then caption and string.
    // From here on every path has to end in store().
    List dl(rdram, ctx, cursor_word);
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    quad(dl, 0);
    if (f.string != 0) string_box(dl, f.box);
    // The block appears only on the field that scratch word 2 selects and while the grid cursor is
    // on a character column. It blinks by the pulse: values 0 to 63 hide it, 64 to 255 show it.
    // The width is measured from the string, so an unreadable one gets no block.
    if (readable && int32_t(n) == rdram_read_s32(rdram, scratch_word(2)) &&
        (rdram_read_u8(rdram, data::menu_pulse) & 0xC0) != 0 &&
        rdram_read_s32(rdram, scratch_word(0)) <= kLastGridColumn) {
        const uint32_t m =
            call(rdram, ctx, game::text_width_of_prefix, {f.string, 8, rdram_read_u32(rdram, scratch_word(3))});
        // The low half is the width before the character and the high half the character's own.
        // Both are scaled by 210/240 to the box: 48 and 12 give x0 = 42 and x1 = 52 + 1 = 53.
        const uint32_t lo = m & 0xFFFF, hi = m >> 16;
        const int32_t x0 = int32_t(lo * 210 / 240), x1 = int32_t((lo + hi) * 210 / 240 + 1);
        const uint32_t v = menu_vertex_take(rdram, 4);
        if (v != 0) {
            // The block's four vertices go to slots 16 to 19, because the template's slots are
            // needed again below for the caption and the string.
            dl.out(0x0420103F, phys(v));
            vertex(rdram, v + 0x00, x0, -6, 0, 0, 0, 0xFFFFFFFF);
            vertex(rdram, v + 0x10, x1, -6, 0, 0, 0, 0xFFFFFFFF);
            vertex(rdram, v + 0x20, x0, 8, 0, 0, 0, 0xFFFFFFFF);
            vertex(rdram, v + 0x30, x1, 8, 0, 0, 0, 0xFFFFFFFF);
            dl.out(0xB1222624, 0x00222420);
        }
    }
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    dl.out(kSetPrim, full_colour(rdram, e));
    call(rdram, ctx, text_draw_string_id, {dl.word(), f.caption, 8});
    quad(dl, 0);
    // The caption's quad must be emitted before this load puts another image in place. If the load
    // fails, the string's box is left out and the caption stays.
    if (readable && load_string(rdram, ctx, dl, f.string) != 0) string_box(dl, f.box);
    dl.store();
}

// (cursor, element): the working entry's two names
void elem_draw_entry_names::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kNamesRoom)) return;
    // Both names share this flag, so a bad first name silences the log for the second as well.
    static bool told = false;
    List dl(rdram, ctx, cursor_word);
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    for (uint32_t k = 0; k < 4; ++k) quad(dl, k);
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    dl.out(kSetPrim, full_colour(rdram, e));
    if (name_ends_in_field(rdram, game::data::custom_work_entry + custom_work::first_name, kWorkingNameBytes, told))
        load_string(rdram, ctx, dl, game::data::custom_work_entry + custom_work::first_name);
    // Each name spans two quads: the first name 0 and 1, the second 2 and 3. Each pair has to
    // follow its own load.
    quad(dl, 0);
    quad(dl, 1);
    dl.out(kPipeSync, 0);
    if (name_ends_in_field(rdram, game::data::custom_work_entry + custom_work::second_name, kWorkingNameBytes, told))
        load_string(rdram, ctx, dl, game::data::custom_work_entry + custom_work::second_name);
    quad(dl, 2);
    quad(dl, 3);
    dl.out(kPipeSync, 0);
    dl.store();
}

// (cursor, element)
void elem_draw_custom_entry_card::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kCardRoom)) return;
    const uint32_t entry = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    List dl(rdram, ctx, cursor_word);
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(0x06000000, phys(data::card_frame_dl));
    dl.out(kSetPrim, full_colour(rdram, e));
    const uint32_t type = call(rdram, ctx, save_custom_entry_byte, {entry});
    // Type 0 leaves the bare frame, which is already in the list, without any text.
    if (type == 0) return dl.store();
    static bool told = false;
    // The caption id is the base plus the type, so type 1 asks for 0x2D6; the base itself is never
    // requested because type 0 has returned.
    call(rdram, ctx, text_draw_string_id, {dl.word(), kTypeCaptions + type, 8});
    quad(dl, 0);
    card_name(rdram, ctx, dl, entry_name(rdram, ctx, save_custom_entry_name, entry, told), 1, 5, 7);
    call(rdram, ctx, text_draw_string_id, {dl.word(), kSecondCaption, 0x80000008});
    quad(dl, 2);
    // Quad 3 uses slots 12 to 15, so its right-hand corners are 13 and 15, just as 5 and 7 are for
    // quad 1.
    card_name(rdram, ctx, dl, entry_name(rdram, ctx, save_custom_entry_name2, entry, told), 3, 13, 15);
    dl.store();
}

} // namespace frontend
