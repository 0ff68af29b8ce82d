// The record database's ready-made series: screen 7's list, the start of a series, the unlock
// bits of roster groups 7 and 8, and the draw of a series' opponents.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

void func_800ABD28(uint8_t* rdram, RegisterContext* ctx); // db_series_list_setup
void func_800ACA50(uint8_t* rdram, RegisterContext* ctx); // comp_start_db_series
void func_800ACEC0(uint8_t* rdram, RegisterContext* ctx); // roster_is_unlocked
void func_800ACF5C(uint8_t* rdram, RegisterContext* ctx); // roster_unlock
void func_800AC5FC(uint8_t* rdram, RegisterContext* ctx); // db_series_draw_entrants
void func_800AC0BC(uint8_t* rdram, RegisterContext* ctx); // db_candidate_ok
void func_800AC4C8(uint8_t* rdram, RegisterContext* ctx); // db_series_add_team
void func_800ABF5C(uint8_t* rdram, RegisterContext* ctx); // db_series_kind_ok
void func_800ABFE0(uint8_t* rdram, RegisterContext* ctx); // db_is_fixed_opponent
void func_800AC090(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_partner_id

inline constexpr TranslatedFunc db_series_list_setup = func_800ABD28;
inline constexpr TranslatedFunc comp_start_db_series = func_800ACA50;
inline constexpr TranslatedFunc roster_is_unlocked = func_800ACEC0;
inline constexpr TranslatedFunc roster_unlock = func_800ACF5C;
inline constexpr TranslatedFunc db_series_draw_entrants = func_800AC5FC;
inline constexpr TranslatedFunc db_candidate_ok = func_800AC0BC;
inline constexpr TranslatedFunc db_series_add_team = func_800AC4C8;
inline constexpr TranslatedFunc db_series_kind_ok = func_800ABF5C;
inline constexpr TranslatedFunc db_is_fixed_opponent = func_800ABFE0;
inline constexpr TranslatedFunc comp_entrant_partner_id = func_800AC090;

std::span<const RoutineAt> db_series_routines();

// ---- the character screens' grid and the unlocks ----
void func_800AD55C(uint8_t* rdram, RegisterContext* ctx); // menu_setup_roster_grid
void func_800AD458(uint8_t* rdram, RegisterContext* ctx); // comp_variant_of_character
void func_800AD498(uint8_t* rdram, RegisterContext* ctx); // roster_visible_position
void func_800AD258(uint8_t* rdram, RegisterContext* ctx); // menu_set_mode_picture
void func_800ACFF4(uint8_t* rdram, RegisterContext* ctx); // menu_collect_unlocks
std::span<const RoutineAt> roster_grid_routines();

namespace at {
constexpr uint32_t roster_unlock = 0x800ACF5C, db_series_draw_entrants = 0x800AC5FC, db_candidate_ok = 0x800AC0BC,
                   db_series_add_team = 0x800AC4C8, db_series_kind_ok = 0x800ABF5C,
                   db_is_fixed_opponent = 0x800ABFE0, comp_entrant_partner_id = 0x800AC090;
// the entrants' swap of the series screens (a stand-in until it is built)
constexpr uint32_t comp_swap_entrants = 0x8009FE38;
// main segment
constexpr uint32_t db_find = 0x80029D90, db_find_extra = 0x80029DF8, db_record_class = 0x8002A070,
                   db_id_at = 0x8002A3D0, db_listed_position = 0x8002A418,
                   db_record_bit3 = 0x8002A0C0;
constexpr uint32_t comp_variant_of_character = 0x800AD458, roster_visible_position = 0x800AD498;
} // namespace at

// A group header of the record database (16 bytes at kDbGroupHeaders + 16 g).
namespace db_group {
constexpr uint32_t records = 0x00, count = 0x04, series = 0x08, series_count = 0x0C;
} // namespace db_group
// A database series entry (16 bytes).
namespace db_series_rec {
constexpr uint32_t id = 0x00, counts = 0x01, fixed_a = 0x02, fixed_b = 0x03, flags = 0x04, element_code = 0x06,
                   layer = 0x08, name = 0x0C;
constexpr uint32_t kBytes = 16;
} // namespace db_series_rec
constexpr uint16_t kDbSeriesExtraGroup = 0x2000, kDbSeriesClassTwo = 0x4000;

} // namespace frontend
