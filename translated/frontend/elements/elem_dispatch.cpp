// The element-draw dispatcher: after the generic part of an element's list, the part its kind (the
// high byte of its code) adds: a picture of a table, a band of a picture, two textured quads,
// nothing, or the element routine of that kind; then the call of the element model's own list.
// Where a kind writes G_ENDDL, nothing after it (the model call included) is drawn.
#include <cstdio>
#include <utility>

#include "../fe.hpp"
#include "../layers.hpp"
#include "../menu_state.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

using namespace game;

namespace {

constexpr uint32_t kPictureImage = 85, kWideImage = 87, kPadImage = 79, kBandImage = 13;
// Codes 24 and 42 are whole codes compared in the default branch, not parameters of a kind.
constexpr uint32_t kBlinkCode = 24, kPreparedCode = 42, kPreparedImage = 61, kPreparedLine = 33;
// The commands the simple kinds append at most (two fixed-palette loads, their triangles and the
// model call); without that room in the menu half the kind's part is left out.
constexpr uint32_t kKindRoom = 48;
constexpr uint32_t kModelListOffset = 0x00;

// Holds the address of a cursor word in RDRAM, not the cursor itself. Direct commands and called
// routines advance the same word, so their output follows in the order of the calls.
class Dispatch {
public:
    Dispatch(uint8_t* rdram, RegisterContext* ctx, uint32_t c) : rdram_(rdram), ctx_(ctx), c_(c) {}

    // The word is read again for every command, because a routine run in between may have moved
    // it; a cached copy would overwrite that routine's commands.
    void out(uint32_t w0, uint32_t w1) {
        uint32_t p = rdram_read_u32(rdram_, c_);
        emit(rdram_, p, w0, w1);
        rdram_write_u32(rdram_, c_, p);
    }
    void end() { out(kEndDl, 0); }
    // A routine taking the local cursor first; its result.
    uint32_t run(const Routine& routine, std::initializer_list<uint32_t> rest) {
        // The cursor address always takes the first place, which leaves room for three more
        // arguments. The default case passes exactly four, so `rest` must not be longer than
        // three.
        uint32_t args[8] = {c_};
        size_t n = 1;
        for (uint32_t a : rest) args[n++] = a;
        StackFrame frame(ctx_, 0x20);
        switch (n) {
        case 1: return call(rdram_, ctx_, routine, {args[0]});
        case 2: return call(rdram_, ctx_, routine, {args[0], args[1]});
        case 3: return call(rdram_, ctx_, routine, {args[0], args[1], args[2]});
        default: return call(rdram_, ctx_, routine, {args[0], args[1], args[2], args[3]});
        }
    }
    uint32_t rows(uint32_t first, uint32_t count, uint32_t image) {
        return run(sprite_load_ci_rows, {first, count, image});
    }
    uint32_t picture(uint32_t image) { return run(sprite_load_ci, {image}); }
    uint32_t fixed(uint32_t descriptor) { return run(sprite_load_fixed_palette, {descriptor}); }
    // For routines that do not append to the list: no cursor is passed. The result is signed
    // because callers test for negatives, as with a slot that has no pad port.
    int32_t ask(const Routine& routine, std::initializer_list<uint32_t> args) {
        return int32_t(call(rdram_, ctx_, routine, args));
    }
    uint16_t u16(uint32_t a) const { return rdram_read_u16(rdram_, a); }

private:
    uint8_t* rdram_;
    RegisterContext* ctx_;
    uint32_t c_;
};

} // namespace

// (cursor, element)
void elem_dispatch::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    const uint32_t start = rdram_read_u32(rdram, cursor_word);
    // A limit of 0 means the list is not in a menu half, and no room test applies. When room is
    // short the return comes before anything is written, so the model call is left out too and the
    // cursor stays put.
    if (menu_dl_limit(rdram, start) != 0 && !menu_dl_fits(rdram, start, kKindRoom)) return;
    StackFrame frame = StackFrame::with_records(ctx, 0x10);
    const uint32_t c = frame.at(0);
    // The part is built through a local copy of the cursor. The caller's word changes only at the
    // very end, so a return added in between would drop all that was appended.
    rdram_write_u32(rdram, c, start);
    // Code 0x0612 splits into kind 6 and parameter 18, which for that kind selects the 64 rows
    // from row 1152.
    const uint32_t code = rdram_read_u16(rdram, e + element_rec::code), kind = code >> 8, p = code & 0xFF;
    const uint32_t def = rdram_read_u32(rdram, e + element_rec::def);
    const uint32_t m = data::element_model_rec + element_model::kBytes * rdram_read_u8(rdram, def + element_def::model);
    const uint32_t param = rdram_read_u16(rdram, e + element_rec::param2);
    Dispatch d(rdram, ctx, c);
    switch (kind) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
        // Codes 0x100..0x143 are pictures indexed by the low byte, so 0x105 uses descriptor 5;
        // 0x134 alone picks by the menu mode. From 0x144 up, kinds 2 to 4 included, the full code
        // is a string id.
        if (code < 0x144) {
            uint32_t q = p;
            if (code == 0x134) q = (rdram_read_u16(rdram, game::data::menu_mode_word) & 0xF0) == 0x20 ? 23 : 21;
            d.fixed(data::elem_image_descriptors + image_descriptor::kBytes * q);
        } else {
            d.run(text_draw_string_id, {code, 8});
            d.run(elem_draw_framed_text, {e});
        }
        break;
    case 0x05: d.run(elem_draw_frame_pair, {e, 86}); break;
    case 0x06: d.rows(64 * p, 64, kPictureImage); break;
    case 0x07: d.picture(kWideImage); break;
    case 0x0C:
        // The two quads are the model's vertices 0..7 or 8..15: a model with fewer draws neither.
        if (rdram_read_u16(rdram, m + element_model::count) < (p < 128 ? 8u : 16u)) {
            static bool told = false;
            told_once(
                told,
                "[krv][elements] code %04X: its model has too few vertices for its two quads; they are not drawn\n",
                code);
        } else if (p < 128) {
            d.fixed(data::frame_image_low);
            // F3DEX triangle bytes are slot numbers doubled: 02 06 04 and 02 04 00 are slots 1, 3,
            // 2 and 1, 2, 0, the first quad. The second quad uses slots 4..7, and the branch for
            // 128 and up uses 8..15 likewise.
            d.out(0xB1020604u, 0x00020400u);
            // The next load changes texture state, so the sync lets the first quad finish with the
            // old picture.
            d.out(kPipeSync, 0);
            d.fixed(data::symbol_images + image_descriptor::kBytes * (p & 15));
            d.out(0xB10A0E0Cu, 0x000A0C08u);
        } else {
            d.fixed(data::frame_image_high);
            d.out(0xB1121614u, 0x00121410u);
            d.out(kPipeSync, 0);
            d.fixed(data::symbol_images + image_descriptor::kBytes * (p & 15));
            d.out(0xB11A1E1Cu, 0x001A1C18u);
        }
        break;
    case 0x0D: d.run(elem_draw_frame_pair, {e, p == 0 ? 23u : 24u}); break;
    case 0x10: d.run(elem_draw_league_grid, {e}); break;
    case 0x11:
    // Parameter 3 gives row 64 * 5 = 320; the first two 64-row bands are never picked by this
    // kind.
    case 0x31: d.rows(64 * ((p & 7) + 2), 64, kPictureImage); break;
    case 0x12:
    case 0x22:
    case 0x32: d.run(elem_draw_side_name, {e}); break;
    case 0x13:
        d.run(elem_draw_number,
              {e, uint32_t(int32_t(rdram_read_s16(rdram, game::data::league_points + 2 * p))), 0x7000});
        break;
    case 0x21: d.rows(64 * (((p % 5) & 7) + 2), 64, kPictureImage); break;
    case 0x23: d.run(elem_draw_match_line, {p}); break;
    case 0x33: d.run(elem_draw_bracket_legs, {p}); break;
    case 0x40: d.end(); break;
    case 0x41: d.run(elem_draw_wide_name, {uint32_t(d.ask(slot_character_name, {p}))}); break;
    case 0x42:
        if (d.ask(slot_pad_port, {p}) >= 0)
            d.run(elem_draw_slot_badge, {e});
        else
            d.end();
        break;
    case 0x43: {
        int32_t k = d.ask(slot_pad_port, {p});
        if (k < 0) {
            d.end();
            break;
        }
        // Port 0 shows band 1 instead when the element's param2 is not zero. Bands are 24 rows
        // high, so port 2 starts at row 48.
        if (k == 0 && param != 0) k = 1;
        d.rows(uint32_t(24 * k), 24, kPadImage);
        break;
    }
    case 0x48: d.run(elem_draw_segment_meter, {e}); break;
    case 0x50: d.run(elem_draw_label, {e, uint32_t(d.ask(game::db_entry_of, {param, p & 3})), 0x10000}); break;
    case 0x52: d.picture(d.u16(data::picture_ids + picture_id::kind52 + 2 * p)); break;
    case 0x53: {
        const uint32_t vertices =
            uint32_t(d.ask(os::osVirtualToPhysical, {rdram_read_u32(rdram, m + element_model::vertices) + 16}));
        // Loads 18 vertices into slots 0..17 (18 * 16 - 1 = 0x11F in the low bits). The source is
        // 16 bytes past the model's vertex pointer, so its first vertex is skipped.
        d.out(0x0400491Fu, vertices);
        // The parameter is capped at 8, so larger values reuse that last table entry rather than
        // read past it.
        d.run(sprite_prepare16_ci_from_row, {0, d.u16(data::picture_ids + picture_id::kind53 + 2 * (p > 8 ? 8 : p))});
        break;
    }
    case 0x54: d.run(elem_draw_picture_badge, {e}); break;
    case 0x55: d.picture(d.u16(data::picture_ids + picture_id::kind55 + 2 * p)); break;
    case 0x56:
        // Ending the list first means the element shows nothing. The kind serves for what follows:
        // with a nonzero param2, and once anim_start_transition returns 0, it asks for the picture
        // and the model of that entry.
        d.end();
        if (param != 0 && d.ask(anim_start_transition, {uint32_t(-1), uint32_t(-1)}) == 0) {
            d.ask(menu_show_db_item_picture, {param});
            d.ask(scene_request_model, {param});
        }
        break;
    // The lowest bit of the shown value is dropped, so bands go in pairs and the parameter is
    // added to the pair: shown 5 with parameter 1 gives 16 * (4 + 1) = row 80.
    case 0x58: d.rows(16 * ((rdram_read_u8(rdram, e + element_rec::shown) & ~1u) + p), 32, kBandImage); break;
    case 0x59:
        d.run(elem_draw_label, {e,
                                p == 0 ? game::data::custom_work_entry + custom_work::first_name
                                       : game::data::custom_work_entry + custom_work::second_name,
                                0x10000});
        break;
    case 0x5A:
    case 0x5B: d.run(elem_draw_number, {e, p + 1, 0}); break;
    case 0x5C: d.run(elem_draw_number_strip, {e, m}); break;
    case 0x60: d.run(elem_draw_string_label, {e, 1}); break;
    case 0x61: d.run(elem_draw_string_label, {e, uint32_t(-1)}); break;
    case 0x62: {
        const uint32_t w = rdram_read_u32(rdram, data::string_pair_rows + 8 * p);
        const uint32_t s = rdram_read_u8(rdram, e + element_rec::shown),
                       t = rdram_read_u8(rdram, e + element_rec::target);
        // The row's offset is added modulo 256 to the shown and target values. An odd shown value
        // swaps the two, so the order is the same in both directions: with offset 10, both 3 to 4
        // and 4 to 3 pass strings 14 and 13.
        uint32_t a = (s + w) & 255, b = (t + w) & 255;
        if (s & 1) std::swap(a, b);
        d.run(elem_draw_string_pair,
              {e, d.u16(data::elem_label_strings + 2 * a), d.u16(data::elem_label_strings + 2 * b)});
        break;
    }
    case 0x63: d.run(elem_draw_string_label, {e, 0}); break;
    case 0x64: d.run(elem_draw_player_card, {e}); break;
    case 0x65: d.run(elem_draw_pad_panel, {e}); break;
    case 0x66: d.rows(24 * p, 24, kPadImage); break;
    case 0x67: d.run(elem_draw_value_panel, {e}); break;
    case 0x70: d.run(elem_draw_pie_chart, {e}); break;
    case 0x71: d.run(elem_draw_result_row, {e}); break;
    case 0x72: d.run(elem_draw_button_label, {e}); break;
    case 0x73: d.run(elem_draw_value_of_max, {e}); break;
    case 0x74: d.run(elem_draw_stats_row, {e}); break;
    case 0x75:
        if (p == 0)
            d.run(elem_draw_entry_stats_row, {e});
        else
            d.run(elem_draw_char_stats_row, {e, p - 1});
        break;
    case 0x76: d.run(elem_draw_indexed_string, {e}); break;
    case 0x77: d.run(elem_draw_scroll_bar, {e}); break;
    case 0x78: d.run(elem_draw_entry_button, {e}); break;
    case 0x79: d.run(elem_draw_custom_entry_card, {e}); break;
    case 0x7C: d.run(elem_draw_grid_text, {e}); break;
    case 0x7D: d.run(elem_draw_name_entry, {e}); break;
    case 0x7E: d.run(elem_draw_entry_names, {e}); break;
    case 0xFF: break;
    default:
        // Codes of kind 0 and of kinds without a case arrive here, which is why the whole code is
        // compared and not the parameter.
        if (code == kPreparedCode) {
            // A result of 0 from the prepare routine ends the list, so the model is not drawn with
            // whatever texture was loaded before.
            if (d.run(sprite_prepare_ci, {kPreparedLine, kPreparedImage}) == 0) d.end();
        } else if (code >= kDefaultPictureCount) {
            // The default table holds a picture for the first codes only; past it lie other tables.
            static bool told = false;
            told_once(told,
                      "[krv][elements] code %04X has no default picture (its table ends); the element is not drawn\n",
                      code);
            d.end();
        } else {
            d.picture(d.u16(data::picture_ids + 2 * code));
            // The picture is loaded in any case, but during the upper half of the pulse the list
            // ends before the model call, and the element blinks.
            if (code == kBlinkCode && rdram_read_u8(rdram, data::menu_pulse) >= 128) d.end();
        }
        break;
    }
    // The model's own list (its record's first word), drawn with the vertices elem_draw loaded. A
    // word that names no list in RDRAM is not called.
    uint32_t tail = rdram_read_u32(rdram, c);
    const uint32_t model_list = rdram_read_u32(rdram, m + kModelListOffset);
    if (zarn::rdram_range_valid(model_list, 8)) {
        // G_DL with a zero second byte is a call, not a jump: the model's list returns here, and
        // the commands of the next element can follow.
        emit(rdram, tail, 0x06000000u, model_list + 0x80000000u);
    } else {
        static bool told = false;
        told_once(told, "[krv][elements] an element model's list %08X is not in RDRAM; the model is not drawn\n",
                  model_list);
    }
    rdram_write_u32(rdram, cursor_word, tail);
}

} // namespace frontend
