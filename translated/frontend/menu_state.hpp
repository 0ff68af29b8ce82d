// The persistent menu state and the competitions kept in it: the menu_state record in
// main-segment memory (it survives the trips into the match), its entrant and match rows, the
// routines of the menu state, the competitions, the roster screens' header and group stepping,
// and the series saves, with the game addresses of the screen-logic and save routines they call.
#pragma once

#include <cstdint>

#include "fe.hpp"

namespace frontend {

// ---- menu state ----
void func_8009D7E4(uint8_t* rdram, RegisterContext* ctx); // menu_state_enter
void func_8009C520(uint8_t* rdram, RegisterContext* ctx); // menu_load_settings_preset
void func_8009C690(uint8_t* rdram, RegisterContext* ctx); // menu_reset_option_record
void func_8009C6F8(uint8_t* rdram, RegisterContext* ctx); // menu_reset_option_slot
void func_8009CC08(uint8_t* rdram, RegisterContext* ctx); // menu_mode_table
void func_8009D518(uint8_t* rdram, RegisterContext* ctx); // menu_side0_won
void func_8009D540(uint8_t* rdram, RegisterContext* ctx); // menu_save_return_screen
void func_8009D57C(uint8_t* rdram, RegisterContext* ctx); // menu_resume_after_match
void func_8009D7DC(uint8_t* rdram, RegisterContext* ctx); // menu_state_nop
void func_8009EDAC(uint8_t* rdram, RegisterContext* ctx); // menu_result_flag_index
// ---- competitions: entrants ----
void func_8009CCB0(uint8_t* rdram, RegisterContext* ctx); // comp_reset_entrant_block
void func_8009CCDC(uint8_t* rdram, RegisterContext* ctx); // comp_reset_entrants
void func_8009CDA4(uint8_t* rdram, RegisterContext* ctx); // comp_reset_entrants_from_two
void func_8009F518(uint8_t* rdram, RegisterContext* ctx); // comp_set_entrant
void func_8009F540(uint8_t* rdram, RegisterContext* ctx); // comp_set_entrant_full
void func_8009F570(uint8_t* rdram, RegisterContext* ctx); // comp_hide_entrant
void func_8009F4B0(uint8_t* rdram, RegisterContext* ctx); // comp_count_entrants
void func_8009F658(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_player
void func_8009F66C(uint8_t* rdram, RegisterContext* ctx); // comp_side_player
void func_8009F598(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_name
void func_8009F5CC(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_name2
void func_8009F6A4(uint8_t* rdram, RegisterContext* ctx); // comp_side_name
void func_8009F600(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_query_a
void func_8009F62C(uint8_t* rdram, RegisterContext* ctx); // comp_entrant_query_b
void func_8009F218(uint8_t* rdram, RegisterContext* ctx); // comp_variant_in_use
void func_8009F368(uint8_t* rdram, RegisterContext* ctx); // comp_first_free_variant
void func_8009F404(uint8_t* rdram, RegisterContext* ctx); // comp_next_free_variant
// ---- competitions: match slots ----
void func_8009F718(uint8_t* rdram, RegisterContext* ctx); // slot_character
void func_8009F764(uint8_t* rdram, RegisterContext* ctx); // slot_character_name
void func_8009F7A0(uint8_t* rdram, RegisterContext* ctx); // slot_character_name2
void func_8009F72C(uint8_t* rdram, RegisterContext* ctx); // slot_character_query
void func_8009F7DC(uint8_t* rdram, RegisterContext* ctx); // slot_pad_port
void func_8009F7F0(uint8_t* rdram, RegisterContext* ctx); // slot_extra_word
// ---- competitions: match rows, league, tournament, series ----
void func_8009C724(uint8_t* rdram, RegisterContext* ctx); // comp_clear_match_rows
void func_8009EF70(uint8_t* rdram, RegisterContext* ctx); // comp_set_match_row
void func_8009ED98(uint8_t* rdram, RegisterContext* ctx); // comp_match_row_state
void func_8009EF24(uint8_t* rdram, RegisterContext* ctx); // comp_match_row_entrants
void func_8009EF48(uint8_t* rdram, RegisterContext* ctx); // comp_match_row_first
void func_8009EF5C(uint8_t* rdram, RegisterContext* ctx); // comp_match_row_second
void func_8009EE64(uint8_t* rdram, RegisterContext* ctx); // comp_store_match_result
void func_8009EEF8(uint8_t* rdram, RegisterContext* ctx); // comp_record_match_result
void func_8009EEC0(uint8_t* rdram, RegisterContext* ctx); // comp_record_current_result
void func_8009EF90(uint8_t* rdram, RegisterContext* ctx); // league_match_row_index
void func_8009EFD0(uint8_t* rdram, RegisterContext* ctx); // league_setup_rows
void func_8009F184(uint8_t* rdram, RegisterContext* ctx); // league_record_result
void func_8009F06C(uint8_t* rdram, RegisterContext* ctx); // league_match_result
void func_8009C784(uint8_t* rdram, RegisterContext* ctx); // league_tally_points
void func_8009CA3C(uint8_t* rdram, RegisterContext* ctx); // tournament_setup_bracket
void func_8009CB48(uint8_t* rdram, RegisterContext* ctx); // tournament_refresh_bracket
void func_8009E528(uint8_t* rdram, RegisterContext* ctx); // tournament_advance_winner
void func_8009C860(uint8_t* rdram, RegisterContext* ctx); // tournament_entrant_columns
void func_8009C93C(uint8_t* rdram, RegisterContext* ctx); // tournament_step_columns
void func_8009E66C(uint8_t* rdram, RegisterContext* ctx); // comp_series_step
// ---- roster screens ----
void func_8009CE5C(uint8_t* rdram, RegisterContext* ctx); // menu_place_header_graphics
void func_8009D0D0(uint8_t* rdram, RegisterContext* ctx); // menu_scroll_header
void func_8009D194(uint8_t* rdram, RegisterContext* ctx); // menu_step_roster_group
// ---- series saves and simulated results ----
void func_8009DB60(uint8_t* rdram, RegisterContext* ctx); // comp_resume_saved_series
void func_8009DEC4(uint8_t* rdram, RegisterContext* ctx); // comp_saved_series_present
void func_8009DF38(uint8_t* rdram, RegisterContext* ctx); // comp_save_progress
void func_8009E0A0(uint8_t* rdram, RegisterContext* ctx); // comp_simulate_match

// The same routines by their names.
inline constexpr TranslatedFunc menu_state_enter = func_8009D7E4;
inline constexpr TranslatedFunc menu_load_settings_preset = func_8009C520;
inline constexpr TranslatedFunc menu_reset_option_record = func_8009C690;
inline constexpr TranslatedFunc menu_reset_option_slot = func_8009C6F8;
inline constexpr TranslatedFunc menu_mode_table = func_8009CC08;
inline constexpr TranslatedFunc menu_side0_won = func_8009D518;
inline constexpr TranslatedFunc menu_save_return_screen = func_8009D540;
inline constexpr TranslatedFunc menu_resume_after_match = func_8009D57C;
inline constexpr TranslatedFunc menu_state_nop = func_8009D7DC;
inline constexpr TranslatedFunc menu_result_flag_index = func_8009EDAC;
inline constexpr TranslatedFunc comp_reset_entrant_block = func_8009CCB0;
inline constexpr TranslatedFunc comp_reset_entrants = func_8009CCDC;
inline constexpr TranslatedFunc comp_reset_entrants_from_two = func_8009CDA4;
inline constexpr TranslatedFunc comp_set_entrant = func_8009F518;
inline constexpr TranslatedFunc comp_set_entrant_full = func_8009F540;
inline constexpr TranslatedFunc comp_hide_entrant = func_8009F570;
inline constexpr TranslatedFunc comp_count_entrants = func_8009F4B0;
inline constexpr TranslatedFunc comp_entrant_player = func_8009F658;
inline constexpr TranslatedFunc comp_side_player = func_8009F66C;
inline constexpr TranslatedFunc comp_entrant_name = func_8009F598;
inline constexpr TranslatedFunc comp_entrant_name2 = func_8009F5CC;
inline constexpr TranslatedFunc comp_side_name = func_8009F6A4;
inline constexpr TranslatedFunc comp_entrant_query_a = func_8009F600;
inline constexpr TranslatedFunc comp_entrant_query_b = func_8009F62C;
inline constexpr TranslatedFunc comp_variant_in_use = func_8009F218;
inline constexpr TranslatedFunc comp_first_free_variant = func_8009F368;
inline constexpr TranslatedFunc comp_next_free_variant = func_8009F404;
inline constexpr TranslatedFunc slot_character = func_8009F718;
inline constexpr TranslatedFunc slot_character_name = func_8009F764;
inline constexpr TranslatedFunc slot_character_name2 = func_8009F7A0;
inline constexpr TranslatedFunc slot_character_query = func_8009F72C;
inline constexpr TranslatedFunc slot_pad_port = func_8009F7DC;
inline constexpr TranslatedFunc slot_extra_word = func_8009F7F0;
inline constexpr TranslatedFunc comp_clear_match_rows = func_8009C724;
inline constexpr TranslatedFunc comp_set_match_row = func_8009EF70;
inline constexpr TranslatedFunc comp_match_row_state = func_8009ED98;
inline constexpr TranslatedFunc comp_match_row_entrants = func_8009EF24;
inline constexpr TranslatedFunc comp_match_row_first = func_8009EF48;
inline constexpr TranslatedFunc comp_match_row_second = func_8009EF5C;
inline constexpr TranslatedFunc comp_store_match_result = func_8009EE64;
inline constexpr TranslatedFunc comp_record_match_result = func_8009EEF8;
inline constexpr TranslatedFunc comp_record_current_result = func_8009EEC0;
inline constexpr TranslatedFunc league_match_row_index = func_8009EF90;
inline constexpr TranslatedFunc league_setup_rows = func_8009EFD0;
inline constexpr TranslatedFunc league_record_result = func_8009F184;
inline constexpr TranslatedFunc league_match_result = func_8009F06C;
inline constexpr TranslatedFunc league_tally_points = func_8009C784;
inline constexpr TranslatedFunc tournament_setup_bracket = func_8009CA3C;
inline constexpr TranslatedFunc tournament_refresh_bracket = func_8009CB48;
inline constexpr TranslatedFunc tournament_advance_winner = func_8009E528;
inline constexpr TranslatedFunc tournament_entrant_columns = func_8009C860;
inline constexpr TranslatedFunc tournament_step_columns = func_8009C93C;
inline constexpr TranslatedFunc comp_series_step = func_8009E66C;
inline constexpr TranslatedFunc menu_place_header_graphics = func_8009CE5C;
inline constexpr TranslatedFunc menu_scroll_header = func_8009D0D0;
inline constexpr TranslatedFunc menu_step_roster_group = func_8009D194;
inline constexpr TranslatedFunc comp_resume_saved_series = func_8009DB60;
inline constexpr TranslatedFunc comp_saved_series_present = func_8009DEC4;
inline constexpr TranslatedFunc comp_save_progress = func_8009DF38;
inline constexpr TranslatedFunc comp_simulate_match = func_8009E0A0;

namespace at {
// this overlay, the routines above
constexpr uint32_t menu_load_settings_preset = 0x8009C520, menu_reset_option_record = 0x8009C690,
                   menu_reset_option_slot = 0x8009C6F8, menu_mode_table = 0x8009CC08, menu_side0_won = 0x8009D518,
                   menu_save_return_screen = 0x8009D540, menu_resume_after_match = 0x8009D57C,
                   menu_state_nop = 0x8009D7DC, menu_result_flag_index = 0x8009EDAC;
constexpr uint32_t comp_reset_entrant_block = 0x8009CCB0, comp_reset_entrants = 0x8009CCDC,
                   comp_reset_entrants_from_two = 0x8009CDA4, comp_set_entrant = 0x8009F518,
                   comp_set_entrant_full = 0x8009F540, comp_hide_entrant = 0x8009F570,
                   comp_count_entrants = 0x8009F4B0, comp_entrant_player = 0x8009F658, comp_side_player = 0x8009F66C,
                   comp_entrant_name = 0x8009F598, comp_entrant_name2 = 0x8009F5CC, comp_side_name = 0x8009F6A4,
                   comp_variant_in_use = 0x8009F218, comp_first_free_variant = 0x8009F368,
                   comp_next_free_variant = 0x8009F404;
constexpr uint32_t comp_clear_match_rows = 0x8009C724, comp_set_match_row = 0x8009EF70,
                   comp_match_row_state = 0x8009ED98, comp_store_match_result = 0x8009EE64,
                   comp_record_match_result = 0x8009EEF8, comp_record_current_result = 0x8009EEC0,
                   league_match_row_index = 0x8009EF90, league_setup_rows = 0x8009EFD0,
                   league_record_result = 0x8009F184, league_match_result = 0x8009F06C,
                   league_tally_points = 0x8009C784, tournament_setup_bracket = 0x8009CA3C,
                   tournament_refresh_bracket = 0x8009CB48, tournament_advance_winner = 0x8009E528,
                   tournament_entrant_columns = 0x8009C860, tournament_step_columns = 0x8009C93C,
                   comp_series_step = 0x8009E66C;
constexpr uint32_t menu_place_header_graphics = 0x8009CE5C, menu_scroll_header = 0x8009D0D0,
                   menu_step_roster_group = 0x8009D194;
constexpr uint32_t comp_resume_saved_series = 0x8009DB60, comp_saved_series_present = 0x8009DEC4,
                   comp_save_progress = 0x8009DF38, comp_simulate_match = 0x8009E0A0;
// this overlay, routines of later work (stand-ins until then)
constexpr uint32_t menu_reset_mode = 0x800A6670, league_setup_screen = 0x800A771C,
                   league_fill_result_cells = 0x800A7CDC, menu_commit_options = 0x800A7E7C,
                   tournament_setup_screen = 0x800A94C4, menu_setup_screen13_rows = 0x800A9730,
                   menu_refresh_entry_elements = 0x800AA0A4, comp_export_slot_blocks = 0x800ABC48,
                   comp_start_db_series = 0x800ACA50, menu_collect_unlocks = 0x800ACFF4,
                   menu_set_mode_picture = 0x800AD258, menu_setup_roster_grid = 0x800AD55C,
                   stats_record_match = 0x800ADBF4, slot_records_update_bests = 0x800ADD0C,
                   menu_fill_stats_screen = 0x800AE3F8, menu_fill_screen27 = 0x800B07FC,
                   comp_next_match = 0x800B11E0;
constexpr uint32_t save_nop = 0x800B6078, save_league_present = 0x800B6F54, save_tournament_present = 0x800B6F7C,
                   save_db_series_present = 0x800B6FA4, save_pack_league = 0x800B6FCC,
                   save_unpack_league = 0x800B7284, save_pack_tournament = 0x800B7560,
                   save_unpack_tournament = 0x800B781C, save_pack_db_series = 0x800B7AF4,
                   save_unpack_db_series = 0x800B7D94, save_store_options = 0x800B7F90,
                   save_load_options = 0x800B8080, save_store_char_records = 0x800B832C,
                   save_read_settings_preset = 0x800B87A4;
constexpr uint32_t league_has_unplayed = 0x800B9D60, league_leaders = 0x800B9DF8, league_match_stakes = 0x800BA088;
// main segment and SDK
constexpr uint32_t db_entry_of = 0x80029FA8, db_entry_name_of = 0x80029FD4, db_id_passthrough = 0x80029F90,
                   db_flag_query = 0x80029F9C, gu_random = 0x80012280;
} // namespace at

// ---- menu_state (main-segment memory 0x80071158..0x800714DF) ----
namespace ms {
constexpr uint32_t kBase = 0x80071158;
constexpr uint32_t entry_slot = 0x80071160;    // s32: entrant slot being set up
constexpr uint32_t mode = 0x80071168;          // u16 mode word
constexpr uint32_t step_pending = 0x8007116A;  // s16
constexpr uint32_t rows_in_use = 0x8007116C;   // s16
constexpr uint32_t logic_word_a = 0x8007116E;  // s16
constexpr uint32_t roster_group = 0x80071170;  // s16
constexpr uint32_t logic_word_b = 0x80071172;  // s16
constexpr uint32_t count = 0x80071178;         // s16 entrant count n
constexpr uint32_t second_count = 0x8007117A;  // s16 m
constexpr uint32_t side_one = 0x8007117C, side_two = 0x80071180; // s32 entrant numbers
constexpr uint32_t points = 0x80071184;        // s16 x 8
constexpr uint32_t columns = 0x80071194;       // s16 x 8 shown
constexpr uint32_t column_targets = 0x800711A4; // s16 x 8
constexpr uint32_t group_header = 0x800711B4;  // u32
constexpr uint32_t db_entry = 0x800711B8;      // u32
constexpr uint32_t entrants = 0x800711D4;      // 16 x 16 bytes
constexpr uint32_t unlock_a = 0x800712D4, unlock_b = 0x800712D6; // u16
constexpr uint32_t cleared = 0x800712D8;       // u32
constexpr uint32_t match_rows = 0x800712E0;    // 32 x 16 bytes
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
constexpr uint32_t kRecordIndex = 0x80072C80; // s16
constexpr uint32_t kResultWord = 0x80072C84;  // s32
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
                   kScreenRosterB = 24, kScreenResults = 25, kScreenStats = 26, kScreenTally = 27,
                   kScreenShare = 30, kScreenMessage = 34;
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
// A value from a saved or shown table used as an index: in range, or refused with one line.
bool entrant_index_ok(const char* routine, int32_t e, uint32_t count);

} // namespace frontend
