// Stepping through a series' set-up: back navigation through the screen history, advancing after
// an entrant pick on the character grids, the outcome of a match for a side, the side markers and
// entrant swaps, and the two captains' team size and team order screens.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

// ---- back navigation ----
void func_800A0EE8(uint8_t* rdram, RegisterContext* ctx); // menu_go_back
void func_800A7E7C(uint8_t* rdram, RegisterContext* ctx); // menu_commit_options
// ---- advancing after a pick ----
void func_800A1E7C(uint8_t* rdram, RegisterContext* ctx); // menu_entrant_picked
void func_800A98F0(uint8_t* rdram, RegisterContext* ctx); // elim_match_screen_setup
// ---- outcomes, side markers and swaps ----
void func_8009F804(uint8_t* rdram, RegisterContext* ctx); // menu_side_outcome
void func_8009FA20(uint8_t* rdram, RegisterContext* ctx); // menu_entry_group
void func_8009FA74(uint8_t* rdram, RegisterContext* ctx); // menu_entry_marker_code
void func_8009FDA4(uint8_t* rdram, RegisterContext* ctx); // menu_show_db_item_picture
void func_8009FE38(uint8_t* rdram, RegisterContext* ctx); // comp_swap_entrants
// ---- team size and team order screens ----
void func_800A73AC(uint8_t* rdram, RegisterContext* ctx); // team_size_screen_process
void func_800B141C(uint8_t* rdram, RegisterContext* ctx); // team_order_frame
void func_800B12B8(uint8_t* rdram, RegisterContext* ctx); // team_order_apply_swaps

inline constexpr TranslatedFunc menu_go_back = func_800A0EE8;
inline constexpr TranslatedFunc menu_commit_options = func_800A7E7C;
inline constexpr TranslatedFunc menu_entrant_picked = func_800A1E7C;
inline constexpr TranslatedFunc elim_match_screen_setup = func_800A98F0;
inline constexpr TranslatedFunc menu_side_outcome = func_8009F804;
inline constexpr TranslatedFunc menu_entry_group = func_8009FA20;
inline constexpr TranslatedFunc menu_entry_marker_code = func_8009FA74;
inline constexpr TranslatedFunc menu_show_db_item_picture = func_8009FDA4;
inline constexpr TranslatedFunc comp_swap_entrants = func_8009FE38;
inline constexpr TranslatedFunc team_size_screen_process = func_800A73AC;
inline constexpr TranslatedFunc team_order_frame = func_800B141C;
inline constexpr TranslatedFunc team_order_apply_swaps = func_800B12B8;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> series_step_routines();

namespace steps {
// the routines above that no other list names
constexpr uint32_t elim_match_screen_setup = 0x800A98F0, menu_side_outcome = 0x8009F804,
                   menu_entry_group = 0x8009FA20, comp_swap_entrants = 0x8009FE38;
// routines of later work (stand-ins until then)
constexpr uint32_t roster_visible_position = 0x800AD498, db_series_draw_entrants = 0x800AC5FC,
                   roster_edit_enter = 0x800B19AC;
// main segment
constexpr uint32_t db_resolve = 0x8002A15C, db_item_layout_word = 0x8002A004,
                   comp_entrant_character_id = 0x8009F600;
// words
constexpr uint32_t marker_entry = 0x800E2904;  // s32 menu_marker_entry
constexpr uint32_t sound_mode = 0x80072C20;    // u8 game_options byte 4: 0 stereo
constexpr uint32_t result_word = 0x80072C84;   // u32
constexpr uint32_t pak_changed = 0x800E3FB4;   // s32
constexpr int32_t kTeamMin = 1, kTeamMax = 5;  // members of a team
constexpr int32_t kTeamBFirst = 5;             // entrant of team B's first member
constexpr int32_t kDone = 6;                   // a side's cursor on its done position
} // namespace steps

} // namespace frontend
