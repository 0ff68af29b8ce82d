// The match records and statistics of the menus: the characters' records and their packing, the
// statistics screen's totals, shares and angles, its paging, the tally and category screens and
// the character ranking.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "../frontend/series_steps.hpp"
#include "../frontend/stats.hpp"
#include "fe_fixture.hpp"

namespace {

using namespace frontend;

// ---- character match records ----

class Records : public ::testing::Test {
protected:
    Records() {
        // Ids are roster numbers, except 0x1FF whose record has the number byte 150.
        rig.fake(at::db_number_of, "", 1, [](uint8_t*, RegisterContext* c) {
            const uint32_t id = gpr_u32(c, reg::a0);
            set_result_u32(c, id == 0x1FF ? 150 : id & 0xFF);
        });
        rig.fake(steps::menu_side_outcome, "", 1, [this](uint8_t*, RegisterContext* c) {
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
        h.call_at(at::stats_update_totals, {char_record_at(9)});
        EXPECT_EQ(field(9, char_record::total), c.total) << c.w << "/" << c.l << "/" << c.d;
        EXPECT_EQ(field(9, char_record::ratio), c.ratio) << c.w << "/" << c.l << "/" << c.d;
    }
    // A record address outside RDRAM is refused.
    h.call_at(at::stats_update_totals, {0x90000000u});
}

TEST_F(Records, AMatchAddsEachSlotsOutcomeToItsCharactersRecord) {
    counts(5, 1, 0, 0);
    counts(7, 0, 0, 0);
    // Slot 0 character 5 won, slot 1 empty, slot 2 character 5 again with no winner, slot 3
    // character 7 lost.
    const int32_t ids[4] = {5, -1, 5, 7};
    for (uint32_t s = 0; s < 4; ++s) h.write_u32(kSlotCharacters + 4 * s, uint32_t(ids[s]));
    outcome[0] = 1, outcome[1] = 1, outcome[2] = 3, outcome[3] = 2;
    h.call_at(at::stats_record_match);
    EXPECT_EQ(field(5, char_record::wins), 2u);
    EXPECT_EQ(field(5, char_record::draws), 1u);
    EXPECT_EQ(field(5, char_record::total), 3u);
    EXPECT_EQ(field(5, char_record::ratio), 666u);
    EXPECT_EQ(field(7, char_record::losses), 1u);
    EXPECT_EQ(field(7, char_record::ratio), 0u);
    EXPECT_EQ(field(7, char_record::total), 1u);

    // An outcome outside 1..3 adds nothing; a character whose number names no record (150) is
    // ignored and nothing past the table is written.
    const auto before = h.read_block(kCharRecordTable, char_record::kBytes * kCharRecordCount + 64);
    h.write_u32(kSlotCharacters + 0, 5);
    h.write_u32(kSlotCharacters + 4, 0x1FF);
    h.write_u32(kSlotCharacters + 8, uint32_t(-1));
    h.write_u32(kSlotCharacters + 12, uint32_t(-1));
    outcome[0] = 0, outcome[1] = 1;
    h.call_at(at::stats_record_match);
    EXPECT_EQ(h.read_block(kCharRecordTable, char_record::kBytes * kCharRecordCount + 64), before);
}

TEST_F(Records, PackingKeepsTwentyBitsAndTheCeiling) {
    constexpr uint32_t kEntry = 0x80400000;
    const uint32_t rec = char_record_at(3);
    // Halfwords by the entry's layout: W 0..15; W 16..19 | L 0..11 << 4; L 12..19 | D 0..7 << 8;
    // D 8..19.
    counts(3, 0xABCDE, 0x12345, 0x6789A);
    h.call_at(at::save_pack_char_record, {rec, kEntry});
    EXPECT_EQ(h.read_u16(kEntry + 0), 0xBCDE);
    EXPECT_EQ(h.read_u16(kEntry + 2), 0x345A);
    EXPECT_EQ(h.read_u16(kEntry + 4), 0x9A12);
    EXPECT_EQ(h.read_u16(kEntry + 6), 0x0678);
    counts(3, 0, 0, 0);
    h.call_at(at::save_unpack_char_record, {rec, kEntry});
    EXPECT_EQ(field(3, char_record::wins), 0xABCDEu);
    EXPECT_EQ(field(3, char_record::losses), 0x12345u);
    EXPECT_EQ(field(3, char_record::draws), 0x6789Au);
    EXPECT_EQ(field(3, char_record::total), 0xABCDEu + 0x12345u + 0x6789Au);
    EXPECT_EQ(field(3, char_record::ratio), uint32_t(uint64_t(0xABCDE) * 1000 / (0xABCDE + 0x12345 + 0x6789A)));

    // 1,000,000 is stored as 999,999 and the record itself is changed; 999,999 stays.
    counts(3, 1000000, 999999, 0xFFFFFFFF);
    h.call_at(at::save_pack_char_record, {rec, kEntry});
    for (uint32_t f : {char_record::wins, char_record::losses, char_record::draws}) EXPECT_EQ(field(3, f), 999999u);
    h.call_at(at::save_unpack_char_record, {rec, kEntry});
    EXPECT_EQ(field(3, char_record::wins), 999999u);
    // Fields of 20 bits holding more than the ceiling unpack to it.
    h.write_block(kEntry, std::vector<uint8_t>(8, 0xFF));
    h.call_at(at::save_unpack_char_record, {rec, kEntry});
    for (uint32_t f : {char_record::wins, char_record::losses, char_record::draws}) EXPECT_EQ(field(3, f), 999999u);
    // An all-zero entry is an empty record.
    h.write_block(kEntry, std::vector<uint8_t>(8, 0));
    h.call_at(at::save_unpack_char_record, {rec, kEntry});
    for (uint32_t f : {char_record::total, char_record::wins, char_record::losses, char_record::draws, char_record::ratio})
        EXPECT_EQ(field(3, f), 0u);
}

TEST_F(Records, WithoutASaveBufferNothingIsStoredAndTheStatusSaysSo) {
    h.write_u32(save::kBufferWord, 0);
    h.call_at(at::save_store_char_records);
    EXPECT_EQ(h.v0_s32(), save::kNoMemory);
    EXPECT_EQ(h.read_s32(save::kStatus), save::kNoMemory);
    h.call_at(at::save_load_char_records);
    EXPECT_EQ(h.v0_s32(), 0);
}

} // namespace
