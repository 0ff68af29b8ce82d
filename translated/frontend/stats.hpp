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

// Every routine of these screens with its address, for the overlay's function table.
std::span<const RoutineAt> stats_routines();

namespace at {
constexpr uint32_t stats_update_totals = 0x800ADB94, save_pack_char_record = 0x800B8288,
                   save_unpack_char_record = 0x800B8180;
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

// A count's share in thousandths, the product taken in 64 bits (a 32-bit product wraps from
// 4,294,968 on); 0 for a total of 0.
inline uint32_t per_mille(uint64_t part, uint64_t total) { return total == 0 ? 0 : uint32_t(part * 1000 / total); }

} // namespace frontend
