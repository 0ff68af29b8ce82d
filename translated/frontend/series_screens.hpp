// The series screens' own work: the league standings (who leads, who has made sure of first
// place, who is out of it, what an open match decides), the next match of a series, the league
// table with its grid cursor, the match hint and card with the stakes text, the tournament
// bracket and the play-off after a league, and the series blocks of the save.
#pragma once

#include <cstdint>
#include <span>

#include "save.hpp"

namespace frontend {

// Working words of the series screens.
namespace series {
constexpr uint32_t stakes_runs = 0x800E2CDC;                            // s32: counted up by every stakes text run
constexpr uint32_t side_choice = 0x800E2C90, side_confirm = 0x800E2CA0; // s32 x 2 each
constexpr uint32_t pick_total = 0x8007116C;                             // s16 comp_pick_total
constexpr uint32_t frame_counter = 0x8007116A;                          // u16 menu_frame_counter
// Series block layout in the save buffer.
constexpr uint32_t kFlags = 0x00, kSettingsAt = 0x04, kEntrantsWithSettings = 0x06, kEntrantsPlain = 0x04;
constexpr uint32_t kMatchCodeBytes = 6, kLeagueRows = 28, kTournamentRows = 8;
} // namespace series

} // namespace frontend
