// The match records and statistics the menus keep and show: every character's record of wins,
// losses and draws (kept in the save), the statistics screen's totals, shares and pie angles with
// its paging, the result tally and category screens, and the character ranking.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// A match record: the characters' (100 from kCharRecordTable, by roster number) and a custom
// entry's share the layout.
namespace char_record {
constexpr uint32_t total = 0x00, wins = 0x04, losses = 0x08, draws = 0x0C, ratio = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace char_record
constexpr uint32_t kCharRecordTable = 0x800714E0, kCharRecordCount = 100;
constexpr uint32_t kCharEntryBytes = 8; // packed in save part 4
constexpr uint32_t kCharRecordsPart = 4;
constexpr uint32_t kCountCeiling = 999999; // what a 20-bit field keeps
inline uint32_t char_record_at(uint32_t n) { return kCharRecordTable + char_record::kBytes * n; }

// A statistics record: 57 rows of two u32 counters. The four slots' records follow each other in
// the match set-up block; the working custom entry holds two more.
namespace stats_row {
constexpr uint32_t first = 0x00, second = 0x04;
constexpr uint32_t kBytes = 8;
} // namespace stats_row
constexpr uint32_t kStatsRows = 57, kStatsRecordBytes = kStatsRows * stats_row::kBytes;
constexpr uint32_t kSlotStats = 0x800724E0;
inline uint32_t slot_stats_at(uint32_t s) { return kSlotStats + kStatsRecordBytes * s; }
constexpr uint32_t kEntryRecordA = 0x80071D2C, kEntryRecordB = 0x80071EF4, kEntryMatchRecord = 0x80071CD4;
constexpr uint32_t kResultCounters = 0x80072C00, kResultCounterCount = 10;

// The game's tables (ROM data): the category row bounds (7 u16), the pie's slice order (bytes),
// the tally's group ends (bytes).
constexpr uint32_t kCategoryRows = 0x800D4C7C, kSliceOrder = 0x800D4C8C, kGroupEnds = 0x800D4C78;
constexpr uint32_t kCategories = 6;

// What the statistics screens leave for their elements.
constexpr uint32_t kStatsRowsWord = 0x800E2CE0; // u32 stats_rows: row 0 of the record last totalled
constexpr uint32_t kStatsTotals = 0x800E2D08;   // u64 x 6, high word first
constexpr uint32_t kStatsShare = 0x800E2928;    // s32 x 6 shares, or the category screen's 8-byte rows
constexpr uint32_t kStatsAngles = 0x800E2CE8;   // s32 x 8 start angles and end marks
constexpr uint32_t kStatsRowCopy = 0x800E2AB8;  // the rows shown, or five summary words, or the ranking
constexpr uint32_t kStatsPage = 0x800E2CA0;     // s32: the page the screen shows
// Room of the areas at kStatsShare and kStatsRowCopy: 50 rows of 8 bytes each.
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
