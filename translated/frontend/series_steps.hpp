// Stepping through a series' set-up: back navigation through the screen history, advancing after
// an entrant pick on the character grids, the outcome of a match for a side, the side markers and
// entrant swaps, and the two captains' team size and team order screens.
#pragma once

#include <cstdint>
#include <span>

#include "screen_logic.hpp"

namespace frontend {

namespace steps {
// the routines above that no other list names
// main segment
// words
constexpr uint32_t marker_entry = 0x800E2904; // s32 menu_marker_entry
constexpr uint32_t sound_mode = 0x80072C20;   // u8 game_options byte 4: 0 stereo
constexpr uint32_t result_word = 0x80072C84;  // u32
constexpr uint32_t pak_changed = 0x800E3FB4;  // s32
constexpr int32_t kTeamMin = 1, kTeamMax = 5; // members of a team
constexpr int32_t kTeamBFirst = 5;            // entrant of team B's first member
constexpr int32_t kDone = 6;                  // a side's cursor on its done position
} // namespace steps

} // namespace frontend
