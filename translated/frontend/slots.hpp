// The match set-up block and the slots of the next match: the rules the menus hand to the match,
// the slot records filled from entrants and the controllers numbered, screen 22's entrant panels,
// side selectors and level editing, and the preparation of a series match.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// ---- match set-up block ----
void func_800AB264(uint8_t* rdram, RegisterContext* ctx); // match_build_rules
// ---- slot records ----
void func_800A99E0(uint8_t* rdram, RegisterContext* ctx); // slots_reset
void func_800A9AA8(uint8_t* rdram, RegisterContext* ctx); // slot_from_entrant
void func_800A9B5C(uint8_t* rdram, RegisterContext* ctx); // slot_set_character
void func_800A9E20(uint8_t* rdram, RegisterContext* ctx); // slots_number_humans
// ---- screen 22 ----
void func_800AA0A4(uint8_t* rdram, RegisterContext* ctx); // menu_refresh_entry_elements
void func_800AA4F0(uint8_t* rdram, RegisterContext* ctx); // menu_show_human_counts
void func_800AA768(uint8_t* rdram, RegisterContext* ctx); // slot_find_pad
void func_800AA5A4(uint8_t* rdram, RegisterContext* ctx); // slot_pads_from_sides
void func_800AA61C(uint8_t* rdram, RegisterContext* ctx); // slot_side_screen_init
void func_800AA7FC(uint8_t* rdram, RegisterContext* ctx); // slot_level_screen_init
void func_800AA9FC(uint8_t* rdram, RegisterContext* ctx); // slot_level_screen_frame
void func_800AAE0C(uint8_t* rdram, RegisterContext* ctx); // slot_level_screen_commit
void func_800AB120(uint8_t* rdram, RegisterContext* ctx); // slot_panels_rescale
// ---- series match preparation ----
void func_800AB7E4(uint8_t* rdram, RegisterContext* ctx); // series_prepare_match
void func_800ACC48(uint8_t* rdram, RegisterContext* ctx); // db_series_prepare_match
void func_800ABC48(uint8_t* rdram, RegisterContext* ctx); // comp_export_slot_blocks
void func_800ABB40(uint8_t* rdram, RegisterContext* ctx); // series_caption_update
void func_800AB6AC(uint8_t* rdram, RegisterContext* ctx); // tournament_round_code
void func_800ABAD8(uint8_t* rdram, RegisterContext* ctx); // league_played_count

inline constexpr TranslatedFunc match_build_rules = func_800AB264;
inline constexpr TranslatedFunc slots_reset = func_800A99E0;
inline constexpr TranslatedFunc slot_from_entrant = func_800A9AA8;
inline constexpr TranslatedFunc slot_set_character = func_800A9B5C;
inline constexpr TranslatedFunc slots_number_humans = func_800A9E20;
inline constexpr TranslatedFunc menu_refresh_entry_elements = func_800AA0A4;
inline constexpr TranslatedFunc menu_show_human_counts = func_800AA4F0;
inline constexpr TranslatedFunc slot_find_pad = func_800AA768;
inline constexpr TranslatedFunc slot_pads_from_sides = func_800AA5A4;
inline constexpr TranslatedFunc slot_side_screen_init = func_800AA61C;
inline constexpr TranslatedFunc slot_level_screen_init = func_800AA7FC;
inline constexpr TranslatedFunc slot_level_screen_frame = func_800AA9FC;
inline constexpr TranslatedFunc slot_level_screen_commit = func_800AAE0C;
inline constexpr TranslatedFunc slot_panels_rescale = func_800AB120;
inline constexpr TranslatedFunc series_prepare_match = func_800AB7E4;
inline constexpr TranslatedFunc db_series_prepare_match = func_800ACC48;
inline constexpr TranslatedFunc comp_export_slot_blocks = func_800ABC48;
inline constexpr TranslatedFunc series_caption_update = func_800ABB40;
inline constexpr TranslatedFunc tournament_round_code = func_800AB6AC;
inline constexpr TranslatedFunc league_played_count = func_800ABAD8;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> slot_routines();

namespace at {
// the routines above that the screen logic's list does not name yet
constexpr uint32_t slots_reset = 0x800A99E0, slot_from_entrant = 0x800A9AA8, slot_set_character = 0x800A9B5C,
                   slots_number_humans = 0x800A9E20, menu_show_human_counts = 0x800AA4F0,
                   slot_find_pad = 0x800AA768, slot_level_screen_frame = 0x800AA9FC,
                   db_series_prepare_match = 0x800ACC48, tournament_round_code = 0x800AB6AC,
                   league_played_count = 0x800ABAD8;
// main segment
constexpr uint32_t db_partner_id = 0x8002A33C, db_id_of_number = 0x8002A388;
} // namespace at

// ---- the match set-up block (main-segment memory 0x80072464..0x80072C97) ----
namespace setup {
constexpr uint32_t kBase = kIntroCounter, kBytes = 0x834;
constexpr uint32_t entrant = 0x80072468, character = kSlotCharacters, variant = kSlotVariants, pad = kSlotPads,
                   param = kSlotExtra; // s32 x 4 each
constexpr uint32_t attr = 0x800724B8;  // 8 bytes x 4
constexpr uint32_t game_options = 0x80072C1C; // u8 x 7
constexpr uint32_t arena = 0x80072C48, arena_mode = 0x80072C49; // u8
constexpr uint32_t rule_flags = 0x80072C88, option_flags = kOptionHalf; // u16
constexpr uint32_t time_limit_code = kTimeRule, setting6_code = kRuleByte; // u8
constexpr uint32_t cpu_level = 0x80072C90; // s16 x 4
constexpr uint32_t kSlots = 4, kAttrBytes = 8;
} // namespace setup
inline uint32_t slot_word(uint32_t array, uint32_t slot) { return array + 4 * slot; }
inline uint32_t slot_attr_at(uint32_t slot) { return setup::attr + setup::kAttrBytes * slot; }

// Overlay data: the arena per value of setting 1 (9 bytes).
constexpr uint32_t kArenaTable = 0x800D4C60, kArenaEntries = 9;

// Screen 22, the set-up screen of the next match.
constexpr uint32_t kScreenSlots = 22;
constexpr int32_t kLevelLowest = 1, kLevelHighest = 8;

} // namespace frontend
