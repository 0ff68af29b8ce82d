// The match records and statistics of the menus: the characters' records and their packing, the
// statistics screen's totals, shares and angles, its paging, the tally and category screens and
// the character ranking.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <vector>

#include "../../tests/fe_fixture.hpp"
#include "../db_series.hpp"
#include "../series_steps.hpp"
#include "../stats.hpp"

namespace {

using namespace frontend;

// ---- character match records ----

class Records : public ::testing::Test {
protected:
    Records() {
        // Ids are roster numbers, except 0x1FF whose record has the number byte 150.
        rig.fake(game::db_number_of, "", 1, [](uint8_t*, RegisterContext* c) {
            const uint32_t id = gpr_u32(c, reg::a0);
            set_result_u32(c, id == 0x1FF ? 150 : id & 0xFF);
        });
        rig.fake(menu_side_outcome, "", 1, [this](uint8_t*, RegisterContext* c) {
            set_result_u32(c, uint32_t(outcome[gpr_u32(c, reg::a0) & 3]));
        });
    }
    void counts(uint32_t n, uint32_t w, uint32_t l, uint32_t d) {
        h.write_u32(char_record_at(n) + char_record::wins, w);
        h.write_u32(char_record_at(n) + char_record::losses, l);
        h.write_u32(char_record_at(n) + char_record::draws, d);
    }
    uint32_t field(uint32_t n, uint32_t f) { return h.read_u32(char_record_at(n) + f); }

    int32_t outcome[4] = {};
    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(Records, TotalsAndRatiosByTheirFormula) {
    struct Case {
        uint32_t w, l, d, total, ratio;
    } cases[] = {
        {3, 1, 0, 4, 750},
        {2, 1, 0, 3, 666}, // truncated
        {0, 0, 0, 0, 0},
        {0, 4, 4, 8, 0},
        {1, 0, 2, 3, 333},
        // The product of 1,000 with the count in 64 bits: 5,000,000 x 1,000 would wrap in 32.
        {5000000, 0, 0, 5000000, 1000},
        {3000000, 1000000, 0, 4000000, 750},
    };
    for (const Case& c : cases) {
        counts(9, c.w, c.l, c.d);
        h.write_u32(char_record_at(9) + char_record::ratio, 0xDEAD);
        h.call_at(stats_update_totals, {char_record_at(9)});
        EXPECT_EQ(field(9, char_record::total), c.total) << c.w << "/" << c.l << "/" << c.d;
        EXPECT_EQ(field(9, char_record::ratio), c.ratio) << c.w << "/" << c.l << "/" << c.d;
    }
    // A record address outside RDRAM is refused.
    h.call_at(stats_update_totals, {0x90000000u});
}

TEST_F(Records, AMatchAddsEachSlotsOutcomeToItsCharactersRecord) {
    counts(5, 1, 0, 0);
    counts(7, 0, 0, 0);
    // Slot 0 character 5 won, slot 1 empty, slot 2 character 5 again with no winner, slot 3
    // character 7 lost.
    const int32_t ids[4] = {5, -1, 5, 7};
    for (uint32_t s = 0; s < 4; ++s) h.write_u32(game::data::slot_character + 4 * s, uint32_t(ids[s]));
    outcome[0] = 1, outcome[1] = 1, outcome[2] = 3, outcome[3] = 2;
    h.call_at(stats_record_match);
    EXPECT_EQ(field(5, char_record::wins), 2u);
    EXPECT_EQ(field(5, char_record::draws), 1u);
    EXPECT_EQ(field(5, char_record::total), 3u);
    EXPECT_EQ(field(5, char_record::ratio), 666u);
    EXPECT_EQ(field(7, char_record::losses), 1u);
    EXPECT_EQ(field(7, char_record::ratio), 0u);
    EXPECT_EQ(field(7, char_record::total), 1u);

    // An outcome outside 1..3 adds nothing; a character whose number names no record (150) is
    // ignored and nothing past the table is written.
    const auto before = h.read_block(game::data::char_records, char_record::kBytes * kCharRecordCount + 64);
    h.write_u32(game::data::slot_character + 0, 5);
    h.write_u32(game::data::slot_character + 4, 0x1FF);
    h.write_u32(game::data::slot_character + 8, uint32_t(-1));
    h.write_u32(game::data::slot_character + 12, uint32_t(-1));
    outcome[0] = 0, outcome[1] = 1;
    h.call_at(stats_record_match);
    EXPECT_EQ(h.read_block(game::data::char_records, char_record::kBytes * kCharRecordCount + 64), before);
}

TEST_F(Records, PackingKeepsTwentyBitsAndTheCeiling) {
    constexpr uint32_t kEntry = 0x80400000;
    const uint32_t rec = char_record_at(3);
    // Halfwords by the entry's layout: W 0..15; W 16..19 | L 0..11 << 4; L 12..19 | D 0..7 << 8;
    // D 8..19.
    counts(3, 0xABCDE, 0x12345, 0x6789A);
    h.call_at(save_pack_char_record, {rec, kEntry});
    EXPECT_EQ(h.read_u16(kEntry + 0), 0xBCDE);
    EXPECT_EQ(h.read_u16(kEntry + 2), 0x345A);
    EXPECT_EQ(h.read_u16(kEntry + 4), 0x9A12);
    EXPECT_EQ(h.read_u16(kEntry + 6), 0x0678);
    counts(3, 0, 0, 0);
    h.call_at(save_unpack_char_record, {rec, kEntry});
    EXPECT_EQ(field(3, char_record::wins), 0xABCDEu);
    EXPECT_EQ(field(3, char_record::losses), 0x12345u);
    EXPECT_EQ(field(3, char_record::draws), 0x6789Au);
    EXPECT_EQ(field(3, char_record::total), 0xABCDEu + 0x12345u + 0x6789Au);
    EXPECT_EQ(field(3, char_record::ratio), uint32_t(uint64_t(0xABCDE) * 1000 / (0xABCDE + 0x12345 + 0x6789A)));

    // 1,000,000 is stored as 999,999 and the record itself is changed; 999,999 stays.
    counts(3, 1000000, 999999, 0xFFFFFFFF);
    h.call_at(save_pack_char_record, {rec, kEntry});
    for (uint32_t f : {char_record::wins, char_record::losses, char_record::draws}) EXPECT_EQ(field(3, f), 999999u);
    h.call_at(save_unpack_char_record, {rec, kEntry});
    EXPECT_EQ(field(3, char_record::wins), 999999u);
    // Fields of 20 bits holding more than the ceiling unpack to it.
    h.write_block(kEntry, std::vector<uint8_t>(8, 0xFF));
    h.call_at(save_unpack_char_record, {rec, kEntry});
    for (uint32_t f : {char_record::wins, char_record::losses, char_record::draws}) EXPECT_EQ(field(3, f), 999999u);
    // An all-zero entry is an empty record.
    h.write_block(kEntry, std::vector<uint8_t>(8, 0));
    h.call_at(save_unpack_char_record, {rec, kEntry});
    for (uint32_t f :
         {char_record::total, char_record::wins, char_record::losses, char_record::draws, char_record::ratio})
        EXPECT_EQ(field(3, f), 0u);
}

TEST_F(Records, WithoutASaveBufferNothingIsStoredAndTheStatusSaysSo) {
    h.write_u32(data::save_buffer, 0);
    h.call_at(save_store_char_records);
    EXPECT_EQ(h.v0_s32(), save::kNoMemory);
    EXPECT_EQ(h.read_s32(data::save_status), save::kNoMemory);
    h.call_at(save_load_char_records);
    EXPECT_EQ(h.v0_s32(), 0);
}

// ---- statistics screen data ----

constexpr uint32_t kElements = 0x80500000, kDefs = 0x80480000, kElementDefs = 0x80490000, kValues = 0x80400000;
constexpr uint32_t kPerScreen = 24;

class Stats : public ::testing::Test {
protected:
    Stats() {
        uint32_t next = kElements;
        for (uint32_t s = 0; s < kScreenCount; ++s) {
            h.write_u32(screen_def_at(s) + screen_def::elements, kDefs);
            h.write_u8(screen_def_at(s) + screen_def::count, uint8_t(kPerScreen));
            h.write_u8(screen_def_at(s) + screen_def::scroll, uint8_t(s == 26 ? 2 : s == 30 ? 5 : s == 31 ? 7 : 0));
            h.write_u32(screen_at(s) + screen_rec::def, screen_def_at(s));
            h.write_u32(screen_at(s) + screen_rec::elements, next);
            // Element k's definition: y 100 + 10 k, help layer 200 + k.
            for (uint32_t k = 0; k < kPerScreen; ++k) {
                const uint32_t d = kElementDefs + element_def::kBytes * (kPerScreen * s + k);
                h.write_u16(d + element_def::y, uint16_t(100 + 10 * k));
                h.write_u16(d + element_def::layer, uint16_t(200 + k));
                h.write_u32(next + element_rec::kBytes * k + element_rec::def, d);
            }
            next += element_rec::kBytes * kPerScreen;
        }
        // Categories of rows 0..2, 3..9, 10..19, 20..29, 30..39, 40..56; slices in category order.
        const uint16_t bounds[7] = {0, 3, 10, 20, 30, 40, 57};
        for (uint32_t g = 0; g < 7; ++g) h.write_u16(data::stats_category_rows + 2 * g, bounds[g]);
        for (uint32_t i = 0; i < 8; ++i) h.write_u8(data::elem_pie_category + i, uint8_t(i));
    }
    uint32_t el(uint32_t s, uint32_t e) {
        return h.read_u32(screen_at(s) + screen_rec::elements) + element_rec::kBytes * e;
    }
    bool hidden(uint32_t s, uint32_t e) { return (h.read_u16(el(s, e) + element_rec::flags) & kElHidden) != 0; }
    int32_t datum(uint32_t s, uint32_t e) { return h.read_s16(el(s, e) + element_rec::param2); }
    void values(std::initializer_list<uint64_t> vs) {
        uint32_t i = 0;
        for (uint64_t v : vs) h.write_u64(kValues + 8 * i++, v);
    }
    std::vector<int32_t> words(uint32_t at, uint32_t n) {
        std::vector<int32_t> out;
        for (uint32_t i = 0; i < n; ++i) out.push_back(h.read_s32(at + 4 * i));
        return out;
    }
    void row(uint32_t rec, uint32_t r, uint32_t first, uint32_t second) {
        h.write_u32(rec + stats_row::kBytes * r + stats_row::first, first);
        h.write_u32(rec + stats_row::kBytes * r + stats_row::second, second);
    }

    fe_test::Rig rig;
    zarn_test::RdramHarness& h = rig.h;
};

TEST_F(Stats, SharesInThousandthsAddUpToOneThousand) {
    struct Case {
        std::vector<uint64_t> v;
        std::vector<int32_t> shares;
        uint32_t sum;
    } cases[] = {
        {{1, 1, 1, 0, 0, 0}, {334, 333, 333, 0, 0, 0}, 3}, // the first largest takes the missing one
        {{0, 5, 5, 0, 0, 0}, {0, 500, 500, 0, 0, 0}, 10},  // no correction
        {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0},
        {{2, 1, 2, 0, 0, 0}, {400, 200, 400, 0, 0, 0}, 5},
        // A value above 2^32 counts whole in its product, the sum only by its low word:
        // (2^32 + 1) x 1000 / 3 = 1,431,655,765,666, low word 1,431,656,098; 2,000 / 3 = 666; the
        // first then takes 1000 minus their sum.
        {{0x100000001ull, 2, 0, 0, 0, 0}, {334, 666, 0, 0, 0, 0}, 3},
        // A sum of 2^31 or more divides as a negative number widened: every share 0, the first 1000.
        {{0x80000000ull, 0, 0, 0, 0, 0}, {1000, 0, 0, 0, 0, 0}, 0x80000000u},
    };
    for (const Case& c : cases) {
        for (uint32_t i = 0; i < 6; ++i) h.write_u64(kValues + 8 * i, c.v[i]);
        h.write_block(data::stats_share, std::vector<uint8_t>(24, 0xAA));
        h.call_at(stats_shares, {kValues, 6});
        EXPECT_EQ(h.v0(), c.sum) << c.v[0];
        EXPECT_EQ(words(data::stats_share, 6), c.shares) << c.v[0];
        EXPECT_EQ(h.read_s32(data::menu_list_extent), 6);
    }
    // Counts past the six shares are refused; nothing is written.
    h.write_u32(data::menu_list_extent, 99);
    h.call_at(stats_shares, {kValues, 7});
    EXPECT_EQ(h.v0(), 0u);
    EXPECT_EQ(h.read_s32(data::menu_list_extent), 99);
}

TEST_F(Stats, AnglesFollowTheSliceOrder) {
    values({1, 1, 1, 0, 0, 0});
    h.call_at(stats_share_angles, {kValues, 6});
    EXPECT_EQ(h.v0(), 3u);
    // Cumulative shares 0, 334, 667, 1000, ... times 360 / 1000, truncated.
    EXPECT_EQ(words(data::stats_angles, 7), (std::vector<int32_t>{0, 120, 240, 360, 360, 360, 360}));
    EXPECT_EQ(h.read_s32(data::menu_list_scroll), 6);
    // All zero: every start 0, then 0 and the closing 360.
    values({0, 0, 0, 0, 0, 0});
    h.call_at(stats_share_angles, {kValues, 6});
    EXPECT_EQ(words(data::stats_angles, 8), (std::vector<int32_t>{0, 0, 0, 0, 0, 0, 0, 360}));
    // Slices in another order: category 2 (500) first, then 0 (250), then 1 (250).
    const uint8_t order[6] = {2, 0, 1, 3, 4, 5};
    for (uint32_t i = 0; i < 6; ++i) h.write_u8(data::elem_pie_category + i, order[i]);
    values({1, 1, 2, 0, 0, 0});
    h.call_at(stats_share_angles, {kValues, 6});
    EXPECT_EQ(words(data::stats_angles, 7), (std::vector<int32_t>{0, 180, 270, 360, 360, 360, 360}));
}

TEST_F(Stats, CategoryTotalsCarryIntoTheHighWord) {
    const uint32_t rec = slot_stats_at(1);
    for (uint32_t r = 0; r < kStatsRows; ++r) row(rec, r, 0, 0);
    row(rec, 0, 0xFFFFFFFF, 5);
    row(rec, 2, 2, 5);
    row(rec, 3, 7, 100);  // category 1: first counters
    row(rec, 10, 100, 9); // category 2 counts the second counters
    row(rec, 19, 100, 1);
    row(rec, 56, 4, 0); // the last row, in category 5
    h.call_at(stats_category_totals, {rec});
    EXPECT_EQ(h.read_u32(data::stats_rows), rec);
    EXPECT_EQ(h.read_u32(data::stats_totals + 0), 1u) << "high word first";
    EXPECT_EQ(h.read_u32(data::stats_totals + 4), 1u);
    EXPECT_EQ(h.read_u64(data::stats_totals + 8), 7u);
    EXPECT_EQ(h.read_u64(data::stats_totals + 16), 10u);
    EXPECT_EQ(h.read_u64(data::stats_totals + 24), 0u);
    EXPECT_EQ(h.read_u64(data::stats_totals + 40), 4u);
    // A category whose bounds descend is empty; one past the record's rows stops at its end.
    h.write_u16(data::stats_category_rows + 2 * 1, 20);
    h.write_u16(data::stats_category_rows + 2 * 6, 90);
    h.call_at(stats_category_totals, {rec});
    EXPECT_EQ(h.read_u64(data::stats_totals + 0), 0x100000001ull + 7 + 100 + 100) << "rows 0..19";
    EXPECT_EQ(h.read_u64(data::stats_totals + 8), 0u);
    EXPECT_EQ(h.read_u64(data::stats_totals + 40), 4u);
}

TEST_F(Stats, BestsAndTheEntrysCeiling) {
    row(slot_stats_at(0), 4, 3, 9);
    row(slot_stats_at(3), 56, 9, 3);
    h.call_at(slot_records_update_bests);
    EXPECT_EQ(h.read_u32(slot_stats_at(0) + 8 * 4), 9u);
    EXPECT_EQ(h.read_u32(slot_stats_at(3) + 8 * 56), 9u) << "a larger first counter stays";

    row(game::data::custom_work_entry + custom_work::stats_a, 0, 999990, 7);
    row(slot_stats_at(2), 0, 20, 0xFFFFFFFF);
    row(game::data::custom_work_entry + custom_work::stats_a, 56, 1, 1);
    row(slot_stats_at(2), 56, 5, 5);
    row(game::data::custom_work_entry + custom_work::stats_b, 1, 0, 0);
    row(slot_stats_at(2), 1, 8, 9);
    h.call_at(stats_add_to_entry, {2, 1, 1});
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_a + 0), 999999u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_a + 4), 999999u)
        << "a sum past 2^32 still stops at the ceiling";
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_a + 8 * 56), 1u) << "row 56 left out";
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_b + 8), 0u) << "record B untouched";
    h.call_at(stats_add_to_entry, {2, 0, 0});
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_b + 8), 8u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_b + 12), 9u);
    EXPECT_EQ(h.read_u32(game::data::custom_work_entry + custom_work::stats_b + 8 * 56), 5u);
    // A slot outside 0..3 is refused.
    const auto before = h.read_block(game::data::custom_work_entry + custom_work::stats_a, kStatsRecordBytes);
    h.call_at(stats_add_to_entry, {4, 1, 0});
    EXPECT_EQ(h.read_block(game::data::custom_work_entry + custom_work::stats_a, kStatsRecordBytes), before);
}

TEST_F(Stats, TheScreenForASlotAndForTheEntrysTwoRecords) {
    for (uint32_t r = 0; r < kStatsRows; ++r) row(slot_stats_at(0), r, 0, 0);
    row(slot_stats_at(0), 0, 1, 0);
    row(slot_stats_at(0), 3, 1, 0);
    row(game::data::custom_work_entry + custom_work::stats_b, 40, 6, 0);
    for (uint32_t i = 0; i < 10; ++i) h.write_u8(game::data::result_ratings + i, uint8_t(i + 1));
    h.write_u16(game::data::menu_mode_word, 0x11);
    h.write_u16(el(30, 18) + element_rec::param2, 0);
    h.call_at(menu_fill_stats_screen, {0});
    EXPECT_EQ(h.read_u32(data::stats_rows), slot_stats_at(0));
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 0);
    for (uint32_t k = 1; k <= 6; ++k) EXPECT_EQ(datum(26, k), k <= 2 ? 500 : 0) << k;
    EXPECT_EQ(datum(26, 7), 55);
    EXPECT_EQ(datum(26, 0), 0);
    EXPECT_FALSE(hidden(26, 0));
    EXPECT_FALSE(hidden(26, 7));
    EXPECT_FALSE(hidden(26, 8));
    EXPECT_EQ(h.read_u16(el(26, 8) + element_rec::layer), 311);
    EXPECT_EQ(h.read_u16(el(26, 9) + element_rec::code), 0x7201);
    EXPECT_EQ(h.read_u16(el(26, 9) + element_rec::layer), 315);
    EXPECT_FALSE(hidden(26, 10));
    EXPECT_TRUE(hidden(26, 11));
    EXPECT_TRUE(hidden(26, 12));
    for (uint32_t k = 1; k <= 6; ++k) {
        EXPECT_FLOAT_EQ(h.read_f32(el(26, k) + element_rec::y), float(100 + 10 * k)) << k;
        EXPECT_EQ(h.read_u16(el(26, k) + element_rec::layer), 200 + k) << k;
    }
    EXPECT_FLOAT_EQ(h.read_f32(el(26, 13) + element_rec::y), float(230 - 21));
    // Depth levels: 26 its own, 30 and 31 one above theirs, 27 and 28 one below 26.
    EXPECT_EQ(h.read_s16(screen_at(26) + screen_rec::scroll), 2);
    EXPECT_EQ(h.read_s16(screen_at(30) + screen_rec::scroll), 4);
    EXPECT_EQ(h.read_s16(screen_at(31) + screen_rec::scroll), 6);
    EXPECT_EQ(h.read_s16(screen_at(27) + screen_rec::scroll), 3);
    EXPECT_EQ(h.read_s16(screen_at(28) + screen_rec::scroll), 3);

    // Another kind: elements 8 and 10 hidden, the help of element 9 is 316; a chosen entry on
    // screen 30 gives element 8 layer 310 in a single match.
    h.write_u16(game::data::menu_mode_word, 0x14);
    h.call_at(menu_fill_stats_screen, {0});
    EXPECT_TRUE(hidden(26, 8));
    EXPECT_TRUE(hidden(26, 10));
    EXPECT_EQ(h.read_u16(el(26, 9) + element_rec::layer), 316);
    h.write_u16(game::data::menu_mode_word, 0x11);
    h.write_u16(el(30, 18) + element_rec::param2, 3);
    h.call_at(menu_fill_stats_screen, {0});
    EXPECT_EQ(h.read_u16(el(26, 8) + element_rec::layer), 310);

    // Page 5: the working entry's record B, its summary from the other side.
    const uint32_t m = game::data::custom_work_entry + custom_work::record;
    h.write_u32(m + char_record::total, 8);
    h.write_u32(m + char_record::wins, 5);
    h.write_u32(m + char_record::losses, 2);
    h.write_u32(m + char_record::draws, 1);
    h.write_u32(m + char_record::ratio, 625);
    h.write_u16(screen_at(26) + screen_rec::scroll, 9);
    h.call_at(menu_fill_stats_screen, {5});
    EXPECT_EQ(h.read_u32(data::stats_rows), game::data::custom_work_entry + custom_work::stats_b);
    EXPECT_EQ(datum(26, 6), 1000);
    EXPECT_TRUE(hidden(26, 0));
    EXPECT_TRUE(hidden(26, 7));
    EXPECT_TRUE(hidden(26, 8));
    EXPECT_TRUE(hidden(26, 10));
    EXPECT_FALSE(hidden(26, 11));
    EXPECT_FALSE(hidden(26, 12));
    EXPECT_EQ(datum(26, 11), 1);
    EXPECT_EQ(h.read_u16(el(26, 12) + element_rec::code), 0x7911);
    EXPECT_EQ(h.read_u16(el(26, 9) + element_rec::code), 0x7202);
    EXPECT_EQ(h.read_u16(el(26, 9) + element_rec::layer), 314);
    const int32_t shifts[6] = {21, 14, 7, 21, 14, 7};
    for (uint32_t k = 1; k <= 6; ++k) {
        EXPECT_FLOAT_EQ(h.read_f32(el(26, k) + element_rec::y), float(100 + 10 * k + shifts[k - 1])) << k;
        EXPECT_EQ(h.read_u16(el(26, k) + element_rec::layer), 201 + k) << k;
    }
    EXPECT_FLOAT_EQ(h.read_f32(el(26, 13) + element_rec::y), 230.0f);
    EXPECT_EQ(words(data::stats_row_copy, 5), (std::vector<int32_t>{8, 2, 5, 1, 625}));
    EXPECT_EQ(h.read_s16(screen_at(26) + screen_rec::scroll), 9) << "the entry view keeps the depth";
    EXPECT_EQ(h.read_s16(screen_at(27) + screen_rec::scroll), 10);
    // Page 4: record A, the entry's own view with the losses' share worked out.
    h.call_at(menu_fill_stats_screen, {4});
    EXPECT_EQ(h.read_u32(data::stats_rows), game::data::custom_work_entry + custom_work::stats_a);
    EXPECT_EQ(h.read_u16(el(26, 12) + element_rec::code), 0x7910);
    EXPECT_EQ(datum(26, 11), 0);
    EXPECT_EQ(words(data::stats_row_copy, 5), (std::vector<int32_t>{8, 5, 2, 1, 250}));
    // A page outside 0..5 is refused.
    h.call_at(menu_fill_stats_screen, {6});
    EXPECT_EQ(h.read_s32(data::menu_side_confirm), 4);
}

TEST_F(Stats, PagesStepOverTheSlotsInUseAndBetweenTheEntrysRecords) {
    struct Case {
        int32_t slot, dir;
        std::vector<int32_t> pads;
        int32_t want;
    } cases[] = {
        {2, -1, {0, -1, -1, -1}, 1}, // back without looking at the pad word
        {0, -1, {0, 1, -1, -1}, 1},  // from 0 to the last slot in use
        {0, -1, {0, -1, -1, 3}, 3},  {0, -1, {0, -1, -1, -1}, 0}, {3, 1, {0, 1, 2, 3}, 0},
        {1, 1, {0, 1, 2, -1}, 2},    {1, 1, {0, 1, -1, 3}, 0},    {-1, 1, {0, 1, 2, 3}, 0},
    };
    for (const Case& c : cases) {
        for (uint32_t k = 0; k < 4; ++k) h.write_u32(game::data::slot_pad + 4 * k, uint32_t(c.pads[k]));
        h.call_at(menu_next_stats_slot, {uint32_t(c.slot), uint32_t(c.dir)});
        EXPECT_EQ(h.v0_s32(), c.want) << c.slot << " " << c.dir;
    }
    // The step refills the screen with the page it chose.
    for (uint32_t k = 0; k < 4; ++k) h.write_u32(game::data::slot_pad + 4 * k, k < 2 ? k : uint32_t(-1));
    h.write_u16(el(26, 0) + element_rec::param2, 0);
    h.call_at(menu_stats_page_step, {uint32_t(-1)});
    EXPECT_EQ(datum(26, 0), 1);
    h.call_at(menu_stats_page_step, {1});
    EXPECT_EQ(datum(26, 0), 0);
    // On a stored record page both directions change to the other record.
    h.write_u16(el(26, 0) + element_rec::param2, 4);
    h.call_at(menu_stats_page_step, {1});
    EXPECT_EQ(datum(26, 0), 5);
    h.call_at(menu_stats_page_step, {uint32_t(-1)});
    EXPECT_EQ(datum(26, 0), 4);
}

// ---- result tally and category screens ----

TEST_F(Stats, TheTallyCountsGroupsAndTheTotal) {
    for (uint32_t i = 0; i < 10; ++i) h.write_u8(game::data::result_ratings + i, uint8_t(i + 1));
    const uint8_t ends[4] = {3, 7, 10, 0};
    for (uint32_t k = 0; k < 4; ++k) h.write_u8(data::stats_group_ends + k, ends[k]);
    h.write_u16(game::data::menu_mode_word, 0x11);
    h.call_at(menu_fill_screen27);
    for (uint32_t i = 0; i < 10; ++i) EXPECT_EQ(datum(27, 4 + i), int32_t(i + 1)) << i;
    const int32_t groups[3] = {6, 22, 27};
    for (uint32_t k = 0; k < 3; ++k) {
        EXPECT_EQ(datum(27, k + 1), groups[k]) << k;
        EXPECT_EQ(datum(25, k), groups[k]) << k;
        EXPECT_EQ(h.read_s16(el(25, k) + element_rec::value), -1) << k;
    }
    EXPECT_EQ(datum(27, 14), 55);
    EXPECT_EQ(datum(25, 3), 55);
    EXPECT_EQ(datum(25, 4), 55);
    EXPECT_EQ(h.read_s16(el(25, 3) + element_rec::value), -1);
    EXPECT_EQ(h.read_u16(el(27, 9) + element_rec::code), 0x730A) << "singles";
    EXPECT_TRUE(hidden(27, 10));
    // Two pairs: the other code, element 10 shown. Group ends short of 10 leave the last counters
    // out of every group but not out of the total.
    h.write_u16(game::data::menu_mode_word, 0x21);
    h.write_u8(data::stats_group_ends + 1, 5);
    h.write_u8(data::stats_group_ends + 2, 0);
    h.call_at(menu_fill_screen27);
    EXPECT_EQ(h.read_u16(el(27, 9) + element_rec::code), 0x7305);
    EXPECT_FALSE(hidden(27, 10));
    EXPECT_EQ(datum(27, 1), 6);
    EXPECT_EQ(datum(27, 2), 9);
    EXPECT_EQ(datum(27, 3), 27) << "not reached: left as it was";
    EXPECT_EQ(datum(27, 14), 55);
}

TEST_F(Stats, TheCategoryScreenListsRowsWithRatiosAndShares) {
    // Categories: rows 0..2, 3..8 (six), 9..17 (nine), 18..19, 20..22, 23..56.
    const uint16_t bounds[7] = {0, 3, 9, 18, 20, 23, 57};
    for (uint32_t g = 0; g < 7; ++g) h.write_u16(data::stats_category_rows + 2 * g, bounds[g]);
    const uint32_t rec = slot_stats_at(1);
    for (uint32_t r = 0; r < kStatsRows; ++r) row(rec, r, 0, 0);
    row(rec, 0, 4, 3); // ratio 750
    row(rec, 1, 1, 0);
    row(rec, 2, 1, 9); // counted by its first word: 4, 1, 1
    row(rec, 3, 0, 5); // first word 0: ratio 0
    row(rec, 4, 5, 5);
    row(rec, 5, 5, 5);                                   // counted 0, 5, 5, 0, 0, 0
    for (uint32_t r = 9; r < 18; ++r) row(rec, r, 1, 1); // category 2 counts the second words
    row(rec, 20, 5000000, 5000000);                      // products of 1,000 with counts past 2^32 / 1000
    h.write_u16(el(26, 0) + element_rec::param2, 0x0103);
    h.call_at(stats_category_totals, {rec});

    struct Case {
        uint32_t c;
        std::vector<int32_t> ratios, shares;
        int32_t extent;
        uint16_t code;
    } cases[] = {
        {0, {750, 0, 9000}, {668, 166, 166}, -3, 0x7700}, // 666, 166, 166 and the missing 2
        {1, {0, 1000, 1000, 0, 0, 0}, {0, 500, 500, 0, 0, 0}, 0, 0x7700},
        {2, std::vector<int32_t>(9, 1000), {112, 111, 111, 111, 111, 111, 111, 111, 111}, 3, 0x7702},
        {3, {0, 0}, {0, 0}, -4, 0x7700}, // nothing counted: every share 0
        {4, {1000, 0, 0}, {1000, 0, 0}, -3, 0x7700},
    };
    for (const Case& c : cases) {
        h.write_u32(data::menu_list_scroll, 7);
        h.call_at(stats_fill_category_screen, {c.c});
        const uint32_t n = uint32_t(c.ratios.size());
        std::vector<int32_t> ratios, shares;
        for (uint32_t j = 0; j < n; ++j) {
            ratios.push_back(h.read_s32(data::stats_share + 8 * j));
            shares.push_back(h.read_s32(data::stats_share + 8 * j + 4));
            EXPECT_EQ(h.read_u32(data::stats_row_copy + 8 * j), h.read_u32(rec + 8 * (bounds[c.c] + j)))
                << c.c << " row " << j;
            EXPECT_EQ(h.read_u32(data::stats_row_copy + 8 * j + 4), h.read_u32(rec + 8 * (bounds[c.c] + j) + 4))
                << c.c << " row " << j;
        }
        EXPECT_EQ(ratios, c.ratios) << c.c;
        EXPECT_EQ(shares, c.shares) << c.c;
        EXPECT_EQ(h.read_s32(data::menu_list_extent), c.extent) << c.c;
        EXPECT_EQ(h.read_u16(el(28, 9) + element_rec::code), c.code) << c.c;
        EXPECT_EQ(h.read_s32(data::menu_list_scroll), 0);
        EXPECT_EQ(h.read_u16(el(28, 8) + element_rec::code), 0x7106 + c.c);
        for (uint32_t k = 0; k < 6; ++k) {
            EXPECT_EQ(datum(28, 1 + k), int32_t(k));
            EXPECT_EQ(h.read_u16(el(28, 1 + k) + element_rec::code), 0x7401 + bounds[c.c] + k);
        }
        // The owner of the statistics in the three value bytes.
        EXPECT_EQ(h.read_u8(el(28, 8) + element_rec::requested), 3);
        EXPECT_EQ(h.read_u8(el(28, 8) + element_rec::shown), 3);
        EXPECT_EQ(h.read_u8(el(28, 8) + element_rec::target), 3);
    }
    // The category's share of the six, read before the rows overwrite the area: category 2 holds
    // 9 of 6 + 10 + 9 + 0 + 5,000,000 + 0.
    h.call_at(stats_fill_category_screen, {2});
    EXPECT_EQ(datum(28, 8), 0);
    h.call_at(stats_fill_category_screen, {4});
    EXPECT_EQ(datum(28, 8), 1000);
    // A category outside 0..5 is refused.
    h.write_u16(el(28, 8) + element_rec::code, 0);
    h.call_at(stats_fill_category_screen, {6});
    EXPECT_EQ(h.read_u16(el(28, 8) + element_rec::code), 0);
}

// ---- character ranking ----

class Ranking : public Stats {
protected:
    static constexpr uint32_t kRecords = 0x80420000, kPointers = 0x80440000;
    Ranking() {
        rig.fake(roster_is_unlocked, "", 1, [this](uint8_t*, RegisterContext* c) {
            set_result_u32(c, locked.count(gpr_u32(c, reg::a0)) ? 0 : uint32_t(-1));
        });
        for (uint32_t g = 0; g < 10; ++g) group(g, {});
    }
    // Group g's records: (id, roster number) each.
    void group(uint32_t g, std::vector<std::pair<uint16_t, uint8_t>> recs) {
        const uint32_t hd = game::data::db_groups + kDbGroupHeaderBytes * g, ptrs = kPointers + 0x400 * g;
        for (uint32_t i = 0; i < recs.size(); ++i) {
            const uint32_t r = kRecords + 0x1000 * g + 16 * i;
            h.write_u16(r + 2, recs[i].first);
            h.write_u8(r + 4, recs[i].second);
            h.write_u32(ptrs + 4 * i, r);
        }
        h.write_u32(hd + 0, ptrs);
        h.write_u32(hd + 4, uint32_t(recs.size()));
    }
    void record(uint32_t n, uint32_t w, uint32_t l, uint32_t d) {
        h.write_u32(char_record_at(n) + char_record::wins, w);
        h.write_u32(char_record_at(n) + char_record::losses, l);
        h.write_u32(char_record_at(n) + char_record::draws, d);
        h.call_at(stats_update_totals, {char_record_at(n)});
    }
    std::vector<uint32_t> list() {
        std::vector<uint32_t> out;
        for (int32_t i = 0; i < h.read_s32(data::menu_list_extent); ++i)
            out.push_back(h.read_u32(data::stats_row_copy + 4 * uint32_t(i)));
        return out;
    }
    std::set<uint32_t> locked;
};

TEST_F(Ranking, AvailableCharactersInGroupOrderSortedDescending) {
    group(0, {{0x001, 1}, {0x002, 2}});
    group(3, {{0x301, 10}, {0x302, 120}}); // 120 names no record: left out
    group(7, {{0x701, 50}, {0x702, 51}});
    group(8, {{0x801, 60}});
    group(9, {{0x901, 70}}); // the extra group is not listed
    locked = {0x701, 0x801};
    record(1, 0, 0, 0);
    record(2, 1, 1, 0);
    record(10, 0, 3, 0);
    record(51, 2, 0, 1);
    record(50, 99, 0, 0); // locked, whatever its record holds
    record(60, 98, 0, 0);

    h.write_u16(el(29, 14) + element_rec::param2, 0);
    h.write_u16(screen_at(29) + screen_rec::current, 2);
    h.call_at(ranking_screen_enter);
    EXPECT_EQ(list(), (std::vector<uint32_t>{1, 2, 10, 51})) << "key 0: group order";
    EXPECT_EQ(h.read_u16(el(29, 14) + element_rec::param2), 0x770C);
    EXPECT_EQ(h.read_s16(screen_at(29) + screen_rec::current), 8);

    struct Case {
        uint32_t key;
        std::vector<uint32_t> want;
    } cases[] = {
        {1, {10, 51, 2, 1}}, // matches 3, 3, 2, 0: the equal pair keeps its order
        {2, {51, 2, 10, 1}}, // wins 2, 1, then the two without
        {3, {10, 2, 1, 51}}, // losses 3, 1, 0, 0
        // Win rate 666, 500, then the rate-0 characters after every winner. The exchange sort swaps
        // no equal pair directly, yet moving others past them reverses 1 and 10 here (as by wins).
        {5, {51, 2, 10, 1}},
    };
    for (const Case& c : cases) {
        h.call_at(ranking_build, {c.key});
        EXPECT_EQ(list(), c.want) << "key " << c.key;
        for (uint32_t n : list()) EXPECT_FALSE(n == 50 || n == 60) << "locked";
    }
    // A key outside 0..5 sorts nothing: database order again.
    h.call_at(ranking_build, {6});
    EXPECT_EQ(list(), (std::vector<uint32_t>{1, 2, 10, 51}));
}

TEST_F(Ranking, MoreThanAHundredCharactersStopAtTheListsRoom) {
    std::vector<std::pair<uint16_t, uint8_t>> many;
    for (uint32_t i = 0; i < 60; ++i) many.push_back({uint16_t(0x100 + i), uint8_t(i)});
    group(1, many);
    group(2, many);
    h.write_u32(data::menu_list_scroll, 7);
    h.call_at(ranking_build, {0});
    EXPECT_EQ(h.read_s32(data::menu_list_extent), 100);
    EXPECT_EQ(h.read_s32(data::menu_list_scroll), 7) << "nothing written past the list";
    EXPECT_EQ(h.read_u32(data::stats_row_copy + 4 * 99), 39u);
}

} // namespace
