// The result tally (screen 27, with its summary on screen 25): the ten result counters of the
// last match, their group sums and the grand total; and the category screen (28): one category's
// statistics rows with each row's ratio and its share of the category in thousandths.
#include <algorithm>
#include <cstdio>

#include "../../shared.hpp"
#include "../screen_logic.hpp"
#include "../stats.hpp"
#include "zarn/rdram.hpp"

namespace frontend {

namespace {

constexpr uint32_t kScreenCategory = 28;
// Screen 27 has three group elements (1..3) before its counters (4..13).
constexpr uint32_t kGroups = 3, kFirstCounterElement = 4, kTotalElement = 14;
// Two separate mode bits; either of them is enough for the test in fill_screen27.
constexpr uint16_t kModeSinglesOrFour = 0x90;
// Six rows are visible at a time. Category 2 is the one whose rows are weighed by their second
// word instead of their first.
constexpr uint32_t kShownRows = 6, kSecondCountedCategory = 2;

// One pass over the counters keeps two running sums: group restarts at each group's end, total
// does not. The group sums also go to the summary on the results screen.
void fill_screen27(uint8_t* rdram) {
    uint32_t group = 0, total = 0, k = 0;
    for (uint32_t i = 0; i < kResultCounterCount; ++i) {
        const uint32_t c = rdram_read_u8(rdram, game::data::result_ratings + i);
        element_set_datum(rdram, screen_element(rdram, kScreenTally, kFirstCounterElement + i), c);
        group += c;
        total += c;
        // A fourth group would land on the counters' own elements: the table names three.
        if (k < kGroups && rdram_read_u8(rdram, data::stats_group_ends + k) == i + 1) {
            // The table holds each group's end as a counter number from 1, so a group ending at 4
            // closes once counter index 3 has been added.
            element_set_datum(rdram, screen_element(rdram, kScreenTally, k + 1), group);
            const uint32_t summary = screen_element(rdram, kScreenResults, k);
            element_set_datum(rdram, summary, group);
            element_set_counter(rdram, summary, -1);
            group = 0;
            ++k;
        }
    }
    const uint32_t e9 = screen_element(rdram, kScreenTally, 9), e10 = screen_element(rdram, kScreenTally, 10);
    // Both branches set the code and the hidden flag, so a visit in one mode leaves nothing behind
    // for the next visit in another.
    if (rdram_read_u16(rdram, game::data::menu_mode_word) & kModeSinglesOrFour) {
        element_set_code(rdram, e9, 0x730A);
        element_flags_set(rdram, e10, kElHidden);
    } else {
        element_set_code(rdram, e9, 0x7305);
        element_flags_clear(rdram, e10, kElHidden);
    }
    element_set_datum(rdram, screen_element(rdram, kScreenTally, kTotalElement), total);
    const uint32_t s3 = screen_element(rdram, kScreenResults, 3);
    element_set_datum(rdram, s3, total);
    element_set_datum(rdram, screen_element(rdram, kScreenResults, 4), total);
    element_set_counter(rdram, s3, -1);
}

// Fills the heading, the six row elements and the list data for category c, which the caller must
// have checked against kCategories.
void fill_category_screen(uint8_t* rdram, RegisterContext* ctx, uint32_t c) {
    call(rdram, ctx, stats_share_angles, {data::stats_totals, kCategories});
    // The share is taken out straight after the call, because the row loops below write their own
    // results over stats_share.
    const uint32_t share = rdram_read_u32(rdram, data::stats_share + 4 * c);
    const uint32_t owner_el = screen_element(rdram, kScreenStats, 0);
    // The low byte of the 16-bit field, which lies at the higher address.
    const uint8_t owner = owner_el == 0 ? 0 : rdram_read_u8(rdram, owner_el + element_rec::param2 + 1);
    const uint32_t e8 = screen_element(rdram, kScreenCategory, 8);
    element_set_code(rdram, e8, 0x7106 + c);
    if (e8 != 0)
        for (uint32_t b : {element_rec::requested, element_rec::shown, element_rec::target})
            rdram_write_u8(rdram, e8 + b, owner);
    element_set_datum(rdram, e8, share);

    // The table gives each category's first row, and the next entry is its end, not included. The
    // last category therefore needs one entry more than there are categories.
    const uint32_t start = rdram_read_u16(rdram, data::stats_category_rows + 2 * c),
                   end = rdram_read_u16(rdram, data::stats_category_rows + 2 * c + 2);
    for (uint32_t k = 0; k < kShownRows; ++k) {
        const uint32_t el = screen_element(rdram, kScreenCategory, 1 + k);
        element_set_datum(rdram, el, k);
        // The code follows the row's number in the whole record, not in the category: with start
        // 10 the third element gets 0x7401 + 12, that is 0x740D.
        element_set_code(rdram, el, 0x7401 + start + k);
    }
    // The rows come from the record last totalled; the lists hold 50 rows.
    const uint32_t rows = rdram_read_u32(rdram, data::stats_rows);
    uint32_t last = std::min(end, kStatsRows);
    // Cut first to the record, then to the list: rows 10 to 69 would be 60, so last becomes 60 and
    // 50 are listed. Testing last > start first keeps the unsigned difference from wrapping.
    if (last > start && last - start > kListRows) last = start + kListRows;
    if (last < end)
        std::fprintf(
            stderr,
            "[krv] stats_fill_category_screen: category %u's rows %u..%u pass the record or the list; listed to %u\n",
            c, start, end - 1, last - 1);
    if (!zarn::rdram_range_valid(rows, kStatsRecordBytes)) {
        std::fprintf(stderr, "[krv] stats_fill_category_screen: no record totalled (rows at %08X); nothing listed\n",
                     rows);
        // An empty range skips both loops below, so the bad address is not read, while the scroll
        // fields are still set.
        last = start;
    }
    const uint32_t counted_word = c == kSecondCountedCategory ? stats_row::second : stats_row::first;
    // Kept in 64 bits because many 32-bit row values are added.
    uint64_t total = 0;
    for (uint32_t r = start; r < last; ++r) {
        const uint32_t j = r - start, from = rows + stats_row::kBytes * r,
                       copy = data::stats_row_copy + stats_row::kBytes * j;
        const uint32_t first = rdram_read_u32(rdram, from + stats_row::first),
                       second = rdram_read_u32(rdram, from + stats_row::second);
        rdram_write_u32(rdram, copy + stats_row::first, first);
        rdram_write_u32(rdram, copy + stats_row::second, second);
        // Each list row has two words in stats_share: this one is the row's own ratio, so 3 of 4
        // gives 750, and the second pass fills in the other.
        rdram_write_u32(rdram, data::stats_share + stats_row::kBytes * j, per_mille(second, first));
        total += rdram_read_u32(rdram, from + counted_word);
    }
    if (last > start) {
        uint32_t sum = 0, largest = 0, best = 0;
        // A second pass is needed because a row's share can be worked out only once the total over
        // all listed rows is known.
        for (uint32_t r = start; r < last; ++r) {
            const uint32_t j = r - start;
            const uint32_t s = per_mille(rdram_read_u32(rdram, rows + stats_row::kBytes * r + counted_word), total);
            rdram_write_u32(rdram, data::stats_share + stats_row::kBytes * j + 4, s);
            sum += s;
            // The first row seeds the comparison, and a tie keeps the earlier row.
            if (j == 0 || int32_t(s) > int32_t(best)) best = s, largest = j;
        }
        if (total != 0) {
            const uint32_t at = data::stats_share + stats_row::kBytes * largest + 4;
            // Rounding can leave the shares off 1000, and the largest row takes the difference:
            // three equal rows give 333 each, and the first becomes 334. A sum above 1000 works
            // too, since the unsigned subtraction wraps. With a total of 0 there is nothing to
            // share out.
            rdram_write_u32(rdram, at, rdram_read_u32(rdram, at) + (1000 - sum));
        }
    }
    // The number of rows beyond the six visible ones: 8 rows give 2. It is negative for a category
    // with fewer than six, hence the signed arithmetic.
    const int32_t extent = int32_t(end) - int32_t(start) - int32_t(kShownRows);
    rdram_write_u32(rdram, data::menu_list_extent, uint32_t(extent));
    element_set_code(rdram, screen_element(rdram, kScreenCategory, 9), extent > 0 ? 0x7702 : 0x7700);
    // A newly filled category starts at its top, whatever the scroll position of the previous one
    // was.
    rdram_write_u32(rdram, data::menu_list_scroll, 0);
}

} // namespace

void menu_fill_screen27::body(uint8_t* rdram, RegisterContext*) { fill_screen27(rdram); }

// (category 0..5)
void stats_fill_category_screen::body(uint8_t* rdram, RegisterContext* ctx) {
    const int32_t c = gpr_s32(ctx, reg::a0);
    // The category indexes both the share table and the row table, so a bad one must be turned
    // away before anything is read or drawn.
    if (!index_ok("stats_fill_category_screen", "category", c, kCategories)) return;
    fill_category_screen(rdram, ctx, uint32_t(c));
}

} // namespace frontend
