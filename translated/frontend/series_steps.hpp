// Stepping through a series' set-up: back navigation through the screen history, advancing after
// an entrant pick on the character grids, the outcome of a match for a side, the side markers and
// entrant swaps, and the two captains' team size and team order screens.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

namespace steps {
constexpr int32_t kTeamMin = 1, kTeamMax = 5; // members of a team
constexpr int32_t kTeamBFirst = 5;            // entrant of team B's first member
constexpr int32_t kDone = 6;                  // a side's cursor on its done position
} // namespace steps

} // namespace frontend
