// The statistics screen (26): a record's counters summed into six categories, their shares in
// thousandths and the pie's start angles, the screen's elements set for a slot's last match or a
// custom entry's two records, the pages stepped with L and R; and the slots' counters merged into
// the working custom entry.
#include <cstdio>

#include "../../shared.hpp"
#include "../screen_logic.hpp"
#include "../stats.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

// Pages 0 to 3 are slots. Bit 2 marks an entry page and bit 0 then selects record B, so page 4 is
// record A and page 5 is record B. On slot pages bit 0 is just part of the slot number.
constexpr uint32_t kSlots = 4, kPages = 6, kPageEntry = 0x04, kPageRecordB = 0x01;
constexpr uint32_t kScreenEntryList = 30, kScreenNameEntry = 31, kScreenCategory = 28;
// Category 2 is summed from the rows' second counter, while the other categories use the first.
constexpr uint32_t kSkippedRow = 56, kSecondCountedCategory = 2;

uint16_t mode_kind(const uint8_t* rdram) { return rdram_read_u16(rdram, game::data::menu_mode_word) & kModeKind; }
uint32_t row_at(uint32_t rec, uint32_t r) { return rec + stats_row::kBytes * r; }

// Sums a record's rows by category into 64-bit totals, eight bytes apart, which is the layout
// shares() reads.
void category_totals(uint8_t* rdram, uint32_t rec) {
    rdram_write_u32(rdram, data::stats_rows, rec);
    for (uint32_t g = 0; g < kCategories; ++g) {
        // The table lists boundaries: category g runs from entry g up to, but not including, entry
        // g + 1. It therefore needs one entry more than there are categories. An empty or reversed
        // range gives a total of 0.
        const uint32_t lo = rdram_read_u16(rdram, data::stats_category_rows + 2 * g),
                       hi = rdram_read_u16(rdram, data::stats_category_rows + 2 * g + 2);
        if (hi > kStatsRows && lo < hi)
            std::fprintf(
                stderr,
                "[krv] stats_category_totals: category %u ends at row %u past the record's %u; the rest left out\n", g,
                hi, kStatsRows);
        uint64_t total = 0;
        // The second bound keeps reads inside the record when the table runs past its last row.
        for (uint32_t r = lo; r < hi && r < kStatsRows; ++r)
            total += rdram_read_u32(rdram, row_at(rec, r) +
                                               (g == kSecondCountedCategory ? stats_row::second : stats_row::first));
        rdram_write_u64(rdram, data::stats_totals + 8 * g, total);
    }
}

// Turns n 64-bit values into shares that add up to exactly 1000, and returns the sum of their low
// words. The caller must have checked n and the address range.
uint32_t shares(uint8_t* rdram, uint32_t values, uint32_t n) {
    rdram_write_u32(rdram, data::menu_list_extent, n);
    uint32_t sum = 0;
    for (uint32_t i = 0; i < n; ++i) sum += uint32_t(rdram_read_u64(rdram, values + 8 * i));
    // With nothing to divide by, the shares are cleared so that none from an earlier record
    // remain, and the 0 returned tells stats_share_angles to draw an empty pie.
    if (sum == 0) {
        for (uint32_t i = 0; i < n; ++i) rdram_write_u32(rdram, data::stats_share + 4 * i, 0);
        return 0;
    }
    // The divisor is the low-word sum widened with its sign, as the game's 64-bit division takes it.
    const uint64_t d = uint64_t(int64_t(int32_t(sum)));
    uint32_t q = 0, largest = 0;
    for (uint32_t i = 0; i < n; ++i) {
        const int32_t share = int32_t(uint32_t(rdram_read_u64(rdram, values + 8 * i) * 1000 / d));
        rdram_write_u32(rdram, data::stats_share + 4 * i, uint32_t(share));
        q += uint32_t(share);
        // The comparison is strict, so the earliest of equal shares is kept. The share has to be
        // stored before this test, because on the first pass it is compared with itself.
        if (share > rdram_read_s32(rdram, data::stats_share + 4 * largest)) largest = i;
    }
    const uint32_t at = data::stats_share + 4 * largest;
    // Truncation can leave the shares short of 1000, and the largest one takes up the difference.
    // Values of 1, 1 and 1 give 333 each, 999 in all, so the first becomes 334.
    rdram_write_u32(rdram, at, rdram_read_u32(rdram, at) + (1000 - q));
    return sum;
}

bool count_ok(int32_t n, const char* routine) {
    // The shares hold six words and the angles eight (n + 2 at most).
    if (n >= 0 && n <= int32_t(kCategories)) return true;
    std::fprintf(stderr, "[krv] %s: count %d refused (0..%u)\n", routine, n, kCategories);
    return false;
}

uint32_t element(const uint8_t* rdram, uint32_t screen, uint32_t k) { return screen_element(rdram, screen, k); }
void set_help(uint8_t* rdram, uint32_t el, int32_t v) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::layer, uint16_t(v));
}
void show(uint8_t* rdram, uint32_t el, bool shown) {
    if (shown)
        element_flags_clear(rdram, el, kElHidden);
    else
        element_flags_set(rdram, el, kElHidden);
}
// The element's definition's y and help layer (0 without a definition).
int32_t def_y(const uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    return def == 0 ? 0 : rdram_read_s16(rdram, def + element_def::y);
}
int32_t def_help(const uint8_t* rdram, uint32_t el) {
    const uint32_t def = rdram_read_u32(rdram, el + element_rec::def);
    return def == 0 ? 0 : rdram_read_s16(rdram, def + element_def::layer);
}
void set_y(uint8_t* rdram, uint32_t el, int32_t y) {
    if (el != 0) rdram_write_f32(rdram, el + element_rec::y, float(y));
}
// The level comes from the screen's definition, not its live record, so it is unaffected by
// earlier calls to set_level.
int32_t def_level(const uint8_t* rdram, uint32_t s) {
    const uint32_t def = rdram_read_u32(rdram, screen_at(s) + screen_rec::def);
    return def == 0 ? 0 : rdram_read_s8(rdram, def + screen_def::scroll);
}
void set_level(uint8_t* rdram, uint32_t s, int32_t v) {
    rdram_write_u16(rdram, screen_at(s) + screen_rec::scroll, uint16_t(v));
}

// Fills the whole screen for one page. Positions and help layers are worked out from the element
// definitions rather than from current values, so changing pages repeatedly does not make the
// offsets pile up.
void fill_stats_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t page) {
    rdram_write_u32(rdram, data::menu_side_confirm, page);
    const bool entry = (page & kPageEntry) != 0, record_b = (page & kPageRecordB) != 0;
    const uint32_t rec = entry ? (record_b ? game::data::custom_work_entry + custom_work::stats_b
                                           : game::data::custom_work_entry + custom_work::stats_a)
                               : slot_stats_at(page);
    // The order matters: this call fills stats_totals, the next one reads it, and that in turn
    // leaves in stats_share the shares shown just below.
    call(rdram, ctx, stats_category_totals, {rec});
    call(rdram, ctx, stats_share_angles, {data::stats_totals, kCategories});

    constexpr uint32_t s = kScreenStats;
    for (uint32_t k = 1; k <= kCategories; ++k)
        element_set_datum(rdram, element(rdram, s, k), rdram_read_u32(rdram, data::stats_share + 4 * (k - 1)));
    uint32_t counted = 0;
    for (uint32_t i = 0; i < kResultCounterCount; ++i) counted += rdram_read_u8(rdram, game::data::result_ratings + i);
    element_set_datum(rdram, element(rdram, s, 7), counted);
    const uint32_t e0 = element(rdram, s, 0);
    // Element 0 also remembers the page. menu_stats_page_step reads it back from there, so it is
    // set even on entry pages, where the element is hidden.
    element_set_datum(rdram, e0, page);

    const uint32_t kind = mode_kind(rdram);
    const bool single_or_three = kind == 1 || kind == 3;
    show(rdram, e0, !entry);
    for (uint32_t k = 1; k <= kCategories; ++k) {
        const uint32_t el = element(rdram, s, k);
        if (el == 0) continue;
        // On entry pages the categories move in two groups of three, by 21, 14 and 7 units.
        // Categories 1 and 4 thus get 21, and 3 and 6 get 7. Slot pages use the defined positions.
        const int32_t shift = entry ? 21 - 7 * int32_t((k - 1) % 3) : 0;
        set_y(rdram, el, def_y(rdram, el) + shift);
        set_help(rdram, el, def_help(rdram, el) + (entry ? 1 : 0));
    }
    const uint32_t e7 = element(rdram, s, 7), e8 = element(rdram, s, 8), e9 = element(rdram, s, 9),
                   e10 = element(rdram, s, 10), e11 = element(rdram, s, 11), e12 = element(rdram, s, 12),
                   e13 = element(rdram, s, 13);
    show(rdram, e7, !entry);
    if (!entry && e7 != 0) set_help(rdram, e7, def_help(rdram, e7));
    if (!entry && kind == 1) {
        show(rdram, e8, true);
        const uint32_t listed = element(rdram, kScreenEntryList, 18);
        // A missing list element is treated as a datum of 0, which selects help 311.
        const int32_t datum = listed == 0 ? 0 : rdram_read_s16(rdram, listed + element_rec::param2);
        set_help(rdram, e8, datum == 0 ? 311 : 310);
    } else {
        show(rdram, e8, false);
    }
    element_set_code(rdram, e9, entry ? 0x7202 : 0x7201);
    show(rdram, e10, !entry && single_or_three);
    show(rdram, e11, entry);
    show(rdram, e12, entry);
    if (entry) {
        element_set_datum(rdram, e11, page & kPageRecordB);
        // Record A gives code 0x7910 and record B gives 0x7911.
        element_set_code(rdram, e12, 0x7910 | (page & kPageRecordB));
    }
    if (e13 != 0) set_y(rdram, e13, def_y(rdram, e13) - (entry ? 0 : 21));

    if (entry) {
        // The entry's match record as the summary reads it: record B shows the other side's view.
        const uint32_t m = game::data::custom_work_entry + custom_work::record;
        const uint32_t total = rdram_read_u32(rdram, m + char_record::total),
                       wins = rdram_read_u32(rdram, m + char_record::wins),
                       losses = rdram_read_u32(rdram, m + char_record::losses);
        // The five words are laid out as total, wins, losses, draws and ratio, although they are
        // not written in that order. For record B the wins and losses trade places, while the
        // total and draws are the same from either side.
        rdram_write_u32(rdram, data::stats_row_copy + 0, total);
        rdram_write_u32(rdram, data::stats_row_copy + 12, rdram_read_u32(rdram, m + char_record::draws));
        rdram_write_u32(rdram, data::stats_row_copy + 4, record_b ? losses : wins);
        rdram_write_u32(rdram, data::stats_row_copy + 8, record_b ? wins : losses);
        rdram_write_u32(rdram, data::stats_row_copy + 16,
                        record_b ? rdram_read_u32(rdram, m + char_record::ratio) : per_mille(losses, total));
    } else {
        set_level(rdram, s, def_level(rdram, s));
        // On slot pages these two screens go one level below their own definition. Entry pages
        // change neither their levels nor that of the statistics screen.
        for (uint32_t o : {kScreenEntryList, kScreenNameEntry}) set_level(rdram, o, def_level(rdram, o) - 1);
    }
    // The level is read from the live record, after the slot branch may have reset it, so the
    // tally and category screens end up one above the statistics screen on either sort of page.
    const int32_t level = rdram_read_s16(rdram, screen_at(s) + screen_rec::scroll);
    for (uint32_t o : {kScreenTally, kScreenCategory}) set_level(rdram, o, level + 1);
    // Without element 0 the page argument stands in, so the help text still matches what is
    // displayed.
    const int32_t shown_page = e0 == 0 ? int32_t(page) : rdram_read_s16(rdram, e0 + element_rec::param2);
    set_help(rdram, e9, (shown_page & kPageEntry) ? 314 : single_or_three ? 315 : 316);
}

} // namespace

// Each row's first counter raised to its second
void slot_records_update_bests::body(uint8_t* rdram, RegisterContext*) {
    // Works on all four slots, used or not. The second counter is left alone: a row of 3 and 5
    // becomes 5 and 5, while 7 and 5 stays as it is.
    for (uint32_t s = 0; s < kSlots; ++s)
        for (uint32_t r = 0; r < kStatsRows; ++r) {
            const uint32_t row = row_at(slot_stats_at(s), r);
            const uint32_t second = rdram_read_u32(rdram, row + stats_row::second);
            if (rdram_read_u32(rdram, row + stats_row::first) < second)
                rdram_write_u32(rdram, row + stats_row::first, second);
        }
}

// (record)
void stats_category_totals::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t rec = gpr_u32(ctx, reg::a0);
    // The whole record is checked before any row is read. A refused one leaves the totals of the
    // previous call in place.
    if (!zarn::rdram_range_valid(rec, kStatsRecordBytes)) {
        std::fprintf(stderr, "[krv] stats_category_totals: record %08X outside RDRAM refused\n", rec);
        return;
    }
    category_totals(rdram, rec);
}

// (values, n) -> the low words' sum
void stats_shares::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t values = gpr_u32(ctx, reg::a0);
    const int32_t n = gpr_s32(ctx, reg::a1);
    // The count is checked first, so a negative n never reaches the size calculation. Zero is
    // accepted and gives a sum of 0.
    if (!count_ok(n, "stats_shares") || !zarn::rdram_range_valid(values, 8 * uint32_t(n))) {
        set_result_u32(ctx, 0);
        return;
    }
    set_result_u32(ctx, shares(rdram, values, uint32_t(n)));
}

// (values, n) -> the low words' sum
void stats_share_angles::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t values = gpr_u32(ctx, reg::a0);
    const int32_t n = gpr_s32(ctx, reg::a1);
    if (!count_ok(n, "stats_share_angles")) {
        set_result_u32(ctx, 0);
        return;
    }
    // The shares are computed through the routine, which also sets menu_list_extent to n. Its
    // returned sum later decides how the angles are closed.
    const uint32_t sum = call(rdram, ctx, stats_shares, {values, uint32_t(n)});
    rdram_write_u32(rdram, data::menu_list_scroll, uint32_t(n));
    uint32_t cumulative = 0; // wraps as the game's word does
    for (int32_t i = 0; i < n; ++i) {
        // Each slice starts where the ones before it end. If the slices are categories with shares
        // 500, 300 and 200 in that order, the angles are 0, 180 and 288, followed by the closing
        // 360.
        rdram_write_u32(rdram, data::stats_angles + 4 * uint32_t(i), uint32_t(int32_t(cumulative * 360) / 1000));
        // Slices follow their own order, not that of the categories: this byte table names the
        // category each slice shows.
        const uint32_t g = rdram_read_u8(rdram, data::elem_pie_category + uint32_t(i));
        // A slice naming no category adds nothing.
        if (g < kCategories) cumulative += rdram_read_u32(rdram, data::stats_share + 4 * g);
    }
    if (sum != 0) {
        rdram_write_u32(rdram, data::stats_angles + 4 * uint32_t(n), 360);
    } else {
        // With a sum of 0, slice n runs from 0 to 360 and fills the circle in place of the real
        // slices. This is the case that needs n + 2 words, eight for six categories.
        rdram_write_u32(rdram, data::stats_angles + 4 * uint32_t(n), 0);
        rdram_write_u32(rdram, data::stats_angles + 4 * uint32_t(n + 1), 360);
    }
    set_result_u32(ctx, sum);
}

// (page 0..3 a slot, 4 and 5 the working entry's records A and B)
void menu_fill_stats_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t page = gpr_s32(ctx, reg::a0);
    // The page is checked while still signed, so negative numbers are refused before the bit tests
    // and slot lookup use it.
    if (!index_ok("menu_fill_stats_screen", "page", page, kPages)) return;
    fill_stats_screen(rdram, ctx, uint32_t(page));
}

// (slot, non-zero for record A, non-zero to leave row 56 out)
void stats_add_to_entry::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t s = gpr_s32(ctx, reg::a0);
    if (!index_ok("stats_add_to_entry", "slot", s, kSlots)) return;
    // Only the working entry's record changes; the slot's own counters are read and kept. Calling
    // this twice for a slot would therefore count it twice.
    const uint32_t target = gpr_u32(ctx, reg::a1) != 0 ? game::data::custom_work_entry + custom_work::stats_a
                                                       : game::data::custom_work_entry + custom_work::stats_b,
                   source = slot_stats_at(uint32_t(s));
    const bool skip = gpr_u32(ctx, reg::a2) != 0;
    for (uint32_t r = 0; r < kStatsRows; ++r) {
        if (skip && r == kSkippedRow) continue;
        for (uint32_t w : {stats_row::first, stats_row::second}) {
            // Summed wide, so that a huge count cannot wrap below the ceiling.
            const uint64_t sum =
                uint64_t(rdram_read_u32(rdram, row_at(target, r) + w)) + rdram_read_u32(rdram, row_at(source, r) + w);
            // Both counters of a row are held at the ceiling rather than wrapping.
            rdram_write_u32(rdram, row_at(target, r) + w, sum > kCountCeiling ? kCountCeiling : uint32_t(sum));
        }
    }
}

// (direction 1 or -1)
void menu_stats_page_step::body(uint8_t* rdram, RegisterContext* ctx) {
    const uint32_t e0 = element(rdram, kScreenStats, 0);
    if (e0 == 0) return;
    const int32_t m = rdram_read_s16(rdram, e0 + element_rec::param2);
    // An entry page toggles between 4 and 5 whatever the direction, since there are just two
    // records. A slot page asks menu_next_stats_slot for its neighbour.
    const int32_t next = (m & kPageEntry)
                             ? (m ^ int32_t(kPageRecordB))
                             : int32_t(call(rdram, ctx, menu_next_stats_slot, {uint32_t(m), gpr_u32(ctx, reg::a0)}));
    call(rdram, ctx, menu_fill_stats_screen, {uint32_t(next)});
}

// (slot, direction) -> the slot to show
void menu_next_stats_slot::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t slot = gpr_s32(ctx, reg::a0), dir = gpr_s32(ctx, reg::a1);
    // A slot word of 0, the computer's, counts as in use; only negative words do not.
    auto in_use = [&](int32_t k) { return rdram_read_s32(rdram, game::data::slot_pad + 4 * uint32_t(k)) >= 0; };
    int32_t next = 0;
    if (dir < 0) {
        // Stepping down takes the slot below without testing it; only the wrap from slot 0 looks
        // for the highest slot in use. With slots 0 to 2 in use, down from 0 gives 2.
        if (slot - 1 >= 0)
            next = slot - 1;
        else
            for (int32_t k = 3; k >= 1; --k)
                if (in_use(k)) {
                    next = k;
                    break;
                }
    } else if (slot >= 0 && slot < 3 && in_use(slot + 1)) {
        next = slot + 1;
    }
    set_result_u32(ctx, uint32_t(next));
}

} // namespace frontend
