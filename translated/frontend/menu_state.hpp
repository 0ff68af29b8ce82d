// The persistent menu state and the competitions kept in it: the menu_state record in
// main-segment memory (it survives the trips into the match), its entrant and match rows, the
// routines of the menu state, the competitions, the roster screens' header and group stepping,
// and the series saves.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// ---- menu_state (main-segment memory; its words are in the main data list) ----
namespace ms {
constexpr uint32_t kEntrants = 16, kMatchRows = 32, kMaxEntrants = 8;
constexpr uint32_t kChampionRow = 7;
} // namespace ms
namespace entrant {
constexpr uint32_t handle = 0x00, character = 0x02, variant = 0x04, player = 0x05, entry = 0x06, block = 0x08;
constexpr uint32_t kBytes = 16;
} // namespace entrant
namespace match_row {
constexpr uint32_t state = 0x00, method = 0x01, first = 0x02, second = 0x03, record = 0x04;
constexpr uint32_t kBytes = 16;
} // namespace match_row
inline uint32_t entrant_at(uint32_t i) { return game::data::comp_entrant_row + entrant::kBytes * i; }
inline uint32_t match_row_at(uint32_t r) { return game::data::comp_match_row + match_row::kBytes * r; }
constexpr uint8_t kNoEntrant = 0xFF;
// Match-row states.
constexpr int32_t kNotPlayed = 0, kFirstWon = 1, kSecondWon = 2, kDraw = 3, kNoMatch = 8;

// Mode word.
constexpr uint16_t kModeKind = 0x000F, kModeCategory = 0x00F0, kModePairs = 0x0020, kModeDbSeries = 0x8000;
constexpr uint16_t kCatSingle = 0x10, kCatPairs = 0x20, kCatThird = 0x40, kCatFour = 0x80;
constexpr uint32_t kKindTeam = 2, kKindTournament = 4, kKindLeague = 5;

// ---- fe_globals and match_setup words ----
constexpr uint32_t kSettingsCount = 10;
constexpr uint32_t kMatchRecordBytes = 12; // +0 min, +2 s, +4 finish line, +8 result
// Match record n of the set-up block, n counted from 0 as match_record_index gives it. Only
// records 1 and up are ever written: record 0 would lie over the button maps' and arena bytes.
inline uint32_t match_record_at(uint32_t n) { return game::data::match_record + kMatchRecordBytes * (n - 1); }

// ---- overlay words of the menus and the request machine ----

// ---- overlay data ----
constexpr uint32_t kPresetBytes = 12, kPresetCount = 9;
constexpr uint32_t kSettingLimitBytes = 8; // u16 count at +2
constexpr uint32_t kModeTableBytes = 24;
constexpr uint32_t kDbGroupHeaderBytes = 16; // the record database's group headers, game::data::db_groups

// Screens this state names.
constexpr uint32_t kScreenTeam = 13, kScreenLeague = 15, kScreenTournament = 16, kScreenRosterA = 23,
                   kScreenRosterB = 24, kScreenResults = 25, kScreenStats = 26, kScreenTally = 27, kScreenShare = 30,
                   kScreenMessage = 34;
// The result of comp_resume_saved_series when nothing could be loaded.
constexpr int32_t kNothingLoaded = 512;

// The address of element e of screen s, or 0 (logged) when the screen has no such element, so
// that a screen of other content is never written past its own elements.
uint32_t screen_element(const uint8_t* rdram, uint32_t s, uint32_t e);
// Screen s's header graphic number (its definition's byte +4), 0 for a screen id out of range.
uint32_t screen_header_number(const uint8_t* rdram, int32_t s);
// Sets or clears bits of an element's state flags (+0x0A); nothing for element 0.
void element_flags_set(uint8_t* rdram, uint32_t el, uint16_t bits);
void element_flags_clear(uint8_t* rdram, uint32_t el, uint16_t bits);

// The entrant count n as the competitions use it: the stored count, refused (logged once, taken
// as 0) outside 0..8, the most the league and bracket tables hold.
int32_t entrant_count(const uint8_t* rdram);
// A match row's entrant number, sign-extended (0xFF, none, is -1).
inline int32_t row_entrant(const uint8_t* rdram, uint32_t r, uint32_t which) {
    return rdram_read_s8(rdram, match_row_at(r) + which);
}
// The series position when it names a match row, else -1 (logged).
int32_t series_position(const uint8_t* rdram);
// Sets each settings byte at or past its limit (the setting limits' value counts) to 0.
void limit_settings(uint8_t* rdram);

} // namespace frontend
