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
constexpr uint32_t elim_match_screen_setup = 0x800A98F0, menu_side_outcome = 0x8009F804,
                   menu_entry_group = 0x8009FA20, comp_swap_entrants = 0x8009FE38;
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
