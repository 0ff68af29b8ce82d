// The match records and statistics the menus keep and show: every character's record of wins,
// losses and draws (kept in the save), the statistics screen's totals, shares and pie angles with
// its paging, the result tally and category screens, and the character ranking.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// A match record: the characters' (100 from game::data::char_records, by roster number) and a custom
// entry's share the layout.
namespace char_record {
constexpr uint32_t total = 0x00, wins = 0x04, losses = 0x08, draws = 0x0C, ratio = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace char_record
constexpr uint32_t kCharRecordCount = 100;
constexpr uint32_t kCharEntryBytes = 8; // packed in save part 4
constexpr uint32_t kCharRecordsPart = 4;
constexpr uint32_t kCountCeiling = 999999; // what a 20-bit field keeps
inline uint32_t char_record_at(uint32_t n) { return game::data::char_records + char_record::kBytes * n; }

// A statistics record: 57 rows of two u32 counters. The four slots' records follow each other in
// the match set-up block; the working custom entry holds two more.
namespace stats_row {
constexpr uint32_t first = 0x00, second = 0x04;
constexpr uint32_t kBytes = 8;
} // namespace stats_row
constexpr uint32_t kStatsRows = 57, kStatsRecordBytes = kStatsRows * stats_row::kBytes;
inline uint32_t slot_stats_at(uint32_t s) { return game::data::slot_stats + kStatsRecordBytes * s; }
constexpr uint32_t kResultCounterCount = 10;

// The game's tables (ROM data): the category row bounds (7 u16), the pie's slice order (bytes),
// the tally's group ends (bytes).
constexpr uint32_t kCategories = 6;

// What the statistics screens leave for their elements.
// Room of the areas at data::stats_share and data::stats_row_copy: 50 rows of 8 bytes each.
constexpr uint32_t kListRows = 50;

// An element's datum, code and counter (+0x10) set; nothing for a missing element (0).
inline void element_set_datum(uint8_t* rdram, uint32_t el, uint32_t v) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::param2, uint16_t(v));
}
inline void element_set_code(uint8_t* rdram, uint32_t el, uint32_t v) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::code, uint16_t(v));
}
inline void element_set_counter(uint8_t* rdram, uint32_t el, int32_t v) {
    if (el != 0) rdram_write_u16(rdram, el + element_rec::value, uint16_t(v));
}

// A count's share in thousandths, the product taken in 64 bits (a 32-bit product wraps from
// 4,294,968 on); 0 for a total of 0.
inline uint32_t per_mille(uint64_t part, uint64_t total) { return total == 0 ? 0 : uint32_t(part * 1000 / total); }

} // namespace frontend
