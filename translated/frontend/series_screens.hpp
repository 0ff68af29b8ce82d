// The series screens' own work: the league standings (who leads, who has made sure of first
// place, who is out of it, what an open match decides), the next match of a series, the league
// table with its grid cursor, the match hint and card with the stakes text, the tournament
// bracket and the play-off after a league, and the series blocks of the save.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// ---- league standings ----
void func_800B9900(uint8_t* rdram, RegisterContext* ctx); // league_points_from_results
void func_800B9A2C(uint8_t* rdram, RegisterContext* ctx); // league_assume_result
void func_800B9AF4(uint8_t* rdram, RegisterContext* ctx); // league_evaluate
void func_800B9D60(uint8_t* rdram, RegisterContext* ctx); // league_has_unplayed
void func_800B9DF8(uint8_t* rdram, RegisterContext* ctx); // league_leaders
void func_800BA088(uint8_t* rdram, RegisterContext* ctx); // league_match_stakes
// ---- next match ----
void func_800B11E0(uint8_t* rdram, RegisterContext* ctx); // comp_next_match
void func_800B0FE4(uint8_t* rdram, RegisterContext* ctx); // league_pick_next_pairing
// ---- match hint, card and stakes text, league cursor ----
void func_800A0874(uint8_t* rdram, RegisterContext* ctx); // menu_show_match_hint
void func_800A0414(uint8_t* rdram, RegisterContext* ctx); // menu_show_match_card
void func_800A0160(uint8_t* rdram, RegisterContext* ctx); // league_show_stakes_text
void func_800A0008(uint8_t* rdram, RegisterContext* ctx); // stakes_pick_entrant
void func_800A00DC(uint8_t* rdram, RegisterContext* ctx); // count_bits8
void func_800A7A94(uint8_t* rdram, RegisterContext* ctx); // league_cursor_move
// ---- league table, bracket, play-off ----
void func_800A771C(uint8_t* rdram, RegisterContext* ctx); // league_setup_screen
void func_800A7CDC(uint8_t* rdram, RegisterContext* ctx); // league_fill_result_cells
void func_800A94C4(uint8_t* rdram, RegisterContext* ctx); // tournament_setup_screen
void func_800A9338(uint8_t* rdram, RegisterContext* ctx); // tournament_from_league
// ---- series blocks ----
void func_800B6FA4(uint8_t* rdram, RegisterContext* ctx); // save_db_series_present
void func_800B6F54(uint8_t* rdram, RegisterContext* ctx); // save_league_present
void func_800B6F7C(uint8_t* rdram, RegisterContext* ctx); // save_tournament_present
void func_800B7AF4(uint8_t* rdram, RegisterContext* ctx); // save_pack_db_series
void func_800B6FCC(uint8_t* rdram, RegisterContext* ctx); // save_pack_league
void func_800B7560(uint8_t* rdram, RegisterContext* ctx); // save_pack_tournament
void func_800B7D94(uint8_t* rdram, RegisterContext* ctx); // save_unpack_db_series
void func_800B7284(uint8_t* rdram, RegisterContext* ctx); // save_unpack_league
void func_800B781C(uint8_t* rdram, RegisterContext* ctx); // save_unpack_tournament

inline constexpr TranslatedFunc league_points_from_results = func_800B9900;
inline constexpr TranslatedFunc league_assume_result = func_800B9A2C;
inline constexpr TranslatedFunc league_evaluate = func_800B9AF4;
inline constexpr TranslatedFunc league_has_unplayed = func_800B9D60;
inline constexpr TranslatedFunc league_leaders = func_800B9DF8;
inline constexpr TranslatedFunc league_match_stakes = func_800BA088;
inline constexpr TranslatedFunc comp_next_match = func_800B11E0;
inline constexpr TranslatedFunc league_pick_next_pairing = func_800B0FE4;
inline constexpr TranslatedFunc menu_show_match_hint = func_800A0874;
inline constexpr TranslatedFunc menu_show_match_card = func_800A0414;
inline constexpr TranslatedFunc league_show_stakes_text = func_800A0160;
inline constexpr TranslatedFunc stakes_pick_entrant = func_800A0008;
inline constexpr TranslatedFunc count_bits8 = func_800A00DC;
inline constexpr TranslatedFunc league_cursor_move = func_800A7A94;
inline constexpr TranslatedFunc league_setup_screen = func_800A771C;
inline constexpr TranslatedFunc league_fill_result_cells = func_800A7CDC;
inline constexpr TranslatedFunc tournament_setup_screen = func_800A94C4;
inline constexpr TranslatedFunc tournament_from_league = func_800A9338;

// Every routine above with its address, for the overlay's function table.
std::span<const RoutineAt> series_screen_routines();

namespace at {
constexpr uint32_t league_points_from_results = 0x800B9900, league_assume_result = 0x800B9A2C,
                   league_evaluate = 0x800B9AF4, league_pick_next_pairing = 0x800B0FE4,
                   league_show_stakes_text = 0x800A0160, stakes_pick_entrant = 0x800A0008,
                   count_bits8 = 0x800A00DC, tournament_from_league = 0x800A9338;
// main segment
constexpr uint32_t db_resolve = 0x8002A15C;
} // namespace at

// Working words of the series screens.
namespace series {
constexpr uint32_t stakes_runs = 0x800E2CDC;         // s32: counted up by every stakes text run
constexpr uint32_t side_choice = 0x800E2C90, side_confirm = 0x800E2CA0; // s32 x 2 each
constexpr uint32_t pick_total = 0x8007116C;          // s16 comp_pick_total
constexpr uint32_t frame_counter = 0x8007116A;       // u16 menu_frame_counter
// Series block layout in the save buffer.
constexpr uint32_t kFlags = 0x00, kSettingsAt = 0x04, kEntrantsWithSettings = 0x06, kEntrantsPlain = 0x04;
constexpr uint32_t kMatchCodeBytes = 6, kLeagueRows = 28, kTournamentRows = 8;
} // namespace series

} // namespace frontend
