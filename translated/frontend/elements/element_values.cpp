// Labels and values on the element model's quads: a labelled value (with a class label for the
// weight variant), a button label on a shaded backing, a value out of a maximum, and the button
// of a stored custom entry.
#include <cstdio>

#include "../element_list.hpp"
#include "../elements.hpp"
#include "../fe.hpp"

namespace frontend {

using namespace game;
using namespace element_list;

namespace {

constexpr uint32_t kWeightVariant = 4;
constexpr uint16_t kNoValue = 0x8000;
constexpr uint32_t kWorkingEntry = 0x10, kSavedEntries = 15;
constexpr uint32_t kEmptyLabel = 0x2D0, kEmptyLabel1 = 0x2D1, kEmptyLabel2 = 0x2D5;

uint32_t string_id(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t id, uint32_t style) {
    return call(rdram, ctx, text_draw_string_id, {dl.word(), id, style});
}
void number(uint8_t* rdram, RegisterContext* ctx, List& dl, uint32_t value, uint32_t style) {
    call(rdram, ctx, text_load_number, {dl.word(), value, style});
}
uint32_t variant(const uint8_t* rdram, uint32_t e) { return rdram_read_u16(rdram, e + element_rec::code) & 0xFF; }

// The weight's class label: bands below 240, 273 and 294, and the rest.
uint32_t class_label(int32_t v) { return v < 240 ? 596 : v < 273 ? 597 : v < 294 ? 598 : 599; }

// The shaded backing quad at half the grey level and alpha, then the texture tint in full.
void backing(uint8_t* rdram, List& dl, uint32_t e, bool sync_first) {
    dl.out(kSetPrim, half_colour(rdram, e));
    if (sync_first) dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    quad(dl, 0);
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    dl.out(kSetPrim, full_colour(rdram, e));
}

} // namespace

// (cursor, element)
void elem_draw_value_panel::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), v = variant(rdram, e);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    if (v == kWeightVariant) {
        const uint16_t value = rdram_read_u16(rdram, e + element_rec::param2);
        if (value == kNoValue) return;
        string_id(rdram, ctx, dl, rdram_read_u16(rdram, data::value_labels + 2 * kWeightVariant), 8);
        quad(dl, 0);
        const int32_t factor = rdram_read_u16(rdram, data::unit_factors + 2 * rdram_read_u8(rdram, game::data::arena));
        number(rdram, ctx, dl, uint32_t(div(mul(value, mul(10, factor)), 300)), 0x80000018);
        quad(dl, 1);
        string_id(rdram, ctx, dl, class_label(value), 0x80000008);
        quad(dl, 2);
        return dl.store();
    }
    const int16_t value = rdram_read_s16(rdram, e + element_rec::value);
    if (value < 0) return;
    string_id(rdram, ctx, dl, rdram_read_u16(rdram, data::value_labels + 2 * v), 0x8008);
    quad(dl, 0);
    number(rdram, ctx, dl, uint32_t(int32_t(value)), 0x80008098); // text flags (bit 31: palette set), no address
    quad(dl, 1);
    dl.store();
}

// (cursor, element)
void elem_draw_button_label::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    backing(rdram, dl, e, false);
    call(rdram, ctx, elem_label_fit, {dl.word(), rdram_read_u16(rdram, data::button_labels + 2 * variant(rdram, e))});
    dl.store();
}

// (cursor, string id): the label on quad 0, its texture coordinates fitted to the
// text image
void elem_label_fit::body(uint8_t* rdram, RegisterContext* ctx) {
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    const uint32_t rec = string_id(rdram, ctx, dl, gpr_u32(ctx, reg::a1), 8);
    // Without an image record the quad keeps the coordinates it has.
    if (rec != 0) {
        const uint32_t w = uint32_t(rdram_read_s16(rdram, rec + text_image::width)) << 21;
        const uint32_t h = (uint32_t(rdram_read_s16(rdram, rec + text_image::height)) << 5) & 0xFFFF;
        dl.out(0xB2140000, 0);
        dl.out(0xB2140002, w);
        dl.out(0xB2140004, h);
        dl.out(0xB2140006, w | h);
    }
    quad(dl, 0);
    dl.store();
}

// (cursor, element)
void elem_draw_value_of_max::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), v = variant(rdram, e);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    string_id(rdram, ctx, dl, rdram_read_u16(rdram, data::of_max_labels + 2 * v), 8);
    dl.out(0x06000000, phys(data::of_max_dl));
    number(rdram, ctx, dl, rdram_read_u16(rdram, e + element_rec::param2), 0x80000018);
    quad(dl, 1);
    call(rdram, ctx, text_load_string, {dl.word(), data::of_max_separator, 0x80000008});
    quad(dl, 2);
    number(rdram, ctx, dl, rdram_read_u8(rdram, data::of_max_maxima + v), 0x80000018);
    quad(dl, 3);
    dl.store();
}

// (cursor, element)
void elem_draw_entry_button::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e = gpr_u32(ctx, reg::a1), v = variant(rdram, e);
    List dl(rdram, ctx, gpr_u32(ctx, reg::a0));
    backing(rdram, dl, e, true);
    // The save holds 15 entries: a higher selector without the working entry's bit names none.
    uint32_t entry = 0;
    if ((v & kWorkingEntry) || v < kSavedEntries) {
        entry = call(rdram, ctx, save_custom_entry, {v});
    } else {
        static bool told = false;
        told_once(told, "[krv][elements] custom entry %u is not one of the save's 15; shown empty\n", v);
    }
    if (entry == 0 || rdram_read_u8(rdram, entry) == 0) {
        const uint16_t p = rdram_read_u16(rdram, e + element_rec::param2);
        const uint32_t id = p == 1 ? kEmptyLabel1 : p == 2 ? kEmptyLabel2 : kEmptyLabel;
        call(rdram, ctx, elem_draw_string_quad, {dl.word(), id, 42, 8, 0});
    } else {
        const uint32_t rec = call(rdram, ctx, text_load_string, {dl.word(), entry, 8});
        call(rdram, ctx, elem_draw_text_quad, {dl.word(), rec, 36, 0});
    }
    dl.store();
}

} // namespace frontend
