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
// Series block layout in the save buffer.
constexpr uint32_t kFlags = 0x00, kSettingsAt = 0x04, kEntrantsWithSettings = 0x06, kEntrantsPlain = 0x04;
constexpr uint32_t kMatchCodeBytes = 6, kLeagueRows = 28, kTournamentRows = 8;
} // namespace series

} // namespace frontend
