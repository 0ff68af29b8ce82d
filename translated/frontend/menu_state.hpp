// The persistent menu state and the competitions kept in it: the menu_state record in
// main-segment memory (it survives the trips into the match), its entrant and match rows, the
// routines of the menu state, the competitions, the roster screens' header and group stepping,
// and the series saves.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// ---- menu_state (main-segment memory 0x80071158..0x800714DF) ----
namespace ms {
constexpr uint32_t kBase = 0x80071158;
constexpr uint32_t entry_slot = 0x80071160;                      // s32: entrant slot being set up
constexpr uint32_t mode = 0x80071168;                            // u16 mode word
constexpr uint32_t step_pending = 0x8007116A;                    // s16
constexpr uint32_t rows_in_use = 0x8007116C;                     // s16
constexpr uint32_t logic_word_a = 0x8007116E;                    // s16
constexpr uint32_t roster_group = 0x80071170;                    // s16
constexpr uint32_t logic_word_b = 0x80071172;                    // s16
constexpr uint32_t count = 0x80071178;                           // s16 entrant count n
constexpr uint32_t second_count = 0x8007117A;                    // s16 m
constexpr uint32_t side_one = 0x8007117C, side_two = 0x80071180; // s32 entrant numbers
constexpr uint32_t points = 0x80071184;                          // s16 x 8
constexpr uint32_t columns = 0x80071194;                         // s16 x 8 shown
constexpr uint32_t column_targets = 0x800711A4;                  // s16 x 8
constexpr uint32_t group_header = 0x800711B4;                    // u32
constexpr uint32_t db_entry = 0x800711B8;                        // u32
constexpr uint32_t entrants = 0x800711D4;                        // 16 x 16 bytes
constexpr uint32_t unlock_a = 0x800712D4, unlock_b = 0x800712D6; // u16
constexpr uint32_t cleared = 0x800712D8;                         // u32
constexpr uint32_t match_rows = 0x800712E0;                      // 32 x 16 bytes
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
inline uint32_t entrant_at(uint32_t i) { return ms::entrants + entrant::kBytes * i; }
inline uint32_t match_row_at(uint32_t r) { return ms::match_rows + match_row::kBytes * r; }
constexpr uint8_t kNoEntrant = 0xFF;
// Match-row states.
constexpr int32_t kNotPlayed = 0, kFirstWon = 1, kSecondWon = 2, kDraw = 3, kNoMatch = 8;

// Mode word.
constexpr uint16_t kModeKind = 0x000F, kModeCategory = 0x00F0, kModePairs = 0x0020, kModeDbSeries = 0x8000;
constexpr uint16_t kCatSingle = 0x10, kCatPairs = 0x20, kCatThird = 0x40, kCatFour = 0x80;
constexpr uint32_t kKindTeam = 2, kKindTournament = 4, kKindLeague = 5;

// ---- fe_globals and match_setup words ----
constexpr uint32_t kReturnScreen = 0x80040BA8, kReturnElement = 0x80040BAC, kSeriesPosition = 0x80040BB0,
                   kPreloadTitle = 0x80040BC0;
constexpr uint32_t kSettings = 0x80072C10, kSettingsCount = 10;
constexpr uint32_t kOptionRecords = 0x80072C28;
constexpr uint32_t kMatchRecords = 0x80072C44, kMatchRecordBytes = 12; // +0 min, +2 s, +4 finish line, +8 result
constexpr uint32_t kRecordIndex = 0x80072C80;                          // s16
constexpr uint32_t kResultWord = 0x80072C84;                           // s32
constexpr uint32_t kOptionHalf = 0x80072C8A, kTimeRule = 0x80072C8C, kRuleByte = 0x80072C8D;
constexpr uint32_t kSlotCharacters = 0x80072478, kSlotVariants = 0x80072488, kSlotPads = 0x80072498,
                   kSlotExtra = 0x800724A8;

// ---- overlay words of the menus and the request machine ----
constexpr uint32_t kRequestArg0 = 0x800E290C, kRequestArg1 = 0x800E2910, kRequestArg2 = 0x800E2914,
                   kRequestArg3 = 0x800E2918;
constexpr uint32_t kEntryCursor = 0x800E2900, kEntryCursorWord = 0x800E2904;
constexpr uint32_t kResultCopy = 0x800E2C5C;
constexpr uint32_t kHeaderScroll = 0x800E2C50, kHeaderSpeed = 0x800E2C54, kHeaderVariant = 0x800E2C58;
constexpr uint32_t kLeagueLeaders = 0x800E2C60, kLeagueStakes = 0x800E2C64, kLeagueLeadersBefore = 0x800E2C68;
constexpr uint32_t kStateWordC4 = 0x800E2CC4, kStateWordD0 = 0x800E2CD0;

// ---- overlay data ----
constexpr uint32_t kPresets = 0x800D4360, kPresetBytes = 12, kPresetCount = 9;
constexpr uint32_t kSettingLimits = 0x800D43D0, kSettingLimitBytes = 8; // u16 count at +2
constexpr uint32_t kOptionDefaults = 0x800D444C;
constexpr uint32_t kModeTables = 0x800D4BB4, kModeTableBytes = 24;
constexpr uint32_t kPairingIndex = 0x800D4C44; // s8 per smaller entrant
constexpr uint32_t kBracketLists = 0x800D2170; // u32 address per entrant count
constexpr uint32_t kDbGroupHeaders = 0x80048C9C, kDbGroupHeaderBytes = 16;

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
