// The match records and statistics the menus keep and show: every character's record of wins,
// losses and draws (kept in the save), the statistics screen's totals, shares and pie angles with
// its paging, the result tally and category screens, and the character ranking.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// ---- character match records ----
void func_800ADB94(uint8_t* rdram, RegisterContext* ctx); // stats_update_totals
void func_800ADBF4(uint8_t* rdram, RegisterContext* ctx); // stats_record_match
void func_800B8288(uint8_t* rdram, RegisterContext* ctx); // save_pack_char_record
void func_800B8180(uint8_t* rdram, RegisterContext* ctx); // save_unpack_char_record
void func_800B832C(uint8_t* rdram, RegisterContext* ctx); // save_store_char_records
void func_800B83BC(uint8_t* rdram, RegisterContext* ctx); // save_load_char_records

inline constexpr TranslatedFunc stats_update_totals = func_800ADB94;
inline constexpr TranslatedFunc stats_record_match = func_800ADBF4;
inline constexpr TranslatedFunc save_pack_char_record = func_800B8288;
inline constexpr TranslatedFunc save_unpack_char_record = func_800B8180;
inline constexpr TranslatedFunc save_store_char_records = func_800B832C;
inline constexpr TranslatedFunc save_load_char_records = func_800B83BC;

// ---- statistics screen data and its paging ----
void func_800ADD0C(uint8_t* rdram, RegisterContext* ctx); // slot_records_update_bests
void func_800ADDC4(uint8_t* rdram, RegisterContext* ctx); // stats_category_totals
void func_800ADE9C(uint8_t* rdram, RegisterContext* ctx); // stats_shares
void func_800AE164(uint8_t* rdram, RegisterContext* ctx); // stats_share_angles
void func_800AE3F8(uint8_t* rdram, RegisterContext* ctx); // menu_fill_stats_screen
void func_800AEA98(uint8_t* rdram, RegisterContext* ctx); // stats_add_to_entry
void func_8009F9CC(uint8_t* rdram, RegisterContext* ctx); // menu_stats_page_step
void func_8009F91C(uint8_t* rdram, RegisterContext* ctx); // menu_next_stats_slot

inline constexpr TranslatedFunc slot_records_update_bests = func_800ADD0C;
inline constexpr TranslatedFunc stats_category_totals = func_800ADDC4;
inline constexpr TranslatedFunc stats_shares = func_800ADE9C;
inline constexpr TranslatedFunc stats_share_angles = func_800AE164;
inline constexpr TranslatedFunc menu_fill_stats_screen = func_800AE3F8;
inline constexpr TranslatedFunc stats_add_to_entry = func_800AEA98;
inline constexpr TranslatedFunc menu_stats_page_step = func_8009F9CC;
inline constexpr TranslatedFunc menu_next_stats_slot = func_8009F91C;

// ---- result tally and category screens ----
void func_800B07FC(uint8_t* rdram, RegisterContext* ctx); // menu_fill_screen27
void func_800B09A4(uint8_t* rdram, RegisterContext* ctx); // stats_fill_category_screen

inline constexpr TranslatedFunc menu_fill_screen27 = func_800B07FC;
inline constexpr TranslatedFunc stats_fill_category_screen = func_800B09A4;

// ---- character ranking ----
void func_800B0CB8(uint8_t* rdram, RegisterContext* ctx); // ranking_collect
void func_800B0D90(uint8_t* rdram, RegisterContext* ctx); // ranking_build
void func_800B0FA4(uint8_t* rdram, RegisterContext* ctx); // ranking_screen_enter

inline constexpr TranslatedFunc ranking_collect = func_800B0CB8;
inline constexpr TranslatedFunc ranking_build = func_800B0D90;
inline constexpr TranslatedFunc ranking_screen_enter = func_800B0FA4;

// Every routine of these screens with its address, for the overlay's function table.
std::span<const RoutineAt> stats_routines();

namespace at {
constexpr uint32_t stats_update_totals = 0x800ADB94, save_pack_char_record = 0x800B8288,
                   save_unpack_char_record = 0x800B8180;
constexpr uint32_t stats_category_totals = 0x800ADDC4, stats_shares = 0x800ADE9C, stats_share_angles = 0x800AE164,
                   stats_add_to_entry = 0x800AEA98, menu_next_stats_slot = 0x8009F91C;
constexpr uint32_t ranking_collect = 0x800B0CB8;
} // namespace at

// A match record: the characters' (100 from kCharRecordTable, by roster number) and a custom
// entry's share the layout.
namespace char_record {
constexpr uint32_t total = 0x00, wins = 0x04, losses = 0x08, draws = 0x0C, ratio = 0x10;
constexpr uint32_t kBytes = 20;
} // namespace char_record
constexpr uint32_t kCharRecordTable = 0x800714E0, kCharRecordCount = 100;
constexpr uint32_t kCharEntryBytes = 8;             // packed in save part 4
constexpr uint32_t kCharRecordsPart = 4;
constexpr uint32_t kCountCeiling = 999999;          // what a 20-bit field keeps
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
constexpr uint32_t kStatsRowsWord = 0x800E2CE0;   // u32 stats_rows: row 0 of the record last totalled
constexpr uint32_t kStatsTotals = 0x800E2D08;     // u64 x 6, high word first
constexpr uint32_t kStatsShare = 0x800E2928;      // s32 x 6 shares, or the category screen's 8-byte rows
constexpr uint32_t kStatsAngles = 0x800E2CE8;     // s32 x 8 start angles and end marks
constexpr uint32_t kStatsRowCopy = 0x800E2AB8;    // the rows shown, or five summary words, or the ranking
constexpr uint32_t kStatsPage = 0x800E2CA0;       // s32: the page the screen shows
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
