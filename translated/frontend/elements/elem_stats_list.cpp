// The statistics tables: rows of labelled value pairs, the per-character win records and the
// working entry's summary, each on a background shaded by the row's parity and place in the list,
// and the scroll bar with its two arrows and a thumb sized to the visible window.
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

// A record is the five words that stat_numbers reads, the last at offset 0x10; roster numbers run
// from 0 to 99.
constexpr uint32_t kCharStatsBytes = 20, kRosterNumbers = 100;
constexpr uint32_t kArrowImage = 123;
// Widths in texels from which a text is squeezed; a text exactly at the limit already counts as
// too wide.
constexpr int32_t kNumberLimit = 38, kColouredLimit = 50, kWideLabel = 128, kWideName = 96;
// Five text loads with their fits and quads, and the background.
constexpr uint32_t kRowRoom = 32 + 5 * kLoadRoom, kEntryRowRoom = 32 + 7 * kLoadRoom, kBarRoom = 24 + kLoadRoom;

// Goes through unsigned arithmetic because signed overflow is undefined in C++; the sum wraps
// instead.
int32_t add(int32_t a, int32_t b) { return int32_t(uint32_t(a) + uint32_t(b)); }
int32_t width_of(const uint8_t* rdram, uint32_t rec) {
    return rec != 0 ? rdram_read_s16(rdram, rec + text_image::width) : 0;
}

void squeeze(List& dl, uint32_t a, uint32_t b, int32_t w) {
    dl.out(0xB2140000u | 2 * a, uint32_t(w) << 21);
    dl.out(0xB2140000u | 2 * b, uint32_t(w) << 21 | 0x1C0);
}

// The grey of row r: its parity in full and a gradient that stays below 64 over the list. A
// divisor of 0 (a count the screen logic should not set) leaves the parity alone.
uint32_t row_shade(int32_t r, int32_t scale, int32_t divisor) {
    const int32_t parity = 64 * (r & 1);
    // With a count of 20, row 7 of the statistics list gets 64 for its odd parity plus 128 * 7 /
    // 52 = 17, so 81.
    return uint32_t(divisor == 0 ? parity : add(parity, div(mul(scale, r), divisor))) & 0xFF;
}

void number_fit(uint8_t* rdram, RegisterContext* ctx, uint32_t word, uint32_t b, int32_t limit, uint32_t value,
                uint32_t flags) {
    call(rdram, ctx, elem_number_fit, {word, b, uint32_t(limit), value, flags});
}

// The first four words go through the fitting call on slots 4, 8, 12 and 16, and the fifth is
// drawn unfitted on quad 5. The coloured form steps its flags by 0x1000 per column, from
// 0x80003018 to 0x80006018.
void stat_numbers(uint8_t* rdram, RegisterContext* ctx, bool coloured) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), record = gpr_u32(ctx, reg::a1);
    List dl(rdram, ctx, cursor_word);
    // Text flags, not addresses: bit 31 says the palette is set up, the low half how it renders.
    for (uint32_t i = 0; i < 4; ++i)
        number_fit(rdram, ctx, dl.word(), 4 + 4 * i, coloured ? kColouredLimit : kNumberLimit,
                   rdram_read_u32(rdram, record + 4 * i), coloured ? 0x80003018u + 0x1000u * i : 0x80000018u);
    call(rdram, ctx, text_load_number, {dl.word(), rdram_read_u32(rdram, record + 0x10), 0x80002018});
    quad(dl, 5);
    dl.store();
}

// The shaded background of a data row: its own list between the shade and the element's colour.
void row_background(uint8_t* rdram, List& dl, uint32_t e, uint32_t shade, uint32_t list) {
    const uint32_t a = rdram_read_u8(rdram, e + element_rec::alpha);
    // The shade must be set before the background list is called, since that list is drawn with
    // it; the element's colour then replaces it for the texts that follow.
    dl.out(kSetPrim, prim(shade, a >> 1));
    dl.out(0x06000000, phys(list));
    dl.out(kSetPrim, full_colour(rdram, e));
}

} // namespace

// (cursor, first slot, width limit, value, text flags)
void elem_number_fit::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), b = gpr_u32(ctx, reg::a1) & 0x1F;
    const int32_t limit = gpr_s32(ctx, reg::a2);
    const uint32_t value = gpr_u32(ctx, reg::a3), flags = arg_u32(rdram, ctx, 4);
    List dl(rdram, ctx, cursor_word);
    const int32_t w = width_of(rdram, call(rdram, ctx, text_load_number, {dl.word(), value, flags}));
    if (w >= limit) {
        // Widens S to the text plus 7 texels (0xE0 is 7 * 32): a width of 40 gives 1504, or 47
        // texels. The pair changed is b and b + 2, whereas squeeze is given the odd slots of a
        // quad.
        const uint32_t s = (uint32_t(w) * 32 + 0xE0) << 16;
        dl.out(0xB2140000u | 2 * b, s);
        dl.out(0xB2140000u | 2 * (b + 2), s | 0x1C0);
    }
    // Two triangles over slots b to b + 3, with each index doubled as the command wants it: b = 4
    // gives 0xB10A0E0C and 0x000A0C08.
    dl.out(0xB1000000u | (2 * (b + 1)) << 16 | (2 * (b + 3)) << 8 | 2 * (b + 2),
           (2 * (b + 1)) << 16 | (2 * (b + 2)) << 8 | 2 * b);
    dl.store();
}

// (cursor, five words)
void elem_stat_numbers::body(uint8_t* rdram, RegisterContext* ctx) { stat_numbers(rdram, ctx, false); }

// (cursor, five words)
void elem_stat_numbers_coloured::body(uint8_t* rdram, RegisterContext* ctx) { stat_numbers(rdram, ctx, true); }

// (cursor, element)
void elem_draw_stats_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kRowRoom)) return;
    const uint32_t v = rdram_read_u16(rdram, e + element_rec::code) & 0xFF;
    const int32_t first = rdram_read_s32(rdram, data::menu_list_scroll),
                  count = rdram_read_s32(rdram, data::menu_list_extent);
    // Two positions are derived from the scroll value: r, from the element's parameter, picks the
    // shade and the numbers, while index, from the code's low byte, picks the label.
    const int32_t r = int32_t(uint32_t(first) + rdram_read_u16(rdram, e + element_rec::param2));
    List dl(rdram, ctx, cursor_word);
    if (v == 0) {
        dl.out(kSetPrim, half_colour(rdram, e));
        dl.out(0x06000000, phys(data::stats_header_dl));
        dl.out(kSetPrim, full_colour(rdram, e));
        // String id, text flags and texture coordinates of each title. The first lacks bit 31, so
        // it must be drawn before the three that count on a palette being there.
        const uint32_t titles[4][3] = {{0x283, 0x18, 0x08000000},
                                       {0x284, 0x80000018, 0x08000000},
                                       {0x285, 0x80000018, 0x09000000},
                                       {0x286, 0x80000018, 0x09000000}};
        for (uint32_t k = 0; k < 4; ++k) {
            call(rdram, ctx, text_draw_string_id, {dl.word(), titles[k][0], titles[k][1]});
            // Moves one edge of each title's quad to S = 64 or 72 texels: for k = 0 these are
            // slots 4 and 6, for k = 3 slots 16 and 18.
            dl.out(0xB2140000u | 8 * (k + 1), titles[k][2]);
            dl.out(0xB2140000u | (8 * (k + 1) + 4), titles[k][2] | 0x1C0);
            quad(dl, k + 1);
        }
        return dl.store();
    }
    // The divisor is twice count + 6, the number of rows the list holds; scale 128 over it keeps
    // the last row, 25 for a count of 20, at a gradient of 61.
    row_background(rdram, dl, e, row_shade(r, 128, add(mul(2, count), 12)), data::stats_row_dl);
    // Rows past the list (or before its start) end the element's list with their background.
    const int32_t index = int32_t(uint32_t(first) + v);
    const uint32_t label = data::stats_row_labels + 2 * uint32_t(index);
    const uint32_t words = data::stats_row_copy + 8 * uint32_t(r), words2 = data::stats_share + 8 * uint32_t(r);
    // Compared in 64 bits so that count + 6 cannot overflow. A count of 20 makes row 26 the first
    // one past the end.
    const bool past = int64_t(r) >= int64_t(count) + 6;
    // The label address is formed from index as unsigned, so a negative index has to be refused
    // here too; both number pairs need their full 8 bytes inside RDRAM.
    const bool outside = r < 0 || index < 0 || label >= kOverlayDataEnd || !zarn::rdram_range_valid(words, 8) ||
                         !zarn::rdram_range_valid(words2, 8);
    if (past || outside) {
        // Scrolling past the end is ordinary and stays silent; the other cases are reported once.
        if (!past) {
            static bool told = false;
            told_once(told,
                      "[krv][elements] statistics row %d lies before its list or past its label table; only its "
                      "background is drawn\n",
                      r);
        }
        dl.out(kEndDl, 0);
        return dl.store();
    }
    const int32_t w =
        width_of(rdram, call(rdram, ctx, text_draw_string_id, {dl.word(), rdram_read_u16(rdram, label), 8}));
    if (w >= kWideLabel) squeeze(dl, 1, 3, w);
    quad(dl, 0);
    for (uint32_t i = 0; i < 2; ++i)
        number_fit(rdram, ctx, dl.word(), 4 + 4 * i, kNumberLimit, rdram_read_u32(rdram, words + 4 * i), 0x80000018);
    // The second pair of numbers takes quads 3 and 4 directly, without the width fitting used for
    // the first pair.
    for (uint32_t i = 0; i < 2; ++i) {
        call(rdram, ctx, text_load_number, {dl.word(), rdram_read_u32(rdram, words2 + 4 * i), 0x80002018});
        quad(dl, 3 + i);
    }
    dl.store();
}

// (cursor, element, row offset)
void elem_draw_char_stats_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kRowRoom)) return;
    const int32_t count = rdram_read_s32(rdram, data::menu_list_extent);
    const int32_t r = int32_t(rdram_read_u32(rdram, data::menu_list_scroll) + gpr_u32(ctx, reg::a2));
    const uint32_t at_row = data::stats_row_copy + 4 * uint32_t(r);
    // The row's word is a roster number. An address outside RDRAM yields -1, which joins the
    // out-of-range numbers in the empty-row branch below.
    const int32_t n = zarn::rdram_range_valid(at_row, 4) ? rdram_read_s32(rdram, at_row) : -1;
    List dl(rdram, ctx, cursor_word);
    // Drawn before the roster number is tested, so an empty row still keeps its place in the
    // striping. For 10 rows the last one, r = 9, gets 64 + 57 = 121.
    row_background(rdram, dl, e, row_shade(r, 64, count), data::stats_char_row_dl);
    // A roster number outside the records (or a row outside RDRAM) shows an empty row.
    if (n < 0 || n >= int32_t(kRosterNumbers)) {
        static bool told = false;
        told_once(told,
                  "[krv][elements] statistics row of roster number %d: no such character record; the row is empty\n",
                  n);
        return dl.store();
    }
    // The name is reached in two steps, from roster number to database id to entry, while the
    // record further down is indexed by the roster number itself.
    const uint32_t id = call(rdram, ctx, game::db_id_of_number, {uint32_t(n)});
    const uint32_t name = call(rdram, ctx, game::db_entry_of, {id, 0});
    const int32_t w = width_of(rdram, call(rdram, ctx, text_load_string, {dl.word(), name, 8}));
    if (w >= kWideName) squeeze(dl, 1, 3, w);
    quad(dl, 0);
    call(rdram, ctx, elem_stat_numbers, {dl.word(), game::data::char_records + kCharStatsBytes * uint32_t(n)});
    dl.store();
}

// (cursor, element): the working custom entry's summary
void elem_draw_entry_stats_row::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kEntryRowRoom)) return;
    const bool swapped = rdram_read_u16(rdram, e + element_rec::param2) != 0;
    List dl(rdram, ctx, cursor_word);
    // The numbers call reads its five words through an RDRAM address, so they are built in a
    // 20-byte stack record that must stay alive until that call is done.
    StackFrame frame = StackFrame::with_records(ctx, 20);
    const uint32_t words = frame.at(0);
    const uint32_t matches = rdram_read_u32(rdram, game::data::custom_work_entry + 0x24);
    const uint32_t a = rdram_read_u32(rdram, game::data::custom_work_entry + 0x28),
                   b = rdram_read_u32(rdram, game::data::custom_work_entry + 0x2C);
    const uint32_t first = swapped ? b : a;
    rdram_write_u32(rdram, words + 0x00, matches);
    rdram_write_u32(rdram, words + 0x04, first);
    rdram_write_u32(rdram, words + 0x08, swapped ? a : b);
    rdram_write_u32(rdram, words + 0x0C, rdram_read_u32(rdram, game::data::custom_work_entry + 0x30));
    // Wins per thousand in whole numbers: 5 of 8 gives 625. No matches gives 0 instead of a
    // division by zero, and swapping changes whose share is shown.
    rdram_write_u32(rdram, words + 0x10, matches == 0 ? 0 : first * 1000u / matches);
    dl.out(kSetPrim, half_colour(rdram, e));
    dl.out(0x06000000, phys(data::stats_entry_row_dl));
    dl.out(kSetPrim, full_colour(rdram, e));
    call(rdram, ctx, text_draw_string_id, {dl.word(), 0x25F, 8});
    quad(dl, 0);
    call(rdram, ctx, elem_stat_numbers_coloured, {dl.word(), words});
    call(rdram, ctx, text_draw_string_id, {dl.word(), 0x265, 0x80000008});
    quad(dl, 6);
    dl.store();
}

// (cursor, element)
void elem_draw_scroll_bar::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t cursor_word = gpr_u32(ctx, reg::a0), e = gpr_u32(ctx, reg::a1);
    if (!geometry::room_for(rdram, rdram_read_u32(rdram, cursor_word), kBarRoom)) return;
    const uint32_t code = rdram_read_u16(rdram, e + element_rec::code),
                   a = rdram_read_u8(rdram, e + element_rec::alpha);
    // Bit 3 selects the eight-row bar. It also decides which bit lights the second arrow and which
    // quad carries it: bit 2 and quad 2 here, bit 1 and quad 1 on the six-row bar.
    const bool eight = (code & 8) != 0;
    List dl(rdram, ctx, cursor_word);
    dl.out(kPipeSync, 0);
    dl.out(kCombineTexel0, kCombineTexel1);
    call(rdram, ctx, sprite_load_ci_rows, {dl.word(), 0, 16, kArrowImage});
    // An arrow whose bit is clear is drawn at a quarter of the alpha, so 200 drops to 50. Both
    // arrows share the one image loaded above.
    dl.out(kSetPrim, (code & 1) ? a : a / 4);
    quad(dl, 0);
    if (!eight) {
        dl.out(kSetPrim, (code & 2) ? a : a >> 2);
        quad(dl, 1);
    } else {
        dl.out(kSetPrim, (code & 4) ? a : a / 4);
        quad(dl, 2);
    }
    dl.out(kPipeSync, 0);
    dl.out(kCombineFill0, kCombineFill1);
    const uint32_t pool = menu_vertex_take(rdram, 8);
    // Without vertices for the thumb and track, the arrows already emitted are kept.
    if (pool == 0) return dl.store();
    // Eight vertices go to slots 12 to 19, which are quads 3 and 4; the arrows' slots below them
    // stay as they were.
    dl.out(0x0418207F, phys(pool));
    const int32_t f = rdram_read_s32(rdram, data::menu_list_scroll), k = rdram_read_s32(rdram, data::menu_list_extent);
    const int32_t rows = eight ? 8 : 6, end = eight ? 78 : 54, divisor = eight ? k : k + 6;
    // A list the bar cannot divide by (a count of 0, or -6 on the six-row bar) shows the whole track.
    int32_t top = 6, bottom = end;
    if (divisor != 0) {
        const int32_t span = eight ? 72 : 48;
        // Scales scroll position and window onto the track. On the six-row bar with k = 18 and f =
        // 6, the divisor is 24, top is 48 * 6 / 24 + 6 = 18 and bottom is 576 / 24 + 6 = 30.
        top = add(div(mul(span, f), divisor), 6);
        bottom = add(div(add(mul(span, f), span * rows), divisor), 6);
    } else {
        static bool told = false;
        told_once(
            told,
            "[krv][elements] the scroll bar's list count %d leaves nothing to divide by; the thumb fills the track\n",
            k);
    }
    // A list shorter than the window would run off the track: 4 entries on the eight-row bar give
    // 150, cut to 78.
    if (bottom > end) bottom = end;
    // The first four corners are the thumb, set in by 2 units at the sides and top and by 1 at the
    // bottom; the last four are the whole track.
    const int32_t xy[8][2] = {{208, top + 2}, {218, top + 2}, {208, bottom - 1}, {218, bottom - 1},
                              {206, 6},       {220, 6},       {206, end},        {220, end}};
    for (uint32_t i = 0; i < 8; ++i)
        geometry::put_vertex(rdram, pool + kVertexBytes * i, xy[i][0], xy[i][1], 0xFFFFFFFF);
    dl.out(kSetPrim, a);
    quad(dl, 3);
    dl.out(kSetPrim, a >> 2);
    quad(dl, 4);
    dl.store();
}

} // namespace frontend
